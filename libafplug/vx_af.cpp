// The autofocus plug-in: reduces the ISP's autofocus statistics to one focus
// value per cell and the weighted mean of each of five windows.
#include "vx_af.h"

#include <pthread.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "isp_stats.h"

// Guards the raw cells, the windows and the weights: a read, a cell copy and a
// window or weight change exclude each other, so a read never combines half of
// one window set with half of another.
extern "C" {
pthread_spinlock_t s_FvSpinlock;
}

namespace {

// Initialised at load: nothing calls VX_AfInit, and a zeroed spin lock is not
// an unlocked one on every architecture (on x86-64 it is held).
struct SpinlockInit {
    SpinlockInit() { pthread_spin_init(&s_FvSpinlock, PTHREAD_PROCESS_PRIVATE); }
} s_spinlock_init;

FOCUS_WIN_S s_tFocusWin[MAX_AF_WINDOW] = {
    {0, 0, 7, 7},  // entire
    {2, 2, 5, 5},  // primary
    {3, 0, 4, 1},  // tilt A
    {1, 6, 3, 7},  // tilt B
    {6, 6, 7, 7},  // tilt C
};

// 1 on the outer ring of the grid, 2 inside.
VX_UINT8 s_szAFWeight[AF_GRID][AF_GRID] = {
    {1, 1, 1, 1, 1, 1, 1, 1}, {1, 2, 2, 2, 2, 2, 2, 1}, {1, 2, 2, 2, 2, 2, 2, 1}, {1, 2, 2, 2, 2, 2, 2, 1},
    {1, 2, 2, 2, 2, 2, 2, 1}, {1, 2, 2, 2, 2, 2, 2, 1}, {1, 2, 2, 2, 2, 2, 2, 1}, {1, 1, 1, 1, 1, 1, 1, 1},
};

FV_CELL_S s_fv_cell;
std::atomic<VX_INT32> s_s32Handle{0};  // read on every caller's thread

class SpinGuard {
public:
    SpinGuard() { pthread_spin_lock(&s_FvSpinlock); }
    ~SpinGuard() { pthread_spin_unlock(&s_FvSpinlock); }
    SpinGuard(const SpinGuard &) = delete;
    SpinGuard &operator=(const SpinGuard &) = delete;
};

bool holds(const FOCUS_WIN_S &w, unsigned a, unsigned b) {
    return w.startx <= a && a <= w.endx && w.starty <= b && b <= w.endy;
}

// A window the reduction can divide by: its bounds are cells of the grid, its
// start is not past its end, and at least one of its cells has a weight.
bool usable(const FOCUS_WIN_S &w, const VX_UINT8 (&weight)[AF_GRID][AF_GRID]) {
    if (w.endx >= AF_GRID || w.endy >= AF_GRID || w.startx > w.endx || w.starty > w.endy) return false;
    for (unsigned a = w.startx; a <= w.endx; ++a)
        for (unsigned b = w.starty; b <= w.endy; ++b)
            if (weight[a][b] != 0) return true;
    return false;
}

bool all_usable(const FOCUS_WIN_S (&win)[MAX_AF_WINDOW], const VX_UINT8 (&weight)[AF_GRID][AF_GRID]) {
    for (const FOCUS_WIN_S &w : win)
        if (!usable(w, weight)) return false;
    return true;
}

VX_INT32 set_windows(const void *src) {
    FOCUS_WIN_S win[MAX_AF_WINDOW];
    memcpy(win, src, sizeof win);
    SpinGuard lock;
    if (!all_usable(win, s_szAFWeight)) return VX_FAILURE;
    memcpy(s_tFocusWin, win, sizeof win);
    return VX_SUCCESS;
}

VX_INT32 set_weights(const void *src) {
    VX_UINT8 weight[AF_GRID][AF_GRID];
    memcpy(weight, src, sizeof weight);
    SpinGuard lock;
    if (!all_usable(s_tFocusWin, weight)) return VX_FAILURE;
    memcpy(s_szAFWeight, weight, sizeof weight);
    return VX_SUCCESS;
}

// The statistics record is large; it lives on the caller's stack for the call.
VX_INT32 CalcFV(VX_UINT32 *pu32Fv) {
    struct isp_stats_context context;
    memset(&context, 0, sizeof context);
    if (isp_stats_req(0, &context) < 0) return VX_FAILURE;
    const struct isp_af_stats_s &st = context.stats.af_stats;

    SpinGuard lock;
    VX_UINT32 szSumFv[MAX_AF_WINDOW] = {};
    VX_UINT32 szWgtSum[MAX_AF_WINDOW] = {};
    for (unsigned a = 0; a < AF_GRID; ++a) {
        for (unsigned b = 0; b < AF_GRID; ++b) {
            s_fv_cell.af_h_d1[a][b] = static_cast<VX_UINT32>(st.af_h_d1[a][b] >> 4);
            s_fv_cell.af_h_d2[a][b] = static_cast<VX_UINT32>(st.af_h_d2[a][b] >> 4);
            s_fv_cell.af_v_d1[a][b] = static_cast<VX_UINT32>(st.af_v_d1[a][b] >> 4);
            s_fv_cell.af_v_d2[a][b] = static_cast<VX_UINT32>(st.af_v_d2[a][b] >> 4);
            // Wraps modulo 2^32 before the shift, as the board's 32-bit sums do.
            const VX_UINT32 u32H1 = static_cast<VX_UINT32>(st.af_h_d1[a][b]);
            const VX_UINT32 u32V1 = static_cast<VX_UINT32>(st.af_v_d2[a][b]);
            const VX_UINT32 u32Fv1_n = (u32H1 * ALPHA + u32V1 * BELTA) >> 5;
            const VX_UINT32 w = s_szAFWeight[a][b];
            for (unsigned k = 0; k < MAX_AF_WINDOW; ++k) {
                if (!holds(s_tFocusWin[k], a, b)) continue;
                szSumFv[k] += w * u32Fv1_n;
                szWgtSum[k] += w;
            }
        }
    }
    // Never 0: the set commands refuse a window without weight.
    for (unsigned k = 0; k < MAX_AF_WINDOW; ++k) pu32Fv[k] = szSumFv[k] / szWgtSum[k];
    return VX_SUCCESS;
}

}  // namespace

extern "C" {

VX_INT32 VX_AfInit(VX_INT32 s32Handle, VX_VOID *pstAfParam) {
    (void)pstAfParam;
    s_s32Handle = s32Handle;
    pthread_spin_init(&s_FvSpinlock, PTHREAD_PROCESS_PRIVATE);
    const int id = shmget(FV_BUF_KEY, FV_BUF_SIZE, IPC_CREAT);
    if (id < 0) {
        printf("fv shmget error \n");
        return VX_FAILURE;
    }
    if (shmat(id, nullptr, 0) == reinterpret_cast<void *>(-1)) {
        printf("fv shmat error!\n");
        return VX_FAILURE;
    }
    memset(&s_fv_cell, 0, sizeof s_fv_cell);
    return VX_SUCCESS;
}

VX_INT32 VX_AfCtrl(VX_INT32 s32Handle, VX_UINT32 u32Cmd, VX_VOID *pValue) {
    if (s32Handle != s_s32Handle || pValue == nullptr) return VX_FAILURE;
    switch (u32Cmd) {
    case AFCtrlRead:
        return CalcFV(static_cast<VX_UINT32 *>(pValue));
    case AFCtrlSetMode:
        printf("AFCtrlSetMode no func\n");
        break;
    case AFCtrlSetAFConfig:
        printf("AFCtrlSetAFConfig no func\n");
        break;
    case AFCtrlSetWeight:
        return set_weights(pValue);
    case AFCtrlGetWeight: {
        SpinGuard lock;
        memcpy(pValue, s_szAFWeight, sizeof s_szAFWeight);
        break;
    }
    case AFCtrlSetAFWin:
        return set_windows(pValue);
    case AFCtrlGetAFWin: {
        SpinGuard lock;
        memcpy(pValue, s_tFocusWin, sizeof s_tFocusWin);
        break;
    }
    case AFCtrlGetAFCell: {
        SpinGuard lock;
        memcpy(pValue, &s_fv_cell, sizeof s_fv_cell);
        break;
    }
    default:  // idle and unknown commands do nothing
        break;
    }
    return VX_SUCCESS;
}

VX_INT32 VX_AfExit(VX_INT32 s32Handle) {
    (void)s32Handle;
    s_s32Handle = 0;
    return VX_SUCCESS;
}

const char *VX_Get_AFLibVersion(void) { return VX_AF_LIB_VERSION; }

}  // extern "C"

static_assert(sizeof(FOCUS_WIN_S) == 8, "window record of the board");
static_assert(sizeof(FV_CELL_S) == 1024, "cell record of the board");

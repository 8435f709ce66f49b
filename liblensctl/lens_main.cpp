// The library's life: start and stop, the software vsync (an interval timer
// whose signal marks a tick), the vsync thread that turns each tick into one
// control cycle, the end of the lens start-up, and the autofocus feed.
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "camera_task.h"
#include "lens_cmd.h"
#include "lens_ctl.h"
#include "port_clock.h"
#include "port_timer.h"

namespace {

constexpr VX_INT32 kVersion = 28;
constexpr long kPeriod30Ns = 34333334;
constexpr long kPeriod15Ns = 67666667;
constexpr RELTIM kJoinMs = 3000;

std::atomic<VX_INT32> gs_libuitron_init{0};
std::atomic<VX_INT32> flg_vsync_exe{0};
std::atomic<VX_INT32> lens_init_status{0};
std::atomic<VX_INT32> flg_af_ae_status{1};
std::atomic<VX_INT32> gs_af_data_log{0};
std::atomic<bool> s_vsync_run{false};
std::atomic<pid_t> s_vsync_tid{0};

// Timer state: changed by the caller's thread (start, stop) and the lens
// task's (rate change), one at a time under this lock.
pthread_mutex_t s_timer_lock = PTHREAD_MUTEX_INITIALIZER;
bool flg_timer_enable = false;
bool flg_timer_action = false;
timer_t timerId;

// Latches of the end-of-start-up test (vsync thread only).
bool gs_CameraInitSequence = false;
bool inittask_completed = false;

pthread_t s_vsync_thread;
pthread_t s_save_thread;
sem_t s_vsync_ready;
// Rung by the tick's handler and by the stop: the vsync thread sleeps on it
// between ticks instead of looking at the mark again and again.
sem_t s_tick_bell;
// A stop left threads running: the kernel objects, the save mutex and the
// ready semaphore stay until they have ended (caller's thread only).
bool s_teardown_pending = false;

FOCUS_WIN_S s_tFocusWin[5] = {{0, 0, 7, 7}, {2, 2, 5, 5}, {5, 1, 6, 2}, {5, 5, 6, 6}, {0, 3, 1, 4}};
VX_UINT8 s_szAFWeight_all[64];

VX_UINT32 AF_buffer_5[5];
VX_UINT32 AF_data[5];
VX_UINT32 afwin_horizontal_data_lo[14];
VX_UINT32 afwin_horizontal_data_hi[14];
VX_UINT32 afwin_lumidata[14];
VX_UINT32 s_af_failed_run;                     // failed reads since the last good one (vsync thread)
std::atomic<VX_UINT32> s_af_read_failures{0};  // all failed reads of the process

VX_VOID vsync_handler(int sig, siginfo_t *info, VX_VOID *ctx) {
    (void)sig;
    (void)info;
    (void)ctx;
    if (gs_libuitron_init == 1) {
        flg_vsync_exe = 1;
        sem_post(&s_tick_bell);
    }
}

// Sleeps until the next tick's ring or the stop's (a second at most).
VX_VOID wait_tick() {
    timespec dl;
    port_clock_gettime(CLOCK_REALTIME, &dl);
    dl.tv_sec += 1;
    port_sem_timedwait(&s_tick_bell, &dl);  // time-outs and interruptions just look again
}

int timer_period(long ns) {
    itimerspec its{};
    its.it_value.tv_nsec = ns;
    its.it_interval.tv_nsec = ns;
    return port_timer_settime(timerId, 0, &its, nullptr);
}

VX_VOID vsync_timer_create() {
    struct sigaction sa {};
    sa.sa_sigaction = vsync_handler;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    if (sigaction(SIGRTMIN + 1, &sa, nullptr) != 0) {
        printf("[kova] sigaction error\n");
        return;
    }
    // The tick goes to the vsync thread alone, so that it never interrupts a
    // select, poll or read of another thread of the process.
    struct sigevent sev {};
    sev.sigev_notify = SIGEV_THREAD_ID;
    sev._sigev_un._tid = s_vsync_tid;
    sev.sigev_signo = SIGRTMIN + 1;
    sev.sigev_value.sival_int = 0;
    pthread_mutex_lock(&s_timer_lock);
    if (port_timer_create(CLOCK_REALTIME, &sev, &timerId) != 0) {
        printf("[kova] timer_create error\n");
    } else {
        flg_timer_enable = true;
        if (timer_period(kPeriod30Ns) != 0)
            printf("[kova] timer_settime error\n");
        else
            flg_timer_action = true;
    }
    pthread_mutex_unlock(&s_timer_lock);
}

VX_VOID vsync_timer_change(long ns) {
    pthread_mutex_lock(&s_timer_lock);
    if (flg_timer_enable && timer_period(ns) != 0) printf("[kova] timer_settime error\n");
    pthread_mutex_unlock(&s_timer_lock);
}

VX_VOID vsync_timer_delete() {
    pthread_mutex_lock(&s_timer_lock);
    if (flg_timer_enable) {
        flg_timer_enable = false;
        flg_timer_action = false;
        printf(port_timer_delete(timerId) == 0 ? "[kova] timer_delete success\n" : "[kova] timer_delete error\n");
    }
    pthread_mutex_unlock(&s_timer_lock);
}

VX_VOID ae_lock(VX_INT32 on) {
    printf(on ? "[kova]Vx_AE_ExpLock(1)\n" : "[kova]Vx_AE_ExpLock(0)\n");
    Vx_AE_ExpLock(on);
    flg_af_ae_status = on ? 0 : 1;
}

VX_VOID vsync_tick() {
    camera_vsync_callback();
    const bool ended = getCameraInitSequenceInfo() == 1;
    if (ended) {
        if (gs_af_data_log == 1) {
            if (flg_af_ae_status == 1) ae_lock(1);
            set_af_data();
        } else {
            VX_UINT32 info = 0;
            inqLensInfo(&info);
            // Automatic focus mode decides on every tick, idle included (it
            // watches for the picture to change): it needs every frame.
            const bool af_mode = stCamInfo.u8FocusMode == 2;
            if (info & (LENS_ST_BF | LENS_ST_ONE_PUSH)) {
                if (flg_af_ae_status == 1) ae_lock(1);
                if ((info & LENS_ST_AF_ACTIVE) || af_mode) set_af_data();
            } else {
                if (flg_af_ae_status == 0) ae_lock(0);
                if (af_mode) set_af_data();
            }
        }
    }
    if (lens_init_status == 0 && ended) {
        lens_init_status = 1;
        lens_init_vsync();
        get_cmd_camera_ope_status();
    }
}

VX_VOID *thread_vsync(VX_VOID *arg) {
    (void)arg;
    sigset_t tick;
    sigemptyset(&tick);
    sigaddset(&tick, SIGRTMIN + 1);
    pthread_sigmask(SIG_UNBLOCK, &tick, nullptr);
    s_vsync_tid = static_cast<pid_t>(syscall(SYS_gettid));
    sem_post(&s_vsync_ready);
    while (s_vsync_run) {
        if (flg_vsync_exe) {
            vsync_tick();
            port_usleep(10000);
            flg_vsync_exe = 0;  // a signal during the tick is merged into it
        }
        wait_tick();
    }
    return nullptr;
}

// Threads of the library other than the vsync thread never take the tick.
VX_VOID block_tick_signal(sigset_t *old) {
    sigset_t tick;
    sigemptyset(&tick);
    sigaddset(&tick, SIGRTMIN + 1);
    pthread_sigmask(SIG_BLOCK, &tick, old);
}

// The five windows, each as starty, startx, endy, endx.
VX_VOID print_windows(const char *head, const FOCUS_WIN_S *w, const char *tail) {
    static const char *const kFormats[5] = {" ENT  : %d, %d, %d, %d\n", " PRI  : %d, %d, %d, %d\n",
                                            "Tilt A: %d, %d, %d, %d\n", "Tilt B: %d, %d, %d, %d\n",
                                            "Tilt C: %d, %d, %d, %d\n"};
    printf("%s\n", head);
    for (int i = 0; i < 5; ++i) printf(kFormats[i], w[i].starty, w[i].startx, w[i].endy, w[i].endx);
    printf("%s\n", tail);
}

// A start sees no statistics of a run before it: until its first frame the
// lens task reads zeros, as at the first start of the process.
VX_VOID clear_af_data() {
    memset(AF_buffer_5, 0, sizeof AF_buffer_5);
    memset(AF_data, 0, sizeof AF_data);
    memset(afwin_horizontal_data_lo, 0, sizeof afwin_horizontal_data_lo);
    memset(afwin_horizontal_data_hi, 0, sizeof afwin_horizontal_data_hi);
    memset(afwin_lumidata, 0, sizeof afwin_lumidata);
    af_stats_set(afwin_horizontal_data_lo, afwin_horizontal_data_hi, afwin_lumidata);
}

// A thread that misses its join keeps its handle (and its stop mark): the
// stop puts off freeing what it uses, and a start joins it first.
VX_VOID join_thread(pthread_t &th, const char *ok, const char *failed) {
    if (th == pthread_t()) return;
    const bool joined = join_timed(th, kJoinMs) == 0;
    printf("%s\n", joined ? ok : failed);
    if (joined) th = pthread_t();
}

bool reaped(pthread_t &th) {
    if (th != pthread_t() && join_timed(th, 0) == 0) th = pthread_t();
    return th == pthread_t();
}

// Joins what of a stopped run has ended since; true while a thread of it
// still runs.
bool last_run_alive() {
    bool alive = cam_task_alive() == VX_TRUE;
    alive = !reaped(s_vsync_thread) || alive;
    alive = !reaped(s_save_thread) || alive;
    return lens_cmd_task_alive() == VX_TRUE || alive;
}

VX_INT32 teardown() {
    sem_destroy(&s_vsync_ready);
    sem_destroy(&s_tick_bell);
    printf("[kova]uitron uninit.\n");
    uitron_uninit();
    return save_mutex_destroy();
}

}  // namespace

// ---- entry ----

VX_INT32 kv_lens_init(VX_VOID) {
    printf("[kova]liblensctl.so   Ver.%d\n", kVersion);
    if (s_teardown_pending) {
        if (last_run_alive()) {
            printf("[kova]Lens task not started: a thread of the last run still runs.\n");
            return -1;
        }
        s_teardown_pending = false;
        teardown();
    }
    lens_init_status = 0;
    flg_af_ae_status = 1;
    lens_state_reset();
    set_af_window();
    set_af_weight_all();
    if (gs_libuitron_init == 1) {
        printf("[kova]Lens task already started.\n");
        return 0;
    }
    uitron_init();
    gs_libuitron_init = 1;
    gs_CameraInitSequence = false;  // a restart runs its start-up again
    inittask_completed = false;
    flg_vsync_exe = 0;
    clear_af_data();
    sigset_t old;
    block_tick_signal(&old);
    s_vsync_run = true;
    sem_init(&s_vsync_ready, 0, 0);
    sem_init(&s_tick_bell, 0, 0);
    if (pthread_create(&s_vsync_thread, nullptr, thread_vsync, nullptr) == 0)
        sem_wait(&s_vsync_ready);
    else
        s_vsync_thread = pthread_t();
    save_mutex_init();
    if (pthread_create(&s_save_thread, nullptr, thread_save, nullptr) != 0) s_save_thread = pthread_t();
    if (s_vsync_thread != pthread_t()) vsync_timer_create();
    cam_task_init();
    const VX_INT32 adjust = create_lens_cmd_task();
    flg_lens_cmd_exe = adjust == 0 ? 1 : 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return adjust;
}

VX_INT32 kv_lens_exit(VX_VOID) {
    lens_init_status = 0;
    printf("[kova]stop vsync notify.\n");
    gs_libuitron_init = 0;
    vsync_timer_delete();
    for (int i = 0; i < 30; ++i) port_usleep(33333);
    printf("[kova]stop thread.\n");
    cam_task_exit();
    s_vsync_run = false;
    sem_post(&s_tick_bell);
    save_thread_stop();
    join_thread(s_vsync_thread, "[kova] Destroy thread_vsync", "[kova] Failed.Can't destroy thread_vsync");
    join_thread(s_save_thread, "[kova] Destroy thread_save", "[kova] Failed.Can't destroy thread_save");
    // The adjust-mode thread drives the library too: it ends with it.
    if (flg_lens_cmd_exe) destroy_lens_cmd_task();
    flg_lens_cmd_exe = 0;
    if (last_run_alive()) {
        s_teardown_pending = true;
        printf("[kova]uitron uninit put off: a thread of the library still runs.\n");
        return EBUSY;  // as the save mutex, still in use, answers its destroy
    }
    s_teardown_pending = false;
    return teardown();
}

VX_INT32 get_lens_init_status(VX_VOID) { return lens_init_status; }

VX_INT32 get_kv_lens_version(VX_VOID) { return kVersion; }

VX_INT32 getCameraInitSequenceInfo(VX_VOID) {
    if (gs_CameraInitSequence) return 1;
    FLGPTN ptn = 0;
    if (!inittask_completed) {
        if (pol_flg(g_flgid_init, FLG_INIT_ALL, TWF_ANDW, &ptn) == E_OK) inittask_completed = true;
        return 0;
    }
    if (pol_flg(g_flgid_lens_state, LENS_ST_OPE_MASK, TWF_ORW, &ptn) != E_OK) return 0;
    if (ptn & (LENS_ST_INIT | LENS_ST_INIT_DONE)) return 0;
    gs_CameraInitSequence = true;
    return 1;
}

VX_INT32 lens_ctrl_freq_change(VX_INT32 rate) {
    if (get_kv_lens_adjust_mode() == 1) return 0;
    if (rate == 30) {
        vsync_timer_change(kPeriod30Ns);
        setfpschange(0);
    } else if (rate == 15) {
        vsync_timer_change(kPeriod15Ns);
        setfpschange(2);
    } else {
        printf("[kova]lens_ctrl_freq set param error!!!!!!!!!!\n");
        return -1;
    }
    LensCtrlFps_flg = rate == 15 ? 1 : 0;
    lens_ctrl_freq_vsync(LensCtrlFps_flg);
    return 0;
}

VX_INT32 get_lens_ctrl_freq(VX_VOID) {
    switch (LensCtrlFps_flg) {
    case 0:
        return 30;
    case 1:
        return 15;
    default:
        return -1;
    }
}

// ---- autofocus ----

VX_INT32 VX_AF_EdgeSum_Num(VX_UINT8 count, VX_UINT32 *buffer) {
    if (count > MAX_AF_WINDOW) {
        printf("VX_AF_EdgeSum_Num : ERROR!  start_num > MAX_AF_WINDOW\r");
        return 255;
    }
    if (!buffer) {
        printf("VX_AF_EdgeSum_Num : ERROR!  NULL == AF_buffer\r");
        return 255;
    }
    VX_UINT32 values[MAX_AF_WINDOW] = {};
    // A failed statistics request leaves the caller's values as they were;
    // the caller reports it (camapp's copy, which it reaches, prints nothing).
    if (VX_AfCtrl(0, AFCtrlRead, values) != 0) return 255;
    memcpy(buffer, values, count * sizeof(VX_UINT32));
    return 0;
}

VX_INT32 set_af_window(VX_VOID) {
    VX_AfCtrl(0, AFCtrlSetAFWin, s_tFocusWin);
    print_windows("set_af_window : ------------", s_tFocusWin, "----------------------------");
    return 0;
}

VX_INT32 set_af_weight_all(VX_VOID) {
    memset(s_szAFWeight_all, 1, sizeof s_szAFWeight_all);
    VX_AfCtrl(0, AFCtrlSetWeight, s_szAFWeight_all);
    printf("set_af_weight:::::::::::\n");
    return 0;
}

// Weights 1 on the border cells, 2 on the inner six by six.
VX_INT32 set_af_weight(VX_VOID) {
    static VX_UINT8 s_szAFWeight[64];
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) s_szAFWeight[r * 8 + c] = r == 0 || r == 7 || c == 0 || c == 7 ? 1 : 2;
    VX_AfCtrl(0, AFCtrlSetWeight, s_szAFWeight);
    printf("set_af_weight:::::::::::\n");
    return 0;
}

VX_INT32 get_af_window(VX_VOID) {
    FOCUS_WIN_S win[5] = {};
    VX_AfCtrl(0, AFCtrlGetAFWin, win);
    print_windows("get_af_window : ------------", win, "-----------------------");
    return 0;
}

VX_INT32 get_af_weight(VX_VOID) {
    VX_UINT8 w[64] = {};
    VX_AfCtrl(0, AFCtrlGetWeight, w);
    printf("get_af_weight : -------\n");
    for (int r = 0; r < 8; ++r) {
        const VX_UINT8 *row = w + 8 * r;
        printf("%d, %d, %d, %d, %d, %d, %d, %d\n", row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7]);
    }
    printf("-----------------------\n");
    return 0;
}

VX_INT32 set_tilt_af_window(VX_INT32 which, VX_INT32 starty, VX_INT32 startx, VX_INT32 endy, VX_INT32 endx) {
    for (VX_INT32 c : {starty, startx, endy, endx}) {
        if (c < 0 || c > 7) {
            printf("[kova] set tilt param error\n");
            return -1;
        }
    }
    // A window whose start lies past its end holds no cell: nothing to weigh.
    if (starty > endy || startx > endx) {
        printf("[kova] set tilt param error\n");
        return -1;
    }
    if (which < 1 || which > 3) {
        printf("[kova] set tilt pos error\n");
        return -1;
    }
    FOCUS_WIN_S &w = s_tFocusWin[1 + which];
    w.startx = static_cast<VX_UINT16>(startx);
    w.starty = static_cast<VX_UINT16>(starty);
    w.endx = static_cast<VX_UINT16>(endx);
    w.endy = static_cast<VX_UINT16>(endy);
    set_af_window();
    return 0;
}

VX_INT32 set_af_data_log_on(VX_INT32 on) {
    gs_af_data_log = on == 1 ? 1 : 0;
    return on;
}

VX_INT32 get_af_data_log_on(VX_VOID) { return gs_af_data_log; }

VX_UINT32 get_af_read_failures(VX_VOID) { return s_af_read_failures; }

VX_VOID set_af_data(VX_VOID) {
    // Without this frame's values the lens task keeps the last ones it had.
    // A stopped ISP fails on every tick: a line when the failures start and
    // one when they end, the reads between only counted.
    if (VX_AF_EdgeSum_Num(5, AF_buffer_5) != 0) {
        if (s_af_failed_run++ == 0) printf("[kova] AF statistics read failed\n");
        ++s_af_read_failures;
        return;
    }
    if (s_af_failed_run != 0) {
        printf("[kova] AF statistics read again after %u failed reads\n", s_af_failed_run);
        s_af_failed_run = 0;
    }
    static FV_CELL_S cell;
    memset(&cell, 0, sizeof cell);
    VX_AfCtrl(0, AFCtrlGetAFCell, &cell);
    for (int i = 0; i < 5; ++i) AF_data[i] = AF_buffer_5[i] >> 4;
    // Cell means of af_h_d2 + af_v_d2 from sums of the 16-bit halves, so
    // that no sum overflows.
    auto low_band = [](const FV_CELL_S &c, bool primary) {
        VX_UINT32 hh = 0, lh = 0, hv = 0, lv = 0;
        for (int row = 0; row < 8; ++row) {
            for (int col = 0; col < 8; ++col) {
                if (primary && (row < 2 || row > 5 || col < 2 || col > 5)) continue;
                const int i = row * 8 + col;
                hh += c.af_h_d2[i] >> 16;
                lh += c.af_h_d2[i] & 0xFFFF;
                hv += c.af_v_d2[i] >> 16;
                lv += c.af_v_d2[i] & 0xFFFF;
            }
        }
        return primary ? (hh << 12) + (lh >> 4) + (hv << 12) + (lv >> 4)
                       : (hh << 10) + (lh >> 6) + (hv << 10) + (lv >> 6);
    };
    const VX_UINT32 loENT = low_band(cell, false);
    const VX_UINT32 loPRI = low_band(cell, true);
    if (gs_af_data_log == 1)
        printf("[kova] AF_data/16 [loENT loPRI hiENT hiPRI A B C] : %d %d %d %d %d %d %d\r\n", loENT, loPRI, AF_data[0],
               AF_data[1], AF_data[2], AF_data[3], AF_data[4]);
    for (int i = 0; i < 14; ++i) {
        afwin_lumidata[i] = 20000;
        afwin_horizontal_data_lo[i] = loENT;
        afwin_horizontal_data_hi[i] = AF_data[0];
    }
    afwin_horizontal_data_lo[5] = loPRI;
    afwin_horizontal_data_hi[5] = AF_data[1];
    const VX_UINT32 tilt[4] = {AF_data[2], AF_data[3], AF_data[4], AF_data[4]};
    for (int i = 0; i < 4; ++i) afwin_horizontal_data_lo[10 + i] = afwin_horizontal_data_hi[10 + i] = tilt[i];
    af_stats_set(afwin_horizontal_data_lo, afwin_horizontal_data_hi, afwin_lumidata);
}

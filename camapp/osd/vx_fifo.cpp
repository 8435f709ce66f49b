#include "vx_fifo.h"

#include <errno.h>
#include <stdio.h>

#include <initializer_list>
#include <memory>

#include "port_clock.h"
#include "port_dev.h"
#include "sys_os.h"
#include "vx_pipe.h"
#include "vx_pipe_msg.h"
#include "vx_system_state.h"

std::atomic<VX_INT32> fd_w{-1};
std::atomic<VX_INT32> fd_r{-1};
pthread_t tMenuRecTrd;

namespace {

std::atomic<VX_GUI_DISPATCH_FN> s_fnDispatch{nullptr};
std::atomic<bool> s_bStop{false};
bool s_bReading = false;  // the reader thread runs; start and stop only
// Rung by the stop: the reader waits for the front-end's bytes and for it
// in one poll.
std::atomic<VX_INT32> s_s32StopBell{-1};
// The longest wait for input: a bound only, the stop's bell ends it at once.
constexpr VX_INT32 kReadWaitMs = 100;

VX_VOID dispatch(VX_INT32 s32Code, const cJSON *pstMsg, VX_VOID *) {
    if (VX_GUI_DISPATCH_FN fn = s_fnDispatch.load()) fn(s32Code, pstMsg);
}

// Makes one pipe; the messages name the direction as the camera sees it.
bool make_pipe(const VX_INT8 *ps8Path, const VX_INT8 *ps8Dir) {
    const VX_INT32 s32Ret = Vx_Pipe_Make(ps8Path);
    if (s32Ret == VX_FAILURE) printf("can not creat fifo for %s %d :\n", ps8Dir, s32Ret);
    return s32Ret == VX_SUCCESS;
}

// Opens one made pipe and checks that the node opened is that pipe.
VX_INT32 open_pipe(const VX_INT8 *ps8Path) {
    const VX_INT32 s32Fd = open_fifo(ps8Path, OPEN_MODE | O_NOFOLLOW);
    if (s32Fd >= 0 && Vx_Pipe_CheckFd(s32Fd, ps8Path) != VX_SUCCESS) {
        port_close(s32Fd);
        return -1;
    }
    return s32Fd;
}

}  // namespace

VX_INT32 open_fifo(const VX_INT8 *ps8Path, VX_INT32 s32Flags) {
    const VX_INT32 s32Fd = port_open(ps8Path, s32Flags);
    if (s32Fd < 0) {
        if (errno == ENXIO)
            printf("open errop;no reading process\n");
        else
            perror("open error");
    }
    return s32Fd;
}

VX_INT32 vx_fifo_create(VX_VOID) {
    if (!make_pipe(MINIGUI_READ, "UVC_WRITE") || !make_pipe(MINIGUI_WRITE, "UVC_READ")) return VX_FAILURE;
    fd_w = open_pipe(MINIGUI_READ);
    if (fd_w < 0) return VX_FAILURE;
    fd_r = open_pipe(MINIGUI_WRITE);
    if (fd_r < 0) return VX_FAILURE;
    s_bStop = false;
    if (s_s32StopBell < 0) s_s32StopBell = sys_os_bell_open();
    s_bReading = pthread_create(&tMenuRecTrd, nullptr, Get_proc, nullptr) == 0;
    return VX_SUCCESS;
}

VX_INT32 clear_fifo_rbuf(VX_VOID) {
    VX_INT8 as8Scratch[1024];
    while (port_read(fd_r, as8Scratch, sizeof as8Scratch) > 0) {}
    return VX_SUCCESS;
}

VX_VOID *Get_proc(VX_VOID *) {
    std::unique_ptr<VX_MSG_READER_S> pstReader(new VX_MSG_READER_S);
    Vx_MsgReader_Reset(pstReader.get());
    const VX_INT32 s32Bell = s_s32StopBell;
    while (!s_bStop) {
        // Sleeps until the front-end writes (or the stop rings); without a
        // bell it looks again every millisecond.
        struct pollfd astFds[2] = {{fd_r, POLLIN, 0}, {s32Bell, POLLIN, 0}};
        if (s32Bell < 0 || port_poll(astFds, 2, kReadWaitMs) < 0) port_usleep(1000);
        if (s_bStop) break;
        if (g_stSystemState.u8Power == 0) {
            // Standby: commands are drained from the pipe and never executed;
            // one line per dropped read says so.
            Vx_MsgReader_Reset(pstReader.get());
            const auto n = port_read(fd_r, pstReader->as8Text, VX_MSG_READ_MAX);
            if (n > 0) printf("standby: %d bytes from the front-end dropped\n", VX_INT32(n));
        } else {
            Vx_MsgReader_Read(pstReader.get(), fd_r, dispatch, nullptr);
        }
    }
    return nullptr;
}

VX_VOID Vx_Fifo_SetDispatch(VX_GUI_DISPATCH_FN fnDispatch) { s_fnDispatch = fnDispatch; }

VX_VOID vx_fifo_destroy(VX_VOID) {
    if (s_bReading) {
        s_bStop = true;
        sys_os_bell_ring(s_s32StopBell);
        pthread_join(tMenuRecTrd, nullptr);
        s_bReading = false;
    }
    sys_os_bell_close(s_s32StopBell.exchange(-1));
    for (std::atomic<VX_INT32> *pFd : {&fd_w, &fd_r}) {
        const VX_INT32 s32Fd = pFd->exchange(-1);
        if (s32Fd >= 0) port_close(s32Fd);
    }
}

// Camera and UVC objects, table registration and the gadget threads.
#include "vx_uvc_camera.h"

#include <pthread.h>
#include <stdio.h>

#include "sys_os.h"
#include "vx_uvc_control.h"
#include "vx_uvc_gadget.h"

// Run flag of both gadget threads: their loops go on while it is exactly 1, and VX_Close_UvcThread
// clears it to stop them.
std::atomic<VX_INT32> g_stUVCEnable{0};

namespace {

pthread_t s_tUVCTid;
pthread_t s_tUVCSendDataTid;
// A thread started with the flag 0 ends at once but must still be joined.
bool s_bUVCThreadStarted = false;

// The stream table is optional: without a table or an init callback the camera still counts as
// initialised.
VX_INT32 camera_init(VX_VOID) {
    if (stVxUvc.init() != 0) return VX_FAILURE;
    VX_STREAM_FUNC_S *table = stVxStream.load();
    if (table && table->init && table->init() != 0) return VX_FAILURE;
    return VX_SUCCESS;
}

VX_INT32 camera_open(VX_VOID) { return stVxUvc.open() == 0 ? VX_SUCCESS : VX_FAILURE; }

VX_INT32 camera_close(VX_VOID) {
    // The video node is closed before the stream's callback runs; neither result changes the
    // return value.
    stVxUvc.close();
    VX_STREAM_FUNC_S *table = stVxStream.load();
    if (table && table->close) table->close();
    return VX_SUCCESS;
}

VX_VOID *uvc_thread(VX_VOID *arg) {
    printf("uvc_thread\n");
    pthread_setname_np(pthread_self(), "uvc_thread");
    stVxUvc.run(arg);
    return nullptr;
}

VX_INT32 camera_run(VX_VOID *arg) {
    // Set before the thread starts, because its loop tests the flag straight away. The thread gets
    // the address of this global and not arg, so the caller's byte need not outlive the call.
    g_stUVCEnable = *static_cast<const VX_UINT8 *>(arg);
    s_bUVCThreadStarted = pthread_create(&s_tUVCTid, nullptr, uvc_thread, &g_stUVCEnable) == 0;
    return VX_SUCCESS;
}

VX_INT32 uvc_init(VX_VOID) { return VX_SUCCESS; }

VX_INT32 uvc_open(VX_VOID) { return open_uvc_device(VX_UVC_DEVICE); }

VX_INT32 uvc_close(VX_VOID) { return close_uvc_device(); }

VX_VOID *uvc_send_data_thread(VX_VOID *arg) {
    pthread_setname_np(pthread_self(), "uvc_thread->send");
    std::atomic<VX_INT32> *flag = static_cast<std::atomic<VX_INT32> *>(arg);
    VX_INT32 r = 0;
    while (*flag == 1) {
        r = run_uvc_data();
        // An error ends this loop but leaves the flag set, so the event loop in uvc_run carries
        // on.
        if (r < 0) break;
    }
    fprintf(stderr, "\033[;31muvc_send_data_thread exit, status: %d.\n\033[0m\n", r);
    return nullptr;
}

// Runs on uvc_thread itself: it starts the sender, handles events until the flag drops or an error
// comes, then joins the sender.
VX_INT32 uvc_run(VX_VOID *arg) {
    std::atomic<VX_INT32> *flag = static_cast<std::atomic<VX_INT32> *>(arg);
    const bool sending = pthread_create(&s_tUVCSendDataTid, nullptr, uvc_send_data_thread, flag) == 0;
    VX_INT32 r = 0;
    while (*flag == 1) {
        r = run_uvc_device();
        if (r < 0) break;
    }
    // The sender ends on a cleared flag or on its own error, and this waits for that, so joining
    // uvc_thread covers both threads.
    if (sending) sys_os_join_thread(s_tUVCSendDataTid);
    fprintf(stderr, "\033[;31mrun_uvc_device_thread exit, status: %d.\n\033[0m\n", r);
    return r;
}

}  // namespace

VX_UVC_OPS_S stVxCamera = {camera_init, camera_open, camera_close, camera_run};
VX_UVC_OPS_S stVxUvc = {uvc_init, uvc_open, uvc_close, uvc_run};

VX_STREAM_FUNC_S *VX_RegsiterVexorVedio(VX_STREAM_FUNC_S *pstStream) {
    // The pointer is stored without a copy, so the table must stay valid while registered.
    stVxStream = pstStream;
    return pstStream;
}

VX_STREAM_FUNC_S *get_vxstream(VX_VOID) { return stVxStream.load(); }

VX_VOID *release_histream(VX_VOID *p) { return p; }

const VX_2A_FUNC_S *VX_Regsiter2AParam(const VX_2A_FUNC_S *pst2A) {
    Vx_Uvc_Control_Register(pst2A);
    return pst2A;
}

const VX_2A_FUNC_S *get_vx2aparam(VX_VOID) { return Vx_Uvc_Control_Table(); }

VX_UVC_OPS_S *get_vxcamera(VX_VOID) { return &stVxCamera; }

VX_VOID *release_vxcamera(VX_VOID *p) { return p; }

VX_UVC_OPS_S *get_vxuvc(VX_VOID) { return &stVxUvc; }

VX_VOID *release_vxuvc(VX_VOID *p) { return p; }

VX_VOID VX_Close_UvcThread(VX_VOID) {
    if (!s_bUVCThreadStarted) return;
    // The flag is cleared before the join, since otherwise the loops would keep running and the
    // join would wait on them. The old value tells a thread that was running from one started with
    // 0, for which no message is printed.
    const bool running = g_stUVCEnable.exchange(0) != 0;
    sys_os_join_thread(s_tUVCTid);
    s_bUVCThreadStarted = false;
    if (running) fprintf(stderr, "\033[;31mVX_Close_UvcThread exit\n\033[0m\n");
}

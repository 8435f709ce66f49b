// The camera's USB path and lens library started as the camera program starts
// them, on the virtual clock; the path's calls into the mode control, the
// menu and the status the lens library asks for are the program's own.
// Messages to the front-end go through the camera's own link, which stays
// silent while no front-end has opened the pipes.
#include "camera_source.h"

#include <dirent.h>
#include <semaphore.h>
#include <stdio.h>
#include <string.h>

#include "board_start.h"
#include "lens_cmd.h"
#include "lens_model.h"
#include "liblensctl/lens_start.h"
#include "media_sim.h"
#include "mpi_isp.h"
#include "mpi_sys.h"
#include "sim.h"
#include "uvc_gadget_model.h"
#include "uvc_host.h"
#include "vxkernel.h"
#include "vx_2a_param.h"
#include "vx_data.h"
#include "vx_sdk_config.h"
#include "vx_sdk_video.h"
#include "vx_settings.h"
#include "vx_system_state.h"
#include "vx_uvc_cache.h"
#include "vx_uvc_camera.h"
#include "vx_uvc_conf.h"
#include "vx_uvc_gadget.h"
#include "vx_uvc_stream.h"

namespace vxtools {
namespace {

// A step of board time: short against the camera's waits (5 ms in the fill,
// 200 ms for a buffer to come back), so the host keeps up.
constexpr int64_t kStepMs = 5;
// Real time a step waits at most for the board's threads to sleep on its
// clock again (a thread just started, or one a frame woke).
constexpr int kQuietMs = 20;

// Threads of this process now.
int thread_count() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

// The lens library's control tick.
constexpr int64_t kTickNs = 34333334;

VX_UINT32 lens_state() {
    VX_UINT32 info = 0;
    inqLensInfo(&info);
    return info;
}

// The simulated board as the program meets it, without the parts the tool
// plays itself: the host takes the frames here.
vxboard::BoardConfig tool_board() {
    vxboard::BoardConfig cfg;
    cfg.monitor = cfg.sd = cfg.mic_tone = cfg.assets = cfg.host_reader = false;
    return cfg;
}

}  // namespace

struct CameraSource::Board {
    vxsim::Sandbox sandbox;
    vxsim::VirtualClock clock;
    vxboard::SimBoard board{tool_board()};
    bool lens = false;  // the lens library was started
    int off_clock = 0;  // threads that do not sleep on the board clock while the board is quiet
    bool uvc = false;   // the gadget was started

    // The library started as the program starts it, until the lens is ready;
    // then, as the power key does, one-push AF so the page is sharp.
    bool start_lens() {
        AW_MPI_SYS_Init();
        AW_MPI_ISP_Init();
        AW_MPI_ISP_Run(0);
        lens = start_on_clock(board.sync_start_ns(), [](const std::function<void()>& fn) { fn(); });
        if (!lens) return false;
        for (int n = 0; n < 600 && get_lens_init_status() != 1; ++n) vxsim::clock_advance_ns(kTickNs);
        if (get_lens_init_status() != 1) return false;
        setAfModeOnePush();
        setOnePushAfTrig();
        for (int n = 0; n < int(20e9 / kTickNs); ++n) {
            vxsim::clock_advance_ns(kTickNs);
            if (!(lens_state() & (LENS_ST_ONE_PUSH | LENS_ST_ONE_PUSH_TRIG))) return true;
        }
        printf("camera source: the one-push AF did not end\n");
        return true;
    }
};

CameraSource::CameraSource() : board_(new Board) {
    Board& b = *board_;
    vxsim::make_dirs("/mnt/app_data");
    Vx_SdkConfig_Clear(&g_stConfig);
    Vx_SdkConfig_SetDefaults(&g_stConfig);
    for (sem_t& s : g_stConfig.astSem) sem_init(&s, 0, 1);
    Vx_SystemState_Clear();
    Vx_Use_Default_Data(&g_stSystemData, 0);
    if (!b.start_lens()) return;
    // Now only the tool's own threads and the kernel threads that wait for
    // the frame syncs (which the kernel layer runs to completion on each
    // step) do not sleep on the board clock.
    vxkernel::settle();
    b.off_clock = thread_count() - vxsim::clock_sleepers();
    if (Sdk_Video_Init() != 0) return;
    VX_Regsiter2AParam(&Vx_2A_Param);
    VX_RegsiterVexorVedio(&Vx_Vexor_Stream);
    b.uvc = true;
    ready_ = Vx_Uvc_Init(1) == 0;
}

CameraSource::~CameraSource() {
    if (board_->uvc) {
        // The stop joins the gadget's threads, which wake on the board clock.
        vxsim::run_stepping([] { Vx_Uvc_Uinit(); });
        destroy_uvc_cache();
    }
    Vx_Config_Svc_Release();
    stVxStream = nullptr;
    for (sem_t& s : g_stConfig.astSem) sem_destroy(&s);
    if (board_->lens) vxsim::run_stepping([] { kv_lens_exit(); });
    board_.reset();
    vxmedia::reset();
}

vxusbhost::UvcHost& CameraSource::host() { return board_->board.host(); }

const vxlens::LensMechanics& CameraSource::lens() const { return board_->board.lens(); }

bool CameraSource::step_until(const std::function<bool()>& pred, int64_t limit_ms) {
    const int off_clock = board_->off_clock;
    for (int64_t t = 0; t < limit_ms; t += kStepMs) {
        if (pred()) return true;
        vxsim::clock_hold_until([&] { return vxsim::clock_sleepers() >= thread_count() - off_clock; }, kQuietMs);
        vxsim::clock_advance_ms(kStepMs);
    }
    return pred();
}

// The node streams and the send thread moves buffers (else it pauses on the board clock).
static bool camera_streams(const vxusbhost::UvcGadgetModel& gadget) {
    uvc_device_t* dev = uvc_device_get();
    return gadget.streaming() && dev && dev->streaming == 1;
}

bool CameraSource::wait_streaming() {
    const vxusbhost::UvcGadgetModel& gadget = board_->board.gadget();
    return step_until(
        [&] { return camera_streams(gadget) && gadget.queued() == UVC_NUM_BUFFERS && g_stConfig.bUvcStreaming == 1; });
}

int CameraSource::take_frame(std::vector<uint8_t>& frame) {
    const vxusbhost::UvcGadgetModel& gadget = board_->board.gadget();
    if (!step_until([&] { return gadget.queued() > 0; })) return -ETIMEDOUT;
    const int r = board_->board.host().take_frame(frame, 0);
    // Board time goes on once the camera's send thread has the buffer back
    // (or is busy with another), so the camera never meets a slow host; a
    // send thread waiting on the node notices at once, one that pauses needs
    // board time.
    auto back = [&] { return gadget.returned() == 0 || gadget.held() > 0 || !camera_streams(gadget); };
    if (!vxsim::clock_hold_until(back, kQuietMs)) step_until(back);
    return r;
}

}  // namespace vxtools

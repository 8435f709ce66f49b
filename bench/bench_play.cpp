// Playback of a 1920x1080 30 fps recording on the real clock: frames shown
// against frames in the file, frames late or dropped (goal 0), the
// firmware's share of one core beside the decoders' (the board's demux and
// decoder thread), and the time from the play command to the first frame on
// the display output as a share of the 300 ms goal.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "bench_util.h"
#include "media_sim.h"
#include "mpi_clock.h"
#include "mpi_sys.h"
#include "sim.h"
#include "support/mp4_fixture.h"
#include "vx_fifo.h"
#include "vx_player.h"
#include "vx_sdk_config.h"
#include "vx_settings.h"
#include "vx_system_state.h"

namespace {

const char kFile[] = "/mnt/UDISK/DCIM_Video/100_KOVA/MOV_0001.mp4";

double seconds(clockid_t id) {
    timespec ts;
    clock_gettime(id, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = vxbench::smoke(argc, argv);
    vxsim::Sandbox sb;
    vxtest::Mp4Clip clip;
    clip.width = smoke ? 320 : 1920;
    clip.height = smoke ? 180 : 1080;
    clip.frames = smoke ? 30 : 300;
    vxsim::make_dirs("/mnt/UDISK/DCIM_Video/100_KOVA");
    if (!vxtest::make_mp4(vxsim::host_path(kFile), clip)) {
        std::fprintf(stderr, "cannot make the recording\n");
        return 1;
    }
    AW_MPI_SYS_Init();
    vxmedia::set_vo_read_counters(false);  // the test face's reading is no part of the board's cost
    g_stConfig.s32VoWidth = 1920;
    g_stConfig.s32VoHeight = 1080;
    g_stSystemData.stOsdData[1].s8Volume = 5;
    g_stSystemData.stSysData[1].bAudioSwitch = 1;
    const int null_fd = open("/dev/null", O_WRONLY);
    fd_w = null_fd;
    g_stDecContext.s32FileFd = -1;

    double first_ms = -1, wall = 0, fw_cpu = 0, all_cpu = 0;
    int shown = 0;
    vxmedia::DecStats st;
    {
        vxbench::QuietStdout quiet;
        const double t0 = seconds(CLOCK_MONOTONIC);
        const double p0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
        const double f0 = seconds(CLOCK_THREAD_CPUTIME_ID);
        if (Vx_Decode_Start(&g_stDecContext, kFile) != 0) return 1;
        // This thread is the firmware's: the play command, then the output
        // monitor's 10 ms reading of the position until the end.
        while (g_stSystemState.u8PlayerFlag & VX_PLAYER_PLAYING) {
            if (first_ms < 0 && vxmedia::vo_chn(g_stDecContext.s32DecVoLayer, g_stDecContext.s32DecVoChn).shown > 0)
                first_ms = (seconds(CLOCK_MONOTONIC) - t0) * 1000;
            VX_INT32 now = 0;
            AW_MPI_CLOCK_GetCurrentMediaTime(g_stDecContext.s32ClockChn, &now);
            g_stSystemState.s32NowTime = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(first_ms < 0 ? 1 : 10));
            if (seconds(CLOCK_MONOTONIC) - t0 > 60) break;
        }
        wall = seconds(CLOCK_MONOTONIC) - t0;
        fw_cpu = seconds(CLOCK_THREAD_CPUTIME_ID) - f0;
        all_cpu = seconds(CLOCK_PROCESS_CPUTIME_ID) - p0;
        st = vxmedia::vdec_stats(g_stDecContext.s32VdecChn);
        shown = vxmedia::vo_chn(g_stDecContext.s32DecVoLayer, g_stDecContext.s32DecVoChn).shown;
        Vx_Decode_Stop(&g_stDecContext);
    }
    close(null_fd);
    fd_w = -1;
    vxbench::row("play_frames_shown_of_file", double(shown) / clip.frames, "ratio", ">= 1", shown >= clip.frames);
    vxbench::row("play_frames_late_or_dropped", st.late + st.dropped, "frames", "0", st.late + st.dropped == 0);
    vxbench::row("play_firmware_core_share", fw_cpu / wall, "of one core");
    vxbench::row("play_decoders_core_share", (all_cpu - fw_cpu) / wall, "of one core");
    vxbench::row("play_first_frame_of_300ms_goal", first_ms / 300, "ratio", "< 1", first_ms >= 0 && first_ms < 300);
    return 0;
}

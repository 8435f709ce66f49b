// Playback of a 1920x1080 30 fps recording on the real clock, asked for as
// the front-end asks: its play message written to the camera's command pipe.
// Frames shown against frames in the file; frames late or dropped (goal 0)
// and the time from the play message to the first frame on the display
// output (a share of the 300 ms goal), both read against how loaded the
// machine was, as they hang on the decoder and display threads getting a
// core on time; the firmware's share of one core (the command reader and the
// output monitor) beside the decoders' (the board's demux and decoder
// threads).
#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "bench_util.h"
#include "media_sim.h"
#include "mpi_clock.h"
#include "mpi_sys.h"
#include "sim.h"
#include "support/lens_cmd_standins.h"
#include "support/mp4_fixture.h"
#include "vx_fifo.h"
#include "vx_gui_cmd.h"
#include "vx_gui_code.h"
#include "vx_pipe.h"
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

// The command reader's own CPU time, without the board code it ran.
double reader_cpu_s() {
    clockid_t clk;
    if (pthread_getcpuclockid(tMenuRecTrd, &clk) != 0) return 0;
    return seconds(clk) - double(vxsim::board_code_cpu_ns(tMenuRecTrd)) * 1e-9;
}

// Reads what the camera answered, so that its pipe never fills.
void drain(int fd) {
    char buf[4096];
    while (::read(fd, buf, sizeof buf) > 0) {}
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
    Vx_SystemState_Clear();
    g_stSystemState.u8Power = 1;
    g_stConfig.s32VoWidth = 1920;
    g_stConfig.s32VoHeight = 1080;
    g_stSystemData.stOsdData[VX_DATA_CURRENT].s8Volume = 5;
    g_stSystemData.stSysData[VX_DATA_CURRENT].bAudioSwitch = 1;
    g_stSystemData.stSysData[VX_DATA_CURRENT].bMicSwitch = 1;  // no USB audio here
    g_stDecContext = VX_PLAYER_CONTEXT_S{};
    g_stDecContext.s32FileFd = -1;

    double first_ms = -1, wall = 0, fw_cpu = 0, all_cpu = 0;
    int shown = 0;
    bool played = false;
    vxmedia::DecStats st;
    vxbench::LoadWatch load;
    {
        vxbench::QuietStdout quiet;
        Vx_GuiCmd_Init();
        if (vx_fifo_create() != 0) return 1;
        const int peer_w = ::open(vxsim::host_path(MINIGUI_WRITE).c_str(), OPEN_MODE);
        const int peer_r = ::open(vxsim::host_path(MINIGUI_READ).c_str(), OPEN_MODE);
        if (peer_w < 0 || peer_r < 0) return 1;
        const std::string play =
            "{\n\t\"cmdType\":\t" + std::to_string(VIDEO_PLAY) + ",\n\t\"path\":\t0,\n\t\"VideoNum\":\t0\n}";
        load.start();
        const double t0 = seconds(CLOCK_MONOTONIC);
        const double p0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
        const double f0 = seconds(CLOCK_THREAD_CPUTIME_ID), r0 = reader_cpu_s();
        if (::write(peer_w, play.data(), play.size()) != ssize_t(play.size())) return 1;
        // This thread stands in for the output monitor: its 10 ms reading of
        // the position until the end (1 ms slices until the first frame).
        for (;;) {
            const bool playing = g_stSystemState.u8PlayerFlag & VX_PLAYER_PLAYING;
            played = played || playing;
            if (first_ms < 0 && vxmedia::vo_chn(g_stDecContext.s32DecVoLayer, g_stDecContext.s32DecVoChn).shown > 0)
                first_ms = (seconds(CLOCK_MONOTONIC) - t0) * 1000;
            if (played && !playing) break;
            if (playing) {
                VX_INT32 now = 0;
                AW_MPI_CLOCK_GetCurrentMediaTime(g_stDecContext.s32ClockChn, &now);
                g_stSystemState.s32NowTime = now;
            }
            drain(peer_r);
            std::this_thread::sleep_for(std::chrono::milliseconds(first_ms < 0 ? 1 : 10));
            if (seconds(CLOCK_MONOTONIC) - t0 > 60) break;
        }
        wall = seconds(CLOCK_MONOTONIC) - t0;
        fw_cpu = (seconds(CLOCK_THREAD_CPUTIME_ID) - f0) + (reader_cpu_s() - r0);
        all_cpu = seconds(CLOCK_PROCESS_CPUTIME_ID) - p0;
        load.stop();
        st = vxmedia::vdec_stats(g_stDecContext.s32VdecChn);
        shown = vxmedia::vo_chn(g_stDecContext.s32DecVoLayer, g_stDecContext.s32DecVoChn).shown;
        vx_fifo_destroy();
        Vx_Fifo_SetDispatch(nullptr);
        Vx_Decode_Stop(&g_stDecContext);
        if (g_stConfig.pstListFile) fclose(g_stConfig.pstListFile);
        g_stConfig.pstListFile = nullptr;
        ::close(peer_w);
        ::close(peer_r);
    }
    if (!played) {
        std::fprintf(stderr, "the play message started no playback\n");
        return 1;
    }
    vxbench::row("play_frames_shown_of_file", double(shown) / clip.frames, "ratio", ">= 1", shown >= clip.frames);
    load.row("play_frames_late_or_dropped", st.late + st.dropped, "frames", "0", st.late + st.dropped == 0);
    vxbench::row("play_firmware_core_share", fw_cpu / wall, "of one core");
    vxbench::row("play_decoders_core_share", (all_cpu - fw_cpu) / wall, "of one core");
    load.row("play_message_to_first_frame_of_300ms_goal", first_ms / 300, "ratio", "< 1",
             first_ms >= 0 && first_ms < 300);
    load.rows("play");
    return 0;
}

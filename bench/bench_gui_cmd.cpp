// The front-end's settings commands on the real clock: time from a settings
// message written to the pipe until the camera has applied it, written its
// settings file and asked for the sync; the board's sync is a model that
// takes no time, so beside it stands a real save of the same file (written
// and fsync'ed on the host's file system) and the two added up, round by
// round, against the goal. Then the command reader's share of one core while
// nothing arrives.
#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_util.h"
#include "sim.h"
#include "support/lens_cmd_standins.h"
#include "support/settings_file.h"
#include "vx_fifo.h"
#include "vx_gui_cmd.h"
#include "vx_pipe.h"
#include "vx_sdk_config.h"
#include "vx_settings.h"
#include "vx_system_state.h"

namespace {

double now_s(clockid_t clk) {
    timespec ts;
    clock_gettime(clk, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The reader thread's own CPU time, without what the simulated board's code
// spent on its behalf.
double reader_cpu_s() {
    clockid_t clk;
    if (pthread_getcpuclockid(tMenuRecTrd, &clk) != 0) return 0;
    return now_s(clk) - double(vxsim::board_code_cpu_ns(tMenuRecTrd)) * 1e-9;
}

// Writes the camera's settings file afresh beside it on the host's file
// system and waits for it to reach the disk: what the board's sync stands
// for. Milliseconds, or -1.
double host_save_ms() {
    const std::string text = vxsim::read_file(VX_SETTINGS_FILE);
    const std::string path = vxsim::host_path(VX_SETTINGS_FILE) + ".host-save";
    const double t0 = now_s(CLOCK_MONOTONIC);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return -1;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    return ok ? (now_s(CLOCK_MONOTONIC) - t0) * 1000 : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = vxbench::smoke(argc, argv);
    const int rounds = smoke ? 5 : 200;
    std::vector<double> ms, host_ms, whole_ms;
    double idle_share = 0;
    {
        vxbench::QuietStdout quiet;
        vxsim::Sandbox sb;
        vxsim::make_dirs("/mnt/UDISK");
        vxsim::make_dirs("/mnt/app_data");
        g_stSystemState.u8Power = 1;
        g_stSystemData.stUvcData[VX_DATA_CURRENT].s8Contrast = 10;
        Vx_GuiCmd_Init();
        if (vx_fifo_create() != 0) return 1;
        const int peer = ::open(vxsim::host_path(MINIGUI_WRITE).c_str(), OPEN_MODE);
        for (int i = 0; i < rounds; ++i) {
            const int level = i % 2 ? 0 : 20;  // every message a new value
            const std::string m = "{\n\t\"cmdType\":\t" + std::to_string(3137 + level) + "\n}";
            vxsim::shell_clear_log();
            const double t0 = now_s(CLOCK_MONOTONIC);
            if (::write(peer, m.data(), m.size()) != ssize_t(m.size())) return 1;
            while (vxtest::settings_saves() == 0) usleep(50);
            ms.push_back((now_s(CLOCK_MONOTONIC) - t0) * 1000);
            host_ms.push_back(host_save_ms());
            whole_ms.push_back(ms.back() + host_ms.back());
        }
        const double w0 = now_s(CLOCK_MONOTONIC), c0 = reader_cpu_s();
        usleep(smoke ? 100000 : 2000000);
        idle_share = (reader_cpu_s() - c0) / (now_s(CLOCK_MONOTONIC) - w0) * 100;
        ::close(peer);
        vx_fifo_destroy();
        Vx_Fifo_SetDispatch(nullptr);
    }
    vxbench::row("gui_cmd.setting_applied_to_sync_median_ms", vxbench::percentile(ms, 50), "ms");
    vxbench::row("gui_cmd.setting_applied_to_sync_p95_ms", vxbench::percentile(ms, 95), "ms");
    const bool saved = *std::min_element(host_ms.begin(), host_ms.end()) >= 0;
    vxbench::row("gui_cmd.host_file_write_fsync_median_ms", vxbench::percentile(host_ms, 50), "ms");
    vxbench::row("gui_cmd.host_file_write_fsync_p95_ms", vxbench::percentile(host_ms, 95), "ms");
    const double median = vxbench::percentile(whole_ms, 50);
    vxbench::row("gui_cmd.setting_applied_and_saved_with_fsync_median_ms", median, "ms", "< 20", saved && median < 20);
    vxbench::row("gui_cmd.setting_applied_and_saved_with_fsync_p95_ms", vxbench::percentile(whole_ms, 95), "ms");
    vxbench::row("gui_cmd.reader_idle_cpu_percent", idle_share, "% of one core", "< 1", idle_share < 1);
    return 0;
}

// The front-end: the time from a message the camera writes to the end of the
// paint it causes, in frame periods (1/30 s), whole and without the board's
// picture decoding and scaling; and the share of one core the front-end
// takes while nothing happens, whole and its GUI thread alone (the rest is
// the pipe reader's pass every millisecond). It runs in this process on the real
// clock: its loop on a thread of its own, the camera's end of the pipes here.
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "guiapp/camera_peer.h"
#include "minigui_sim.h"
#include "vx_gui_object.h"
#include "sim.h"
#include "vx_gui_code.h"
#include "vx_gui_fifo.h"
#include "vx_pictures.h"
#include "vx_gui_state.h"

namespace {

const double kFramePeriod = 1.0 / 30;

double now_s(clockid_t clk) {
    timespec ts;
    clock_gettime(clk, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double cpu_s() {
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = vxbench::smoke(argc, argv);
    const int rounds = smoke ? 4 : 200;
    const double idle_s = smoke ? 0.2 : 10;
    std::vector<double> latency, own_latency;
    double idle_share = 0, gui_share = 0;
    {
        vxbench::QuietStdout quiet;
        vxsim::Sandbox sandbox;
        vxpictures::write_all([](const std::string& path, const std::vector<uint8_t>& data) {
            return vxsim::write_file(path, std::string(data.begin(), data.end()));
        });
        vxtest::CameraPeer peer;
        std::atomic<bool> started{false};
        MiniguiTest* gui = nullptr;
        std::thread loop([&] {
            gui = Vx_Gui_Start(0, nullptr);
            started = true;
            gui->Getwindowmsg();
        });
        vxsim::clock_hold_until([&] { return started.load() && vxminigui::idle(); });

        // Each code repaints the whole screen: the input-error picture, then none.
        for (int i = 0; i < rounds; ++i) {
            const int paints = vxminigui::paints();
            const int64_t board0 = vxminigui::picture_ns();
            const double t0 = now_s(CLOCK_MONOTONIC);
            peer.send_code(i % 2 ? HDMI_DISINSERT : USBN1080P);
            while (!(vxminigui::paints() > paints && vxminigui::idle())) {
                timespec slice{0, 50000};
                nanosleep(&slice, nullptr);
            }
            const double took = now_s(CLOCK_MONOTONIC) - t0;
            latency.push_back(took / kFramePeriod);
            own_latency.push_back((took - double(vxminigui::picture_ns() - board0) * 1e-9) / kFramePeriod);
        }

        clockid_t gui_clock;
        pthread_getcpuclockid(loop.native_handle(), &gui_clock);
        const double c0 = cpu_s(), g0 = now_s(gui_clock), w0 = now_s(CLOCK_MONOTONIC);
        timespec rest{time_t(idle_s), long((idle_s - double(time_t(idle_s))) * 1e9)};
        nanosleep(&rest, nullptr);
        const double wall = now_s(CLOCK_MONOTONIC) - w0;
        idle_share = (cpu_s() - c0) / wall * 100;
        gui_share = (now_s(gui_clock) - g0) / wall * 100;

        Vx_Gui_StopThreads();
        PostMessage(hMainWnd, MSG_CLOSE, 0, 0);
        loop.join();
        delete gui;
        vx_fifo_close();
        vxminigui::reset();
    }
    const double p50 = vxbench::percentile(latency, 50), p95 = vxbench::percentile(latency, 95),
                 p99 = vxbench::percentile(latency, 99);
    vxbench::row("guiapp.message_to_painted_p50", p50, "frame periods", "< 1", p50 < 1);
    vxbench::row("guiapp.message_to_painted_p95", p95, "frame periods", "< 1", p95 < 1);
    vxbench::row("guiapp.message_to_painted_p99", p99, "frame periods");
    const double own95 = vxbench::percentile(own_latency, 95);
    vxbench::row("guiapp.message_to_painted_p95_without_picture_codec", own95, "frame periods", "< 1", own95 < 1);
    vxbench::row("guiapp.idle_cpu_share", idle_share, "% of one core", "< 1", idle_share < 1);
    vxbench::row("guiapp.idle_cpu_share_gui_thread", gui_share, "% of one core", "< 1", gui_share < 1);
    return 0;
}

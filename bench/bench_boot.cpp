// The camera program and the front-end started as processes on the
// simulated board (real clock, so board time is the time the machine took):
// process start to standby, the accepted power key to the first USB frame and
// the first monitor frame, and each program's own share of a core idle in
// standby and while a host streams 1080p30 MJPEG with the monitor on. The
// board counts its own threads and the board code run on the camera
// program's threads (models, codecs) apart; the front-end runs no board code
// of its own, so all of its time is its own.
//
// A program that wakes on a fixed cadence pays the host's wake-ups whatever
// it does: beside the camera program's own share stands what two bare
// threads of this benchmark take over the same window, sleeping like the
// splitter's 3 ms pass and the main loop's 10 ms pass. On a loaded machine
// that floor alone can pass the goal, so there the share is load-bound.
// The power key's first monitor frame waits for the power switches' two
// 500 ms pulses first: it is shown beside that floor. (The machine's load
// rows count the two programs under test among the other processes.)
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "bench_util.h"
#include "proc_cpu.h"
#include "support/camera_process.h"

namespace {

double now_s() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Cpu {
    long long process = 0, board_threads = 0, board_code = 0, real = 0, gui = 0;
};

Cpu cpu(vxtest::CameraProcess& cam, pid_t gui) {
    const std::string a = cam.ask("cpu");
    using P = vxtest::CameraProcess;
    return {P::field(a, "process_ns"), P::field(a, "board_threads_ns"), P::field(a, "board_code_ns"),
            P::field(a, "real_ns"), gui > 0 ? vxproc::process_cpu_ns(gui) : 0};
}

// Shares of one core over [a, b]: the camera program's own, the board's in
// it, and the front-end's.
struct Shares {
    double camapp = 0, board = 0, guiapp = 0, seconds = 0;
};
Shares shares(const Cpu& a, const Cpu& b) {
    const double real = double(b.real - a.real);
    if (real <= 0) return {};
    const double brd = double((b.board_threads - a.board_threads) + (b.board_code - a.board_code));
    return {std::max(0.0, double(b.process - a.process) - brd) / real, brd / real, double(b.gui - a.gui) / real,
            real / 1e9};
}

// Two threads that only sleep, one 3 ms and one 10 ms at a time: the host's
// price of the camera program's two fixed wake-up cadences, as a share of a
// core over the stretch they ran.
class WakeFloor {
public:
    WakeFloor() : t0_(now_s()), a_(&WakeFloor::sleeper, this, 3), b_(&WakeFloor::sleeper, this, 10) {}
    ~WakeFloor() { share(); }
    double share() {
        if (a_.joinable()) {
            const int64_t cpu = vxbench::thread_cpu_ns(a_.native_handle()) + vxbench::thread_cpu_ns(b_.native_handle());
            share_ = double(cpu) / ((now_s() - t0_) * 1e9);
            stop_ = true;
            a_.join();
            b_.join();
        }
        return share_;
    }

private:
    void sleeper(int ms) {
        const timespec period{0, ms * 1000000L};
        while (!stop_) nanosleep(&period, nullptr);
    }
    double t0_;
    std::atomic<bool> stop_{false};
    double share_ = 0;
    std::thread a_, b_;
};

// The shares over one window of window_s, as rows against the goal (a share).
Shares measure(vxtest::CameraProcess& cam, pid_t gui, double window_s, const std::string& what, double goal) {
    vxbench::LoadWatch load;
    WakeFloor floor;
    const Cpu a = cpu(cam, gui);
    std::this_thread::sleep_for(std::chrono::duration<double>(window_s));
    const Shares s = shares(a, cpu(cam, gui));
    const double wake = floor.share();
    load.stop();
    const std::string limit = "< " + std::to_string(int(goal * 100));
    // Met, missed, or missed where the bare wake-ups alone come near the goal.
    const bool bound = load.loaded() || wake >= goal / 2;
    const char* said = s.camapp < goal ? "yes" : bound ? "load-bound" : "NO";
    vxbench::row_said("boot: camapp own share of a core, " + what, s.camapp * 100, "% of a core", limit, said);
    vxbench::row("boot: wake-up floor (bare 3 ms + 10 ms sleepers), " + what, wake * 100, "% of a core");
    vxbench::row("boot: guiapp own share of a core, " + what, s.guiapp * 100, "% of a core", limit, s.guiapp < goal);
    vxbench::row("boot: board share of a core, " + what, s.board * 100, "% of a core");
    load.rows("boot: " + what);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = vxbench::smoke(argc, argv);
    const double window_s = smoke ? 1 : 10;
    vxtest::CameraProcess cam(VX_CAMAPP);
    const double t0 = now_s();
    if (!cam.connect_console(120, 2)) {
        fprintf(stderr, "no console:\n%s", cam.log().c_str());
        return 1;
    }
    if (!vxtest::within(
            120, [&] { return cam.status_has("standby_led=on camera_led=off"); }, 5))
        return 1;
    const double standby_s = now_s() - t0;
    vxbench::row("boot: process start to standby", standby_s, "s (board)");
    // The front-end joins as the run command starts it: once the board is up.
    vxtest::FrontEndProcess gui(VX_GUIAPP, cam);

    // Idle in standby, the lens at rest.
    std::this_thread::sleep_for(std::chrono::seconds(smoke ? 1 : 20));
    const Shares idle = measure(cam, gui.pid(), window_s, "standby", 0.02);

    // The power key, pressed again while the lens still finds its origins
    // (the camera takes it only then): timed from the press it took.
    double press = 0;
    if (!vxtest::within(180, [&] {
            press = now_s();
            cam.ask("key power");
            return vxtest::within(
                1, [&] { return cam.status_has("camera_led=on"); }, 5);
        }))
        return 1;
    const long long mon0 = vxtest::CameraProcess::field(cam.ask("status"), "monitor_frames");
    double usb_s = -1, monitor_s = -1;
    bool streaming = false;
    vxtest::within(
        30,
        [&] {
            if (!streaming) streaming = cam.ask("host stream mjpeg 1 30").compare(0, 2, "ok") == 0;
            if (usb_s < 0 && streaming && vxtest::CameraProcess::field(cam.ask("host status"), "frames") > 0)
                usb_s = now_s() - press;
            if (monitor_s < 0 && vxtest::CameraProcess::field(cam.ask("status"), "monitor_frames") > mon0)
                monitor_s = now_s() - press;
            return usb_s >= 0 && monitor_s >= 0;
        },
        2);
    vxbench::row("boot: power key to first USB frame", usb_s, "s (board)", "< 1", usb_s >= 0 && usb_s < 1);
    // The power switches' two 500 ms pulses come first: 1 s is the floor,
    // not a goal the monitor can meet.
    constexpr double kPulsesS = 1.0;
    vxbench::row("boot: power key to first monitor frame", monitor_s, "s (board)", "floor 1 (pulses)");
    vxbench::row("boot: power key to first monitor frame past the pulses", monitor_s - kPulsesS, "s (board)");

    // Streaming 1080p30 MJPEG to the host, the monitor on.
    std::this_thread::sleep_for(std::chrono::seconds(smoke ? 1 : 5));
    const long long f0 = vxtest::CameraProcess::field(cam.ask("host status"), "frames");
    const Shares live = measure(cam, gui.pid(), window_s, "1080p30 MJPEG", 0.10);
    const long long f1 = vxtest::CameraProcess::field(cam.ask("host status"), "frames");
    const double fps = live.seconds > 0 ? double(f1 - f0) / live.seconds : 0;
    vxbench::row("boot: host frames a second, 1080p30 MJPEG", fps, "frames/s", ">= 29", fps >= 29);

    // The figures side by side per program (in the benchmark's log).
    printf("\n%-8s %-26s %-26s\n", "program", "standby % (own / board)", "1080p30 MJPEG % (own / board)");
    printf("%-8s %5.1f / %-18.1f %5.1f / %-18.1f\n", "camapp", idle.camapp * 100, idle.board * 100, live.camapp * 100,
           live.board * 100);
    printf("%-8s %5.1f / %-18s %5.1f / %-18s\n", "guiapp", idle.guiapp * 100, "-", live.guiapp * 100, "-");
    printf("boot to standby %.2f s; power key to first USB frame %.2f s, to first monitor frame %.2f s (board time)\n",
           standby_s, usb_s, monitor_s);

    gui.terminate(10);  // what is left is killed on the way out
    const int st = cam.terminate(60);
    return st != -1 && WIFEXITED(st) && WEXITSTATUS(st) == 0 ? 0 : 1;
}

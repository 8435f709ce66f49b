// The camera program started as a process on the simulated board (real
// clock, so board time is the time the machine took): process start to
// standby, the accepted power key to the first USB frame and the first
// monitor frame, and the program's own share of a core idle in standby and
// while a host streams 1080p30 MJPEG. The board counts its own threads and
// the board code run on the program's threads (models, codecs) apart.
#include <chrono>
#include <string>

#include "bench_util.h"
#include "support/camera_process.h"

namespace {

double now_s() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Cpu {
    long long process = 0, board_threads = 0, board_code = 0, real = 0;
};
Cpu cpu(vxtest::CameraProcess& cam) {
    const std::string a = cam.ask("cpu");
    using P = vxtest::CameraProcess;
    return {P::field(a, "process_ns"), P::field(a, "board_threads_ns"), P::field(a, "board_code_ns"),
            P::field(a, "real_ns")};
}
// Shares of one core over [a, b]: the program's own, and the board's.
void shares(const Cpu& a, const Cpu& b, double* own, double* board) {
    const double real = double(b.real - a.real);
    const double brd = double((b.board_threads - a.board_threads) + (b.board_code - a.board_code));
    *own = real > 0 ? std::max(0.0, double(b.process - a.process) - brd) / real : 0;
    *board = real > 0 ? brd / real : 0;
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

    // Idle in standby, the lens at rest.
    std::this_thread::sleep_for(std::chrono::seconds(smoke ? 1 : 20));
    Cpu a = cpu(cam);
    std::this_thread::sleep_for(std::chrono::duration<double>(window_s));
    Cpu b = cpu(cam);
    double own = 0, board = 0;
    shares(a, b, &own, &board);
    vxbench::row("boot: camapp own share of a core, standby", own * 100, "% of a core", "< 2", own < 0.02);
    vxbench::row("boot: board share of a core, standby", board * 100, "% of a core");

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
    vxbench::row("boot: power key to first monitor frame", monitor_s, "s (board)", "< 1",
                 monitor_s >= 0 && monitor_s < 1);

    // Streaming 1080p30 MJPEG to the host, the monitor on.
    std::this_thread::sleep_for(std::chrono::seconds(smoke ? 1 : 5));
    const long long f0 = vxtest::CameraProcess::field(cam.ask("host status"), "frames");
    a = cpu(cam);
    std::this_thread::sleep_for(std::chrono::duration<double>(window_s));
    b = cpu(cam);
    const long long f1 = vxtest::CameraProcess::field(cam.ask("host status"), "frames");
    shares(a, b, &own, &board);
    vxbench::row("boot: camapp own share of a core, 1080p30 MJPEG", own * 100, "% of a core", "< 10", own < 0.10);
    vxbench::row("boot: board share of a core, 1080p30 MJPEG", board * 100, "% of a core");
    vxbench::row("boot: host frames a second, 1080p30 MJPEG", double(f1 - f0) * 1e9 / double(b.real - a.real),
                 "frames/s", ">= 29", double(f1 - f0) * 1e9 / double(b.real - a.real) >= 29);

    const int st = cam.terminate(60);
    return st != -1 && WIFEXITED(st) && WEXITSTATUS(st) == 0 ? 0 : 1;
}

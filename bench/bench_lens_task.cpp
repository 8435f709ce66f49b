// The lens task on the lens board: (1) how soon a press of the zoom lever
// reaches the motors, in frame periods at 30 frames a second, from the
// lever's level change to the first drive record written to the chip model,
// over many presses at random phases of the control tick: the camera program
// reads the lever every 10 ms on its main thread and makes the zoom call at
// the first reading after the press, so that wait is part of the figure
// (shown apart too); (2) one control tick's cost during a zoom, as a share
// of the 34.3 ms tick.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <algorithm>

#include "bench_util.h"
#include "camera_task.h"
#include "lens_ctl.h"
#include "lens_model.h"
#include "lens_task.h"
#include "ms_chip.h"
#include "liblensctl/lens_mailbox.h"
#include "liblensctl/lens_standins.h"
#include "port_clock.h"
#include "sim.h"
#include "vxkernel.h"

namespace {

constexpr double kFrameMs = 1000.0 / 30;
constexpr double kTickMs = 34.333334;
constexpr int kLeverPollMs = 10;  // the output monitor's period, which reads the lever

int64_t board_ms() {
    timespec ts;
    port_clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The first drive record of the zoom group on the chip: a step count for the
// variator (register 0x09, pulses in bits 0-7). The chip executes it at the
// next frame sync's motor pulse.
bool vari_record(const vxkernel::MsChip &chip) {
    for (const auto &w : chip.writes())
        if (w.reg == 0x09 && (w.value & 0xFF) != 0) return true;
    return false;
}

// Moves the virtual clock on by 1 ms once the board's threads are asleep on
// it (at most a bounded wait), so that the library keeps up with the clock.
int g_idle_sleepers = 0;
void step_ms(int n) {
    for (int i = 0; i < n; ++i) {
        for (int spin = 0; spin < 200000 && vxsim::clock_sleepers() < g_idle_sleepers; ++spin)
            std::this_thread::yield();
        vxsim::clock_advance_ms(1);
    }
}

// Lever presses on the running library; the latencies in frame periods, from
// the press and (call) from the zoom call.
bool lever_latency(int presses, std::vector<double> *out, std::vector<double> *call) {
    vxsim::VirtualClock clock;
    vxkernel::reset();
    auto chip = vxkernel::attach_lens_chip();
    if (vxkernel::module_load("lensvsync", vxk_init_module, vxk_cleanup_module) != 0) return false;
    auto lens = std::make_unique<vxlens::LensMechanics>(chip);
    lens->set_range(vxlens::kComp, 1216 - 3800, 1216 + 1000);
    lens->set_range(vxlens::kVari, 5888 - 600, 5888 + 4800);
    lens->set_range(vxlens::kVr3g, 12928 - 2000, 12928 + 1000);
    lens->set_random_positions(11);
    vxkernel::isp_sync_run(0, 30);
    kv_lens_init();
    for (int i = 0; i < 1000 && get_lens_init_status() != 1; ++i) vxsim::clock_advance_ms(10);
    for (int i = 0; i < 2000; ++i) {
        g_idle_sleepers = std::max(g_idle_sleepers, vxsim::clock_sleepers());
        std::this_thread::yield();
    }
    std::mt19937 rng(5);
    bool ready = get_lens_init_status() == 1;
    for (int i = 0; ready && i < presses; ++i) {
        step_ms(std::uniform_int_distribution<int>(0, 34)(rng));
        chip->clear_log();
        const int64_t t0 = board_ms();                   // the lever's level changes
        step_ms(kLeverPollMs - int(t0 % kLeverPollMs));  // to the output monitor's next reading
        const int64_t tc = board_ms();
        if (i % 2 == 0)
            setZoomTeleStd();
        else
            setZoomWideStd();
        int64_t t = t0;
        while (!vari_record(*chip) && t - t0 < 1000) {
            step_ms(1);
            t = board_ms();
        }
        out->push_back(double(t - t0) / kFrameMs);
        call->push_back(double(t - tc) / kFrameMs);
        setZoomStop();
        step_ms(200);
    }
    vxsim::run_stepping([] { kv_lens_exit(); });
    vxkernel::isp_sync_stop_all();
    lens.reset();
    vxkernel::module_unload();
    vxkernel::detach_lens_chip();
    return ready;
}

// Ticks of a zoom running between the ends, the lens task's routine alone.
void tick_cost(int n, std::vector<double> *out) {
    uitron_init();
    cam_obj_create();
    set_flg(FLGID_INIT, FLG_INIT_DRV_LENS);
    kova_lens_init();
    lens_state_clr(LENS_ST_INIT);
    bool tele = true;
    lens_cmd_zoom(0x27);
    for (int i = 0; i < n; ++i) {
        if (!(lens_state() & LENS_ST_ZOOM)) {
            tele = !tele;
            lens_cmd_zoom(tele ? 0x27 : 0x37);
        }
        const auto t0 = std::chrono::steady_clock::now();
        lens_routine(nullptr);
        lens_inform_lens_info();
        out->push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() /
                       kTickMs);
        drain_mailbox(MBXID_DRV_LENS);
        drain_mailbox(MBXID_CAMERA);
    }
    uitron_uninit();
}

}  // namespace

int main(int argc, char **argv) {
    const bool smoke = vxbench::smoke(argc, argv);
    vxsim::Sandbox sandbox;
    std::vector<double> lat, call, cost;
    bool ready;
    {
        vxbench::QuietStdout quiet;  // the library's own prints; the rows follow at the end
        ready = lever_latency(smoke ? 4 : 100, &lat, &call);
        tick_cost(smoke ? 200 : 20000, &cost);
    }
    if (!ready || lat.empty()) {
        std::fprintf(stderr, "the lens did not become ready\n");
        return 1;
    }
    const double m = vxbench::percentile(lat, 50), p99 = vxbench::percentile(lat, 99);
    vxbench::row("lens.zoom_lever_to_drive.frames.median", m, "frames", "<= 1.5", m <= 1.5);
    vxbench::row("lens.zoom_lever_to_drive.frames.p99", p99, "frames", "<= 2.5", p99 <= 2.5);
    vxbench::row("lens.zoom_call_to_drive.frames.median", vxbench::percentile(call, 50), "frames");
    vxbench::row("lens.zoom_call_to_drive.frames.p99", vxbench::percentile(call, 99), "frames");
    vxbench::row("lens.lens_task_tick.share_of_tick.median", vxbench::percentile(cost, 50), "ratio");
    const double cp99 = vxbench::percentile(cost, 99);
    vxbench::row("lens.lens_task_tick.share_of_tick.p99", cp99, "ratio", "<= 0.05", cp99 <= 0.05);
    return 0;
}

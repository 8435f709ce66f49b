// The lens library started as camapp starts it, on the lens board with the
// clock virtual and the software vsync ticking; where each group's sensor
// edge stands on the simulated lens and how its steps map to the library's.
#ifndef LENS_TASK_BOARD_H
#define LENS_TASK_BOARD_H

#include <cmath>

#include "camera_task.h"
#include "lens_board.h"
#include "lens_start.h"
#include "lens_task.h"
#include "optics.h"
#include "sim_timer.h"

namespace {

using vxlens::Group;

// Where each group's sensor edge stands on the simulated lens, in motor steps,
// and how far the lens can travel on each side of it.
struct Travel {
    Group g;
    int32_t below, above;
};

class LensTaskOnBoard : public lvtest::LensVsyncLoaded {
protected:
    void SetUp() override {
        LensVsyncLoaded::SetUp();
        lens = std::make_unique<vxlens::LensMechanics>(chip);
        standin::clear();
        vxlens::store_clear_faults();
        sync_t0 = board_ns();
        vxkernel::isp_sync_run(0, 30);
        cam_task_set_entry(TSKID_LENS, task_lens);
    }
    void TearDown() override {
        if (running) stop();
        vxkernel::isp_sync_stop_all();
        lens.reset();
        LensVsyncLoaded::TearDown();
    }
    void start() {
        running = true;
        ASSERT_TRUE(start_on_clock(sync_t0, [this](const std::function<void()> &fn) { out += stdout_of(fn); }))
            << "the library's threads never all waited on the clock";
    }
    void stop() {
        std::atomic<bool> done{false};
        out += stdout_of([&] {
            std::thread th([&] {
                kv_lens_exit();
                done = true;
            });
            while (!done) vxsim::clock_advance_ms(10);
            th.join();
        });
        running = false;
    }
    // Software vsync ticks (34.3 ms each) on the virtual clock.
    void ticks(int n) {
        out += stdout_of([&] { vxsim::clock_advance_ns(int64_t(n) * 34333334); });
    }
    // Ticks until the library reports the lens ready, at most max; the ticks taken.
    int until_ready(int max) {
        for (int n = 0; n < max; n += 10) {
            if (get_lens_init_status() == 1) return n;
            ticks(10);
        }
        return -1;
    }
    std::unique_ptr<vxlens::LensMechanics> lens;
    std::string out;
    bool running = false;
    int64_t sync_t0 = 0;  // when the frame syncs began
};

// The subject distance whose design curve is a focus position (bisection on
// the optics' own curve).
[[maybe_unused]] double distance_of(double focus) {
    double near = 100, far = 1e7;  // mm
    for (int i = 0; i < 80; ++i) {
        const double mid = std::sqrt(near * far);
        (vxlens::LensOptics::focus_position(mid) > focus ? near : far) = mid;
    }
    return std::sqrt(near * far);
}

[[maybe_unused]] bool has(const std::string &out, const std::string &text) {
    return out.find(text) != std::string::npos;
}

// The lens task counts the zoom group upward and the other two downward from
// the simulated lens's steps; each origin stands at its sensor edge.
constexpr int32_t kEdge[3] = {1216, 5888, 12928};  // comp, vari, vr3g
constexpr int32_t kOriginSteps[3] = {76, 368, 808};
[[maybe_unused]] int32_t phys_of(Group g, int32_t lib_steps) {
    return g == vxlens::kVari ? kEdge[g] + (lib_steps - kOriginSteps[g]) : kEdge[g] - (lib_steps - kOriginSteps[g]);
}
[[maybe_unused]] int32_t lib_of(Group g, int32_t phys) {
    return g == vxlens::kVari ? kOriginSteps[g] + (phys - kEdge[g]) : kOriginSteps[g] - (phys - kEdge[g]);
}

}  // namespace

#endif

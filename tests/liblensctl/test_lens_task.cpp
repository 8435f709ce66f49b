// The lens task on the lens board, the library started as camapp starts it
// and the clock virtual: the initialisation from many start positions, a
// sensor that never changes, and a zoom lever held to tele and back.
#include <cmath>

#include "camera_task.h"
#include "lens_board.h"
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
        out += stdout_of([] { kv_lens_init(); });
        running = true;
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
};

[[maybe_unused]] bool has(const std::string &out, const std::string &text) {
    return out.find(text) != std::string::npos;
}

// The lens task counts the zoom group upward and the other two downward from
// the simulated lens's steps; each origin stands at its sensor edge.
constexpr int32_t kEdge[3] = {1216, 5888, 12928};  // comp, vari, vr3g
constexpr int32_t kOriginSteps[3] = {76, 368, 808};
int32_t phys_of(Group g, int32_t lib_steps) {
    return g == vxlens::kVari ? kEdge[g] + (lib_steps - kOriginSteps[g]) : kEdge[g] - (lib_steps - kOriginSteps[g]);
}
int32_t lib_of(Group g, int32_t phys) {
    return g == vxlens::kVari ? kOriginSteps[g] + (phys - kEdge[g]) : kOriginSteps[g] - (phys - kEdge[g]);
}

class LensInit : public LensTaskOnBoard {
protected:
    void SetUp() override {
        LensTaskOnBoard::SetUp();
        // The travel the lens task's ranges span, and a little more.
        lens->set_range(vxlens::kComp, kEdge[0] - 3800, kEdge[0] + 1000);
        lens->set_range(vxlens::kVari, kEdge[1] - 600, kEdge[1] + 4800);
        lens->set_range(vxlens::kVr3g, kEdge[2] - 2000, kEdge[2] + 1000);
    }
    void expect_where_the_library_says() {
        // At the wide end the zoom group stands at 4584 steps.
        EXPECT_NEAR(lens->position(vxlens::kVari), phys_of(vxlens::kVari, 4584), 4);
        EXPECT_EQ(stCamInfo.u32VariPos.load(), 73344U);
        EXPECT_NEAR(lens->position(vxlens::kComp),
                    phys_of(vxlens::kComp, lens_actual_rest(int32_t(stCamInfo.u32CompPos.load()))), 4);
        EXPECT_NEAR(lens->position(vxlens::kVr3g),
                    phys_of(vxlens::kVr3g, lens_actual_rest(int32_t(stCamInfo.u32Vr3gPos.load()))), 4);
    }
};

TEST_F(LensInit, EndsAtTheStartPositionFromSeededStarts) {
    for (uint32_t seed : {1u, 7u, 2024u}) {
        SCOPED_TRACE(seed);
        lens->set_random_positions(seed);
        start();
        const int n = until_ready(500);
        ASSERT_GT(n, 0) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
        EXPECT_EQ(get_lens_init_status(), 1);
        expect_where_the_library_says();
        // The focus group stands on the curve of focus position 20781.
        EXPECT_NEAR(stCamInfo.u16FocusPos.load(), 20781, 16);  // the curve read back
        stop();
        out.clear();
    }
}

TEST_F(LensInit, StuckOrMissingSensorEndsTheSearchAndTheLensStaysNotReady) {
    struct Case {
        Group g;
        bool missing;
        int stuck;
        const char *message;
    };
    const Case cases[] = {
        {vxlens::kComp, false, 1, "[kova]lens_init comp: photo-interrupter never changed during the coarse seek"},
        {vxlens::kVari, true, -1, "[kova]lens_init vari: photo-interrupter never changed during the coarse seek"},
        {vxlens::kVr3g, false, 0, "[kova]lens_init vr3g: photo-interrupter never changed during the coarse seek"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        lens->set_position(vxlens::kComp, kEdge[0] + 500);
        lens->set_position(vxlens::kVari, kEdge[1] + 2000);
        lens->set_position(vxlens::kVr3g, kEdge[2] + 500);
        if (c.missing) lens->remove_sensor(c.g, true);
        if (c.stuck >= 0) lens->stick_sensor(c.g, c.stuck);
        start();
        for (int n = 0; n < 260 && !has(out, c.message); n += 10) ticks(10);
        EXPECT_TRUE(has(out, c.message)) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
        EXPECT_EQ(get_lens_init_status(), 0);
        // Nothing seeks any more.
        int32_t at[3];
        for (int g = 0; g < 3; ++g) at[g] = lens->position(Group(g));
        ticks(10);
        for (int g = 0; g < 3; ++g) EXPECT_EQ(lens->position(Group(g)), at[g]);
        // Commands are refused while the lens is not ready.
        EXPECT_EQ(setZoomTeleStd(), LENS_RES_NOT_EXECUTABLE);
        stop();
        out.clear();
        lens->remove_sensor(c.g, false);
        lens->stick_sensor(c.g, -1);
    }
}

// The subject distance whose design curve is a focus position (bisection on
// the optics' own curve).
double distance_of(double focus) {
    double near = 100, far = 1e7;  // mm
    for (int i = 0; i < 80; ++i) {
        const double mid = std::sqrt(near * far);
        (vxlens::LensOptics::focus_position(mid) > focus ? near : far) = mid;
    }
    return std::sqrt(near * far);
}

TEST_F(LensInit, ZoomLeverToTeleAndBackKeepsThePageSharp) {
    lens->set_random_positions(3);
    start();
    ASSERT_GT(until_ready(500), 0);
    const double subject = distance_of(20781);
    vxlens::LensOptics optics;
    auto defocus = [&] {
        const double vari = 16.0 * lib_of(vxlens::kVari, lens->position(vxlens::kVari));
        const double comp = 16.0 * lib_of(vxlens::kComp, lens->position(vxlens::kComp));
        return optics.defocus(vari, comp, subject);
    };
    standin::clear();
    EXPECT_EQ(setZoomTeleStd(), LENS_RES_COMPLETION);
    double worst = 0;
    int held = 0, longest_hold = 0;
    uint16_t last_zoom = 0;
    for (int t = 0; t < 400 && stCamInfo.u16ZoomPos.load() < 0x7C00; ++t) {
        ticks(1);
        worst = std::max(worst, defocus());
        const uint16_t z = stCamInfo.u16ZoomPos.load();
        held = z == last_zoom && z == 0x4000 ? held + 1 : 0;
        longest_hold = std::max(longest_hold, held);
        last_zoom = z;
    }
    EXPECT_EQ(stCamInfo.u16ZoomPos.load(), 0x7C00);
    // The pause at the optical tele end: 16 ticks at 30 a second.
    EXPECT_GE(longest_hold, 15);
    EXPECT_LE(longest_hold, 18);
    EXPECT_LT(worst, 1.0);

    EXPECT_EQ(setZoomWideStd(), LENS_RES_COMPLETION);
    for (int t = 0; t < 400 && stCamInfo.u16ZoomPos.load() > 0; ++t) {
        ticks(1);
        worst = std::max(worst, defocus());
    }
    ticks(4);
    EXPECT_EQ(stCamInfo.u16ZoomPos.load(), 0);
    EXPECT_LT(worst, 1.0);
    // The digital steps the picture path was given: up to its limit and back.
    std::vector<std::string> dz = standin::calls_of("Vx_SetDzoom");
    ASSERT_FALSE(dz.empty());
    EXPECT_EQ(dz.back(), "Vx_SetDzoom 0");
    bool reached_max = false;
    for (const std::string &c : dz) reached_max |= c == "Vx_SetDzoom 170";
    EXPECT_TRUE(reached_max);
    // The lens and the library still agree.
    expect_where_the_library_says();
}

}  // namespace

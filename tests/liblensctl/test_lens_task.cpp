// The lens task on the lens board, the library started as camapp starts it
// and the clock virtual: the initialisation from many start positions, a
// sensor that never changes and the attempt after it, and a zoom lever held
// to tele and back.
#include <cmath>

#include "af_feeder.h"
#include "lens_service.h"
#include "lens_task_board.h"

namespace {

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
        // Nothing seeks any more, no sensor is polled.
        int32_t at[3];
        for (int g = 0; g < 3; ++g) at[g] = lens->position(Group(g));
        ticks(10);
        for (int g = 0; g < 3; ++g) EXPECT_EQ(lens->position(Group(g)), at[g]);
        EXPECT_EQ(get_pi_thread_state(), 0);
        // The start-up has ended (the power key works) and says the lens is
        // not ready: the commands that move it are refused.
        EXPECT_EQ(get_lens_init_status(), 1);
        VX_UINT32 info = 0;
        inqLensInfo(&info);
        EXPECT_EQ(info & (LENS_ST_INIT | LENS_ST_INIT_FAILED), LENS_ST_INIT_FAILED);
        EXPECT_EQ(setZoomTeleStd(), LENS_RES_NOT_EXECUTABLE);
        // The sensor mended, the initialise command tries again from the stored origins.
        lens->remove_sensor(c.g, false);
        lens->stick_sensor(c.g, -1);
        EXPECT_EQ(setLensInit(), LENS_RES_COMPLETION);
        int n = 0;
        for (; n < 500; n += 10) {
            ticks(10);
            inqLensInfo(&info);
            if (!(info & (LENS_ST_INIT | LENS_ST_INIT_FAILED | LENS_ST_INIT_DONE))) break;
        }
        EXPECT_LT(n, 500) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
        expect_where_the_library_says();
        EXPECT_EQ(setZoomTeleStd(), LENS_RES_COMPLETION);
        stop();
        out.clear();
    }
}

TEST_F(LensInit, ZoomLeverToTeleAndBackKeepsThePageSharp) {
    lens->set_random_positions(3);
    start();
    ASSERT_GT(until_ready(500), 0);
    const double subject = distance_of(20781);
    vxlens::LensOptics optics{0};  // the design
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

// ---- focus on the simulated lens ----

// The lens ready at a zoom position, a page at a subject distance, and the
// plug-in's statistics measured where the focus group physically stands: a
// focus curve that peaks where the optics say the page is sharp.
class FocusOnBoard : public LensInit {
protected:
    void ready_at(uint16_t zoom) {
        lens->set_random_positions(5);
        start();
        ASSERT_GT(until_ready(500), 0);
        if (zoom != 0) {
            EXPECT_EQ(setZoomDirect(zoom), LENS_RES_COMPLETION);
            for (int t = 0; t < 300 && stCamInfo.u16ZoomPos.load() != zoom; ++t) ticks(1);
            ticks(4);
            ASSERT_EQ(stCamInfo.u16ZoomPos.load(), zoom);
        }
        standin::set_feeder([this](uint32_t(&values)[5], FV_CELL_S &cells) {
            std::lock_guard<std::mutex> lk(mu);
            const double v = vari(), dof = optics.depth_of_field(v);
            FocusCurve c = curve;
            c.peak = int32_t(optics.sharp_comp(v, subject));
            c.hi_width = 4 * dof;
            c.lo_width = 16 * dof;
            c.plugin(int32_t(comp()), values, cells, tilt_shift);
        });
    }
    void see(double distance_mm) {
        std::lock_guard<std::mutex> lk(mu);
        subject = distance_mm;
    }
    // Where the groups physically stand, in the lens task's ideal units.
    double vari() const { return 16.0 * lib_of(vxlens::kVari, lens->position(vxlens::kVari)); }
    double comp() const { return 16.0 * lib_of(vxlens::kComp, lens->position(vxlens::kComp)); }
    double defocus() {
        std::lock_guard<std::mutex> lk(mu);
        return optics.defocus(vari(), comp(), subject);
    }
    // Ticks until the lens state has shown the bit and then lost it, at most max.
    int until_over(uint32_t bit, int max) {
        bool seen = false;
        for (int n = 1; n <= max; ++n) {
            ticks(1);
            VX_UINT32 info = 0;
            inqLensInfo(&info);
            seen |= (info & bit) != 0;
            if (seen && !(info & bit)) return n;
        }
        return -1;
    }
    static VX_UINT32 inq_state() {
        VX_UINT32 info = 0;
        inqLensInfo(&info);
        return info;
    }
    // The autofocus leaves the group where its last step ended, off the rest
    // grid the other drives end on: a few steps more leeway, within the depth
    // of field at the wide end (6 steps).
    void expect_library_agrees(bool on_grid = true) {
        const int32_t ideal = int32_t(stCamInfo.u32CompPos.load());
        EXPECT_NEAR(lens->position(vxlens::kComp),
                    phys_of(vxlens::kComp, on_grid ? lens_actual_rest(ideal) : lens_actual_moving(ideal)),
                    on_grid ? 4 : 6);
    }
    std::mutex mu;
    int32_t tilt_shift[3] = {};    // ideal units from the sharp position
    vxlens::LensOptics optics{0};  // the design
    FocusCurve curve;
    double subject = 600;
};

// One push through each door of the command API: the call camapp's AF key
// makes, the packet a host's request becomes. The statistics peak where the
// page is sharp; the cycle ends there, at wide, middle and tele.
TEST_F(FocusOnBoard, OnePushFocusesThePageAndEnds) {
    struct Case {
        const char *door;
        uint16_t zoom;
        uint16_t page_focus;  // the focus position of the page's distance
    };
    const Case cases[] = {
        {"call", 0, 0x7000},        {"packet", 0, 0x3000},    {"call", 0x2000, 0x6800},
        {"packet", 0x2000, 0x4000}, {"call", 0x4000, 0x6000}, {"packet", 0x4000, 0x4800},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.door << " zoom " << c.zoom << " page " << c.page_focus);
        ready_at(c.zoom);
        see(distance_of(c.page_focus));
        ASSERT_GT(defocus(), 1.0);  // not sharp yet
        if (std::string(c.door) == "call")
            EXPECT_EQ(setOnePushAfTrig(), LENS_RES_COMPLETION);
        else
            EXPECT_EQ(post_to_camera({0x81, 0x01, 0x04, 0x18, 0x01, 0xFF}), E_OK);
        const int n = until_over(LENS_ST_ONE_PUSH, 900);
        ASSERT_GT(n, 0) << out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
        ticks(3);
        EXPECT_LT(defocus(), 1.0);
        expect_library_agrees(false);
        standin::clear();
        stop();
        out.clear();
    }
}

// With the tilt check on, the one push ends with a scan around the sharp
// position; each tilt window's best position reaches the lens information.
TEST_F(FocusOnBoard, TiltCheckReportsWhereEachTiltWindowIsSharp) {
    ready_at(0x3000);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(stCamInfo.au32TiltPos[k].load(), 100U * (k + 1)) << k;
    const uint16_t page = 0x6000;
    see(distance_of(page));
    {
        std::lock_guard<std::mutex> lk(mu);
        tilt_shift[0] = -20 * 16;  // A 20 steps below, B 12 above, C sharp
        tilt_shift[1] = 12 * 16;
    }
    EXPECT_EQ(post_to_camera({0x81, 0x01, 0x04, 0xF6, 0x02, 0xFF}), E_OK);
    EXPECT_EQ(setOnePushAfTrig(), LENS_RES_COMPLETION);
    ASSERT_GT(until_over(LENS_ST_ONE_PUSH, 1500), 0);
    ticks(3);
    // Each report stands on the check's grid of 4-step samples, whose phase
    // against the sharp position depends on where the one push ended: within
    // a sample and a half of the window's peak.
    const double sharp = optics.sharp_comp(vari(), subject) / 16;
    const double want[4] = {sharp - 20, sharp + 12, sharp, sharp};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(double(stCamInfo.au32TiltPos[k].load()), want[k], 6) << k;
    // The group ends at the best position of tilt window A.
    EXPECT_NEAR(comp() / 16, sharp - 20, 6);
    expect_library_agrees(false);
}

TEST_F(FocusOnBoard, FocusDirectAndNearLimitMoveTheLensWhereTheLibrarySays) {
    ready_at(0x3000);
    see(distance_of(0x6000));
    EXPECT_EQ(setFocusDirect(0x6000), LENS_RES_COMPLETION);
    ticks(60);
    EXPECT_FALSE(inq_state() & LENS_ST_FOCUS);
    EXPECT_EQ(stCamInfo.u16FocusPos.load(), 0x6000);
    EXPECT_LT(defocus(), 1.0);
    expect_library_agrees();

    // A near limit below the focus, as the lens task takes it from its
    // mailbox: the focus comes back to it.
    const uint8_t near_lim[] = {0x81, 0x01, 0x04, 0x28, 0x05, 0x00, 0x00, 0x00, 0xFF};
    EXPECT_EQ(lens_msg_post(g_mbxid_lens, g_mpfid_lens, near_lim, sizeof near_lim), E_OK);
    ticks(60);
    EXPECT_FALSE(inq_state() & LENS_ST_NEAR_LIM);
    EXPECT_LE(stCamInfo.u16FocusPos.load(), 0x5000);
    EXPECT_GE(stCamInfo.u16FocusPos.load(), 0x5000 - 0x40);
    see(distance_of(0x5000));
    EXPECT_LT(defocus(), 1.0);
    expect_library_agrees();
}

// The ND filter's glass shifts every curve: the focus group follows so that
// the page stays sharp, in and out again.
TEST_F(FocusOnBoard, NdFilterRetracksTheFocusGroup) {
    ready_at(0x3800);
    see(distance_of(0x5800));
    EXPECT_EQ(setFocusDirect(0x5800), LENS_RES_COMPLETION);
    ticks(60);
    ASSERT_LT(defocus(), 1.0);
    for (bool in : {true, false}) {
        SCOPED_TRACE(in);
        {
            std::lock_guard<std::mutex> lk(mu);
            optics.set_nd_filter(in);
        }
        EXPECT_GT(defocus(), 1.0);  // the glass moved the sharp position
        EXPECT_EQ(setNdFilter(in ? 2 : 3), LENS_RES_COMPLETION);
        ticks(30);
        EXPECT_FALSE(inq_state() & LENS_ST_ND_TRACK);
        EXPECT_LT(defocus(), 1.0);
        expect_library_agrees();
    }
}

// The ten-point presets move all three groups on the lens itself, not only
// in the library's records.
TEST_F(FocusOnBoard, TenPointPresetsMoveTheLens) {
    ready_at(0);
    ASSERT_EQ(setBf10AdjOn(nullptr), LENS_RES_COMPLETION);
    ticks(3);
    struct Case {
        VX_INT32 (*preset)(VX_UINT32 *);
        int32_t vari, comp, vr3g;  // lens task steps
    };
    const Case cases[] = {
        {setBf10Bf3Inf, 2356, 1108, 2544},
        {setBf10Bf1Stg, 128, 2376, 2396},
        {setBf10Bf5Inf, 4584, 184, 1024},
    };
    for (const Case &c : cases) {
        VX_UINT32 record[1] = {0};
        ASSERT_EQ(c.preset(record), LENS_RES_COMPLETION);
        ticks(90);
        EXPECT_NEAR(lens->position(vxlens::kVari), phys_of(vxlens::kVari, c.vari), 2);
        EXPECT_NEAR(lens->position(vxlens::kComp), phys_of(vxlens::kComp, c.comp), 2);
        EXPECT_NEAR(lens->position(vxlens::kVr3g), phys_of(vxlens::kVr3g, c.vr3g), 4);
    }
    ASSERT_EQ(setBf10AdjOff(nullptr), LENS_RES_COMPLETION);
}

// The IS alignment's automatic focus in manual focus mode moves the lens
// itself toward the page; the restore brings the focus group back with it.
TEST_F(FocusOnBoard, IsAlignmentAutomaticFocusMovesTheLens) {
    ready_at(0x2000);
    auto post = [](std::initializer_list<uint8_t> body) {
        std::vector<uint8_t> p = {0x81, 0x01, 0x04};
        p.insert(p.end(), body);
        p.push_back(0xFF);
        return lens_msg_post(g_mbxid_lens, g_mpfid_lens, p.data(), VX_UINT32(p.size()));
    };
    ASSERT_EQ(post({0x84, 0x02}), E_OK);  // to the wide end
    ticks(200);
    ASSERT_FALSE(inq_state() & LENS_ST_ZOOM);
    see(distance_of(0x7000));
    ASSERT_GT(defocus(), 1.0);
    // The statistics reach the lens task in manual focus mode with the AF
    // data log on, as the adjust-mode channel turns it on for the alignment.
    set_af_data_log_on(1);
    ASSERT_EQ(post({0x84, 0x40}), E_OK);
    bool ended = false;
    const double off0 = std::abs(comp() - optics.sharp_comp(vari(), subject));
    for (int n = 0; n < 900 && !ended; ++n) {
        ticks(1);
        T_RFLG f = {0, 0};
        ref_flg(g_flgid_adjust, &f);
        ended = (f.flgptn & LENS_ADJ_IS_AF_END) != 0;
    }
    set_af_data_log_on(0);
    ASSERT_TRUE(ended);
    ticks(3);
    // The lens itself went at least half way toward the page's sharp position.
    EXPECT_LT(std::abs(comp() - optics.sharp_comp(vari(), subject)), off0 / 2);
    expect_library_agrees(false);
    ASSERT_EQ(post({0x84, 0x03}), E_OK);
    ticks(90);
    EXPECT_FALSE(inq_state() & LENS_ST_IS_ALIGN);
    expect_library_agrees();
}

}  // namespace

// The back-focus adjustment with the loop closed on the simulated board: the
// automatic adjustment of a unit whose optics differ from the design, with a
// collimator (a page at infinity) measured by the ISP through the lens and
// reduced by the real AF plug-in, a frame late; what it stores, and a
// restarted library that tracks sharp with it. Also the origin measurement
// alone and with lost steps.
#include <gtest/gtest.h>

#include <cmath>

#include "af_board.h"
#include "lens_service.h"
#include "motordata.h"
#include "support/stdout_of.h"

namespace {

class BackFocusOnBoard : public ::testing::Test {
protected:
    void SetUp() override {
        board = std::make_unique<AfBoard>([this](const std::function<void()> &fn) { out += vxtest::stdout_of(fn); });
        ASSERT_TRUE(board->ready) << tail();
        board->view->set_distance(vxlens::LensOptics::kInfinity);
        lens = board->lens.get();
    }
    void TearDown() override {
        board.reset();
        EXPECT_EQ(clock.grace_timeouts(), 0);
    }
    std::string tail() const { return out.substr(out.size() > 3000 ? out.size() - 3000 : 0); }
    void ticks(int n) { board->ticks(n); }
    bool has(const std::string &text) const { return out.find(text) != std::string::npos; }
    void stop() { board->stop(); }
    void start() { ASSERT_TRUE(board->start()) << tail(); }
    // Where the groups stand, in the coordinate of the design (the library's
    // with the default origins), ideal units.
    double vari_now() const { return board->view->vari(); }
    double comp_now() const { return board->view->comp(); }
    // Ticks while the lens initialises again (it had started); false when it
    // has not ended within max ticks.
    bool until_initialised(int max) {
        for (int n = 0; n < max; ++n) {
            if (!(AfBoard::state() & LENS_ST_INIT)) return n > 0;
            ticks(1);
        }
        return false;
    }
    uint16_t adjust_bits() {
        VX_UINT16 info = 0;
        inqLensAdjustInfo(&info);
        return info;
    }
    // Ticks until the automatic run has ended; false when it has not within
    // max ticks.
    bool run_auto(int max) {
        for (int n = 0; n < max; ++n) {
            ticks(1);
            if (n > 2 && !(adjust_bits() & LENS_ADJ_BF_RUN)) return true;
        }
        return false;
    }
    // The five values of the back-focus memory.
    std::vector<int32_t> memory() {
        VX_UINT32 r[5] = {0x0B};  // the inquiry's request word
        inqMemory(r);
        return {int32_t(r[0]), int32_t(r[1]), int32_t(r[2]), int16_t(r[3]), int16_t(r[4])};
    }
    // The back-focus part of the stored block, decoded.
    static std::vector<int32_t> stored() {
        const std::vector<uint8_t> b = vxlens::store_block();
        auto le32 = [&](int at) {
            return int32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
        };
        auto le16 = [&](int at) { return int32_t(int16_t(b[at] | b[at + 1] << 8)); };
        return {le32(0), le32(5), le32(10), le16(15), le16(17)};
    }
    double defocus(double distance_mm) const { return optics().defocus(vari_now(), comp_now(), distance_mm); }
    // The defocus over a zoom to tele and back with the focus held: the
    // worst on the way, and at rest at each end.
    struct OverZoom {
        double worst, tele, wide;
    };
    OverZoom over_zoom(double distance_mm) {
        OverZoom z{defocus(distance_mm), 0, 0};
        EXPECT_EQ(setZoomTeleStd(), LENS_RES_COMPLETION);
        for (int t = 0; t < 400 && stCamInfo.u16ZoomPos.load() < 0x4000; ++t) {
            ticks(1);
            z.worst = std::max(z.worst, defocus(distance_mm));
        }
        ticks(4);
        z.tele = defocus(distance_mm);
        EXPECT_EQ(setZoomWideStd(), LENS_RES_COMPLETION);
        for (int t = 0; t < 400 && stCamInfo.u16ZoomPos.load() > 0; ++t) {
            ticks(1);
            z.worst = std::max(z.worst, defocus(distance_mm));
        }
        ticks(4);
        z.wide = defocus(distance_mm);
        z.worst = std::max({z.worst, z.tele, z.wide});
        return z;
    }
    vxlens::LensOptics &optics() const { return board->optics; }

    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    std::string out;
    std::unique_ptr<AfBoard> board;
    vxlens::LensMechanics *lens = nullptr;
};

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

TEST_F(BackFocusOnBoard, AutomaticAdjustmentCorrectsTheUnitAndSurvivesARestart) {
    struct Unit {
        int32_t tele, wide, middle;
    };
    const Unit units[] = {{300, -200, 0}, {-500, 240, 160}, {640, 400, -240}};
    const double stage = distance_of(20781);  // the document on the stage: the start focus
    // The lens's design lies off the tracking's calibration at the middle
    // zoom (the far end's 25024) by a little, which the adjustment measures
    // with the unit's error.
    const double design_off_calibration =
        vxlens::LensOptics(0).sharp_comp(18304, vxlens::LensOptics::kInfinity) - 25024;
    for (const Unit &u : units) {
        SCOPED_TRACE(testing::Message() << u.tele << " " << u.wide << " " << u.middle);
        optics().set_unit_error(u.tele, u.wide, u.middle);
        board->view->set_distance(vxlens::LensOptics::kInfinity);
        // Unadjusted the unit is out of focus somewhere along the zoom.
        EXPECT_GT(over_zoom(stage).worst, 1.0);

        EXPECT_EQ(setBfAdjOn(nullptr), LENS_RES_COMPLETION);
        ticks(2);
        EXPECT_EQ(setBfAdjAuto(nullptr), LENS_RES_COMPLETION);
        ASSERT_TRUE(run_auto(4000)) << tail();
        EXPECT_EQ(adjust_bits() & 7, LENS_ADJ_BF_OK);
        // What it measured: the middle error (with the design's own) shifts
        // the comp coordinate and so its origin, within the depth of field there (269); the other
        // origins stay within a few steps. The offsets take up the ends'
        // errors together with what the middle search missed (its depth of
        // field is almost three of the wide end's): the restart below shows
        // whether they hold.
        const std::vector<int32_t> mem = memory();
        EXPECT_NEAR(mem[1], 1216 - u.middle - design_off_calibration, optics().depth_of_field(18304));
        EXPECT_NEAR(mem[0], 5888, 64);
        EXPECT_NEAR(mem[2], 12928, 64);
        EXPECT_NEAR(mem[4], u.tele, 3 * optics().depth_of_field(2048));
        EXPECT_NEAR(mem[3], u.wide, 4 * optics().depth_of_field(73344));
        // The record went to the store as the memory holds it.
        EXPECT_EQ(stored(), mem);
        EXPECT_EQ(setBfAdjOff(nullptr), LENS_RES_COMPLETION);
        ticks(2);

        // A restarted library loads the record, initialises on the new
        // origins and keeps the stage sharp at both ends of the zoom; on the
        // way the tracking table's straight lines leave the lens's smooth
        // cams by a fraction of a depth of field more.
        stop();
        EXPECT_EQ(lens_range.comp_range_hold, 0U);  // read once the task has ended
        start();
        EXPECT_EQ(memory(), mem);
        EXPECT_TRUE(has("!!! [liblens] Back focus adjustment data MP."));
        const OverZoom z = over_zoom(stage);
        EXPECT_LT(z.tele, 1.0);
        EXPECT_LT(z.wide, 1.0);
        EXPECT_LT(z.worst, 2.0);
        out.clear();

        // Back to a unit of the design for the next: clear the stored record.
        EXPECT_EQ(setMemoryBfClear(), LENS_RES_COMPLETION);
        ticks(2);
        stop();
        start();
    }
}

// The library's comp position against where the lens stands, in the
// design's coordinate: they agree when no shift is left over.
double comp_disagreement(const vxlens::LensMechanics &lens) {
    return vxlens::PageView::ideal_comp(lens.position(vxlens::kComp), lens.sensor_edge(vxlens::kComp)) -
           double(stCamInfo.u32CompPos.load());
}

// However the automatic run ends early, the running bit and the held range go,
// failure is reported, the stored record stays, and the comp coordinate is
// the one the stored origins give, so the library and the lens agree.
TEST_F(BackFocusOnBoard, AutomaticRunEndedEarlyReleasesEverything) {
    struct Case {
        const char *name;
        VX_UINT32 at_stage;  // stage where it is ended
        bool flat;           // by a picture without detail; else by the mode off
    };
    const Case cases[] = {
        {"blank page at tele", 5, true},
        {"mode off during the tele search", 5, false},
        {"blank page at the middle zoom", 1, true},
        {"mode off during the origin measurement", 8, false},
    };
    optics().set_unit_error(300, -200, 160);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> block = vxlens::store_block();
        const VX_INT16 tele_before = lens_bf_mem.offset_tele;
        EXPECT_EQ(setBfAdjOn(nullptr), LENS_RES_COMPLETION);
        ticks(2);
        EXPECT_EQ(setBfAdjAuto(nullptr), LENS_RES_COMPLETION);
        int n = 0;
        for (; n < 3000 && lens_bf_auto_stage() < c.at_stage; ++n) ticks(1);
        ticks(c.at_stage == 8 ? 40 : 12);  // well into the stage
        if (c.flat) {
            vxmedia::set_page(vxmedia::Page::kBlank);
            bool ended = false;
            for (int m = 0; m < 3000 && !ended; ++m) {
                ticks(1);
                ended = !(adjust_bits() & LENS_ADJ_BF_RUN);
            }
            vxmedia::set_page(vxmedia::Page::kDocument);
            EXPECT_TRUE(ended);
        } else {
            EXPECT_EQ(setBfAdjOff(nullptr), LENS_RES_COMPLETION);
            ticks(2);
        }
        EXPECT_EQ(adjust_bits() & 7, LENS_ADJ_BF_NG);
        EXPECT_EQ(vxlens::store_block(), block);
        if (c.at_stage == 5) {
            EXPECT_EQ(lens_bf_mem.offset_tele.load(), tele_before);
        }
        // Ended inside the origin measurement, the lens initialises again.
        if (c.at_stage == 8) {
            EXPECT_TRUE(until_initialised(500));
        }
        ticks(4);
        EXPECT_NEAR(comp_disagreement(*lens), 0, 64) << tail();
        EXPECT_EQ(setBfAdjOff(nullptr), LENS_RES_COMPLETION);
        ticks(2);
        // The lens task's own record, read once the task has ended.
        stop();
        EXPECT_EQ(lens_range.comp_range_hold, 0U);
        start();
        out.clear();
    }
}

// The origin measurement alone: it finds the edges where the initialisation
// put the origins; with steps lost on the way it stores nothing and the lens
// initialises again.
TEST_F(BackFocusOnBoard, OriginMeasurementAloneAndWithLostSteps) {
    EXPECT_EQ(setBfAdjOn(nullptr), LENS_RES_COMPLETION);
    ticks(2);
    EXPECT_EQ(setBfAdjStep5(nullptr), LENS_RES_COMPLETION);
    for (int n = 0; n < 1500 && !has("[kova] back_focus ---  vari_org="); ++n) ticks(1);
    ticks(4);
    const std::vector<int32_t> mem = memory();
    EXPECT_NEAR(mem[0], 5888, 64);
    EXPECT_NEAR(mem[1], 1216, 64);
    EXPECT_NEAR(mem[2], 12928, 64);
    EXPECT_EQ(stored(), mem);
    EXPECT_NEAR(comp_disagreement(*lens), 0, 64);

    const std::vector<uint8_t> block = vxlens::store_block();
    out.clear();
    lens->fail_steps(vxlens::kVari, 40);
    EXPECT_EQ(setBfAdjStep5(nullptr), LENS_RES_COMPLETION);
    for (int n = 0; n < 1500 && !has("origins not stored"); ++n) ticks(1);
    EXPECT_TRUE(has("[kova] back_focus --- vari edge away from its origin: steps lost by")) << tail();
    EXPECT_EQ(lens->lost_total(vxlens::kVari), 40);
    EXPECT_EQ(vxlens::store_block(), block);
    EXPECT_EQ(memory(), mem);
    EXPECT_TRUE(until_initialised(500));
    EXPECT_NEAR(vari_now(), double(stCamInfo.u32VariPos.load()), 64);
}

}  // namespace

// The ISP's autofocus statistics on the simulated board: the page seen
// through the lens (mechanics positions, optics, subject distance, tilt),
// measured per cell as the plug-in reads it, with seeded sensor noise; and
// the captured frames blurred the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "isp_stats.h"
#include "lens_model.h"
#include "media_sim.h"
#include "mpi_isp.h"
#include "mpi_sys.h"
#include "optics.h"
#include "page_view.h"
#include "port_clock.h"
#include "sim.h"
#include "support/media_util.h"

namespace {

using vxlens::LensMechanics;
using vxlens::LensOptics;
using vxlens::PageView;

// A cell's focus value as the plug-in forms it: 3/2 of the horizontal high
// band and 1/2 of the vertical low band.
double cell_value(const isp_af_stats_s& s, int column, int row) {
    return 1.5 * double(s.af_h_d1[column][row]) + 0.5 * double(s.af_v_d2[column][row]);
}

// The mean over a block of cells, columns c0..c1 and rows r0..r1.
double block_value(const isp_af_stats_s& s, int c0, int c1, int r0, int r1) {
    double sum = 0;
    for (int c = c0; c <= c1; ++c)
        for (int r = r0; r <= r1; ++r) sum += cell_value(s, c, r);
    return sum / ((c1 - c0 + 1) * (r1 - r0 + 1));
}

// A statistics request takes its time on the board clock: the clock steps
// while it runs.
int request(int dev, isp_stats_context* ctx) {
    int r = 0;
    vxsim::run_stepping([&] { r = isp_stats_req(dev, ctx); });
    return r;
}

class IspAfTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(AW_MPI_SYS_Init(), SUCCESS);
        ASSERT_EQ(AW_MPI_ISP_Init(), SUCCESS);
        ASSERT_EQ(AW_MPI_ISP_Run(0), SUCCESS);
        lens = std::make_unique<LensMechanics>(std::make_shared<vxkernel::MsChip>());
        view = std::make_unique<PageView>(*lens, optics);
    }
    void TearDown() override {
        view.reset();
        lens.reset();
        vxmedia::reset();
    }
    // Puts the zoom group at an ideal position of the lens task.
    void zoom_to(double vari) {
        lens->set_position(vxlens::kVari, lens->sensor_edge(vxlens::kVari) + int32_t(vari / 16) - 368);
    }
    void focus_to(double comp) {
        lens->set_position(vxlens::kComp, PageView::comp_steps(comp, lens->sensor_edge(vxlens::kComp)));
    }
    // The next frame's statistics.
    isp_af_stats_s next_frame() {
        vxsim::clock_advance_ms(34);
        isp_stats_context ctx{};
        EXPECT_EQ(request(0, &ctx), 0);
        return ctx.stats.af_stats;
    }
    // Focus group positions every `step` ideal units around a centre, and the
    // statistics of a frame at each.
    struct Sweep {
        std::vector<double> comp;
        std::vector<isp_af_stats_s> stats;
        // The position with the largest value of a block of cells.
        double best(int c0, int c1, int r0, int r1) const {
            size_t k = 0;
            for (size_t i = 0; i < stats.size(); ++i)
                if (block_value(stats[i], c0, c1, r0, r1) > block_value(stats[k], c0, c1, r0, r1)) k = i;
            return comp[k];
        }
    };
    Sweep sweep(double centre, double half, double step) {
        Sweep s;
        for (double c = centre - half; c <= centre + half; c += step) {
            focus_to(c);
            s.comp.push_back(view->comp());
            s.stats.push_back(next_frame());
        }
        return s;
    }

    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    LensOptics optics;
    std::unique_ptr<LensMechanics> lens;
    std::unique_ptr<PageView> view;
};

// Wide, middle and tele, the page on the stage and nearer or farther.
struct ZoomDistance {
    double vari;
    double distance_mm;
};
const ZoomDistance kZoomDistances[] = {
    {73344, 600}, {73344, 300}, {18304, 600}, {18304, 2000}, {2048, 600}, {2048, 450},
};

TEST_F(IspAfTest, TheFocusValuePeaksWithinTheDepthOfFieldOfTheSharpPosition) {
    for (const ZoomDistance& z : kZoomDistances) {
        SCOPED_TRACE(testing::Message() << "vari " << z.vari << " at " << z.distance_mm << " mm");
        zoom_to(z.vari);
        view->set_distance(z.distance_mm);
        const double sharp = optics.sharp_comp(view->vari(), z.distance_mm);
        const double dof = optics.depth_of_field(view->vari());
        const Sweep s = sweep(sharp, 3 * dof, dof / 4);
        for (const auto& cells : {std::vector<int>{0, 7, 0, 7}, std::vector<int>{2, 5, 2, 5}}) {
            const double best = s.best(cells[0], cells[1], cells[2], cells[3]);
            EXPECT_LT(std::abs(best - sharp), dof) << "best " << best << " sharp " << sharp;
        }
        // Downhill on both sides, out to eight depths of field.
        for (int side : {-1, 1}) {
            double last = 1e30;
            for (double off : {0, 1, 2, 4, 8}) {
                focus_to(sharp + side * off * dof);
                const double v = block_value(next_frame(), 2, 5, 2, 5);
                EXPECT_LT(v, last) << side * off << " depths of field";
                last = v;
            }
        }
    }
}

// The sensor is mounted upside down: while no capture channel turns it back
// the frames, and so their statistics, show the page's left on the right; the
// default roll (mirror and flip on) shows it as it lies.
TEST_F(IspAfTest, ATiltedPageIsSharpAtADifferentPositionInEachPart) {
    zoom_to(2048);  // tele: the least depth of field
    view->set_distance(600);
    view->set_tilt(-100, 0);  // the right edge 10 cm nearer the lens than the left
    const double dof = optics.depth_of_field(view->vari());
    const double left = optics.sharp_comp(view->vari(), view->distance(0, 3));
    const double right = optics.sharp_comp(view->vari(), view->distance(7, 3));
    ASSERT_GT(std::abs(right - left), 4 * dof);  // the two parts cannot both be sharp
    for (bool upright : {false, true}) {
        SCOPED_TRACE(upright ? "upright" : "as mounted");
        if (upright) vxtest::start_capture(0, 0, 768, 432);
        const int l = upright ? 0 : 6, r = upright ? 6 : 0;  // the frame's columns of the page's sides
        const Sweep s = sweep((left + right) / 2, std::abs(right - left) / 2 + 6 * dof, dof / 4);
        EXPECT_LT(std::abs(s.best(l, l + 1, 2, 5) - left), dof);
        EXPECT_LT(std::abs(s.best(r, r + 1, 2, 5) - right), dof);
        // Down the page the distance does not change: the two lines of text
        // the tele end shows in a column (the page's rows 0-1 and 4-5) agree.
        const int t = upright ? 0 : 6, m = upright ? 4 : 2;  // the frame's rows of them
        EXPECT_EQ(s.best(l, l + 1, t, t + 1), s.best(l, l + 1, m, m + 1));
    }
    vxtest::stop_capture(0, 0);
}

// The statistics measure the frames capture hands out, with the mounting,
// the channel's mirror and flip and the blur of each part of a tilted page:
// without noise each cell's high band is the same multiple of the same
// filter run over the captured frame (the counter's rows aside).
TEST_F(IspAfTest, TheStatisticsMeasureTheFramesCaptureDelivers) {
    zoom_to(2048);
    view->set_distance(600);
    view->set_tilt(-100, 60);
    focus_to(optics.sharp_comp(view->vari(), view->distance(1, 1)));  // the upper left sharp
    vxmedia::set_sensor_noise(0, 1);
    constexpr int kW = 768, kH = 432;  // the statistics path's own width: no averaging
    vxtest::start_capture(0, 0, kW, kH);
    for (const auto& [mirror, flip] : {std::pair{1, 1}, {0, 1}, {1, 0}, {0, 0}}) {
        SCOPED_TRACE(testing::Message() << "mirror " << mirror << " flip " << flip);
        ASSERT_EQ(AW_MPI_VI_SetVippMirror(0, mirror), SUCCESS);
        ASSERT_EQ(AW_MPI_VI_SetVippFlip(0, flip), SUCCESS);
        const isp_af_stats_s st = next_frame();
        VIDEO_FRAME_INFO_S f{};
        ASSERT_EQ(AW_MPI_VI_GetFrame(0, 0, &f, 0), SUCCESS);
        const auto* y = static_cast<const uint8_t*>(f.VFrame.mpVirAddr[0]);
        double band[8][8] = {};
        const int cw = kW / 8, ch = kH / 8;
        for (int r = 0; r < kH; ++r)
            for (int x = 2; x < kW - 2; ++x) {
                const double d = 2.0 * y[r * kW + x] - y[r * kW + x - 1] - y[r * kW + x + 1];
                band[x / cw][r / ch] += d * d;
            }
        ASSERT_EQ(AW_MPI_VI_ReleaseFrame(0, 0, &f), SUCCESS);
        // The scale from the cell with the most detail (whole units lose least).
        int bc = 0, br = 1;
        for (int c = 0; c < 8; ++c)
            for (int r = 1; r < 7; ++r)
                if (band[c][r] > band[bc][br]) bc = c, br = r;
        const double scale = double(st.af_h_d1[bc][br]) / band[bc][br];
        double lo = 1e30, hi = 0;
        for (int c = 0; c < 8; ++c)
            for (int r = 1; r < 7; ++r) {  // the counter sits in the top or bottom row
                lo = std::min(lo, band[c][r]);
                hi = std::max(hi, band[c][r]);
                if (band[c][r] * scale >= 100) {  // whole units: small values lose their fraction
                    EXPECT_NEAR(double(st.af_h_d1[c][r]) / band[c][r], scale, 0.01 * scale) << c << r;
                }
            }
        EXPECT_LT(lo, 0.3 * hi);  // the tilt blurs the parts unequally
    }
    vxtest::stop_capture(0, 0);
}

TEST_F(IspAfTest, ABlankPageHasNoPeakOnlyItsNoise) {
    vxmedia::set_page(vxmedia::Page::kBlank);
    zoom_to(18304);
    const double sharp = optics.sharp_comp(view->vari(), 600);
    const double dof = optics.depth_of_field(view->vari());
    const Sweep s = sweep(sharp, 10 * dof, dof);
    double lo = 1e30, hi = 0;
    for (const isp_af_stats_s& st : s.stats) {
        lo = std::min(lo, block_value(st, 0, 7, 0, 7));
        hi = std::max(hi, block_value(st, 0, 7, 0, 7));
    }
    EXPECT_GT(lo, 0);               // the sensor's noise
    EXPECT_LT(hi - lo, 0.05 * hi);  // and nothing the lens changes
    // The document at the same place is far above the noise.
    vxmedia::set_page(vxmedia::Page::kDocument);
    focus_to(sharp);
    EXPECT_GT(block_value(next_frame(), 0, 7, 0, 7), 20 * hi);
}

TEST_F(IspAfTest, TheNoiseIsSeededPerFrame) {
    zoom_to(18304);
    focus_to(optics.sharp_comp(view->vari(), 600));
    auto frames = [&](double sigma, uint32_t seed) {
        vxmedia::reset();
        EXPECT_EQ(AW_MPI_SYS_Init(), SUCCESS);
        EXPECT_EQ(AW_MPI_ISP_Init(), SUCCESS);
        EXPECT_EQ(AW_MPI_ISP_Run(0), SUCCESS);
        view = std::make_unique<PageView>(*lens, optics);
        vxmedia::set_page(vxmedia::Page::kBlank);
        vxmedia::set_sensor_noise(sigma, seed);
        std::vector<HW_U64> v;
        for (int i = 0; i < 3; ++i) {
            const isp_af_stats_s s = next_frame();
            v.push_back(s.af_h_d1[3][3]);
            v.push_back(s.af_v_d2[4][5]);
        }
        return v;
    };
    const std::vector<HW_U64> a = frames(2.0, 7);
    EXPECT_EQ(frames(2.0, 7), a);  // the same seed, the same frames
    EXPECT_NE(frames(2.0, 8), a);
    EXPECT_NE(a[0], a[2]);                           // each frame its own noise
    for (HW_U64 v : frames(0, 7)) EXPECT_EQ(v, 0u);  // paper without noise has no detail at all
}

// A request reads the last complete frame: none while the first is still
// being exposed, then the one whose exposure ended before the request, with
// the lens as the source gives it for that exposure.
TEST_F(IspAfTest, ARequestMeasuresTheFrameBeforeForItsExposure) {
    auto now_us = [] {
        timespec ts;
        port_clock_gettime(CLOCK_MONOTONIC, &ts);
        return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
    };
    const uint64_t run = now_us();  // the ISP ran at the set-up, on this instant
    std::mutex mu;
    std::vector<std::pair<uint64_t, uint64_t>> asked;
    vxmedia::set_focus_source([&](uint64_t from, uint64_t to, vxmedia::Defocus& d) {
        std::lock_guard<std::mutex> lk(mu);
        asked.push_back({from, to});
        for (auto& column : d.cell)
            for (float& c : column) c = 0;
    });
    isp_stats_context ctx{};
    vxsim::clock_advance_ms(20);
    EXPECT_LT(request(0, &ctx), 0);
    vxsim::clock_advance_ms(60);  // frames 0 and 1 complete, frame 2 being exposed
    ASSERT_EQ(request(0, &ctx), 0);
    EXPECT_EQ(ctx.stats.af_stats.af_count, 1u);
    std::lock_guard<std::mutex> lk(mu);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, run + 33333);
    EXPECT_EQ(asked[0].second, run + 2 * 33333);
}

// Squares of the filters: a page of a quarter of the contrast gives a
// sixteenth of the focus value; a dim page's gain quadruples the noise, whose
// squares the statistics of a blank page show sixteenfold; a single edge down
// the page shows in the middle columns alone.
TEST_F(IspAfTest, FaintDimAndSingleEdgePages) {
    zoom_to(73344);  // the whole page: its detail far above the noise
    focus_to(optics.sharp_comp(view->vari(), 600));
    const double printed = block_value(next_frame(), 2, 5, 2, 5);
    vxmedia::set_page_look(0.25, 1);
    EXPECT_NEAR(block_value(next_frame(), 2, 5, 2, 5) / printed, 1.0 / 16, 0.01);
    vxmedia::set_page(vxmedia::Page::kBlank);
    vxmedia::set_page_look(1, 1);
    const double lit = block_value(next_frame(), 0, 7, 0, 7);
    vxmedia::set_page_look(1, 0.25);
    EXPECT_NEAR(block_value(next_frame(), 0, 7, 0, 7) / lit, 16, 2);
    vxmedia::set_page(vxmedia::Page::kEdge);
    vxmedia::set_page_look(1, 1);
    const isp_af_stats_s edge = next_frame();
    EXPECT_GT(block_value(edge, 3, 4, 0, 7), 10 * block_value(edge, 0, 2, 0, 7));
    EXPECT_GT(block_value(edge, 3, 4, 0, 7), 10 * block_value(edge, 5, 7, 0, 7));
}

TEST_F(IspAfTest, RequestsShareAFrameAndFailWhileTheIspStands) {
    isp_stats_context a{}, b{};
    vxsim::clock_advance_ms(40);
    ASSERT_EQ(request(0, &a), 0);
    ASSERT_EQ(request(0, &b), 0);
    EXPECT_EQ(a.stats.af_stats.af_count, b.stats.af_stats.af_count);
    vxsim::clock_advance_ms(34);
    ASSERT_EQ(request(0, &b), 0);
    EXPECT_EQ(b.stats.af_stats.af_count, a.stats.af_stats.af_count + 1);
    EXPECT_EQ(vxmedia::af_stats_counts().requests, 3);
    EXPECT_EQ(vxmedia::af_stats_counts().measured, 2);

    vxmedia::fail_stats_reqs(1);
    EXPECT_LT(request(0, &b), 0);
    EXPECT_EQ(request(0, &b), 0);
    EXPECT_LT(request(2, &b), 0);  // no such device
    EXPECT_LT(request(0, nullptr), 0);
    ASSERT_EQ(AW_MPI_ISP_Stop(0), SUCCESS);
    EXPECT_LT(request(0, &b), 0);
    EXPECT_EQ(vxmedia::af_stats_counts().failed, 4);
}

// Sum of squared differences of neighbouring luma samples, between columns
// x0 and x1 as fractions of the width: the frame's detail there.
double detail_of(const VIDEO_FRAME_INFO_S& f, double x0 = 0, double x1 = 1) {
    const auto* y = static_cast<const uint8_t*>(f.VFrame.mpVirAddr[0]);
    const int w = int(f.VFrame.mWidth), h = int(f.VFrame.mHeight);
    double sum = 0;
    for (int r = h / 6; r < h * 5 / 6; ++r)  // below the counter
        for (int c = std::max(1, int(x0 * w)); c < int(x1 * w); ++c) {
            const double d = double(y[r * w + c]) - y[r * w + c - 1];
            sum += d * d;
        }
    return sum;
}

TEST_F(IspAfTest, CapturedFramesShowTheSameBlurAndKeepTheirCounter) {
    zoom_to(18304);
    const double sharp = optics.sharp_comp(view->vari(), 600);
    const double dof = optics.depth_of_field(view->vari());
    vxtest::start_capture(0, 0, 640, 360);
    std::vector<double> detail;
    for (double off : {0.0, 2.0, 8.0, 30.0}) {
        focus_to(sharp + off * dof);
        vxsim::clock_advance_ms(34);
        VIDEO_FRAME_INFO_S f{};
        ASSERT_EQ(AW_MPI_VI_GetFrame(0, 0, &f, 0), SUCCESS);
        detail.push_back(detail_of(f));
        EXPECT_GE(vxmedia::read_frame_counter(static_cast<const uint8_t*>(f.VFrame.mpVirAddr[0]), 640, 360, 640), 0);
        ASSERT_EQ(AW_MPI_VI_ReleaseFrame(0, 0, &f), SUCCESS);
    }
    for (size_t i = 1; i < detail.size(); ++i) EXPECT_LT(detail[i], detail[i - 1]) << i;
    EXPECT_LT(detail.back(), 0.2 * detail.front());
    vxtest::stop_capture(0, 0);
}

TEST_F(IspAfTest, AMirroredFrameShowsTheSharpSideOfATiltedPageMirrored) {
    zoom_to(2048);
    view->set_distance(600);
    view->set_tilt(-100, 0);
    focus_to(optics.sharp_comp(view->vari(), view->distance(1, 3)));  // the left side sharp
    vxtest::start_capture(0, 0, 640, 360);
    double halves[2][2];  // [mirrored][left, right]
    for (int mirror = 0; mirror < 2; ++mirror) {
        ASSERT_EQ(AW_MPI_VI_SetVippMirror(0, !mirror), SUCCESS);  // the upside-down sensor is mirrored back by 1
        vxsim::clock_advance_ms(34);
        VIDEO_FRAME_INFO_S f{};
        ASSERT_EQ(AW_MPI_VI_GetFrame(0, 0, &f, 0), SUCCESS);
        halves[mirror][0] = detail_of(f, 0, 0.5);
        halves[mirror][1] = detail_of(f, 0.5, 1);
        ASSERT_EQ(AW_MPI_VI_ReleaseFrame(0, 0, &f), SUCCESS);
    }
    EXPECT_GT(halves[0][0], 2 * halves[0][1]);  // the sharp side has the detail
    EXPECT_NEAR(halves[1][1], halves[0][0], 0.01 * halves[0][0]);
    EXPECT_NEAR(halves[1][0], halves[0][1], 0.01 * halves[0][1]);
    vxtest::stop_capture(0, 0);
}

}  // namespace

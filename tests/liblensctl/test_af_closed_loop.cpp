// One-push AF with the loop closed on the simulated board: the lens library
// started as camapp starts it, the real AF plug-in, and the media platform's
// ISP measuring the page seen through the simulated lens, all on the virtual
// clock. The page is sharp when the optics say so, whatever the firmware
// believes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "af_board.h"
#include "lens_af.h"
#include "lens_msg.h"
#include "lens_pos.h"
#include "lens_service.h"
#include "support/child_run.h"
#include "support/stdout_of.h"

namespace {

constexpr VX_UINT16 kWide = 0x0000, kMiddle = 0x2000, kTele = 0x4000;

// Starts on both sides of the page's curve, near and far from it; 600 mm is
// the stage, 300 mm a book held up, 1500 mm the far side of a room. One test
// per zoom position, so that each stays short under the thread sanitizer.
struct Start {
    double distance_mm;
    VX_UINT16 focus;  // where the focus group starts
};

class AfLoop : public ::testing::Test {
protected:
    void SetUp() override {
        board = std::make_unique<AfBoard>([this](const std::function<void()> &fn) { out += vxtest::stdout_of(fn); });
        ASSERT_TRUE(board->ready) << tail();
    }
    void TearDown() override {
        board.reset();
        EXPECT_EQ(clock.grace_timeouts(), 0);  // every board thread slept on the clock
    }
    std::string tail() const { return out.substr(out.size() > 3000 ? out.size() - 3000 : 0); }
    // The lens at a zoom and a focus position in manual focus mode.
    void start_at(VX_UINT16 zoom, VX_UINT16 focus) {
        ASSERT_TRUE(board->zoom_to(zoom)) << tail();
        ASSERT_TRUE(board->focus_to(focus)) << tail();
    }

    // One-push AF from each start ends with the page's centre sharp.
    void converges_from(VX_UINT16 zoom, std::initializer_list<Start> starts) {
        for (const Start &s : starts) {
            SCOPED_TRACE(testing::Message() << "page at " << s.distance_mm << " mm, focus from " << s.focus);
            board->view->set_distance(s.distance_mm);
            start_at(zoom, s.focus);
            ASSERT_GT(board->one_push(), 0) << tail();
            EXPECT_LT(board->defocus(), 1.0) << "comp " << board->view->comp() << ", sharp at "
                                             << board->optics.sharp_comp(board->view->vari(), s.distance_mm);
        }
    }

    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    std::string out;
    std::unique_ptr<AfBoard> board;
};

TEST_F(AfLoop, OnePushAtWideBringsThePageIntoTheDepthOfField) {
    converges_from(kWide, {{600, 0x2000}, {450, 0x2000}, {300, 0x8000}, {1500, 0x5000}});
}

TEST_F(AfLoop, OnePushAtMiddleBringsThePageIntoTheDepthOfField) {
    converges_from(kMiddle, {{600, 0x8000}, {300, 0x2000}, {1500, 0x5000}});
}

TEST_F(AfLoop, OnePushAtTeleBringsThePageIntoTheDepthOfField) {
    converges_from(kTele, {{600, 0x2000}, {300, 0x5000}, {1500, 0x8000}, {600, 0x5000}});
}

TEST_F(AfLoop, APageLiftedAfterFocusingIsFoundAgain) {
    board->view->set_distance(600);
    start_at(kTele, 0x5000);
    ASSERT_GT(board->one_push(), 0);
    ASSERT_LT(board->defocus(), 1.0);
    board->view->set_distance(400);  // lifted 20 cm towards the lens
    board->ticks(5);
    EXPECT_GT(board->defocus(), 10.0);  // far out of focus now
    ASSERT_GT(board->one_push(), 0) << tail();
    EXPECT_LT(board->defocus(), 1.0);
}

// Pages harder than the printed document: a faint copy (a quarter of the
// contrast), a dim room (the gain brings four times the noise) and a page
// with one strong edge and nothing else. Each is found all the same.
TEST_F(AfLoop, OnePushFindsFaintDimAndSingleEdgePages) {
    struct Case {
        const char *name;
        vxmedia::Page page;
        double contrast, light;
        VX_UINT16 zoom;
        double distance_mm;
        VX_UINT16 focus;
    };
    const Case cases[] = {
        {"faint copy", vxmedia::Page::kDocument, 0.25, 1, kMiddle, 600, 0x8000},
        {"dim room", vxmedia::Page::kDocument, 1, 0.25, kTele, 450, 0x2000},
        {"one strong edge", vxmedia::Page::kEdge, 1, 1, kWide, 1000, 0x8000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vxmedia::set_page(c.page);
        vxmedia::set_page_look(c.contrast, c.light);
        converges_from(c.zoom, {{c.distance_mm, c.focus}});
    }
}

// A faint page (a quarter of the contrast) at the wide end: the cases the
// one-push AF cannot be sure to end within the depth of field, which is only
// 6 motor steps there. Its reference is the point of the last verify
// crossing, tagged with the position of the tick that read the frame, a tick
// or two after it was exposed (2 motor steps a tick further on), it comes to
// rest on the 4-step grid nearest that reference, and the faint page's peak
// stands within the sensor's noise by a step or two: together these can
// reach past the depth of field (the AF benchmark reports these cases apart).
// Each of them still ends as the AF does: the one-push over, the AF at rest
// on its reference's grid position, and the page near its sharp position.
// The starts are those of the benchmark's cases that ended outside.
TEST_F(AfLoop, AFaintPageAtTheWideEndEndsAtItsReferenceNearTheSharpPosition) {
    vxmedia::set_page_look(0.25, 1);
    for (const Start &s :
         {Start{300, 0x5000}, Start{300, 0x8000}, Start{450, 0x5000}, Start{1000, 0x5000}, Start{1000, 0x8000}}) {
        SCOPED_TRACE(testing::Message() << "page at " << s.distance_mm << " mm, focus from " << s.focus);
        board->view->set_distance(s.distance_mm);
        start_at(kWide, s.focus);
        ASSERT_GT(board->one_push(), 0) << tail();
        board->ticks(2);  // the lens information notify of the last position
        EXPECT_EQ(af_info.mode, VX_UINT32(AF_MODE_IDLE));
        EXPECT_EQ(stCamInfo.u32CompPos.load(), VX_UINT32((16 * lens_get_fid_actual_pos() + 32) & ~63));
        EXPECT_LT(board->defocus(), 1.5);
    }
}

// Nothing to focus on: the search ends on the curve of focus 0x512D.
TEST_F(AfLoop, ABlankPageAtWideEndsAtTheFallbackFocusPosition) {
    vxmedia::set_page(vxmedia::Page::kBlank);
    start_at(kWide, 0x8000);
    ASSERT_GT(board->one_push(40), 0) << tail();
    EXPECT_NEAR(stCamInfo.u16FocusPos.load(), 0x512D, 16);
}

TEST_F(AfLoop, ABlankPageAtMiddleEndsAtTheFallbackFocusPosition) {
    vxmedia::set_page(vxmedia::Page::kBlank);
    start_at(kMiddle, 0x2000);
    ASSERT_GT(board->one_push(40), 0) << tail();
    EXPECT_NEAR(stCamInfo.u16FocusPos.load(), 0x512D, 16);
}

TEST_F(AfLoop, TheTiltCheckReportsWhereEachPartOfATiltedPageIsSharp) {
    // The page's left edge 6 cm farther than its right edge: window C is sharp
    // at another position than A and B.
    constexpr double kCentre = 600, kAcross = -60;
    board->view->set_distance(kCentre);
    board->view->set_tilt(kAcross, 0);
    start_at(kTele, 0x5000);
    ASSERT_TRUE(board->command([] { return setTiltCheckMode(2); }, 0, 2));
    ASSERT_GT(board->one_push(20), 0) << tail();
    // The lens library's tilt windows: A columns 5-6, rows 1-2; B columns 5-6,
    // rows 5-6; C columns 0-1, rows 3-4 of the frame, which here (no capture
    // channel turns it back) shows the page as the sensor is mounted, turned
    // half a turn: A and B see the page's left part, C its right. Across a
    // window the page is sharp at a range of positions (the library's motor
    // steps); the check samples every 4 steps, so each report lies within two
    // samples of that range.
    const double vari = board->view->vari();
    auto sharp_steps = [&](double x) {  // x: 0 the left edge, 1 the right edge
        return board->optics.sharp_comp(vari, kCentre + kAcross * (x - 0.5)) / 16;
    };
    struct Window {
        int report;
        double x0, x1;
    };
    for (const Window &w : {Window{0, 1 / 8.0, 3 / 8.0}, Window{1, 1 / 8.0, 3 / 8.0}, Window{2, 6 / 8.0, 1}}) {
        SCOPED_TRACE(w.report);
        const double a = sharp_steps(w.x0), b = sharp_steps(w.x1);
        const double at = double(stCamInfo.au32TiltPos[w.report].load());
        EXPECT_GE(at, std::min(a, b) - 8);
        EXPECT_LE(at, std::max(a, b) + 8);
    }
    // The two sides of the page are told apart.
    EXPECT_GT(std::abs(double(stCamInfo.au32TiltPos[0].load()) - double(stCamInfo.au32TiltPos[2].load())), 24.0);
}

// The IS alignment's automatic focus, its commands put straight into the lens
// task's mailbox (nothing in the camera passes them on): the zoom to wide
// with the tracking widened, then the autofocus until it has returned to its
// peak; the page is sharp at the end. The statistics reach the lens task
// during an alignment only while the AF data log is on (the feed runs for a
// back-focus adjustment, a one-push or the log), so the service session
// turns it on.
TEST_F(AfLoop, TheIsAlignmentsAutomaticFocusEndsWithThePageSharp) {
    board->view->set_distance(600);
    start_at(kMiddle, 0x3000);
    auto post = [this](std::initializer_list<VX_UINT8> body) {
        std::vector<VX_UINT8> p = {0x81, 0x01, 0x04};
        p.insert(p.end(), body);
        p.push_back(0xFF);
        out += vxtest::stdout_of([&] { lens_msg_post(g_mbxid_lens, g_mpfid_lens, p.data(), VX_UINT32(p.size())); });
    };
    post({0x84, 0x02});
    board->ticks(1);
    ASSERT_EQ(lens_info.is_align_mode, 0x12) << tail();
    for (int n = 0; n < 300 && lens_info.is_align_mode != 0; ++n) board->ticks(1);
    ASSERT_EQ(lens_info.is_align_mode, 0) << tail();
    out += vxtest::stdout_of([] { set_af_data_log_on(1); });
    post({0x84, 0x40});
    board->ticks(1);
    ASSERT_EQ(lens_info.is_align_mode, 0x40);
    for (int n = 0; n < 900 && lens_info.is_align_mode == 0x40; ++n) board->ticks(1);
    EXPECT_EQ(lens_info.is_align_mode, 0) << tail();
    VX_UINT16 info = 0;
    inqLensAdjustInfo(&info);
    EXPECT_EQ(info & 0x1C0U, LENS_ADJ_IS_AF_END);
    EXPECT_LT(board->defocus(), 1.0) << "comp " << board->view->comp() << ", sharp at "
                                     << board->optics.sharp_comp(board->view->vari(), 600);
}

// One case on a fresh board: the time one-push took, then each tick's group
// positions.
std::string lens_path(VX_UINT16 zoom, double distance_mm, VX_UINT16 focus) {
    std::string path;
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    AfBoard board;
    board.view->set_distance(distance_mm);
    if (!board.ready || !board.zoom_to(zoom) || !board.focus_to(focus)) {
        path = "no start";
    } else {
        board.lens->clear_log();
        path = "took " + std::to_string(board.one_push()) + "\n";
        for (const vxlens::Tick &t : board.lens->ticks())
            path += std::to_string(t.g[vxlens::kComp].position) + " " + std::to_string(t.g[vxlens::kVari].position) +
                    " " + std::to_string(t.g[vxlens::kVr3g].position) + "\n";
    }
    if (clock.grace_timeouts() != 0) path += "grace time-outs";
    return path;
}

// The board's threads hand over at defined instants of the virtual clock, so
// the same case moves the lens the same way, tick by tick, however the host
// schedules them. Each run here has a process of its own, so that nothing an
// earlier run left in the process can play a part: the child runs the case
// and writes its path to a pipe.
std::string lens_path_in_a_fresh_process(VX_UINT16 zoom, double distance_mm, VX_UINT16 focus) {
    std::string path;
    const int status = vxtest::run_child(
        [&] {
            const int result = dup(STDOUT_FILENO);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);  // the library's prints
            const std::string p = lens_path(zoom, distance_mm, focus);
            if (write(result, p.data(), p.size()) != ssize_t(p.size())) _exit(1);
        },
        &path);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) path += "child failed";
    return path;
}

TEST(AfLoopRepeat, TheSameCaseTakesTheSameLensPathEveryRun) {
    // A start that went two ways: the focus group from the near end, the
    // zoom wide, the page on the stage.
    const std::string first = lens_path_in_a_fresh_process(kWide, 600, 0x2000);
    ASSERT_EQ(first.rfind("took ", 0), 0u) << first;
    ASSERT_GT(std::count(first.begin(), first.end(), '\n'), 10);
    for (int run = 2; run <= 3; ++run) EXPECT_EQ(lens_path_in_a_fresh_process(kWide, 600, 0x2000), first) << run;
}

// The library stopped and started again within one process starts as fresh
// as in a new process: the last run's focus values do not steer the next
// one-push.
TEST(AfLoopRepeat, ARestartInOneProcessTakesTheSamePathAsAFreshStart) {
    const std::string fresh = lens_path_in_a_fresh_process(kWide, 600, 0x2000);
    ASSERT_EQ(fresh.rfind("took ", 0), 0u) << fresh;
    for (int run = 1; run <= 2; ++run) {
        std::string path;
        vxtest::stdout_of([&] { path = lens_path(kWide, 600, 0x2000); });
        EXPECT_EQ(path, fresh) << run;
    }
}

}  // namespace

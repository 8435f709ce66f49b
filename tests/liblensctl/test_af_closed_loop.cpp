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
    // The page's left edge 6 cm farther than its right edge: the left window
    // (C) is sharp at another position than the two right ones (A, B).
    constexpr double kCentre = 600, kAcross = -60;
    board->view->set_distance(kCentre);
    board->view->set_tilt(kAcross, 0);
    start_at(kTele, 0x5000);
    ASSERT_TRUE(board->command([] { return setTiltCheckMode(2); }, 0, 2));
    ASSERT_GT(board->one_push(20), 0) << tail();
    // The lens library's tilt windows: A columns 5-6, rows 1-2; B columns 5-6,
    // rows 5-6; C columns 0-1, rows 3-4. Across a window the page is sharp at
    // a range of positions (the library's motor steps); the check samples
    // every 4 steps, so each report lies within two samples of that range.
    const double vari = board->view->vari();
    auto sharp_steps = [&](double x) {  // x: 0 the left edge, 1 the right edge
        return board->optics.sharp_comp(vari, kCentre + kAcross * (x - 0.5)) / 16;
    };
    struct Window {
        int report;
        double x0, x1;
    };
    for (const Window &w : {Window{0, 5 / 8.0, 7 / 8.0}, Window{1, 5 / 8.0, 7 / 8.0}, Window{2, 0, 2 / 8.0}}) {
        SCOPED_TRACE(w.report);
        const double a = sharp_steps(w.x0), b = sharp_steps(w.x1);
        const double at = double(stCamInfo.au32TiltPos[w.report].load());
        EXPECT_GE(at, std::min(a, b) - 8);
        EXPECT_LE(at, std::max(a, b) + 8);
    }
    // The two sides of the page are told apart.
    EXPECT_GT(std::abs(double(stCamInfo.au32TiltPos[0].load()) - double(stCamInfo.au32TiltPos[2].load())), 24.0);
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
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);  // the library's prints
        const std::string path = lens_path(zoom, distance_mm, focus);
        const ssize_t n = write(fds[1], path.data(), path.size());
        _exit(n == ssize_t(path.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string path;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) path.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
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

// The windowing library's stand-in: paint clipping and erasing, memory
// contexts, synchronous and cross-thread delivery, the delivery order, timers
// on the board clock, pictures, the saved screen and the board's framebuffer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "minigui/common.h"
#include "minigui_sim.h"
#include "port_clock.h"
#include "sim.h"
#include "ui_framebuffer.h"
#include "vx_pictures.h"

namespace {

const uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;
const uint32_t kTransparent = 0;  // the windows' background, white with no alpha, composes to nothing

// What the test window's procedure saw and does.
struct Seen {
    UINT msg;
    WPARAM wp;
    int64_t at_ms;  // board time
};
std::mutex g_mu;
std::vector<Seen> g_seen;
std::function<void(HDC)> g_paint;                 // draws in each paint, if set
std::function<void(HWND, UINT, WPARAM)> g_other;  // runs for every other message, if set

int64_t board_ms() {
    timespec ts;
    port_clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

LRESULT test_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    {
        std::lock_guard<std::mutex> lk(g_mu);
        g_seen.push_back({m, wp, board_ms()});
    }
    if (m == MSG_PAINT) {
        const HDC dc = BeginPaint(h);
        if (g_paint) g_paint(dc);
        EndPaint(h, dc);
    } else if (g_other) {
        g_other(h, m, wp);
    }
    return DefaultMainWinProc(h, m, wp, lp);
}

std::vector<UINT> seen_msgs() {
    std::lock_guard<std::mutex> lk(g_mu);
    std::vector<UINT> v;
    for (const Seen& s : g_seen) v.push_back(s.msg);
    return v;
}

HWND make_window(bool visible) {
    MAINWINCREATE ci{};
    ci.dwStyle = visible ? WS_VISIBLE : WS_NONE;
    ci.spCaption = "test";
    ci.MainWindowProc = test_proc;
    ci.rx = vxminigui::kScreenW;
    ci.by = vxminigui::kScreenH;
    ci.iBkColor = 0x00FFFFFF;
    return CreateMainWindow(&ci);
}

// Runs every message that is ready now on this (the GUI) thread.
void pump() {
    MSG msg;
    while (PeekMessageEx(&msg, 0, 0, 0, FALSE, PM_REMOVE)) DispatchMessage(&msg);
}

void fill_client(HWND h, uint32_t colour) {
    const HDC dc = GetClientDC(h);
    SetBrushColor(dc, colour);
    FillBox(dc, 0, 0, vxminigui::kScreenW, vxminigui::kScreenH);
    ReleaseDC(dc);
}

class MiniguiTest : public ::testing::Test {
protected:
    void SetUp() override {
        vxminigui::reset();
        std::lock_guard<std::mutex> lk(g_mu);
        g_seen.clear();
        g_paint = nullptr;
        g_other = nullptr;
    }
    void TearDown() override { vxminigui::reset(); }
    vxsim::Sandbox sandbox_;
};

bool same_rects(const std::vector<RECT>& a, const std::vector<RECT>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].left != b[i].left || a[i].top != b[i].top || a[i].right != b[i].right || a[i].bottom != b[i].bottom)
            return false;
    return true;
}

// A paint draws only inside the rectangles invalidated since the last one;
// a client context draws anywhere.
TEST_F(MiniguiTest, PaintClipsToTheInvalidRectanglesNotTheirBoundingBox) {
    struct Case {
        const char* name;
        std::vector<RECT> invalidated;
        std::vector<RECT> held;  // what the window holds before the paint
        struct Probe {
            int x, y;
            uint32_t want;
        };
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"two disjoint",
         {{10, 10, 20, 20}, {100, 100, 110, 110}},
         {{10, 10, 20, 20}, {100, 100, 110, 110}},
         {{15, 15, kRed}, {105, 105, kRed}, {50, 50, kGreen}, {9, 15, kGreen}, {20, 15, kGreen}}},
        {"one inside another",
         {{10, 10, 20, 20}, {0, 0, 100, 100}},
         {{0, 0, 100, 100}},
         {{15, 15, kRed}, {99, 99, kRed}, {100, 100, kGreen}}},
        {"cut at the window's edge",
         {{1900, 1070, 2000, 1200}},
         {{1900, 1070, 1920, 1080}},
         {{1919, 1079, kRed}, {1899, 1079, kGreen}}},
        {"nothing invalid", {}, {}, {{0, 0, kGreen}, {960, 540, kGreen}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vxminigui::reset();
        const HWND h = make_window(true);
        pump();
        fill_client(h, kGreen);
        for (const RECT& r : c.invalidated) InvalidateRect(h, &r, FALSE);
        EXPECT_TRUE(same_rects(vxminigui::invalid(h), c.held));
        g_paint = [](HDC dc) {
            SetBrushColor(dc, kRed);
            FillBox(dc, 0, 0, vxminigui::kScreenW, vxminigui::kScreenH);
        };
        pump();
        // With nothing invalid no paint comes; a paint begun anyway draws nothing.
        if (c.invalidated.empty()) {
            const HDC dc = BeginPaint(h);
            g_paint(dc);
            EndPaint(h, dc);
        }
        g_paint = nullptr;
        for (const auto& p : c.probes) EXPECT_EQ(vxminigui::pixel(p.x, p.y), p.want) << p.x << "," << p.y;
    }
}

TEST_F(MiniguiTest, EraseOnlyWhereAsked) {
    const HWND h = make_window(true);
    pump();
    fill_client(h, kGreen);
    const RECT erased{10, 10, 20, 20}, kept{100, 100, 110, 110};
    InvalidateRect(h, &erased, TRUE);
    InvalidateRect(h, &kept, FALSE);
    vxminigui::clear_ops();
    pump();  // the paint draws nothing of its own
    EXPECT_EQ(vxminigui::pixel(15, 15), kTransparent);
    EXPECT_EQ(vxminigui::pixel(105, 105), kGreen);
    const std::vector<vxminigui::Op> ops = vxminigui::ops();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].kind, vxminigui::Op::Erase);
    EXPECT_EQ(ops[0].box.left, 10);
    // A later erase of a rectangle already held without erasing erases it.
    InvalidateRect(h, &kept, FALSE);
    InvalidateRect(h, &kept, TRUE);
    pump();
    EXPECT_EQ(vxminigui::pixel(105, 105), kTransparent);
}

// The screen's pixels a paint touched are those inside its invalid
// rectangles, each once however often it drew there; a memory context
// touches none, a client context its whole reach.
TEST_F(MiniguiTest, PixelsDrawnAreThoseInsideTheClipCountedOnce) {
    const HWND h = make_window(true);
    pump();
    const RECT a{10, 10, 20, 20}, b{100, 100, 120, 105};
    InvalidateRect(h, &a, TRUE);
    InvalidateRect(h, &b, FALSE);
    vxminigui::clear_ops();
    g_paint = [](HDC dc) {
        SetBrushColor(dc, kRed);
        FillBox(dc, 0, 0, vxminigui::kScreenW, vxminigui::kScreenH);
        FillBox(dc, 0, 0, 50, 50);
        const HDC mem = CreateCompatibleDCEx(dc, 200, 200);
        FillBox(mem, 0, 0, 200, 200);
        DeleteMemDC(mem);
    };
    pump();
    g_paint = nullptr;
    EXPECT_EQ(vxminigui::screen_pixels_drawn(), 10 * 10 + 20 * 5);
    fill_client(h, kGreen);
    EXPECT_EQ(vxminigui::screen_pixels_drawn(), int64_t(vxminigui::kScreenW) * vxminigui::kScreenH);
    vxminigui::clear_ops();
    EXPECT_EQ(vxminigui::screen_pixels_drawn(), 0);
}

// A deleted memory context of the same size comes back with its pixels;
// another size starts transparent.
TEST_F(MiniguiTest, MemoryContextOfTheSameSizeComesBackAsItWas) {
    const HWND h = make_window(true);
    pump();
    const HDC client = GetClientDC(h);
    HDC mem = CreateCompatibleDCEx(client, 100, 50);
    SetBrushColor(mem, kBlue);
    FillBox(mem, 0, 0, 100, 50);
    DeleteMemDC(mem);
    EXPECT_EQ(vxminigui::live_memory_dcs(), 0);

    struct Case {
        int w, h;
        uint32_t want;
    };
    for (const Case& c : {Case{100, 50, kBlue}, Case{50, 100, kTransparent}}) {
        mem = CreateCompatibleDCEx(client, c.w, c.h);
        BitBlt(mem, 0, 0, 0, 0, client, 0, 0, 0);
        EXPECT_EQ(vxminigui::pixel(10, 10), c.want) << c.w << "x" << c.h;
        DeleteMemDC(mem);
    }
    // Of two freed contexts of one size, the one freed last comes back first.
    HDC first = CreateCompatibleDCEx(client, 100, 50), second = CreateCompatibleDCEx(client, 100, 50);
    SetBrushColor(first, kRed);
    FillBox(first, 0, 0, 100, 50);
    SetBrushColor(second, kGreen);
    FillBox(second, 0, 0, 100, 50);
    DeleteMemDC(first);
    DeleteMemDC(second);
    for (uint32_t want : {kGreen, kRed}) {
        mem = CreateCompatibleDCEx(client, 100, 50);
        BitBlt(mem, 0, 0, 0, 0, client, 0, 0, 0);
        EXPECT_EQ(vxminigui::pixel(10, 10), want);
        first = second;
        second = mem;
    }
    DeleteMemDC(first);
    DeleteMemDC(second);
    // Width and height 0 take the reference context's size.
    mem = CreateCompatibleDCEx(client, 0, 0);
    SetBrushColor(mem, kRed);
    FillBox(mem, 1910, 1070, 10, 10);
    BitBlt(mem, 0, 0, 0, 0, client, 0, 0, 0);
    EXPECT_EQ(vxminigui::pixel(1915, 1075), kRed);
    DeleteMemDC(mem);
    ReleaseDC(client);
}

// A blit from a memory context copies its pixels; the source-alpha flag lays
// the whole context over the target with one alpha (255: a copy), the
// per-pixel flag blends by each pixel's own alpha.
TEST_F(MiniguiTest, BlitAlphaOfTheMemoryContext) {
    const HWND h = make_window(true);
    pump();
    const HDC client = GetClientDC(h);
    struct Case {
        DWORD flags;
        uint8_t alpha;
        uint32_t clear, half;  // what the screen shows where the source is see-through or half red
    };
    const Case cases[] = {
        {MEMDC_FLAG_NONE, 255, kTransparent, 0x80FF0000},
        {MEMDC_FLAG_SRCALPHA, 255, kTransparent, 0x80FF0000},
        {MEMDC_FLAG_SRCALPHA, 0, kBlue, kBlue},
        {MEMDC_FLAG_SRCPIXELALPHA, 255, kBlue, 0xFF7F007F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags + c.alpha);
        fill_client(h, kBlue);
        const HDC mem = CreateCompatibleDCEx(client, 20, 10);
        SetBrushColor(mem, kTransparent);
        FillBox(mem, 0, 0, 10, 10);
        SetBrushColor(mem, 0x80FF0000);
        FillBox(mem, 10, 0, 10, 10);
        SetMemDCAlpha(mem, c.flags, c.alpha);
        BitBlt(mem, 0, 0, 20, 10, client, 100, 100, 0);
        DeleteMemDC(mem);
        // Within the blitter's rounding.
        const auto near = [](uint32_t a, uint32_t b) {
            for (int s = 0; s < 32; s += 8)
                if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > 2) return false;
            return true;
        };
        EXPECT_PRED2(near, vxminigui::pixel(105, 105), c.clear);
        EXPECT_PRED2(near, vxminigui::pixel(115, 105), c.half);
    }
    ReleaseDC(client);
}

TEST_F(MiniguiTest, UpdateWindowPaintsBeforeItReturns) {
    const HWND h = make_window(true);
    pump();
    fill_client(h, kGreen);
    const int before = vxminigui::paints();
    UpdateWindow(h, TRUE);
    EXPECT_EQ(vxminigui::paints(), before + 1);
    EXPECT_EQ(vxminigui::pixel(500, 500), kTransparent);  // erased, as asked
    EXPECT_TRUE(vxminigui::invalid(h).empty());
    EXPECT_EQ(vxminigui::queued(), 0);
}

TEST_F(MiniguiTest, ShowingAShownWindowChangesNothing) {
    const HWND h = make_window(false);
    EXPECT_TRUE(vxminigui::invalid(h).empty());
    ShowWindow(h, SW_SHOWNORMAL);
    EXPECT_EQ(vxminigui::invalid(h).size(), 1u);
    pump();
    ShowWindow(h, SW_SHOWNORMAL);
    EXPECT_TRUE(vxminigui::invalid(h).empty());
}

// A message sent from another thread waits, also before the loop runs, until
// the window's thread has run it, and gets the procedure's result.
TEST_F(MiniguiTest, CrossThreadSendBlocksItsSenderUntilHandled) {
    const HWND h = make_window(true);
    pump();
    std::atomic<bool> returned{false};
    std::atomic<bool> returned_before_handled{false};
    g_other = [&](HWND, UINT m, WPARAM) {
        if (m == 3001) returned_before_handled = returned.load();
        if (m == 3001) PostQuitMessage(h);
    };
    LRESULT result = -1;
    std::thread sender([&] {
        result = SendMessage(h, 3001, 0, 0);
        returned = true;
    });
    ASSERT_TRUE(vxsim::clock_hold_until([] { return vxminigui::queued() == 1; }, 10000));
    EXPECT_FALSE(returned.load());
    MSG msg;
    while (GetMessage(&msg, h)) DispatchMessage(&msg);
    sender.join();
    EXPECT_TRUE(returned.load());
    EXPECT_FALSE(returned_before_handled.load());
    EXPECT_EQ(result, 0);
    // On the window's own thread the procedure runs at once.
    const size_t n = seen_msgs().size();
    SendMessage(h, 3002, 0, 0);
    EXPECT_EQ(seen_msgs().size(), n + 1);
}

// Sent messages first, then notify, posted, paint, timer.
TEST_F(MiniguiTest, DeliveryOrder) {
    vxsim::VirtualClock clock;
    const HWND h = make_window(true);
    pump();
    SetTimerEx(h, 7, 1, nullptr);
    vxsim::clock_advance_ms(10);  // the timer is due
    PostMessage(h, 3101, 0, 0);
    SendNotifyMessage(h, 3102, 0, 0);
    PostMessage(h, 3103, 0, 0);
    InvalidateRect(h, nullptr, FALSE);
    std::thread sender([&] { SendMessage(h, 3104, 0, 0); });
    ASSERT_TRUE(vxsim::clock_hold_until([] { return vxminigui::queued() == 4; }, 10000));
    pump();
    sender.join();
    KillTimer(h, 7);
    EXPECT_EQ(seen_msgs(), (std::vector<UINT>{MSG_PAINT, 3104, 3102, 3101, 3103, MSG_PAINT, MSG_TIMER}));
}

// Timers run on the board clock. A timer that comes due while the GUI thread
// is busy gives one message when the loop looks again, however many periods
// passed; the next keeps to the timer's own period. Setting it again starts
// it again; killing it drops the one it owes.
TEST_F(MiniguiTest, TimersRunOnTheBoardClock) {
    vxsim::VirtualClock clock;
    const int64_t t0 = board_ms();
    HWND h = 0;
    std::atomic<bool> made{false};
    bool slept = false;
    g_other = [&](HWND hw, UINT m, WPARAM) {
        if (m == MSG_TIMER && !slept) {  // the first expiry keeps the thread busy for 35 ms
            slept = true;
            port_usleep(35000);
        }
        if (m == 3001) PostQuitMessage(hw);
    };
    std::thread gui([&] {
        h = make_window(true);
        SetTimerEx(h, 1, 1, nullptr);  // every 10 ms
        made = true;
        MSG msg;
        while (GetMessage(&msg, h)) DispatchMessage(&msg);
    });
    ASSERT_TRUE(vxsim::clock_hold_until([&] { return made.load() && vxminigui::idle(); }, 10000));
    ASSERT_TRUE(vxsim::clock_wait_sleepers(1));  // the GUI thread waits on the board clock
    vxsim::clock_advance_ms(9);
    vxsim::clock_advance_ms(63);   // to 72
    SetTimerEx(h, 1, 1, nullptr);  // restarted: due at 82
    vxsim::clock_advance_ms(5);
    SetTimerEx(h, 1, 1, nullptr);  // at 77, restarted again: due at 87
    vxsim::clock_advance_ms(12);   // to 89
    KillTimer(h, 1);
    vxsim::clock_advance_ms(20);
    std::vector<int64_t> at;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        for (const Seen& s : g_seen)
            if (s.msg == MSG_TIMER) at.push_back(s.at_ms - t0);
    }
    EXPECT_EQ(at, (std::vector<int64_t>{10, 45, 50, 60, 70, 87}));
    SendMessage(h, 3001, 0, 0);
    gui.join();
}

TEST_F(MiniguiTest, PicturesAreReadAtEveryDrawAndScaledIntoTheBox) {
    const std::string path = "/mnt/app_data/MINIGUI_Image/Q40R_ICON_Check.png";
    const auto write_tile = [&](int w, int h) {
        const std::vector<uint8_t> png = vxpictures::make_png(path, w, h);
        ASSERT_TRUE(vxsim::write_file(path, std::string(png.begin(), png.end())));
    };
    write_tile(54, 54);
    const std::vector<uint8_t> damaged = vxpictures::make_png(vxpictures::kCorruptPicture, 64, 64);
    vxsim::write_file(vxpictures::kCorruptPicture, std::string(damaged.begin(), damaged.begin() + 40));

    const HWND h = make_window(true);
    pump();
    const HDC dc = GetClientDC(h);
    BITMAP bmp;
    EXPECT_EQ(LoadBitmapFromFile(dc, &bmp, vxpictures::kMissingPicture), ERR_BMP_CANT_READ);
    EXPECT_NE(LoadBitmapFromFile(dc, &bmp, vxpictures::kCorruptPicture), ERR_BMP_OK);
    ASSERT_EQ(LoadBitmapFromFile(dc, &bmp, path.c_str()), ERR_BMP_OK);
    EXPECT_EQ(bmp.bmWidth, 54u);
    vxminigui::clear_ops();
    FillBoxWithBitmap(dc, 100, 200, 300, 150, &bmp);
    UnloadBitmap(&bmp);
    const uint32_t colour = vxpictures::colour(path);
    EXPECT_EQ(vxminigui::pixel(250, 275), colour);       // the middle of the box
    EXPECT_EQ(vxminigui::pixel(399, 349), 0xFFF0F0F0u);  // its frame, scaled to the box's corner
    EXPECT_EQ(vxminigui::pixel(400, 350), kTransparent);
    const std::vector<vxminigui::Op> ops = vxminigui::ops();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].path, path);
    EXPECT_EQ(ops[0].box.right, 400);
    EXPECT_EQ(ops[0].paint, 0);  // outside any paint

    // Nothing is cached: a new file is drawn as it now is.
    write_tile(10, 10);
    ASSERT_EQ(LoadBitmapFromFile(dc, &bmp, path.c_str()), ERR_BMP_OK);
    EXPECT_EQ(bmp.bmWidth, 10u);
    UnloadBitmap(&bmp);
    ReleaseDC(dc);
}

TEST_F(MiniguiTest, SavesTheScreenAsPng) {
    const HWND h = make_window(true);
    pump();
    fill_client(h, kRed);
    const std::string file = vxsim::host_path("/tmp/screen.png");
    vxsim::make_dirs("/tmp");
    ASSERT_TRUE(vxminigui::save_png(file));
    std::ifstream in(file, std::ios::binary);
    char sig[8] = {};
    in.read(sig, 8);
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
    // Laid over the video's picture, a transparent screen shows the video.
    ShowWindow(h, SW_HIDE);
    std::vector<uint32_t> video(size_t(vxminigui::kScreenW) * vxminigui::kScreenH, kBlue);
    ASSERT_TRUE(vxminigui::save_png(file, &video));
}

// The screen reaches the board's framebuffer, which the camera's video output
// shows: at the first paint, then, while paints keep coming, at most every
// 100 ms of board time (and whenever the GUI thread has nothing left to do).
TEST_F(MiniguiTest, TheScreenGoesToTheBoardsFramebuffer) {
    vxsim::VirtualClock clock;
    vxsim::make_dirs("/dev");
    vxsim::UiFramebuffer board;
    ASSERT_TRUE(board.create(vxsim::host_path(vxsim::kUiFbPath), vxminigui::kScreenW, vxminigui::kScreenH));
    uint32_t colour = kRed;
    g_paint = [&](HDC dc) {
        SetBrushColor(dc, colour);
        FillBox(dc, 100, 100, 50, 50);
    };
    const HWND h = make_window(true);
    pump();
    const auto at = [&](int x, int y) { return board.read_screen()[size_t(y) * vxminigui::kScreenW + size_t(x)]; };
    EXPECT_EQ(board.changes(), 1u);
    EXPECT_EQ(at(120, 120), kRed);
    EXPECT_EQ(at(10, 10), kTransparent);

    colour = kGreen;
    InvalidateRect(h, nullptr, FALSE);
    pump();
    EXPECT_EQ(at(120, 120), kRed) << "a paint right after a write waits";
    vxsim::clock_advance_ms(100);
    InvalidateRect(h, nullptr, FALSE);
    pump();
    EXPECT_EQ(at(120, 120), kGreen);
    EXPECT_EQ(board.changes(), 2u);
}

// The system cursor the program selects is drawn at the pointer's place over
// the windows, on the board's screen: the arrow, the eraser and the pen
// (0, 1, 2); any other number shows none.
TEST_F(MiniguiTest, TheSystemCursorIsDrawnAtThePointer) {
    vxsim::VirtualClock clock;
    vxsim::make_dirs("/dev");
    vxsim::UiFramebuffer board;
    ASSERT_TRUE(board.create(vxsim::host_path(vxsim::kUiFbPath), vxminigui::kScreenW, vxminigui::kScreenH));
    const HWND h = make_window(true);
    pump();
    fill_client(h, kGreen);
    std::vector<uint32_t> screen;  // as last written
    const auto at = [&](int x, int y) { return screen[size_t(y) * vxminigui::kScreenW + size_t(x)]; };
    // Pixels of the colour in the box reaching 20 pixels right of the point and 20 above and below.
    const auto count = [&](int x0, int y0, uint32_t colour) {
        int n = 0;
        for (int y = y0 - 20; y < y0 + 20; ++y)
            for (int x = x0; x < x0 + 20; ++x) n += at(x, y) == colour;
        return n;
    };
    const auto shown = [&](int csr, int x, int y) {
        SetCursorEx(GetSystemCursor(csr), FALSE);
        SetCursorPos(x, y);
        vxsim::clock_advance_ms(100);
        InvalidateRect(h, nullptr, FALSE);
        pump();
        screen = board.read_screen();
    };
    for (int csr : {0, 1, 2}) {
        SCOPED_TRACE(csr);
        shown(csr, 500, 300);
        EXPECT_GT(count(500, 300, 0xFF000000), 10);
        EXPECT_GT(count(500, 300, 0xFFFFFFFF), 10);
        EXPECT_EQ(count(800, 300, 0xFF000000), 0);
        shown(csr, 800, 300);  // moved: gone from its old place
        EXPECT_EQ(count(500, 300, 0xFF000000), 0);
        EXPECT_GT(count(800, 300, 0xFF000000), 10);
    }
    // The arrow's tip is the point itself.
    shown(0, 100, 100);
    EXPECT_EQ(at(100, 100), 0xFF000000u);
    EXPECT_EQ(at(99, 100), kGreen);
    EXPECT_EQ(at(100, 99), kGreen);
    shown(3, 100, 100);
    EXPECT_EQ(count(100, 100, 0xFF000000), 0);
    EXPECT_EQ(at(100, 100), kGreen);
    EXPECT_EQ(vxminigui::cursor(), 3);
    // The program's own layer, as tests read it, holds no cursor.
    shown(0, 100, 100);
    EXPECT_EQ(vxminigui::pixel(100, 100), kGreen);
}

}  // namespace

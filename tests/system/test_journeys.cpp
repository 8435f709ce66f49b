// Journeys a user makes with the whole camera: each starts the camera program
// (and the front-end where the journey needs it) as processes in a sandbox of
// its own and drives them only through the board's console (keys, lever,
// plugs, the USB host), checking what a user would see: the frames the USB
// host receives, decoded; the monitor's picture; the files on the media as
// FFmpeg's libraries read them; the settings file; the programs' logs where
// nothing else shows it.
//
// Real clock: the board time lives in each process, so every bound below is
// tens of times what an idle machine needs and only ends a run that hangs;
// no assertion depends on how fast it went. A journey whose judge lives
// wholly in the camera's process (the zoom and AF) runs on that process's
// board clock instead, each wait a stepped one (Camera::until).
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media_sim.h"
#include "support/camera_process.h"
#include "support/mp4_probe.h"
#include "support/saved_picture.h"
#include "vx_pictures.h"

namespace {

namespace fs = std::filesystem;
using vxtest::CameraProcess;
using vxtest::FrontEndProcess;
using vxtest::SavedPicture;
using vxtest::slurp;
using vxtest::within;

void pause_s(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

// A picture as the host decoded it: RGB, row after row.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * w + x) * 3]; }
    int luma(int x, int y) const {
        const uint8_t* p = at(x, y);
        return (p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8;
    }
};

Picture decode_jpeg(const std::string& path) {
    const std::string data = slurp(path);
    Picture p;
    tjhandle tj = tjInitDecompress();
    int sub = 0, cs = 0;
    const auto* src = reinterpret_cast<const unsigned char*>(data.data());
    if (tjDecompressHeader3(tj, src, data.size(), &p.w, &p.h, &sub, &cs) == 0) {
        p.rgb.resize(size_t(p.w) * p.h * 3);
        if (tjDecompress2(tj, src, data.size(), p.rgb.data(), p.w, 0, p.h, TJPF_RGB, 0) != 0) p = Picture{};
    }
    tjDestroy(tj);
    return p;
}

// The share of strongly coloured pixels (the page is grey but for one red mark).
double colourful(const Picture& p) {
    size_t n = 0;
    for (size_t i = 0; i + 2 < p.rgb.size(); i += 3)
        n += std::abs(p.rgb[i] - p.rgb[i + 1]) + std::abs(p.rgb[i + 1] - p.rgb[i + 2]) > 60;
    return p.rgb.empty() ? 0 : double(n) / double(p.rgb.size() / 3);
}

// The scene's frame counter of a host frame; -1 when it does not read.
int frame_counter(const Picture& p) {
    std::vector<uint8_t> y(size_t(p.w) * p.h);
    for (int r = 0; r < p.h; ++r)
        for (int c = 0; c < p.w; ++c) y[size_t(r) * p.w + c] = uint8_t(p.luma(c, r));
    return vxmedia::read_frame_counter(y.data(), p.w, p.h, p.w);
}

// The camera on its board, driven as a person drives it.
class Camera {
public:
    explicit Camera(const std::string& board_conf = "") : proc_(VX_CAMAPP, board_conf) {}
    CameraProcess& proc() { return proc_; }
    const std::string& dir() const { return proc_.dir(); }
    std::string log() const { return proc_.log(); }
    std::string ask(const std::string& line) { return proc_.ask(line); }
    long long field(const std::string& line, const char* name) { return CameraProcess::field(ask(line), name); }

    bool connect() { return connected_ || (connected_ = proc_.connect_console(120)); }
    // A wait for what the camera does: stepped board time on a virtual board
    // clock, real time (a bound only against a hang) otherwise.
    bool until(double limit_s, const std::function<bool()>& cond, int step_ms = 100) {
        return proc_.board_within(limit_s, cond, step_ms);
    }
    // After a restart of the program: its console is a new one.
    void reconnect() { connected_ = false; }
    // The board up and the camera in standby, then the power key (pressed
    // again by a person who pressed before the lens had found its origins).
    ::testing::AssertionResult boot_and_power_on() {
        if (!connect()) return ::testing::AssertionFailure() << "no console\n" << log();
        if (!until(120, [&] { return proc_.status_has("standby_led=on camera_led=off"); }))
            return ::testing::AssertionFailure() << "no standby: " << ask("status") << "\n" << log();
        return power_on();
    }
    // The front-end started once the board is up, as the board's start script
    // starts it, then the power key.
    ::testing::AssertionResult boot_with_front_end_and_power_on() {
        if (!connect()) return ::testing::AssertionFailure() << "no console\n" << log();
        gui_ = std::make_unique<FrontEndProcess>(VX_GUIAPP, proc_);
        if (!gui_->started()) return ::testing::AssertionFailure() << "the front-end did not start";
        return boot_and_power_on();
    }
    std::string gui_log() const { return gui_ ? gui_->log() : ""; }
    ::testing::AssertionResult power_on() {
        if (proc_.power_on()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no power on: " << ask("status") << "\n" << log();
    }
    bool power_off() {
        ask("key power");
        return until(60, [&] { return proc_.status_has("standby_led=on camera_led=off"); });
    }

    // The host streams MJPEG at 1280 x 720, 15 frames a second (enough to
    // judge the picture, light on the machine), until at least `frames` came.
    ::testing::AssertionResult stream(int frames = 5) {
        const std::string a = ask("host stream mjpeg 1280x720 15");
        if (a.compare(0, 2, "ok") != 0) return ::testing::AssertionFailure() << a;
        return frames_come(frames);
    }
    // More decoded frames come (at least n more than now).
    ::testing::AssertionResult frames_come(int n) {
        const long long from = field("host status", "frames");
        std::string s;
        if (until(60, [&] {
                s = ask("host status");
                return s.find("decoded") != std::string::npos && CameraProcess::field(s, "frames") >= from + n;
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "frames stopped: " << s << "\n" << log();
    }
    // The host's newest frame, decoded (empty when there is none).
    Picture usb_frame() {
        const std::string a = ask("save usb");
        return a.compare(0, 3, "ok ") == 0 ? decode_jpeg(a.substr(3)) : Picture{};
    }
    // The monitor's picture as saved now.
    SavedPicture monitor() {
        const std::string a = ask("save monitor");
        return a.compare(0, 3, "ok ") == 0 ? vxtest::load_picture(a.substr(3)) : SavedPicture{};
    }
    // The camera's keys, one after another.
    void keys(const char* key, int times = 1) {
        for (int i = 0; i < times; ++i) ask(std::string("key ") + key);
    }

    std::string card(const std::string& sub = "") const { return dir() + "/mnt/mmc" + sub; }

    // The mouse on the pointer port to a point of the screen, and a click.
    void click(int x, int y) {
        ask("pointer move -3000 -3000");
        ask("pointer move " + std::to_string(x) + " " + std::to_string(y));
        ask("pointer click");
    }

private:
    CameraProcess proc_;
    bool connected_ = false;
    std::unique_ptr<FrontEndProcess> gui_;  // ends before the camera
};

// A front-end picture's tile colour at (x, y) of the monitor (within a
// little, for the blend of the layers).
bool shows(const SavedPicture& m, int x, int y, const std::string& picture) {
    return vxtest::near_colour(m.at(x, y), vxpictures::colour("/mnt/app_data/MINIGUI_Image/" + picture), 12);
}
// The settings menu's window is up.
bool menu_shown(const SavedPicture& m) { return shows(m, 1250, 600, "Q40R_bg_Window.png"); }
// The grey of the darkest patch of the page's grey scale on the monitor.
int darkest_grey(const SavedPicture& m) {
    const uint32_t p = m.at(286, 998);
    return int(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
}

// The files of a folder on a medium, by name.
std::vector<fs::path> files(const std::string& root, const std::string& ext) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it); it.increment(ec))
        if (it->path().extension() == ext && it->path().filename().string()[0] != '.') out.push_back(it->path());
    std::sort(out.begin(), out.end());
    return out;
}

// 2. The menu key opens the front-end's settings menu on the monitor; the
// camera's keys set the picture mode there and the brightness outside it;
// after a power cycle both are in the settings file and the menu shows them.
TEST(JourneyTest, SettingsMadeWithTheKeysOutlastAPowerCycle) {
    Camera cam;
    ASSERT_TRUE(cam.boot_with_front_end_and_power_on());
    const std::string ini = cam.dir() + "/mnt/app_data/system.ini";
    SavedPicture m;
    ASSERT_TRUE(within(60, [&] { return (m = cam.monitor()).ok(); }));
    const int grey = darkest_grey(m);

    // The menu; down to the picture mode (line 25 of the list), into it, one
    // row down to black and white, and enter: the check mark moves there
    // (probed in its top left quarter: the picture's bottom right is clear).
    cam.keys("menu");
    ASSERT_TRUE(within(60, [&] { return menu_shown(m = cam.monitor()); })) << cam.gui_log();
    cam.keys("down", 25);
    cam.keys("enter");
    cam.keys("down");
    cam.keys("enter");
    EXPECT_TRUE(within(60, [&] { return shows(m = cam.monitor(), 1037 + 7, 477 + 7, "Q40R_ICON_Check.png"); }));
    EXPECT_TRUE(within(30, [&] { return slurp(ini).find("\"picture_mode\":\t1,") != std::string::npos; }));
    cam.keys("menu");
    EXPECT_TRUE(within(60, [&] { return !menu_shown(m = cam.monitor()); }));

    // Brightness two steps up with the far key: the page lightens.
    cam.keys("far", 2);
    EXPECT_TRUE(within(30, [&] { return slurp(ini).find("\"brightness\":\t11,") != std::string::npos; }));
    EXPECT_TRUE(within(60, [&] { return darkest_grey(m = cam.monitor()) >= grey + 4; })) << grey;

    // Off and on again with the power key.
    ASSERT_TRUE(cam.power_off()) << cam.log();
    ASSERT_TRUE(cam.power_on());
    const std::string text = slurp(ini);
    EXPECT_NE(text.find("\"picture_mode\":\t1,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"brightness\":\t11,"), std::string::npos) << text;
    EXPECT_TRUE(within(60, [&] { return darkest_grey(m = cam.monitor()) >= grey + 4; })) << grey;
    // The menu opens at its first line; the picture mode's line shows black and white.
    cam.keys("menu");
    ASSERT_TRUE(within(60, [&] { return menu_shown(m = cam.monitor()); })) << cam.gui_log();
    cam.keys("down", 25);
    EXPECT_TRUE(within(60, [&] { return shows(m = cam.monitor(), 1100, 558 + 13, "Eng/Q40R_BW_E.png"); }));
}

// The spread of the page's grey scale (its darkest against its lightest
// patch, at the foot of the page): it grows with the contrast.
int grey_spread(const Picture& p) {
    const int y = p.h * 925 / 1000;
    return p.luma(p.w * 75 / 100, y) - p.luma(p.w * 148 / 1000, y);
}

// 5. A host streams MJPEG; the on-screen menu opens in the stream, and a
// control request changes the contrast under it.
TEST(JourneyTest, MenuInTheStreamAndContrastByControlRequest) {
    Camera cam;
    ASSERT_TRUE(cam.boot_and_power_on());
    ASSERT_TRUE(cam.stream());
    const Picture page = cam.usb_frame();
    ASSERT_GT(page.w, 0);
    const double plain = colourful(page);

    EXPECT_EQ(cam.ask("key menu"), "ok");
    Picture seen;
    EXPECT_TRUE(within(60, [&] { return colourful(seen = cam.usb_frame()) > plain + 0.01; }))
        << "no menu in the stream: " << colourful(seen) << " vs " << plain;

    EXPECT_EQ(cam.ask("host control contrast"), "ok 10");
    EXPECT_EQ(cam.ask("host control contrast 18"), "ok");
    EXPECT_EQ(cam.ask("host control contrast"), "ok 18");
    EXPECT_TRUE(within(60, [&] { return grey_spread(seen = cam.usb_frame()) > grey_spread(page) + 20; }))
        << grey_spread(seen) << " vs " << grey_spread(page);
    EXPECT_GT(colourful(seen), plain + 0.01) << "the menu stays open";
    EXPECT_NE(slurp(cam.dir() + "/mnt/app_data/system.ini").find("\"contrast\":\t18"), std::string::npos);

    // The menu key again: the menu leaves the stream, the contrast stays.
    EXPECT_EQ(cam.ask("key menu"), "ok");
    EXPECT_TRUE(within(60, [&] { return colourful(seen = cam.usb_frame()) < plain + 0.005; })) << colourful(seen);
    EXPECT_GT(grey_spread(seen), grey_spread(page) + 20);
}

// 6. The monitor, the SD card and the HDMI input come and go while the host
// streams: the console answers, the host's frames keep coming with the page
// on them, and the monitor's picture follows its plug.
TEST(JourneyTest, PlugsComeAndGoDuringStreaming) {
    Camera cam;
    ASSERT_TRUE(cam.boot_and_power_on());
    ASSERT_TRUE(cam.stream());
    int counter = frame_counter(cam.usb_frame());
    ASSERT_GE(counter, 0);
    const char* const steps[] = {"monitor unplug", "sd remove",     "hdmiin plug",    "monitor plug",
                                 "sd insert",      "hdmiin unplug", "monitor unplug", "monitor plug"};
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        ASSERT_EQ(cam.ask(step), "ok");
        ASSERT_EQ(cam.ask("status").compare(0, 3, "ok "), 0);
        ASSERT_TRUE(cam.frames_come(10));
        const int now = frame_counter(cam.usb_frame());
        EXPECT_GT(now, counter) << "the host's picture stands still";
        counter = now;
        if (std::string(step) == "monitor unplug") {
            EXPECT_EQ(cam.ask("save monitor"), "error no monitor");
        } else if (std::string(step) == "monitor plug") {
            // The display starts again once the camera has found the monitor.
            const long long shown = cam.field("status", "monitor_frames");
            EXPECT_TRUE(within(60, [&] { return cam.field("status", "monitor_frames") > shown + 10; }));
            EXPECT_EQ(cam.ask("save monitor").compare(0, 3, "ok "), 0);
        }
    }
    EXPECT_TRUE(cam.proc().status_has("monitor=plugged sd=in"));
}

// 7. The SD card pulled during a recording: the recording ends, what was
// written plays, and the record key starts a new one once the card is back.
TEST(JourneyTest, CardPulledDuringRecordingKeepsWhatWasWritten) {
    Camera cam;
    ASSERT_TRUE(cam.boot_and_power_on());
    const std::string videos = cam.card("/DCIM_Video");
    EXPECT_EQ(cam.ask("key record"), "ok");
    ASSERT_TRUE(within(60, [&] { return !files(videos, ".mp4").empty(); })) << cam.log();
    pause_s(4);
    EXPECT_EQ(cam.ask("sd remove"), "ok");
    ASSERT_EQ(cam.ask("status").compare(0, 3, "ok "), 0);
    // The recorder's guard finds the card gone within its 10 s round.
    EXPECT_TRUE(within(120, [&] { return cam.log().find("storage available size < 50M") != std::string::npos; }))
        << cam.log();
    EXPECT_EQ(cam.ask("sd insert"), "ok");

    std::vector<fs::path> mp4;
    ASSERT_TRUE(within(60, [&] { return (mp4 = files(videos, ".mp4")).size() == 1; }));
    vxtest::Probe p = vxtest::probe(mp4[0].string());
    EXPECT_TRUE(p.opened) << mp4[0];
    EXPECT_GT(p.video_frames, 0);
    EXPECT_TRUE(p.first_is_key);

    // Not recording any more: the key starts a new file rather than ending one.
    EXPECT_TRUE(within(120, [&] {
        cam.ask("key record");
        return within(10, [&] { return files(videos, ".mp4").size() == 2; });
    })) << cam.log();
    pause_s(3);
    EXPECT_EQ(cam.ask("key record"), "ok");
    ASSERT_TRUE(within(60, [&] {
        mp4 = files(videos, ".mp4");
        return mp4.size() == 2 && (p = vxtest::probe(mp4[1].string())).opened && p.video_frames > 0;
    })) << cam.log();
}

// 8. The settings file removed or damaged while the camera is off: it starts
// with the defaults (the contrast a host reads), and a missing file is named
// in its log.
TEST(JourneyTest, SettingsFileRemovedOrDamagedStartsWithDefaults) {
    const std::string kMissing = "current config file no exit, use default config file!";
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "removed");
        Camera cam;
        ASSERT_TRUE(cam.boot_and_power_on());
        ASSERT_TRUE(cam.stream());
        EXPECT_EQ(cam.ask("host control contrast 18"), "ok");
        const std::string ini = cam.dir() + "/mnt/app_data/system.ini";
        ASSERT_TRUE(within(30, [&] { return slurp(ini).find("\"contrast\":\t18") != std::string::npos; }));
        ASSERT_NE(cam.proc().terminate(120), -1) << cam.log();

        if (damaged) {
            // Cut off half way, as a write the power cut short.
            const std::string text = slurp(ini);
            std::ofstream(ini, std::ios::trunc) << text.substr(0, text.find("\"contrast\"") + 16);
        } else {
            fs::remove(ini);
        }
        cam.proc().start_again();
        cam.reconnect();
        ASSERT_TRUE(cam.boot_and_power_on());
        ASSERT_TRUE(cam.stream());
        EXPECT_EQ(cam.ask("host control contrast"), "ok 10");
        const std::string said = cam.log();
        EXPECT_EQ(said.find(kMissing) != std::string::npos, !damaged) << said.substr(0, 2000);
    }
}

// ---- the front-end's file browser ----

// The places of the browser's screen a person clicks.
struct Point {
    int x, y;
};
constexpr Point kKindButton{960, 980};     // photos or videos; in select mode the copy
constexpr Point kKindVideos{960, 920};     // the open list's entry for videos
constexpr Point kSelectButton{1050, 980};  // select mode; there the delete
constexpr Point kNextPage{1836, 534};
constexpr Point kBackButton{84, 1011};
constexpr Point kDialogMiddleRow{960, 532};  // the copy's second target, or "no"
constexpr Point kDialogLowRow{960, 574};     // "yes"
// The middle of the thumbnail in place n (0..19) of a page.
Point thumbnail(int n) { return {210 + 303 * (n % 5) + 144, 161 + 177 * (n / 5) + 81}; }

void click(Camera& cam, Point p) { cam.click(p.x, p.y); }

// A click, and the monitor's box (x, y, w, h) changing with it: a person sees
// each click take before the next (a click that comes while the front-end
// still carries out the last one is hit-tested on the screen before it).
::testing::AssertionResult click_seen(Camera& cam, Point p, int x, int y, int w, int h) {
    const SavedPicture before = cam.monitor();
    cam.click(p.x, p.y);
    if (within(300, [&] { return cam.monitor().differing(before, x, y, w, h) > w * h / 20; }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "nothing changed after the click at " << p.x << "," << p.y;
}
// The box of the check mark of thumbnail n.
::testing::AssertionResult check_seen(Camera& cam, int n) {
    const Point t = thumbnail(n);
    return click_seen(cam, t, t.x - 144 + 228, t.y - 81 + 102, 54, 54);
}

// The browser's page is up.
bool browser_shown(const SavedPicture& m) { return shows(m, 960, 860, "Q40R_bg_Thumbnail.png"); }
// Places holding a thumbnail, in their order; the first empty place ends them.
int thumbnails_shown(const SavedPicture& m) {
    int n = 0;
    while (n < 20 && !shows(m, thumbnail(n).x, thumbnail(n).y, "Q40R_bg_Thumbnail.png")) ++n;
    return n;
}

// What the monitor showed, for a failed wait on the browser: whether the
// camera saved a picture at all, the browser's background and thumbnails in
// it, and the camera's own account (its status counts the monitor's frames).
std::string browser_seen(Camera& cam, const SavedPicture& m) {
    return std::string("monitor ") + (m.ok() ? "saved" : "not saved") + ", browser " +
           (browser_shown(m) ? "shown" : "not shown") + ", thumbnails " + std::to_string(thumbnails_shown(m)) +
           "; status: " + cam.ask("status") + "\n" + cam.log() + cam.gui_log();
}

// The page, full screen and upright: the grey scale along its foot, dark to light.
bool page_shown(const SavedPicture& m) {
    const auto grey = [&](int x) { return int((m.at(x, 1000) >> 8) & 0xFF); };
    return grey(450) < 110 && grey(1450) > 200;
}

// The files of a kind on a medium, their thumbnails (in the hidden folders) apart.
std::vector<fs::path> shown_files(const std::string& root, const std::string& ext) {
    std::vector<fs::path> out = files(root, ext);
    out.erase(std::remove_if(out.begin(), out.end(),
                             [](const fs::path& f) { return f.parent_path().filename().string()[0] == '.'; }),
              out.end());
    return out;
}

// 3. A recording of 10 s with sound, found in the browser that the playback
// key opens, played on the monitor to its end (the picture moves, the time bar
// fills), left, and deleted from the card.
TEST(JourneyTest, RecordingPlayedToItsEndThenDeleted) {
    Camera cam("pointer = mouse\n");
    ASSERT_TRUE(cam.boot_with_front_end_and_power_on());
    // The page as it should look on the monitor (the exposure settled) first.
    SavedPicture m;
    ASSERT_TRUE(within(300, [&] { return page_shown(m = cam.monitor()); }))
        << std::hex << m.at(450, 80) << " " << m.at(1650, 80) << " " << m.at(450, 1000) << " " << m.at(1650, 1000);
    const std::string videos = cam.card("/DCIM_Video");
    EXPECT_EQ(cam.ask("key record"), "ok");
    ASSERT_TRUE(within(300, [&] { return shown_files(videos, ".mp4").size() == 1; })) << cam.log();
    pause_s(10);
    EXPECT_EQ(cam.ask("key record"), "ok");
    std::vector<fs::path> mp4;
    vxtest::Probe p;
    ASSERT_TRUE(within(300, [&] {
        mp4 = shown_files(videos, ".mp4");
        return mp4.size() == 1 && (p = vxtest::probe(mp4[0].string())).opened && p.audio_frames > 0 &&
               cam.log().find("vx_close_recordfd") != std::string::npos;
    })) << cam.log();
    // Most of the ten seconds, with sound (a machine too loaded to take the
    // camera's frames and the microphone's samples in time loses some, as a
    // board would).
    EXPECT_GE(p.video_s, 5) << p.video_frames << " frames";
    EXPECT_TRUE(p.has_audio);
    EXPECT_GE(double(p.audio_frames) * 1024 / std::max(p.sample_rate, 1), 1) << p.audio_frames << " sound frames";
    // Recorded the way up the monitor showed it: the frame counter of every
    // picture reads as drawn.
    const vxtest::Probe pictures = vxtest::probe(mp4[0].string(), true);
    EXPECT_FALSE(pictures.counters.empty());
    EXPECT_EQ(std::count(pictures.counters.begin(), pictures.counters.end(), -1), 0)
        << "of " << pictures.counters.size() << " pictures";

    // The browser on the monitor; its list of videos shows the one recording.
    EXPECT_EQ(cam.ask("key playback"), "ok");
    ASSERT_TRUE(within(300, [&] { return browser_shown(m = cam.monitor()); })) << browser_seen(cam, m);
    ASSERT_TRUE(click_seen(cam, kKindButton, 930, 890, 60, 60));
    click(cam, kKindVideos);
    ASSERT_TRUE(within(300, [&] { return thumbnails_shown(m = cam.monitor()) == 1; })) << cam.gui_log();

    // Played: the recorded page on the monitor, its frame counter (across
    // the top of the page) going on.
    click(cam, thumbnail(0));
    SavedPicture shown;
    ASSERT_TRUE(within(300, [&] { return page_shown(shown = cam.monitor()); })) << cam.log();
    EXPECT_TRUE(within(300, [&] { return (m = cam.monitor()).differing(shown, 500, 50, 900, 60) > 1000; }));
    // The bar over the picture; at the end its time fills it.
    EXPECT_EQ(cam.ask("key menu"), "ok");
    EXPECT_TRUE(within(300, [&] {
        return cam.log().find("vo to the end of file") != std::string::npos &&
               shows(m = cam.monitor(), 1245, 995, "Q-40R_OSD_blue.png");
    })) << cam.log();

    // Back to the page, and the recording deleted there.
    click(cam, kBackButton);
    ASSERT_TRUE(within(300, [&] { return thumbnails_shown(m = cam.monitor()) == 1; })) << cam.gui_log();
    ASSERT_TRUE(click_seen(cam, kSelectButton, 750, 950, 60, 60));
    ASSERT_TRUE(check_seen(cam, 0));
    ASSERT_TRUE(click_seen(cam, kSelectButton, 640, 360, 640, 360));
    click(cam, kDialogLowRow);
    EXPECT_TRUE(within(300, [&] { return files(videos, ".mp4").empty() && files(videos, ".jpg").empty(); }))
        << cam.gui_log();
    EXPECT_TRUE(within(300, [&] { return thumbnails_shown(m = cam.monitor()) == 0; }));
}

// 4. 25 photos, paged through in the browser (20, then 5), and three of them
// copied to a USB stick: a folder of their own there, with their thumbnails.
TEST(JourneyTest, PhotosPagedThroughAndThreeCopiedToAStick) {
    Camera cam("pointer = mouse\n");
    ASSERT_TRUE(cam.boot_with_front_end_and_power_on());
    const std::string photos = cam.card("/DCIM_Picture");
    // The snapshot key until 25 are stored, each press waited for (one the
    // camera let pass while it still stored the last is pressed again).
    size_t taken = 0;
    ASSERT_TRUE(within(1800,
                       [&] {
                           cam.ask("key snapshot");
                           within(120, [&] { return shown_files(photos, ".jpg").size() > taken; });
                           taken = shown_files(photos, ".jpg").size();
                           return taken >= 25;
                       }))
        << taken << "\n"
        << cam.log();
    ASSERT_LT(taken, 40u);
    EXPECT_EQ(cam.ask("stick insert"), "ok");

    SavedPicture m;
    EXPECT_EQ(cam.ask("key playback"), "ok");
    ASSERT_TRUE(within(300, [&] { return browser_shown(m = cam.monitor()) && thumbnails_shown(m) == 20; }))
        << browser_seen(cam, m);
    click(cam, kNextPage);
    EXPECT_TRUE(within(300, [&] { return thumbnails_shown(m = cam.monitor()) == int(taken) - 20; })) << cam.gui_log();
    click(cam, kNextPage);
    EXPECT_TRUE(within(300, [&] { return thumbnails_shown(m = cam.monitor()) == 20; })) << cam.gui_log();

    // Three of the first page chosen, and copied to the stick.
    ASSERT_TRUE(click_seen(cam, kSelectButton, 750, 950, 60, 60));
    for (int n : {0, 6, 13}) ASSERT_TRUE(check_seen(cam, n)) << n;
    ASSERT_TRUE(click_seen(cam, kKindButton, 640, 360, 640, 360));
    ASSERT_TRUE(click_seen(cam, kDialogMiddleRow, 803, 477, 315, 27));
    click(cam, kDialogLowRow);
    const std::string stick = cam.dir() + "/mnt/usb/DCIM_Picture";
    std::vector<fs::path> copies;
    // A copy shows before its bytes and its thumbnail are all there: the
    // batch is done once the third thumbnail is.
    ASSERT_TRUE(within(300, [&] { return (copies = shown_files(stick, ".jpg")).size() == 3; })) << cam.gui_log();
    EXPECT_TRUE(within(60, [&] { return files(stick, ".jpg").size() == 6u; })) << "a thumbnail with each";
    const std::string folder = copies[0].parent_path().string();
    for (const fs::path& c : copies) {
        EXPECT_EQ(c.parent_path().string(), folder);
        const fs::path thumb =
            c.parent_path().parent_path() / ("." + c.parent_path().filename().string()) / c.filename();
        EXPECT_TRUE(fs::exists(thumb)) << thumb;
    }
    // Each copy is one of the photos, whole.
    std::vector<std::string> originals;
    for (const fs::path& f : shown_files(photos, ".jpg")) originals.push_back(slurp(f.string()));
    for (const fs::path& c : copies)
        EXPECT_NE(std::find(originals.begin(), originals.end(), slurp(c.string())), originals.end()) << c;
    EXPECT_EQ(shown_files(photos, ".jpg").size(), taken);
}

}  // namespace

// ---- 1. Zoom and one-push AF ----

namespace {

// Mean squared luma step to the right and down over the middle of the
// picture (the page's text, away from the frame counter): a blurred page
// scores far lower than a sharp one.
double sharpness(const Picture& p) {
    double sum = 0;
    int n = 0;
    for (int y = p.h / 4; y < 3 * p.h / 4; ++y)
        for (int x = p.w / 4; x < 3 * p.w / 4; ++x, ++n) {
            const int dx = p.luma(x + 1, y) - p.luma(x, y), dy = p.luma(x, y + 1) - p.luma(x, y);
            sum += dx * dx + dy * dy;
        }
    return n ? sum / n : 0;
}

// How many times larger the middle of the page shows in `near` than in
// `whole` (both of one size): the scale at which `near`, shrunk by area,
// best matches the middle of `whole` (normalised correlation, allowing a
// shift of a few pixels), searched in steps of 1 % from 1 to 40.
double page_scale(const Picture& whole, const Picture& near) {
    const int w = near.w, h = near.h;
    // Running sums of near's luma, for the mean over any box.
    std::vector<double> sum(size_t(w + 1) * (h + 1), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            sum[size_t(y + 1) * (w + 1) + x + 1] = near.luma(x, y) + sum[size_t(y) * (w + 1) + x + 1] +
                                                   sum[size_t(y + 1) * (w + 1) + x] - sum[size_t(y) * (w + 1) + x];
    const auto box = [&](double x0, double y0, double x1, double y1) {
        const int a = std::clamp(int(x0), 0, w), b = std::clamp(int(y0), 0, h);
        const int c = std::clamp(std::max(int(x1), a + 1), 0, w), d = std::clamp(std::max(int(y1), b + 1), 0, h);
        const double s = sum[size_t(d) * (w + 1) + c] - sum[size_t(b) * (w + 1) + c] - sum[size_t(d) * (w + 1) + a] +
                         sum[size_t(b) * (w + 1) + a];
        return s / std::max(1, (c - a) * (d - b));
    };
    double best = 0, best_score = -2;
    for (double s = 1; s <= 40; s *= 1.01) {
        const int pw = int(w / s), ph = int(h / s);
        if (pw < 8 || ph < 8) break;
        std::vector<double> small(size_t(pw) * ph);
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) small[size_t(y) * pw + x] = box(x * s, y * s, (x + 1) * s, (y + 1) * s);
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const int x0 = (whole.w - pw) / 2 + dx, y0 = (whole.h - ph) / 2 + dy;
                if (x0 < 0 || y0 < 0 || x0 + pw > whole.w || y0 + ph > whole.h) continue;
                double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
                for (int y = 0; y < ph; ++y)
                    for (int x = 0; x < pw; ++x) {
                        const double a = small[size_t(y) * pw + x], b = whole.luma(x0 + x, y0 + y);
                        sa += a, sb += b, saa += a * a, sbb += b * b, sab += a * b;
                    }
                const double n = double(pw) * ph;
                const double va = saa - sa * sa / n, vb = sbb - sb * sb / n;
                const double score = va > 0 && vb > 0 ? (sab - sa * sb / n) / std::sqrt(va * vb) : -1;
                if (score > best_score) best_score = score, best = s;
            }
    }
    return best;
}

double mean_luma(const Picture& p) {
    double sum = 0;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) sum += p.luma(x, y);
    return p.w ? sum / (double(p.w) * p.h) : 0;
}

// The lens groups' positions as the board's lens status gives them.
struct LensAt {
    long long comp = -1, vari = -1;
    std::string said;
};

LensAt lens_at(Camera& cam) {
    LensAt l;
    l.said = cam.ask("lens");
    l.comp = CameraProcess::field(l.said, "comp");
    l.vari = CameraProcess::field(l.said, "vari");
    return l;
}

// The lens has come to rest: neither group moved over two seconds of looks
// (a move lasts a few frames at most between the lens task's steps).
::testing::AssertionResult lens_still(Camera& cam, LensAt* at) {
    std::vector<LensAt> seen;
    const auto same = [](const LensAt& a, const LensAt& b) { return a.comp == b.comp && a.vari == b.vari; };
    if (cam.until(
            120,
            [&] {
                seen.push_back(lens_at(cam));
                return seen.size() >= 11 &&
                       std::all_of(seen.end() - 11, seen.end(), [&](const LensAt& l) { return same(l, seen.back()); });
            },
            200)) {
        *at = seen.back();
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the lens keeps moving: " << seen.back().said;
}

// The zoom lever held to one end until the lens stops, and pushed again, as
// a person does, until a push moves it no further: the zoom is at its end.
::testing::AssertionResult zoom_to_end(Camera& cam, const char* way, LensAt* at) {
    LensAt before;
    if (!lens_still(cam, &before)) return ::testing::AssertionFailure() << "moving before the zoom";
    bool moved = false;
    for (int push = 0; push < 6; ++push) {
        cam.ask(std::string("zoom ") + way);
        LensAt after;
        const bool still = lens_still(cam, &after);
        cam.ask("zoom off");
        if (!still) return ::testing::AssertionFailure() << "the zoom never stops: " << after.said;
        if (moved && after.vari == before.vari) return *at = after, ::testing::AssertionSuccess();
        moved = moved || after.vari != before.vari;
        before = after;
    }
    return ::testing::AssertionFailure() << "the zoom never reached its end: " << before.said;
}

size_t count_of(const std::string& text, const std::string& line) {
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

// What the host shows once the lens has come to rest.
struct View {
    LensAt lens;
    double sharp = 0, luma = 0;
    Picture pic;
};
std::ostream& operator<<(std::ostream& o, const View& v) {
    return o << "{" << v.lens.said << " sharpness " << v.sharp << " luma " << v.luma << "}";
}

}  // namespace

// 1. Power on, zoom to tele and back; one push of the AF key sharpens the
// page. Each look waits for what a person waits for: the lens at rest, then
// frames the host took after it stopped (a frame from before would still
// show the move).
// The lens, the AF, the sensor and the USB host all live in the camera's
// process, so the journey runs on its board clock, every wait a stepped one
// (the front-end beside it on the real clock): however loaded the machine,
// the lens task keeps its board time, so the search pairs each focus value
// with the lens position it was taken at.
TEST(JourneyTest, ZoomToTeleAndBackAndOnePushAfSharpensThePage) {
    Camera cam("virtual_clock = 1\n");
    ASSERT_TRUE(cam.connect()) << cam.log();
    FrontEndProcess gui(VX_GUIAPP, cam.proc());
    ASSERT_TRUE(gui.started());
    ASSERT_TRUE(cam.boot_and_power_on());
    ASSERT_TRUE(cam.stream());
    const auto look = [&] {
        View v;
        EXPECT_TRUE(lens_still(cam, &v.lens));
        EXPECT_TRUE(cam.frames_come(5));
        const Picture p = cam.usb_frame();
        v.sharp = sharpness(p);
        v.luma = mean_luma(p);
        v.pic = p;
        return v;
    };
    const View wide = look();

    // To the tele end: the zoom group travels far, and the page goes soft
    // (the zoom follows the design's cams, this lens's own lie a little off).
    // After the one push below, the page's middle shows as large as the lens
    // task's optical magnification at the tele end (12.0) makes it.
    LensAt end;
    ASSERT_TRUE(zoom_to_end(cam, "tele", &end));
    const View tele = look();
    EXPECT_GT(std::abs(tele.lens.vari - wide.lens.vari), 3000) << wide << tele;
    EXPECT_LT(tele.sharp, 0.6 * wide.sharp) << wide << tele;

    // One push of the AF key (again if the camera did not take it: the
    // search holds the exposure while it runs), then the search's end, when
    // the camera lets the exposure go again.
    const std::string kSearchStart = "[kova]Vx_AE_ExpLock(1)", kSearchEnd = "[kova]Vx_AE_ExpLock(0)";
    const size_t starts = count_of(cam.log(), kSearchStart), ends = count_of(cam.log(), kSearchEnd);
    EXPECT_TRUE(cam.until(120, [&] {
        cam.ask("af press");
        EXPECT_TRUE(cam.proc().board_pause(0.2)) << cam.log();
        cam.ask("af release");
        return cam.until(10, [&] { return count_of(cam.log(), kSearchStart) > starts; });
    })) << cam.log();
    EXPECT_TRUE(cam.until(120, [&] { return count_of(cam.log(), kSearchEnd) > ends; })) << cam.log();
    const View focused = look();
    EXPECT_EQ(focused.lens.vari, tele.lens.vari);
    EXPECT_GT(focused.sharp, 2 * tele.sharp) << tele << focused;
    EXPECT_NEAR(page_scale(wide.pic, focused.pic), 12.0, 1.2);

    // Back to the wide end, where the zoom started: the page again, no
    // blank or dark picture, sharper than at tele before the AF.
    ASSERT_TRUE(zoom_to_end(cam, "wide", &end));
    const View back = look();
    EXPECT_EQ(back.lens.vari, wide.lens.vari) << wide << back;
    EXPECT_NEAR(back.luma, wide.luma, 8) << wide << back;
    EXPECT_GT(back.sharp, 1.5 * tele.sharp) << tele << back;
    EXPECT_TRUE(gui.running()) << gui.log();
    std::cout << "wide " << wide << "\ntele " << tele << "\nfocused " << focused << "\nback " << back << "\n"
              << "board time " << cam.ask("advance 0") << "\n";
}

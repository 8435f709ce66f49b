// camapp as a program: started as a process on the simulated board, it
// reaches standby, powers on with the power key, records, streams MJPEG to
// the USB host, shows the page on the monitor and stops with status 0 on
// SIGTERM, leaving nothing behind on the board.
//
// Real clock: the board's virtual clock lives inside the camera's process
// and the test drives it only through the console socket, so the bounds
// below are generous (each is tens of times what an idle machine needs) and
// only end a run that hangs; no assertion depends on how fast it went.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/camera_process.h"
#include "support/mp4_probe.h"

namespace {

namespace fs = std::filesystem;
using vxtest::slurp;
using vxtest::within;

// The files of the camera's video folder on the card.
std::vector<fs::path> recordings(const std::string& root) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root + "/mnt/mmc/DCIM_Video", ec); !ec && it != fs::end(it);
         it.increment(ec))
        if (it->path().extension() == ".mp4" && it->path().string().find("/.") == std::string::npos)
            out.push_back(it->path());
    return out;
}

// SIGTERM ends the program with status 0, and the board's test faces show
// nothing left behind: no thread, frame, channel or descriptor.
void expect_clean_stop(vxtest::CameraProcess& cam) {
    const int st = cam.terminate(120);
    ASSERT_NE(st, -1) << "no end after SIGTERM\n" << cam.log();
    EXPECT_TRUE(WIFEXITED(st)) << st << "\n" << cam.log();
    EXPECT_EQ(WEXITSTATUS(st), 0);
    ASSERT_TRUE(fs::exists(cam.dir() + "/.board/leftovers"));
    EXPECT_EQ(slurp(cam.dir() + "/.board/leftovers"), "");
}

TEST(ProgramTest, BootsPowersOnRecordsStreamsAndStopsCleanly) {
    vxtest::CameraProcess cam(VX_CAMAPP);
    ASSERT_TRUE(cam.connect_console(120)) << cam.log();

    // Standby: its LED lit, the camera LED dark.
    ASSERT_TRUE(within(120, [&] { return cam.status_has("standby_led=on camera_led=off"); })) << cam.log();
    ASSERT_TRUE(cam.power_on()) << cam.log();

    // A recording of a few seconds, listed on the card and readable.
    EXPECT_EQ(cam.ask("key record"), "ok");
    ASSERT_TRUE(within(60, [&] { return !recordings(cam.dir()).empty(); })) << cam.log();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(cam.ask("key record"), "ok");
    const fs::path mp4 = recordings(cam.dir()).front();
    vxtest::Probe p;
    ASSERT_TRUE(within(60, [&] { return (p = vxtest::probe(mp4.string())).opened && p.video_frames > 0; }))
        << mp4 << "\n"
        << cam.log();
    EXPECT_TRUE(p.first_is_key);

    // The USB host streams MJPEG and decodes what comes.
    EXPECT_EQ(cam.ask("host stream mjpeg 1").compare(0, 2, "ok"), 0);
    std::string host;
    ASSERT_TRUE(within(60, [&] {
        host = cam.ask("host status");
        return host.find("decoded") != std::string::npos && cam.field(host, "frames") >= 10;
    })) << host;
    EXPECT_NE(host.find("last=1920x1080 decoded"), std::string::npos) << host;

    // What the monitor and the host see, saved.
    for (const char* what : {"monitor", "usb"}) {
        const std::string a = cam.ask(std::string("save ") + what);
        ASSERT_EQ(a.compare(0, 3, "ok "), 0) << a;
        EXPECT_GT(fs::file_size(a.substr(3)), 10000u) << a;
    }
    EXPECT_NE(cam.ask("save usb ../escape").find("error"), std::string::npos);

    expect_clean_stop(cam);
}

// SIGTERM while a recording or the wireless display runs: the program ends
// them before it ends, so a recording is whole, and stops as cleanly as from
// the live picture.
TEST(ProgramTest, StopWhileRecordingOrCastingEndsThemFirst) {
    for (const char* key : {"record", "miracast"}) {
        SCOPED_TRACE(key);
        vxtest::CameraProcess cam(VX_CAMAPP);
        ASSERT_TRUE(cam.connect_console(120)) << cam.log();
        ASSERT_TRUE(within(120, [&] { return cam.status_has("standby_led=on"); })) << cam.log();
        ASSERT_TRUE(cam.power_on()) << cam.log();

        EXPECT_EQ(cam.ask(std::string("key ") + key), "ok");
        // Both write through a muxer.
        ASSERT_TRUE(within(60, [&] { return cam.ask("leftovers").find("mux channels") != std::string::npos; }))
            << cam.log();
        const std::vector<fs::path> mp4 = recordings(cam.dir());
        if (std::string(key) == "record") {
            ASSERT_EQ(mp4.size(), 1u);
            // Some pictures in it before the stop.
            ASSERT_TRUE(within(60, [&] { return fs::file_size(mp4[0]) > 100000; })) << cam.log();
        }

        expect_clean_stop(cam);
        for (const fs::path& f : mp4) {
            const vxtest::Probe p = vxtest::probe(f.string());
            EXPECT_TRUE(p.opened) << f;
            EXPECT_GT(p.video_frames, 0);
            EXPECT_TRUE(p.first_is_key);
        }
    }
}

}  // namespace

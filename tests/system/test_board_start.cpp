// The simulated board brought up whole: its set-up file and its console,
// which the run command and the whole-program tests drive.
#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <malloc.h>
#include <semaphore.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <vector>
#include <string>
#include <thread>

#include "board_start.h"
#include "lens_model.h"
#include "mpi_mux.h"
#include "mpi_vo.h"
#include "port_clock.h"
#include "port_dev.h"
#include "sim.h"
#include "support/saved_picture.h"
#include "ui_framebuffer.h"
#include "vx_pictures.h"

namespace {

TEST(BoardConfigTest, ReadsItsKeysAndListsWhatItDoesNotKnow) {
    struct Case {
        const char* text;
        bool monitor, sd, host;
        const char* err;  // "" when the text is good
    } cases[] = {
        {"", true, true, true, ""},
        {"# a comment\n monitor = off \nsd=0\nusb_host = no # none\n", false, false, false, ""},
        {"monitor = maybe\n", true, true, true, "line 1: monitor = maybe\n"},
        {"sd = 1\nspeed = 3\n", true, true, true, "line 2: speed = 3\n"},
        {"held_keys = 0x10000\n", true, true, true, "line 1: held_keys = 0x10000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string err;
        const vxboard::BoardConfig cfg = vxboard::BoardConfig::parse(c.text, &err);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(cfg.monitor, c.monitor);
        EXPECT_EQ(cfg.sd, c.sd);
        EXPECT_EQ(cfg.usb_host, c.host);
    }
}

class BoardStartTest : public ::testing::Test {
protected:
    vxsim::Sandbox sb;
    std::unique_ptr<vxboard::SimBoard> board;
    void SetUp() override {
        vxboard::BoardConfig cfg;
        cfg.assets = false;
        cfg.out_dir = sb.dir() + "/saved";
        board = std::make_unique<vxboard::SimBoard>(cfg);
    }
};

TEST_F(BoardStartTest, ConsoleAnswersEveryLineAndRefusesBadInput) {
    ASSERT_TRUE(board->lens_ready());
    struct Case {
        const char* line;
        const char* answer;  // its beginning
    } cases[] = {
        {"press 0x100", "ok"},
        {"release", "ok"},
        {"press nokey", "error unknown key"},
        {"press 0x10000", "error unknown key"},
        {"zoom tele", "ok"},
        {"zoom sideways", "error unknown command"},
        {"monitor unplug", "ok"},
        {"save monitor", "error no monitor"},
        {"save usb", "error no frame yet"},
        {"save usb ../../etc/x", "error bad name"},
        {"save photo", "error save monitor|usb"},
        {"ir zz", "error ir CODE"},
        {"host stream h264", "error host stream"},
        {"host stream mjpeg big", "error host stream"},
        // A size is taken as well as a frame index; one not offered lists those that are.
        {"host disconnect", "ok"},
        {"host stream mjpeg 1920x1080 30", "error negotiation"},
        {"host stream mjpeg 1920x1081 30",
         "error mjpeg 1920x1081 is not offered; the host was offered 1920x1080 640x480 1024x768 1280x720 1280x960 "
         "2048x1536 3840x2160"},
        {"host stream yuyv 1280x720", "error yuyv 1280x720 is not offered; the host was offered 640x480"},
        {"sd insert", "error an SD card is in already"},
        {"sd remove", "ok"},
        {"stick insert", "ok"},
        {"stick insert", "error a USB stick is in already"},
        {"status", "ok lens=loaded monitor=unplugged sd=out stick=in usb_streaming=no"},
        {"", "ok-press KEY"},
        {"reboot", "error unknown command"},
        {"advance 10", "error the board clock is real"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(board->command(c.line).rfind(c.answer, 0), 0u) << board->command(c.line);
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(sb.dir()).parent_path() / "etc" / "x"));
    // Help: a line for each body key saying what it does; every answer line
    // but the last marked as one more to come.
    std::istringstream help(board->command("help"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(help, l);) lines.push_back(l);
    ASSERT_GT(lines.size(), 1u);
    for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].rfind("ok-", 0), 0u) << lines[i];
    EXPECT_EQ(lines.back().rfind("ok ", 0), 0u) << lines.back();
    const auto line_of = [&](const std::string& key) {
        for (const std::string& l : lines)
            if (l.rfind("ok-  " + key + " ", 0) == 0) return l;
        return std::string();
    };
    const struct {
        const char* key;
        const char* says;
    } keys[] = {{"power", "standby"},        {"camera", "live camera picture"},
                {"hdmiin", "HDMI input"},    {"playback", "playback"},
                {"menu", "settings menu"},   {"snapshot", "photo"},
                {"rotate", "turn"},          {"enter", "choose"},
                {"freeze", "freeze"},        {"record", "recording"},
                {"near", "brightness down"}, {"far", "brightness up"},
                {"miracast", "wireless"},    {"usbaudio", "microphone"}};
    for (const auto& k : keys) EXPECT_NE(line_of(k.key).find(k.says), std::string::npos) << k.key;
    // The lens status: the mechanics' own positions.
    const std::string want = "ok comp=" + std::to_string(board->lens().position(vxlens::kComp)) +
                             " vari=" + std::to_string(board->lens().position(vxlens::kVari)) + " defocus=";
    const std::string lens = board->command("lens");
    EXPECT_EQ(lens.rfind(want, 0), 0u) << lens;
    // A recording shows as one while its muxer group lives.
    const auto recording = [&] {
        const std::string s = board->command("status");
        return s.substr(s.find(" recording="));
    };
    EXPECT_EQ(recording(), " recording=no");
    MUX_GRP_ATTR_S group{};
    group.mVideoEncodeType = PT_H264;
    ASSERT_EQ(AW_MPI_MUX_CreateGrp(0, &group), SUCCESS);
    EXPECT_EQ(recording(), " recording=yes");
    ASSERT_EQ(AW_MPI_MUX_DestroyGrp(0), SUCCESS);
    EXPECT_EQ(recording(), " recording=no");
}

// With virtual_clock the board's time stands from its start and moves only
// by the console's "advance": a program's periodic thread sees exactly the
// periods that passed, and the answer comes once they have.
// Once a 4K frame has been freed, a 1080p frame allocated by another thread
// is still mapped apart and given back when freed, not kept in an arena.
TEST(BoardMemoryTest, FrameSizedBuffersAreGivenBackWhenFreed) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator keeps no arenas of the C library's";
#endif
    vxboard::keep_frames_off_the_heap();
    const auto frame = [](size_t bytes) {
        std::thread([bytes] {
            const size_t mapped = mallinfo2().hblkhd;
            void* p = malloc(bytes);
            ASSERT_NE(p, nullptr);
            memset(p, 1, bytes);
            EXPECT_GE(mallinfo2().hblkhd, mapped + bytes) << bytes;
            free(p);
            EXPECT_EQ(mallinfo2().hblkhd, mapped) << bytes;
        }).join();
    };
    frame(3840 * 2160 * 3 / 2);
    frame(1920 * 1080 * 3 / 2);
}

TEST(BoardClockTest, AdvanceMovesBoardTimeAndTheProgramsThreadsWithIt) {
    vxsim::Sandbox sb;
    std::string err;
    vxboard::BoardConfig cfg = vxboard::BoardConfig::parse("virtual_clock = 1\nassets = 0\n", &err);
    ASSERT_EQ(err, "");
    ASSERT_TRUE(cfg.virtual_clock);
    {
        vxboard::SimBoard board(cfg);
        ASSERT_TRUE(vxsim::clock_is_virtual());
        // A periodic thread on absolute deadlines, every 250 ms from now.
        timespec base{};
        port_clock_gettime(CLOCK_REALTIME, &base);
        std::atomic<int> ticks{0};
        std::atomic<bool> run{true};
        std::thread t([&] {
            sem_t never;
            sem_init(&never, 0, 0);
            while (run) {
                const long long ns = base.tv_nsec + (ticks + 1) * 250000000LL;
                const timespec at{base.tv_sec + time_t(ns / 1000000000), long(ns % 1000000000)};
                if (port_sem_timedwait(&never, &at) != 0) ++ticks;
            }
            sem_destroy(&never);
        });
        const auto ticks_are = [&](int n) { return vxsim::clock_hold_until([&] { return ticks == n; }, 5000); };
        const std::string a = board.command("advance 1000");
        EXPECT_EQ(a.rfind("ok board_ms=", 0), 0u) << a;
        EXPECT_NE(a.find(" grace=0"), std::string::npos) << a;
        timespec now{};
        port_clock_gettime(CLOCK_REALTIME, &now);
        EXPECT_EQ((now.tv_sec - base.tv_sec) * 1000 + (now.tv_nsec - base.tv_nsec) / 1000000, 1000);
        EXPECT_TRUE(ticks_are(4));
        // A key press lasts 100 ms of board time.
        EXPECT_EQ(board.command("key power"), "ok");
        EXPECT_TRUE(ticks_are(4));
        const std::string b = board.command("advance 150");
        EXPECT_EQ(atoll(b.c_str() + 12) - atoll(a.c_str() + 12), 250) << a << " / " << b;
        EXPECT_TRUE(ticks_are(5));
        for (const char* bad : {"advance", "advance -5", "advance 1s", "advance 99999999999"})
            EXPECT_EQ(board.command(bad).rfind("error advance MS", 0), 0u) << bad;
        run = false;
        EXPECT_EQ(board.command("advance 250").rfind("ok", 0), 0u);
        t.join();
        EXPECT_EQ(ticks, 6);
    }
    // The board puts back the real clock it found.
    EXPECT_FALSE(vxsim::clock_is_virtual());
}

// On the virtual clock the USB host takes a frame the camera queued at the
// next slice of an advance, not whenever a thread of its own gets the CPU:
// the camera has its buffer back at the same board instant in every run.
TEST(BoardClockTest, TheHostTakesFramesAsBoardTimeMoves) {
    vxsim::Sandbox sb;
    std::string err;
    vxboard::SimBoard board(vxboard::BoardConfig::parse("virtual_clock = 1\nassets = 0\n", &err));
    ASSERT_EQ(err, "");
    // The camera's side of the gadget: one user-pointer buffer, queued, streaming.
    const int fd = port_open("/dev/video6", O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> frame(100, 7);
    v4l2_requestbuffers rb{};
    rb.count = 1;
    rb.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    rb.memory = V4L2_MEMORY_USERPTR;
    ASSERT_EQ(port_ioctl(fd, VIDIOC_REQBUFS, &rb), 0);
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    b.memory = V4L2_MEMORY_USERPTR;
    b.m.userptr = reinterpret_cast<unsigned long>(frame.data());
    b.length = b.bytesused = uint32_t(frame.size());
    ASSERT_EQ(port_ioctl(fd, VIDIOC_QBUF, &b), 0);
    int type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    ASSERT_EQ(port_ioctl(fd, VIDIOC_STREAMON, &type), 0);
    // Board time stands: the frame waits for it.
    EXPECT_EQ(board.command("host status"), "ok frames=0");
    EXPECT_NE(port_ioctl(fd, VIDIOC_DQBUF, &b), 0);
    EXPECT_EQ(board.command("advance 10").rfind("ok ", 0), 0u);
    EXPECT_EQ(board.command("host status"), "ok frames=1 last=100bytes");
    EXPECT_EQ(port_ioctl(fd, VIDIOC_DQBUF, &b), 0);
    EXPECT_EQ(b.index, 0u);
    ASSERT_EQ(port_ioctl(fd, VIDIOC_STREAMOFF, &type), 0);
    port_close(fd);
}

TEST_F(BoardStartTest, ServicesTheStartUpReliesOnAreThere) {
    // The HDMI output's volume device of the board's sound set-up.
    snd_pcm_t* pcm = nullptr;
    ASSERT_EQ(snd_pcm_open(&pcm, "pcm.HdmiSoftVol", SND_PCM_STREAM_PLAYBACK, 0), 0);
    snd_pcm_close(pcm);
    // The Wi-Fi start script, the card mounted as it came, the lens module.
    EXPECT_EQ(vxsim::shell_run("cd /mnt/app_data && ./set_wifi").exit_code, 0);
    EXPECT_EQ(vxsim::shell_run("cat /proc/mounts | grep mmc").exit_code, 0);
    EXPECT_TRUE(vxsim::exists("/sys/module/lensvsync/parameters"));
    EXPECT_TRUE(board->leftovers().empty());
}

// Both programs' pictures are files of the sandbox after the board's start,
// whatever an earlier start or the front-end, starting first, left in the
// picture folder; a picture already there is kept, and a folder that cannot
// be made is reported, not taken for done.
TEST(BoardPicturesTest, TheStartCompletesThePictureFolderWhateverIsThere) {
    namespace fs = std::filesystem;
    const std::string kDir = "/mnt/app_data/MINIGUI_Image/";
    // A PNG's size from its header.
    const auto size_of = [](const std::string& board_path) {
        const std::string png = vxsim::read_file(board_path);
        if (png.size() < 24) return std::pair<int, int>{0, 0};
        const auto be32 = [&](size_t at) {
            return int(uint8_t(png[at])) << 24 | int(uint8_t(png[at + 1])) << 16 | int(uint8_t(png[at + 2])) << 8 |
                   int(uint8_t(png[at + 3]));
        };
        return std::pair<int, int>{be32(16), be32(20)};
    };
    enum Before { kNothing, kPartFolder, kStaleLink, kFileInTheWay };
    const struct {
        Before before;
        bool complete;
    } cases[] = {{kNothing, true}, {kPartFolder, true}, {kStaleLink, true}, {kFileInTheWay, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.before));
        vxsim::Sandbox sb;
        const fs::path folder = sb.dir() + "/mnt/app_data/MINIGUI_Image";
        fs::create_directories(folder.parent_path());
        if (c.before == kPartFolder) vxsim::write_file(kDir + "Q40R_ICON_Check.png", "kept");
        if (c.before == kStaleLink)
            fs::create_directory_symlink("/tmp/vx-pictures-gone/mnt/app_data/MINIGUI_Image", folder);
        if (c.before == kFileInTheWay) vxsim::write_file("/mnt/app_data/MINIGUI_Image", "");
        testing::internal::CaptureStderr();
        vxboard::BoardConfig cfg;
        cfg.out_dir = sb.dir() + "/saved";
        { vxboard::SimBoard board(cfg); }
        const std::string said = testing::internal::GetCapturedStderr();
        if (!c.complete) {
            EXPECT_NE(said.find("pictures: cannot"), std::string::npos) << said;
            EXPECT_NE(said.find("board: the pictures are incomplete"), std::string::npos) << said;
            continue;
        }
        EXPECT_EQ(said.find("pictures"), std::string::npos) << said;
        // Files of its own, which outlive the process that put them there.
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder)));
        int missing = 0;
        for (const vxpictures::Picture& p : vxpictures::pictures()) missing += vxsim::exists(p.path) ? 0 : 1;
        EXPECT_EQ(missing, 0);
        // The camera program's menu icon at the size it blits, the front-end's at its own.
        if (c.before == kPartFolder)
            EXPECT_EQ(vxsim::read_file(kDir + "Q40R_ICON_Check.png"), "kept");
        else
            EXPECT_EQ(size_of(kDir + "Q40R_ICON_Check.png"), (std::pair<int, int>{45, 45}));
        EXPECT_EQ(size_of(kDir + "Q40R_ICON_Thumbnail_Cam.png"), (std::pair<int, int>{60, 60}));
    }
}

// The monitor shows the display's layers only while the display's output is
// switched on; switched off it has no signal and stays black, whatever a
// layer still holds.
TEST_F(BoardStartTest, TheMonitorIsBlackWhileTheDisplaysOutputIsOff) {
    vxsim::UiFramebuffer fb;
    ASSERT_TRUE(fb.attach(vxsim::host_path(vxsim::kUiFbPath)));
    const std::vector<uint32_t> white(size_t(fb.width()) * size_t(fb.height()), 0xFFFFFFFF);
    fb.write_screen(white.data(), fb.width());
    fb.set_layer({true, 8, 0, 255});
    ASSERT_EQ(AW_MPI_VO_AddOutsideVideoLayer(8), SUCCESS);
    VO_VIDEO_LAYER_ATTR_S ui{};
    ui.stDispRect = RECT_S{0, 0, 1920, 1080};
    ASSERT_EQ(AW_MPI_VO_SetVideoLayerAttr(8, &ui), SUCCESS);
    const auto centre = [&] {
        const std::string a = board->command("save monitor");
        EXPECT_EQ(a.compare(0, 3, "ok "), 0) << a;
        return vxtest::load_picture(a.substr(3)).at(960, 540) & 0xFFFFFFu;
    };
    const std::string dispdbg = "cd /sys/kernel/debug/dispdbg && echo disp0 > name;echo switch > command;echo ";
    EXPECT_EQ(centre(), 0x000000u);
    ASSERT_EQ(vxsim::shell_run("mount -t debugfs none /sys/kernel/debug >> /dev/null").exit_code, 0);
    ASSERT_EQ(vxsim::shell_run(dispdbg + "4 10 > param;echo 1 > start").exit_code, 0);
    EXPECT_EQ(centre(), 0xFFFFFFu);
    ASSERT_EQ(vxsim::shell_run(dispdbg + "0 0 > param;echo 1 > start").exit_code, 0);
    EXPECT_EQ(centre(), 0x000000u);
    EXPECT_EQ(AW_MPI_VO_RemoveOutsideVideoLayer(8), SUCCESS);
}

}  // namespace

// The simulated board brought up whole: its set-up file and its console,
// which the run command and the whole-program tests drive.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "board_start.h"
#include "sim.h"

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
        {"sd remove", "ok"},
        {"stick insert", "ok"},
        {"status", "ok lens=loaded monitor=unplugged sd=out stick=in usb_streaming=no"},
        {"", "ok press KEY"},
        {"reboot", "error unknown command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(board->command(c.line).rfind(c.answer, 0), 0u) << board->command(c.line);
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(sb.dir()).parent_path() / "etc" / "x"));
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

}  // namespace

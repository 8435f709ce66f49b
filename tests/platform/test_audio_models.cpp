// The board's sound: the ALSA names the sandbox's configuration makes, and
// the codec's mixer behind the amixer commands.
#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "alsa_board.h"
#include "mixer_model.h"
#include "port_shell.h"
#include "sim.h"

namespace {

int status_of(const char* cmd) {
    int st = port_system(cmd);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

struct AudioModelTest : ::testing::Test {
    vxsim::Sandbox sb;
};

TEST_F(AudioModelTest, BoardNamesOpenThroughTheSandboxConfigurationOnly) {
    setenv("ALSA_CONFIG_PATH", "/nonexistent/user.conf", 1);
    {
        vxaudio::AudioBoard audio;
        EXPECT_EQ(std::string(getenv("ALSA_CONFIG_PATH")), vxsim::host_path("/etc/asound.conf"));
        struct Case {
            const char* name;
            snd_pcm_stream_t dir;
            bool opens;
        };
        const Case cases[] = {
            {"hw:audiocodec", SND_PCM_STREAM_CAPTURE, true},
            {"hw:UAC1Gadget", SND_PCM_STREAM_PLAYBACK, true},
            {"hw:0", SND_PCM_STREAM_PLAYBACK, false},  // no such card on the board
        };
        for (const Case& c : cases) {
            snd_pcm_t* pcm = nullptr;
            EXPECT_EQ(snd_pcm_open(&pcm, c.name, c.dir, 0) == 0, c.opens) << c.name;
            if (pcm) snd_pcm_close(pcm);
        }
        EXPECT_EQ(audio.mic.opens(), 1);
        EXPECT_EQ(audio.gadget.closes(), 1);

        audio.gadget.set_present(false);
        snd_pcm_t* pcm = nullptr;
        EXPECT_EQ(snd_pcm_open(&pcm, "hw:UAC1Gadget", SND_PCM_STREAM_PLAYBACK, 0), -ENODEV);
    }
    EXPECT_EQ(std::string(getenv("ALSA_CONFIG_PATH")), "/nonexistent/user.conf");
    unsetenv("ALSA_CONFIG_PATH");
}

TEST_F(AudioModelTest, MixerKeepsEachControlAndShowsGainAndRouting) {
    vxaudio::MixerModel mixer;
    EXPECT_EQ(mixer.gain(), -1);
    EXPECT_EQ(status_of("amixer -c 0 cset numid=10 176"), 0);
    EXPECT_EQ(mixer.gain(), 176);
    EXPECT_EQ(status_of("amixer -c 0 cset numid=99 1"), 1);  // the codec has no such control
    EXPECT_EQ(mixer.value(99), -1);
    EXPECT_EQ(status_of("amixer -c 1 cset numid=10 0"), 127);  // not the board's form
    EXPECT_EQ(mixer.gain(), 176);

    const int inside[][2] = {{80, 1}, {85, 1}, {81, 0}, {86, 0}, {41, 1}, {37, 1}, {44, 0}};
    for (const auto& [numid, v] : inside)
        status_of(("amixer -c 0 cset numid=" + std::to_string(numid) + " " + std::to_string(v)).c_str());
    EXPECT_EQ(mixer.routing(), vxaudio::MixerModel::kUnset);  // control 46 never set
    status_of("amixer -c 0 cset numid=46 1");                 // the outside input's value
    EXPECT_EQ(mixer.routing(), vxaudio::MixerModel::kMixed);
    status_of("amixer -c 0 cset numid=46 0");
    EXPECT_EQ(mixer.routing(), vxaudio::MixerModel::kInside);

    mixer.fail_sets(1);
    EXPECT_EQ(status_of("amixer -c 0 cset numid=10 0"), 1);
    EXPECT_EQ(mixer.gain(), 176);
    EXPECT_EQ(mixer.log().back(), "amixer -c 0 cset numid=10 0");
}

}  // namespace

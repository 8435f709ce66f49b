// The board's sound: the ALSA names the sandbox's configuration makes, and
// the codec's mixer behind the amixer commands.
#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "alsa_board.h"
#include "mixer_model.h"
#include "port_clock.h"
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

constexpr int kPeriod = 1024;
constexpr int64_t kPeriodNs = 21333334;  // 1024 frames at 48000 Hz, rounded up

// One of the board's PCMs opened and set up as the bridge sets it up: 1024-frame periods, 8192 frames.
snd_pcm_t* open_pcm(const char* name, snd_pcm_stream_t dir) {
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, name, dir, 0) < 0) return nullptr;
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_uframes_t period = kPeriod, buffer = 8 * kPeriod;
    if (snd_pcm_hw_params_any(pcm, hw) < 0 ||
        snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE) < 0 ||
        snd_pcm_hw_params_set_channels(pcm, hw, 1) < 0 || snd_pcm_hw_params_set_rate(pcm, hw, 48000, 0) < 0 ||
        snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr) < 0 ||
        snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer) < 0 || snd_pcm_hw_params(pcm, hw) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    EXPECT_EQ(period, snd_pcm_uframes_t(kPeriod));
    EXPECT_EQ(buffer, 8u * kPeriod);
    return pcm;
}

// Samples of the tone from frame `at` on, as the codec's gain makes them.
std::vector<int16_t> slice(const std::vector<int16_t>& tone, size_t at, int gain = 160) {
    std::vector<int16_t> v(tone.begin() + long(at), tone.begin() + long(at + kPeriod));
    for (int16_t& x : v) x = int16_t(std::max(-32768, std::min(32767, x * gain / 160)));
    return v;
}

int64_t board_now() {
    timespec ts;
    port_clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The board time a call takes, run on the clock.
int64_t board_ns_of(const std::function<void()>& fn) {
    int64_t ns = 0;
    vxsim::run_on_clock([&] {
        const int64_t t0 = board_now();
        fn();
        ns = board_now() - t0;
    });
    return ns;
}

struct AudioClockTest : AudioModelTest {
    vxsim::VirtualClock clock;
    vxaudio::AudioBoard audio;
    std::vector<int16_t> tone = vxaudio::make_tone(48000);
    void TearDown() override { EXPECT_EQ(clock.grace_timeouts(), 0); }
};

TEST_F(AudioClockTest, MicrophoneRunsWhetherReadOrNotAndOverrunsALateReader) {
    audio.set_mic_samples(tone);
    const int64_t began = board_now();
    vxsim::clock_advance_ms(100);  // nobody listens yet: the sound goes on
    snd_pcm_t* pcm = open_pcm("hw:audiocodec", SND_PCM_STREAM_CAPTURE);
    ASSERT_NE(pcm, nullptr);
    std::vector<int16_t> buf(kPeriod);
    snd_pcm_sframes_t n = 0;
    // A read waits for its period on the board clock and hears what the
    // microphone heard then: from 100 ms (frame 4800) on, without a gap.
    for (size_t at : {4800u, 4800u + kPeriod}) {
        // The first waits a whole period; the second ends a period later than the first.
        EXPECT_LE(board_ns_of([&] { n = snd_pcm_readi(pcm, buf.data(), kPeriod); }), kPeriodNs);
        EXPECT_EQ(n, kPeriod);
        EXPECT_EQ(buf, slice(tone, at)) << at;
    }
    // Behind by more than the buffer (8192 frames, 171 ms): an overrun, and
    // what came in meanwhile is lost.
    vxsim::clock_advance_ms(200);
    EXPECT_EQ(snd_pcm_readi(pcm, buf.data(), kPeriod), -EPIPE);
    EXPECT_EQ(audio.mic.overruns(), 1);
    ASSERT_EQ(snd_pcm_prepare(pcm), 0);
    const size_t now_at = size_t((board_now() - began) * 48000 / 1000000000);
    vxsim::run_on_clock([&] { n = snd_pcm_readi(pcm, buf.data(), kPeriod); });
    EXPECT_EQ(n, kPeriod);
    EXPECT_EQ(buf, slice(tone, now_at));
    snd_pcm_close(pcm);
}

// A reader a little behind (less than the buffer) finds its period already
// there: the read ends at once instead of waiting for a time gone by.
TEST_F(AudioClockTest, AReaderBehindTheMicrophoneGetsWhatCameAtOnce) {
    audio.set_mic_samples(tone);
    snd_pcm_t* pcm = open_pcm("hw:audiocodec", SND_PCM_STREAM_CAPTURE);
    ASSERT_NE(pcm, nullptr);
    std::vector<int16_t> buf(kPeriod);
    snd_pcm_sframes_t n = 0;
    vxsim::run_on_clock([&] { n = snd_pcm_readi(pcm, buf.data(), kPeriod); });
    ASSERT_EQ(n, kPeriod);
    vxsim::clock_advance_ms(50);
    EXPECT_EQ(snd_pcm_readi(pcm, buf.data(), kPeriod), kPeriod);
    snd_pcm_close(pcm);
}

TEST_F(AudioClockTest, CodecGainScalesWhatTheMicrophoneCapturesAndZeroMutes) {
    vxaudio::MixerModel mixer;
    audio.set_mic_samples(tone);
    snd_pcm_t* pcm = open_pcm("hw:audiocodec", SND_PCM_STREAM_CAPTURE);
    ASSERT_NE(pcm, nullptr);
    const int gains[] = {-1, 160, 80, 0, 400};  // -1: never set
    std::vector<int16_t> buf(kPeriod);
    size_t at = 0;
    for (int g : gains) {
        if (g >= 0) status_of(("amixer -c 0 cset numid=10 " + std::to_string(g)).c_str());
        vxsim::run_on_clock([&] { snd_pcm_readi(pcm, buf.data(), kPeriod); });
        EXPECT_EQ(buf, slice(tone, at, g < 0 ? 160 : g)) << g;
        at += kPeriod;
    }
    snd_pcm_close(pcm);
}

TEST_F(AudioClockTest, HostTakesFortyEightThousandFramesASecondAndAFullBufferWaits) {
    snd_pcm_t* pcm = open_pcm("hw:UAC1Gadget", SND_PCM_STREAM_PLAYBACK);
    ASSERT_NE(pcm, nullptr);
    const std::vector<int16_t> play(tone.begin(), tone.begin() + 9 * kPeriod);
    snd_pcm_sframes_t n = 0;
    // Eight periods fill the buffer at once; the host starts a period later.
    EXPECT_EQ(board_ns_of([&] { n = snd_pcm_writei(pcm, play.data(), 8 * kPeriod); }), 0);
    EXPECT_EQ(n, 8 * kPeriod);
    vxsim::clock_advance_ns(kPeriodNs + 10000000);
    EXPECT_EQ(audio.host_samples(), std::vector<int16_t>(play.begin(), play.begin() + 480));  // 10 ms of it
    // The ninth waits until the host has taken room for it: 11.3 ms more.
    EXPECT_EQ(board_ns_of([&] { n = snd_pcm_writei(pcm, play.data() + 8 * kPeriod, kPeriod); }), kPeriodNs - 10000000);
    EXPECT_EQ(n, kPeriod);
    vxsim::clock_advance_ms(1000);
    EXPECT_EQ(audio.host_samples(), play);
    EXPECT_GT(audio.gadget.underrun_frames(), 0);  // then it ran dry
    snd_pcm_close(pcm);
}

TEST_F(AudioClockTest, AWriteBlockedOnAStalledHostEndsWhenTheStreamIsAborted) {
    snd_pcm_t* pcm = open_pcm("hw:UAC1Gadget", SND_PCM_STREAM_PLAYBACK);
    ASSERT_NE(pcm, nullptr);
    audio.gadget.stall(true);
    const std::vector<int16_t> play(tone.begin(), tone.begin() + 9 * kPeriod);
    snd_pcm_sframes_t n = 0;
    std::thread writer([&] { n = snd_pcm_writei(pcm, play.data(), 9 * kPeriod); });
    ASSERT_TRUE(audio.gadget.wait_stalled());
    vxsim::clock_advance_ms(500);
    EXPECT_TRUE(audio.gadget.wait_stalled(0));  // still waiting: the host takes nothing
    snd_pcm_abort(pcm);
    vxsim::clock_advance_ms(1);
    writer.join();
    EXPECT_GE(n, 8 * kPeriod - 1);  // what fitted; the rest answered "try again"
    EXPECT_LT(n, 9 * kPeriod);
    EXPECT_TRUE(audio.host_samples().empty());
    snd_pcm_close(pcm);
}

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

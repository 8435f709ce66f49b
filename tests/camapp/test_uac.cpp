// USB audio bridge: a tone from the microphone through ALSA to the host side
// of the USB audio gadget, the gain table and the routing on the codec's
// mixer, the task's switching rules, and the recovery paths of both PCMs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "alsa_board.h"
#include "gpio_model.h"
#include "mixer_model.h"
#include "sim.h"
#include "support/stdout_of.h"
#include "vx_data.h"
#include "vx_gpio.h"
#include "vx_system_state.h"
#include "vx_timer.h"
#include "vx_uac.h"

namespace {

using vxaudio::MixerModel;
using vxtest::count_of;

// Samples are 16-bit mono, so a chunk is 2048 bytes and lasts 1024 / 48000 s, about 21.3 ms. Tests
// advance 22 ms for each chunk they want, which leaves a little slack over the exact length.
constexpr int kChunk = 1024;  // frames per chunk

// Runs fn while the board clock moves on in 1 ms steps: a stop or a
// shutdown waits for the audio threads, which wait for board time. Fails when
// fn took more than limit_ms of board time.
void while_advancing(const std::function<void()>& fn, int limit_ms = 3000) {
    // run_stepping returns board time in nanoseconds. The division truncates, so 3000.9 ms still
    // passes a limit of 3000.
    const int64_t took_ms = vxsim::run_stepping(fn) / 1000000;
    // The limit is compared after fn has returned; it does not interrupt fn.
    EXPECT_LE(took_ms, limit_ms) << "still waiting after " << limit_ms << " ms of board time";
}

void advance_ms(int ms) {
    // Separate 1 ms steps take the clock through each intermediate time, where a single jump would
    // carry it past several chunk periods at once.
    for (int i = 0; i < ms; ++i) vxsim::clock_advance_ms(1);
}

// Moves the board clock on until ready() holds; false after limit_ms.
bool advance_until(const std::function<bool()>& ready, int limit_ms = 1000) {
    // The cast comes before the multiplication because a 32-bit int would overflow for limits
    // above 2147 ms.
    return vxsim::clock_advance_until(ready, int64_t(limit_ms) * 1000000);
}

// The chunk of the tone each 1024-frame block of out is (-1: none).
std::vector<int> chunk_indices(const std::vector<int16_t>& tone, const std::vector<int16_t>& out) {
    std::vector<int> idx;
    // Blocks are compared at chunk boundaries and sample for sample, so sound shifted by even one
    // frame gives -1. A partial block at the end of out is ignored.
    for (size_t o = 0; o + kChunk <= out.size(); o += kChunk) {
        // The search does not stop at the first match: if two chunks of the tone were equal, the
        // later index would be reported. The expected sequences therefore depend on the chunks
        // that are compared being distinct.
        int found = -1;
        for (size_t t = 0; t + kChunk <= tone.size(); t += kChunk)
            if (std::equal(out.begin() + o, out.begin() + o + kChunk, tone.begin() + t)) found = int(t / kChunk);
        idx.push_back(found);
    }
    return idx;
}

// Chunks 0 .. n-1 of the tone.
std::vector<int> upto(int n) {
    // The expected value for chunk_indices when nothing is lost, repeated or reordered: upto(3) is
    // {0, 1, 2}.
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(i);
    return v;
}

// Members are built from top to bottom and destroyed in reverse, so the sandbox and the virtual
// clock exist before the board models and outlive them. Keep that order when adding a member.
struct UacTest : ::testing::Test {
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    vxaudio::AudioBoard audio;
    MixerModel mixer;
    vxboard::GpioModel gpio;
    // Forty chunks are 40960 samples, about 853 ms of sound. The slow recovery cases run longer
    // than that, so they compare the early chunks.
    std::vector<int16_t> tone = vxaudio::make_tone(40 * kChunk);

    void SetUp() override {
        ASSERT_EQ(VX_Gpio_Init(), 0);
        ASSERT_TRUE(vxsim::make_dirs("/mnt/app_data"));
        // The system state and the saved data are globals of the process. They are reset here so
        // that a test does not inherit modes or switches from the one before.
        Vx_SystemState_Clear();
        // Power has to be on: the task restarts its count in standby, and the saved setting would
        // never be applied.
        g_stSystemState.u8Power = 1;
        Vx_Use_Default_Data(&g_stSystemData, 0);
        // The tick keeps counting from one test to the next, so the timer manager starts from its
        // present value. Starting from 0 would count the earlier tests' time as elapsed in the
        // first pass.
        InitTimerMan(getSysTick());
        audio.set_mic_samples(tone);
    }
    void TearDown() override {
        // Shutdown joins threads that wait for board time, so the clock must move meanwhile.
        // Several tests have already shut the bridge down when they get here, which means a
        // repeated Vx_Uac_Uinit has to be harmless.
        while_advancing(Vx_Uac_Uinit);
        VX_Gpio_Exit();
    }

    // Returns a reference, so tests write straight into the global. The sense of bMicSwitch is
    // inverted: VX_TRUE mutes the microphone and VX_FALSE lets the capture run.
    VX_SYS_DATA_S& saved() { return g_stSystemData.stSysData[VX_DATA_CURRENT]; }
    void set_volume(int v) { g_stSystemData.stOsdData[VX_DATA_CURRENT].s8Volume = VX_INT8(v); }

    // The bridge set up with the capture running and both threads asleep.
    void start_bridge() {
        // A failed ASSERT leaves this helper but not the test that called it, so the caller's
        // later checks still run.
        ASSERT_EQ(Vx_Uac_Init("hw:UAC1Gadget"), 0);
        Vx_Uac_Start("hw:audiocodec");
        ASSERT_TRUE(audio.mic.is_open());
        // The two sleepers are the capture thread and the writer. Moving the clock before both are
        // waiting on it would make the number of chunks captured depend on thread scheduling.
        ASSERT_TRUE(vxsim::clock_wait_sleepers(2));
    }
    // Stops the capture, lets the writer empty the list and returns the
    // chunks of the tone the host received, in order.
    std::vector<int> stop_and_collect() {
        // The capture is stopped first so that no new chunk joins the list while the writer drains
        // it.
        while_advancing(Vx_Uac_Stop);
        advance_ms(2);
        return chunk_indices(tone, audio.host_samples());
    }
    // The task's runs, as the 10 ms timer makes them.
    void task_runs(int n) {
        // The runs are made back to back, without the timer, so n runs do not need n times 10 ms
        // of board time. The clock still has to move because a run that stops the capture waits
        // for its thread.
        while_advancing([n] {
            for (int i = 0; i < n; ++i) Vx_UacTsk_Proc(0);
        });
    }
    int usb_audio_led() const { return gpio.level(105); }  // active low: 0 is lit
};

TEST_F(UacTest, ToneArrivesAtTheHostSampleForSample) {
    std::string out = vxtest::stdout_of([&] {
        start_bridge();
        advance_ms(10 * 22);
        while_advancing(Vx_Uac_Stop);
        advance_ms(2);  // the writer empties the list
    });
    std::vector<int16_t> host = audio.host_samples();
    // 220 ms of board time hold ten whole chunks of 21.3 ms (the stop may let one more in).
    ASSERT_GE(host.size(), 10u * kChunk) << out;
    // This bound also protects the comparison below: with at most 11 chunks received, it cannot
    // read past the 40 chunks of the tone.
    ASSERT_LE(host.size(), 11u * kChunk);
    EXPECT_TRUE(std::equal(host.begin(), host.end(), tone.begin()));
    for (const vxaudio::PcmModel* pcm : {&audio.mic, &audio.gadget}) {
        EXPECT_EQ(pcm->rate(), 48000u);
        EXPECT_EQ(pcm->period(), 1024u);
        // 8192 frames are eight periods of 1024, about 171 ms of sound.
        EXPECT_EQ(pcm->buffer(), 8192u);
    }
}

TEST_F(UacTest, ListHoldsSixChunksWhileTheGadgetStalls) {
    // The stall is set before the start, so the writer already hangs on chunk 0 and the list fills
    // behind it.
    audio.gadget.stall(true);
    vxtest::stdout_of([&] {
        start_bridge();
        advance_ms(12 * 22);  // twelve chunks captured; the writer hangs on the first
        // Confirms that the writer really holds a chunk. Otherwise the total of seven could not be
        // split into one in hand and six in the list.
        ASSERT_TRUE(audio.gadget.wait_stalled());
        while_advancing(Vx_Uac_Stop);
        audio.gadget.stall(false);
        // When the list is full it is the newest chunk that is dropped: 0 is in the writer's
        // hands, 1 to 6 wait, and 7 onwards are lost. Dropping the oldest would leave gaps after
        // 0.
        EXPECT_TRUE(advance_until([&] { return audio.host_samples().size() >= 7u * kChunk; }));
        advance_ms(50);  // and nothing more comes
    });
    // The chunk in the writer's hands and the six that waited; the rest were dropped.
    EXPECT_EQ(chunk_indices(tone, audio.host_samples()), upto(7));
}

TEST_F(UacTest, GainFollowsTheVolumeTableOfTheRouting) {
    struct Case {
        int inout;
        int volume;
        int gain;
        // Marks a volume outside 0..10. Such a volume is no failure: the call still returns 0 and
        // sets a gain, and prints one message.
        bool invalid;
    };
    const Case cases[] = {
        {0, 0, 0, false},
        {0, 1, 150, false},
        {0, 2, 155, false},
        {0, 3, 160, false},
        {0, 4, 165, false},
        {0, 5, 170, false},
        {0, 6, 173, false},
        {0, 7, 176, false},
        {0, 8, 179, false},
        {0, 9, 182, false},
        {0, 10, 185, false},
        {1, 0, 0, false},
        {1, 1, 155, false},
        {1, 2, 158, false},
        {1, 3, 160, false},
        {1, 4, 163, false},
        {1, 5, 165, false},
        {1, 6, 168, false},
        {1, 7, 170, false},
        {1, 8, 173, false},
        {1, 9, 175, false},
        {1, 10, 178, false},
        // Out of range: the middle entry. 128..255 are negative where char is signed.
        {1, 12, 165, true},
        {0, 11, 170, true},
        {0, 128, 170, true},
        {1, 200, 165, true},
        {0, 255, 170, true},
    };
    for (const Case& c : cases) {
        g_stSystemState.s32InOutSwitch = c.inout;
        set_volume(c.volume);
        // Emptied for each case, so the comparison also proves that one call issues exactly one
        // command.
        mixer.clear_log();
        std::string out = vxtest::stdout_of([] { EXPECT_EQ(Vx_Uac_SetVolume(), 0); });
        const std::string cmd = "amixer -c 0 cset numid=10 " + std::to_string(c.gain);
        EXPECT_EQ(mixer.log(), std::vector<std::string>{cmd}) << c.inout << " " << c.volume;
        EXPECT_EQ(mixer.gain(), c.gain);
        // The volume must be printed as an unsigned byte: 200 has to appear as 200, although a
        // signed char holds it as -56.
        const std::string msg = "fatal error! volume[" + std::to_string(c.volume) + "] is invalid!";
        EXPECT_EQ(out, c.invalid ? msg : "") << c.volume;
    }
    // The volume set next is a valid one, so the non-zero result can come from the failed mixer
    // command alone.
    mixer.fail_sets(1);
    set_volume(5);
    EXPECT_NE(Vx_Uac_SetVolume(), 0);  // the shell's status comes back
}

TEST_F(UacTest, RoutingCommandsSetAllEightControls) {
    struct Case {
        int inout;
        MixerModel::Routing routing;
        std::vector<std::string> cmds;
    };
    // The second case writes the opposite of each value in the first, on the same mixer. A control
    // left out of the second routing would keep its old value and show up in routing().
    const Case cases[] = {
        {1,
         MixerModel::kOutside,
         {"amixer -c 0 cset numid=80 0", "amixer -c 0 cset numid=85 0", "amixer -c 0 cset numid=81 1",
          "amixer -c 0 cset numid=86 1", "amixer -c 0 cset numid=41 0", "amixer -c 0 cset numid=37 0",
          "amixer -c 0 cset numid=44 1", "amixer -c 0 cset numid=46 1"}},
        {0,
         MixerModel::kInside,
         {"amixer -c 0 cset numid=80 1", "amixer -c 0 cset numid=85 1", "amixer -c 0 cset numid=81 0",
          "amixer -c 0 cset numid=86 0", "amixer -c 0 cset numid=41 1", "amixer -c 0 cset numid=37 1",
          "amixer -c 0 cset numid=44 0", "amixer -c 0 cset numid=46 0"}},
    };
    EXPECT_EQ(mixer.routing(), MixerModel::kUnset);
    for (const Case& c : cases) {
        mixer.clear_log();
        Vx_Uac_SetRoute(c.inout);
        // Comparing the whole list fixes the order of the commands as well as their values.
        EXPECT_EQ(mixer.log(), c.cmds);
        EXPECT_EQ(mixer.routing(), c.routing);
    }
}

TEST_F(UacTest, CreateTaskOpensTheGadgetAndSetsTheMixerWithoutCapturing) {
    // A missing gadget does not make the task's creation fail: it still returns 0 and sets the
    // mixer, and the error appears in the output alone.
    struct Case {
        bool gadget_present;
        int inout;
        const char* first_route;
    };
    const Case cases[] = {{true, 0, "amixer -c 0 cset numid=80 1"}, {false, 1, "amixer -c 0 cset numid=80 0"}};
    for (const Case& c : cases) {
        audio.gadget.set_present(c.gadget_present);
        // The saved setting and the request start out different, so the check for 1 below can pass
        // only if creation copies one to the other.
        saved().bMicSwitch = VX_TRUE;
        g_stSystemState.stSetting.bMicSwitch = 0;
        g_stSystemState.s32InOutSwitch = c.inout;
        mixer.clear_log();
        std::string out;
        // The captures are nested because the open failure is reported twice, once on stderr and
        // once on stdout.
        std::string err = vxtest::stderr_of([&] { out = vxtest::stdout_of([] { EXPECT_EQ(VX_Uac_CreateTsk(), 0); }); });
        EXPECT_EQ(err, c.gadget_present ? "" : "\n\r\nCan not open for playback!\r\n\n");
        EXPECT_EQ(count_of(out, "audio open error: No such device\r\n"), c.gadget_present ? 0 : 1);
        EXPECT_EQ(audio.gadget.is_open(), c.gadget_present);
        EXPECT_FALSE(audio.mic.is_open());
        EXPECT_EQ(g_stSystemState.stSetting.bMicSwitch, 1);  // the saved setting is the request
        std::vector<std::string> log = mixer.log();
        // Two commands for numid 5 and 6 plus the eight of the routing. No gain command is among
        // them; the gain waits for the task's hundredth run.
        ASSERT_EQ(log.size(), 10u);
        EXPECT_EQ(log[0], "amixer -c 0 cset numid=5 15");
        EXPECT_EQ(log[1], "amixer -c 0 cset numid=6 3");
        EXPECT_EQ(log[2], c.first_route);
        EXPECT_EQ(mixer.routing(), c.inout ? MixerModel::kOutside : MixerModel::kInside);
        // Returns the bridge to its closed state, so the next case creates the task from scratch.
        while_advancing(Vx_Uac_Uinit);
    }
}

TEST_F(UacTest, TimerTaskAppliesTheSavedSettingAtItsHundredthRun) {
    saved().bMicSwitch = VX_FALSE;
    g_stSystemState.s32InOutSwitch = 0;
    set_volume(7);
    std::string out = vxtest::stdout_of([&] {
        ASSERT_EQ(VX_Uac_CreateTsk(), 0);
        // Drops the ten commands of the creation, so that whatever the log holds later came from
        // the task.
        mixer.clear_log();
        // 999 ms cover 99 runs of the 10 ms timer, one short of the run that applies the setting.
        for (int ms = 1; ms < 1000; ++ms) {  // the main loop's timer pass every millisecond
            vxsim::clock_advance_ms(1);
            vx_TimerEntry(getSysTick());
        }
        EXPECT_FALSE(audio.mic.is_open());
        EXPECT_TRUE(mixer.log().empty());
        vxsim::clock_advance_ms(1);
        vx_TimerEntry(getSysTick());  // run 100, one second after start-up
    });
    EXPECT_EQ(count_of(out, "*********************** Power on Vx_UacStart ****************\r\n\r"), 1);
    EXPECT_TRUE(audio.mic.is_open());
    // 176 is the table entry for volume 7 with the in/out switch at 0.
    EXPECT_EQ(mixer.log(), std::vector<std::string>{"amixer -c 0 cset numid=10 176"});
    EXPECT_EQ(usb_audio_led(), 0);
}

TEST_F(UacTest, HundredthRunSwitchesByTheSavedSetting) {
    struct Case {
        VX_BOOL off;
        int inout;
        int volume;
        const char* line;
        bool capture;
        int gain;
        int led;
    };
    // The three cases cover a start, a mute, and a start with an invalid volume. In the last one,
    // 12 falls back to the middle entry 165 and the capture starts all the same.
    const Case cases[] = {
        {VX_FALSE, 0, 7, "*********************** Power on Vx_UacStart ****************\r\n\r", true, 176, 0},
        {VX_TRUE, 0, 7, "*********************** Power on Vx_UacStop ****************\r\n\r", false, 0, 1},
        {VX_FALSE, 1, 12, "*********************** Power on Vx_UacStart ****************\r\n\r", true, 165, 0},
    };
    for (const Case& c : cases) {
        saved().bMicSwitch = c.off;
        g_stSystemState.s32InOutSwitch = c.inout;
        set_volume(c.volume);
        std::string out = vxtest::stdout_of([&] {
            // Creating the task again also restarts its count. If it did not, the first of the
            // next 99 runs might already apply the setting.
            ASSERT_EQ(VX_Uac_CreateTsk(), 0);
            mixer.clear_log();
            task_runs(99);
            EXPECT_FALSE(audio.mic.is_open());
            EXPECT_TRUE(mixer.log().empty());
            task_runs(1);
        });
        EXPECT_EQ(count_of(out, c.line), 1) << c.line;
        EXPECT_EQ(audio.mic.is_open(), c.capture);
        EXPECT_EQ(mixer.gain(), c.gain);
        EXPECT_EQ(usb_audio_led(), c.led);
        // Another full hundred runs must leave the log at one command, which shows that the count
        // does not start over after it has been used.
        task_runs(100);  // applied once only
        EXPECT_EQ(mixer.log().size(), 1u);
        while_advancing(Vx_Uac_Uinit);
    }
}

TEST_F(UacTest, StandbyAndTheMicrophoneModesRestartTheCount) {
    struct Case {
        int mode;
        int power;
        bool restarts;
    };
    // The 50, 70, 99 and 1 runs below tell the two behaviours apart. A mode that does not
    // interfere reaches run 100 at the 50th of the 70. A restarting mode holds the count at its
    // start during the 70, so the 99 fall one short and the final run applies the setting.
    const Case cases[] = {
        {VX_MODE_RECORD, 1, true}, {VX_MODE_MIRACAST, 1, true},  {VX_MODE_MIRA_PIN, 1, true},
        {VX_MODE_CAMERA, 0, true}, {VX_MODE_PLAYBACK, 1, false}, {VX_MODE_HDMI_IN, 1, false},
    };
    saved().bMicSwitch = VX_TRUE;  // applying it runs the mute only: no capture to wait for
    for (const Case& c : cases) {
        vxtest::stdout_of([&] {
            ASSERT_EQ(VX_Uac_CreateTsk(), 0);
            mixer.clear_log();
            task_runs(50);
            Vx_State_SetMode(VX_UINT8(c.mode));
            g_stSystemState.u8Power = VX_UINT8(c.power);
            task_runs(70);
            Vx_State_SetMode(VX_MODE_CAMERA);
            g_stSystemState.u8Power = 1;
            task_runs(99);
            // Counting on, the hundredth run came during the 70; restarted, 99 are not yet a hundred.
            EXPECT_EQ(mixer.log().empty(), c.restarts) << c.mode << " " << c.power;
            task_runs(1);
        });
        // One command in both kinds of case: a setting applied early is not applied again by the
        // later runs.
        EXPECT_EQ(mixer.log(), std::vector<std::string>{"amixer -c 0 cset numid=10 0"}) << c.mode;
        while_advancing(Vx_Uac_Uinit);
    }
}

TEST_F(UacTest, KeyRequestDuringARecordingIsAppliedAfterItAndSaved) {
    saved().bMicSwitch = VX_FALSE;
    set_volume(5);
    std::string out = vxtest::stdout_of([&] {
        ASSERT_EQ(VX_Uac_CreateTsk(), 0);
        task_runs(100);
        ASSERT_TRUE(audio.mic.is_open());
        Vx_State_SetMode(VX_MODE_RECORD);
        // The key changes the request and leaves the saved setting alone. The difference between
        // the two is what the task acts on once the recording is over.
        g_stSystemState.stSetting.bMicSwitch = 1;  // the audio key
        mixer.clear_log();
        task_runs(30);
        // While the mode is record, the request must neither touch the mixer nor be saved.
        EXPECT_EQ(saved().bMicSwitch, VX_FALSE);
        EXPECT_TRUE(mixer.log().empty());
        Vx_State_SetMode(VX_MODE_CAMERA);
        // A single run is enough here: the wait for a hundred runs belongs to start-up and does
        // not apply to later requests.
        task_runs(1);
    });
    EXPECT_EQ(count_of(out, "*********************** Vx_UacStop ****************\r\n\r"), 1);
    EXPECT_FALSE(audio.mic.is_open());
    EXPECT_EQ(mixer.log(), std::vector<std::string>{"amixer -c 0 cset numid=10 0"});
    EXPECT_EQ(usb_audio_led(), 1);
    // A fresh record is loaded from the data file, so the check proves that the setting was
    // written out and not just changed in memory.
    VX_SYSTEM_DATA_S file{};
    vxtest::stdout_of([&] { Vx_Data_LoadDataFile(&file, 0); });
    EXPECT_EQ(file.stSysData[VX_DATA_CURRENT].bMicSwitch, VX_TRUE);

    // Back on by the key: started again with the gain, and saved.
    g_stSystemState.stSetting.bMicSwitch = 0;
    out = vxtest::stdout_of([&] { task_runs(1); });
    EXPECT_EQ(count_of(out, "*********************** Vx_UacStart ****************\r\n\r"), 1);
    EXPECT_TRUE(audio.mic.is_open());
    // The mute had set the gain to 0, so starting again has to restore the gain for volume 5,
    // which is 170.
    EXPECT_EQ(mixer.gain(), 170);
    EXPECT_EQ(usb_audio_led(), 0);
    vxtest::stdout_of([&] { Vx_Data_LoadDataFile(&file, 0); });
    EXPECT_EQ(file.stSysData[VX_DATA_CURRENT].bMicSwitch, VX_FALSE);
}

TEST_F(UacTest, StartsAreSerialisedIntoOneCaptureThread) {
    constexpr int kRounds = 10;
    std::string out = vxtest::stdout_of([&] {
        ASSERT_EQ(Vx_Uac_Init("hw:UAC1Gadget"), 0);
        // Called without while_advancing: board time stands still here, so a stop that waited for
        // it would never return.
        EXPECT_EQ(Vx_Uac_Stop(), 0);  // nothing to stop: at once
        for (int i = 0; i < kRounds; ++i) {
            // The main thread and the GUI command reader at the same moment.
            std::thread a([] { Vx_Uac_Start("hw:audiocodec"); });
            // The results of the two racing starts are not checked. What counts is that they leave
            // a single capture thread between them.
            std::thread b([] { Vx_Uac_Start("hw:audiocodec"); });
            a.join();
            b.join();
            // A start while the capture is already running reports success and opens nothing.
            EXPECT_EQ(Vx_Uac_Start("hw:audiocodec"), 0);
            while_advancing(Vx_Uac_Stop);
        }
    });
    // Ten rounds make thirty starts but must show ten thread beginnings and ten endings, and the
    // microphone opened ten times.
    EXPECT_EQ(count_of(out, "thread_fun.............................\r"), kRounds);
    EXPECT_EQ(count_of(out, "thread_fun\n"), kRounds);
    EXPECT_EQ(audio.mic.opens(), kRounds);
    EXPECT_FALSE(audio.mic.is_open());
}

TEST_F(UacTest, ShutdownClosesBothPcmsAndEndsBothThreads) {
    // The second pass shuts down a bridge that never captured. The writer thread exists from
    // Vx_Uac_Init on, so it ends in both passes, while the capture thread ends only in the first.
    for (bool capture : {true, false}) {
        std::string out = vxtest::stdout_of([&] {
            ASSERT_EQ(Vx_Uac_Init("hw:UAC1Gadget"), 0);
            if (capture) Vx_Uac_Start("hw:audiocodec");
            advance_ms(50);
            // There is no Vx_Uac_Stop before this, so the shutdown has to end a running capture
            // itself.
            while_advancing(Vx_Uac_Uinit);
        });
        EXPECT_FALSE(audio.mic.is_open());
        EXPECT_FALSE(audio.gadget.is_open());
        EXPECT_EQ(count_of(out, "thread_fun\n"), capture ? 1 : 0);
        EXPECT_EQ(count_of(out, "thread_write\n"), 1);
    }
    EXPECT_EQ(audio.gadget.closes(), 2);
    EXPECT_EQ(audio.mic.closes(), 1);
}

TEST_F(UacTest, BothPcmsRecoverFromOverrunSuspendAndSilenceLosingNoSound) {
    struct Case {
        const char* what;
        vxaudio::PcmModel* pcm;
        int err;  // the failed transfers' answer; 0: suspended between two transfers
        int count;
        // With 2, the third resume succeeds about 2 s later, inside the 2200 ms allowed. With 100,
        // the limit of five tries is reached first, and its 4 s of waiting fit into 4200 ms.
        int resume_fail;  // resumes answered "try again"
        int ms;
        std::vector<std::string> lines;
    };
    vxaudio::PcmModel* mic = &audio.mic;
    vxaudio::PcmModel* gadget = &audio.gadget;
    const Case cases[] = {
        {"overrun", mic, EPIPE, 1, 0, 200, {"alsa_overflow_xrun(Broken pipe)!\r\n"}},
        {"mic suspend", mic, ESTRPIPE, 1, 0, 200, {"need recover(Streams pipe error)!\r\n"}},
        {"mic slow wake", mic, ESTRPIPE, 1, 2, 2200, {"snd_pcm_resume again!\r"}},
        // At most five resumes 1 s apart, then the stream is prepared afresh.
        {"mic no wake", mic, ESTRPIPE, 1, 100, 4200, {"snd_pcm_resume gave up after 5 tries\r\n"}},
        {"silence",
         mic,
         EAGAIN,
         11,
         0,
         200,
         {"pcm read gave up after 10 tries(Resource temporarily unavailable)\r\n",
          "fatal error! fail to read pcm 2048\r\n"}},
        {"underrun", gadget, EPIPE, 1, 0, 200, {}},
        {"gadget suspend", gadget, ESTRPIPE, 1, 0, 200, {"need recover!\r"}},
        {"gadget no wake", gadget, ESTRPIPE, 1, 100, 4200, {"snd_pcm_resume gave up after 5 tries\r\n"}},
        // Suspended between two chunks: resumed, prepared and set up again before the next.
        {"gadget suspended idle", gadget, 0, 0, 0, 200, {"pcm_lib_state:PREPARED\r\n", "set pcm params\r"}},
    };
    for (const Case& c : cases) {
        audio.set_mic_samples(tone);
        // The host's recording is emptied and the microphone's tone loaded again, so the chunk
        // numbers start from 0 in each case.
        vxsim::write_file("/.vxsim/audio/uac_host.raw", "");
        std::string out = vxtest::stdout_of([&] {
            start_bridge();
            // 66 ms let three whole chunks through, so the fault hits a stream that is already
            // running.
            advance_ms(3 * 22);
            if (c.err)
                c.pcm->fail_transfers(c.err, c.count);
            else
                c.pcm->suspend();
            // The clock does not move between setting the fault and this call, so the failing
            // resumes are in place before board time brings the next transfer.
            if (c.resume_fail) c.pcm->fail_resume(EAGAIN, c.resume_fail);
            advance_ms(c.ms);
        });
        for (const std::string& line : c.lines) EXPECT_GE(count_of(out, line), 1) << c.what << ": " << line;
        // The writer reports a write error when it has to reopen the gadget. None may appear,
        // because these faults must be cured on the open PCM.
        EXPECT_EQ(count_of(out, "write error!"), 0) << c.what;
        std::vector<int> got = stop_and_collect();
        // The failed transfers moved none of the sound, so none of it is missing.
        ASSERT_GE(got.size(), 8u) << c.what;
        // Only the first eight are compared: while the gadget stays asleep for seconds, the list
        // fills up and later chunks are rightly dropped. Chunks 0 to 2 come from before the fault,
        // the others from after it.
        EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + 8), upto(8)) << c.what;
        while_advancing(Vx_Uac_Uinit);
        // Clears the resume failures that were not used up. Of the 100 set, five are consumed, and
        // the rest would spoil the next case on the same PCM.
        c.pcm->fail_resume(0, 0);
    }
}

TEST_F(UacTest, CaptureThatDisappearsIsReportedAndStopsWithoutHanging) {
    std::string out = vxtest::stdout_of([&] {
        start_bridge();
        advance_ms(2 * 22);
        audio.mic.set_present(false);
        advance_ms(100);
        while_advancing(Vx_Uac_Stop);
    });
    // Each failed read gives one line from the read and one from the capture thread, so the two
    // counts must match.
    EXPECT_EQ(count_of(out, "read error: No such device\r\n"), count_of(out, "fatal error! fail to read pcm 2048\r\n"));
    // Several errors within 100 ms show that the capture thread keeps trying after a failure and
    // does not end by itself.
    EXPECT_GE(count_of(out, "read error: No such device\r\n"), 5);
    EXPECT_FALSE(audio.mic.is_open());
    // Back again: the next start opens it and the sound flows.
    audio.mic.set_present(true);
    // The host's recording goes on growing across the two captures, so the new sound is measured
    // against this length.
    const size_t before = audio.host_samples().size();
    vxtest::stdout_of([&] {
        Vx_Uac_Start("hw:audiocodec");
        ASSERT_TRUE(vxsim::clock_wait_sleepers(2));
        advance_ms(3 * 22);
        while_advancing(Vx_Uac_Stop);
        advance_ms(2);
    });
    EXPECT_EQ(audio.mic.opens(), 2);
    EXPECT_GE(audio.host_samples().size(), before + 3u * kChunk);
}

TEST_F(UacTest, StopAndShutdownDoNotWaitForADeviceThatNeverAnswers) {
    std::string out = vxtest::stdout_of([&] {
        start_bridge();
        advance_ms(2 * 22);
        // More refusals than the test can use up, so the device does not recover before the
        // shutdown.
        audio.mic.fail_transfers(EAGAIN, 1000000);  // "try again", for ever
        audio.gadget.fail_transfers(EAGAIN, 1000000);
        advance_ms(100);
        // These limits are far tighter than the default 3000 ms: a stop or shutdown that first sat
        // through a long series of retries would fail here.
        while_advancing(Vx_Uac_Stop, 100);
        while_advancing(Vx_Uac_Uinit, 300);
    });
    EXPECT_GE(count_of(out, "pcm read gave up after 10 tries"), 1);
    EXPECT_GE(count_of(out, "pcm write gave up after 10 tries\r\n"), 1);
    EXPECT_EQ(count_of(out, "thread_fun\n"), 1);
    EXPECT_EQ(count_of(out, "thread_write\n"), 1);
    EXPECT_FALSE(audio.mic.is_open());
    EXPECT_FALSE(audio.gadget.is_open());
}

TEST_F(UacTest, GadgetThatDisappearsIsReopenedWhenItReturns) {
    std::string out = vxtest::stdout_of([&] {
        start_bridge();
        advance_ms(2 * 22);
        audio.gadget.set_present(false);
        // Three retries 100 ms apart fit into 350 ms, hence the three or more failed opens
        // expected below.
        advance_ms(350);  // the reopen retries every 100 ms
        EXPECT_TRUE(audio.mic.is_open());
        audio.gadget.set_present(true);
        // Longer than one retry interval, so at least one attempt falls after the gadget's return.
        advance_ms(150);
    });
    // Exactly one write error for the whole absence: after it the writer stays in its reopen loop
    // and does not try to write to the lost device again.
    EXPECT_EQ(count_of(out, "write error! s32Ret:-19, No such device\r\n"), 1);
    EXPECT_EQ(count_of(out, "cardName:[hw:UAC1Gadget], pcmFlag:[play]\r\n"), 1);
    EXPECT_GE(count_of(out, "alsaOpenPcm failed!\r"), 3);
    EXPECT_EQ(count_of(out, "set pcm prepare finished!\r"), 1);
    // The first open and the successful reopen; failed attempts are not counted.
    EXPECT_EQ(audio.gadget.opens(), 2);
    // Sound flows again: the host receives chunks captured after the return.
    size_t before = audio.host_samples().size();
    vxtest::stdout_of([&] { advance_ms(5 * 22); });
    // 110 ms hold five chunks. Four are required, because the moment of measuring need not fall on
    // a chunk boundary.
    EXPECT_GE(audio.host_samples().size(), before + 4 * kChunk);
}

TEST_F(UacTest, ShutdownEndsTheReopenRetries) {
    std::string out = vxtest::stdout_of([&] {
        start_bridge();
        advance_ms(2 * 22);
        audio.gadget.set_present(false);
        // Leaves the writer in the middle of its reopen loop, after at least two failed attempts.
        // The shutdown has to break that loop although the gadget never comes back.
        advance_ms(250);
        while_advancing(Vx_Uac_Uinit);
    });
    EXPECT_GE(count_of(out, "alsaOpenPcm failed!\r"), 2);
    EXPECT_EQ(count_of(out, "thread_write\n"), 1);
    EXPECT_FALSE(audio.gadget.is_open());
    EXPECT_FALSE(audio.mic.is_open());
}

TEST_F(UacTest, ConnectionStateReadsTheGadgetParameter) {
    struct Case {
        const char* content;
        int state;
    };
    // The null entry stands for a missing file and an empty string for one without content. Both
    // must read as not connected.
    const Case cases[] = {{"1\n", 1}, {"0\n", 0}, {"", 0}, {nullptr, 0}};
    for (const Case& c : cases) {
        if (c.content)
            vxsim::write_file("/sys/module/usb_f_uac1/parameters/s_uac_connected", c.content);
        else
            std::remove(vxsim::host_path("/sys/module/usb_f_uac1/parameters/s_uac_connected").c_str());
        EXPECT_EQ(vx_uac_state(), c.state) << (c.content ? c.content : "missing");
    }
}

TEST_F(UacTest, PcmSetUpTakesTheDevicesRateAndFillsTheRecord) {
    VX_PCM_CFG_S cfg{};
    cfg.enFormat = SND_PCM_FORMAT_S16_LE;
    cfg.u32Channels = 1;
    cfg.u32SampleRate = 44100;  // the codec runs at 48000 only
    cfg.u32BitsPerSample = 16;
    std::string out = vxtest::stdout_of([&] {
        // Setting parameters needs an open handle, so this call before the open is refused.
        EXPECT_EQ(_alsaSetPcmParams(&cfg), -1);
        ASSERT_EQ(_alsaOpenPcm(&cfg, "hw:audiocodec", 0), 0);
        // Opening twice is harmless: the second call returns 0 and keeps the handle it finds.
        EXPECT_EQ(_alsaOpenPcm(&cfg, "hw:audiocodec", 0), 0);
        EXPECT_EQ(_alsaSetPcmParams(&cfg), 0);
    });
    // The complete text is compared, so it also fixes the order of the messages and shows that the
    // refused and the repeated call print one line each.
    EXPECT_EQ(out,
              "PCM is not open yet!\r"
              "open pcm! ps8Card:[hw:audiocodec], pcmFlag:[0](0-cap;1-play)\r\n"
              "PCM is opened already!\r"
              "set pcm params\r"
              "required sample_rate 44100 is not supported, use 48000 instead\r\n"
              "----------------ALSA setting----------------\r"
              ">>Channels:      1, BitWidth:    16, SampRate:   48000\r\n"
              ">>ChunkBytes: 2048, ChunkSize: 1024, BufferSize: 8192\r\n");
    EXPECT_STREQ(cfg.as8CardName, "hw:audiocodec");
    const VX_UINT32 fields[] = {cfg.u32SampleRate,      cfg.u32BufferSize,   cfg.u32ChunkSize, cfg.u32BitsPerSample,
                                cfg.u32SignificantBits, cfg.u32BitsPerFrame, cfg.u32ChunkBytes};
    // The rate asked for, 44100, has been replaced by the device's 48000. The sizes follow from
    // each other: 1024 frames of 16 bits are 2048 bytes, and the buffer holds eight such chunks.
    const VX_UINT32 expected[] = {48000, 8192, 1024, 16, 16, 16, 2048};
    EXPECT_TRUE(std::equal(std::begin(fields), std::end(fields), std::begin(expected)));
    _alsaClosePcm(&cfg);
    // The handle is cleared on closing, so the record no longer counts as open and cannot be used
    // with a stale handle.
    EXPECT_EQ(cfg.pstHandle, nullptr);
    EXPECT_FALSE(audio.mic.is_open());
}

TEST_F(UacTest, TransfersWithoutARecordBufferOrHandleAreRefused) {
    VX_PCM_CFG_S cfg{};
    VX_UINT8 buf[16];
    std::string out = vxtest::stdout_of([&] {
        EXPECT_EQ(_alsaReadPcm(nullptr, buf, 4), -1);
        EXPECT_EQ(_alsaReadPcm(&cfg, nullptr, 4), -1);
        EXPECT_EQ(_alsaReadPcm(&cfg, buf, 4), -1);  // not open
        EXPECT_EQ(_alsaWritePcm(&cfg, buf, 4), -1);
    });
    // The two calls with a null record or a null buffer print this line. The two on a record that
    // is not open are refused too, but without it.
    EXPECT_EQ(count_of(out, "invalid input parameter(pstPcmCfg="), 2);
}

}  // namespace

// Key dispatcher, function and navigation keys, on the simulated board with
// the real media paths: snapshot and its storage refusals, rotation, freeze,
// stepping through recordings in the video screen, brightness, manual focus,
// wireless display, USB audio and audio output, one-push AF and the remote's
// zoom; and the key path, the GUI command reader and the splitter changing
// the state record at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <semaphore.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "alsa_board.h"
#include "board_journal.h"
#include "gpio_model.h"
#include "lens_standin.h"
#include "media_sim.h"
#include "mixer_model.h"
#include "mpi_sys.h"
#include "sim.h"
#include "storage_model.h"
#include "support/camera_records.h"
#include "support/mp4_fixture.h"
#include "support/settings_file.h"
#include "support/stdout_of.h"
#include "vx_fifo.h"
#include "vx_gpio.h"
#include "vx_gui_cmd.h"
#include "vx_gui_code.h"
#include "vx_key_dispatch.h"
#include "vx_mode_ctrl.h"
#include "vx_player.h"
#include "vx_pipe_msg.h"
#include "vx_sdk_config.h"
#include "vx_settings.h"
#include "vx_system_state.h"

namespace {

using Msgs = std::vector<std::string>;
using Calls = std::vector<std::string>;

// Both helpers return references into the global record, so a test can preset a value and later
// read what the key handler left in the same place.
VX_OSD_DATA_S& osd() { return g_stSystemData.stOsdData[VX_DATA_CURRENT]; }
VX_UVC_DATA_S& uvc() { return g_stSystemData.stUvcData[VX_DATA_CURRENT]; }

// Shared by every test below: simulated board models as members, one message pipe, and global
// state rebuilt in SetUp. A test presets state, sends key events, then compares the state, the
// messages and the lens calls.
struct KeysFnTest : ::testing::Test {
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    vxmedia::G2dModel g2d;
    vxaudio::AudioBoard audio;
    vxaudio::MixerModel mixer;
    vxboard::GpioModel gpio;
    // Held by pointer because it is built in SetUp, after VX_Gpio_Init has succeeded, and released
    // in TearDown before VX_Gpio_Exit. It takes the gpio model, which is declared earlier and so
    // outlives it.
    std::unique_ptr<vxboard::BoardJournal> journal;
    int gui[2] = {-1, -1};  // the front-end's end of the message pipe

    // A failed ASSERT here returns at once and gtest skips the test body, but TearDown still runs.
    // It copes with a half-built fixture, since gui starts at -1 and the journal pointer starts
    // empty.
    void SetUp() override {
        vxmedia::reset();
        ASSERT_EQ(AW_MPI_SYS_Init(), SUCCESS);
        vxtest::camera_records(320, 180);
        // Each semaphore starts at 1, so the first wait on it passes. The middle 0 shares it
        // between the threads of this process only.
        for (sem_t& s : g_stConfig.astSem) sem_init(&s, 0, 1);
        g_stDecContext = VX_PLAYER_CONTEXT_S{};
        // The fresh context is zeroed, and 0 is a valid file descriptor, so the "no file open"
        // value has to be set by hand.
        g_stDecContext.s32FileFd = -1;
        ASSERT_EQ(VX_Gpio_Init(), 0);
        journal = std::make_unique<vxboard::BoardJournal>(gpio);
        // Non-blocking on both ends: messages() returns when the pipe is empty instead of hanging,
        // and a full pipe makes a write fail instead of stalling the key handler.
        ASSERT_EQ(pipe2(gui, O_NONBLOCK), 0);
        fd_w = gui[1];
        vxsim::make_dirs("/mnt/UDISK");
        vxsim::make_dirs("/mnt/app_data");
        g_stSystemState.u8Power = 1;
        Vx_State_SetStreamState(VX_STREAM_VO);
        // Taking the log also empties it, so lens calls made while setting up do not show in a
        // test's first comparison.
        vxtest::lens.take();
    }
    // The decoder stops first, while the media layer and the message pipe still exist. The listing
    // is closed only if a test left it open.
    void TearDown() override {
        vxtest::stdout_of([] {
            vxsim::run_stepping([] {
                Vx_Decode_Stop(&g_stDecContext);
                if (g_stConfig.pstListFile) {
                    fclose(g_stConfig.pstListFile);
                    g_stConfig.pstListFile = nullptr;
                }
                vxmedia::reset();
            });
        });
        // Cleared before the descriptors are closed, so that a later message cannot go to a closed
        // number, or to another file that has been given the same number.
        fd_w = -1;
        for (int fd : gui) close(fd);
        journal.reset();
        VX_Gpio_Exit();
        Vx_SystemState_Clear();
    }

    // The messages the front-end was sent since the last look: the code, and
    // the error icon's type.
    Msgs messages() const {
        // Reading drains the pipe, so two calls in a row never return the same message. Tests also
        // call this just to throw away what a preparation step sent.
        Msgs out;
        VX_MSG_READER_S reader;
        Vx_MsgReader_Reset(&reader);
        // The callback captures nothing and so converts to a plain function pointer; the result
        // vector reaches it through the last argument.
        Vx_MsgReader_Read(
            &reader, gui[0],
            [](VX_INT32 code, const cJSON* m, VX_VOID* arg) {
                std::string line = std::to_string(code);
                // The type is appended only when the message has one: a refusal with code 3025 and
                // type 3 becomes "3025 3", a plain code stays "3023".
                if (const cJSON* v = cJSON_GetObjectItemCaseSensitive(m, "type"))
                    line += " " + std::to_string(v->valueint);
                static_cast<Msgs*>(arg)->push_back(line);
            },
            &out);
        return out;
    }
    // Sends one event straight to the dispatcher. The value is 1 for a press, 2 for an autorepeat
    // and 0 for a release. What the handler prints is captured, to keep it out of the test output.
    static void key(int code, int value) {
        VX_INPUT_EVENT_S ev = {0, 0, 1, static_cast<VX_UINT16>(code), value};
        vxtest::stdout_of([&] { vxsim::run_stepping([&] { vx_key_process(&ev); }); });
    }
    static void tap(int code) {
        key(code, 1);
        key(code, 0);
    }
    // Overlay and player flags default to 0, so a call that leaves them out also clears what the
    // previous case set. Freeze, power and the settings are not touched; a test that depends on
    // them sets them itself.
    static void set_state(VX_UINT8 mode, VX_UINT8 stream, VX_UINT8 overlay = 0, VX_UINT8 player = 0) {
        Vx_State_SetMode(mode);
        Vx_State_SetStreamState(stream);
        Vx_State_SetOverlay(overlay);
        g_stSystemState.u8PlayerFlag = player;
    }
};

// ---- keys 6 to 10 over a menu or screen ----

TEST_F(KeysFnTest, NavigationKeysOverAScreenOnlyTellTheFrontEnd) {
    // The same key gives one code over a menu and another in PIN entry: a released snapshot key
    // sends 3001 in camera mode with the overlay up, and 3186 in PIN mode.
    const struct {
        int key;
        const char *arrow, *digit;
    } kCases[] = {
        {VX_KEY_SNAPSHOT, "3001", "3186"}, {VX_KEY_ROTATE, "3003", "3188"}, {VX_KEY_ENTER, "3005", "3189"},
        {VX_KEY_FREEZE, "3004", "3190"},   {VX_KEY_RECORD, "3002", "3181"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.key);
        set_state(VX_MODE_CAMERA, VX_STREAM_VO, VX_OVERLAY_GUI);
        key(c.key, 1);  // a press does nothing
        key(c.key, 0);
        set_state(VX_MODE_MIRA_PIN, VX_STREAM_VO, VX_OVERLAY_GUI);
        key(c.key, 0);
        // Both releases are checked in one read, so a message caused by the press would appear as
        // an extra entry and fail the comparison.
        EXPECT_EQ(messages(), (Msgs{c.arrow, c.digit}));
        EXPECT_EQ(g_stSystemState.bFreeze, 0);
        EXPECT_EQ(Vx_State_GetMode(), VX_MODE_MIRA_PIN);
    }
    // The loop leaves PIN mode with the overlay up, where this release has just sent 3186. With
    // the power flag at 0 the same release must send nothing.
    g_stSystemState.u8Power = 0;
    key(VX_KEY_SNAPSHOT, 0);
    EXPECT_EQ(messages(), Msgs{});
}

// ---- snapshot and the storage check ----

TEST_F(KeysFnTest, SnapshotByStateAndStorage) {
    // The snapshot goes to the card when one is usable and to internal storage otherwise. A
    // refusal sends 3025 with a type: 1 unreadable or not possible in this stream format, 2
    // write-protected, 3 too little room, 4 recording.
    enum Medium { kInternal, kSdProtected, kSdUnmounted, kUsbMountPointOnly, kSd };
    struct Case {
        const char* name;
        VX_UINT8 mode, stream, player;
        int pix_fmt;
        Medium medium;
        int64_t free_kb;
        Msgs msgs;
        const char* photo;  // the still written, or null
    };
    // Named arrays rather than repeated literals, because the check below compares c.photo with
    // them by address. A null photo matches neither, so both files must then be absent.
    static const char kInternalPhoto[] = "/mnt/UDISK/DCIM_Picture/100_KOVA/IMAG0001.jpg";
    static const char kCardPhoto[] = "/mnt/mmc/DCIM_Picture/100_KOVA/IMAG0001.jpg";
    // The room check is strict: 51201 KiB free still takes the picture, 51200 is refused with type
    // 3. The last two rows are not refusals; there the key acts as a navigation key and sends
    // 3001.
    const Case kCases[] = {
        {"live picture", VX_MODE_CAMERA, VX_STREAM_VO, 0, 0, kInternal, 900000, {"3023"}, kInternalPhoto},
        {"mirrored picture", VX_MODE_MIRROR, VX_STREAM_VO, 0, 0, kInternal, 900000, {"3023"}, kInternalPhoto},
        {"on the card", VX_MODE_CAMERA, VX_STREAM_VO, 0, 0, kSd, 900000, {"3023"}, kCardPhoto},
        {"just enough room", VX_MODE_CAMERA, VX_STREAM_VO, 0, 0, kInternal, 51201, {"3023"}, kInternalPhoto},
        {"51200 KiB free", VX_MODE_CAMERA, VX_STREAM_VO, 0, 0, kInternal, 51200, {"3025 3"}, nullptr},
        {"write-protected card", VX_MODE_CAMERA, VX_STREAM_VO, 0, 0, kSdProtected, 900000, {"3025 2"}, nullptr},
        {"card not readable", VX_MODE_CAMERA, VX_STREAM_VO, 0, 0, kSdUnmounted, 900000, {"3025 1"}, nullptr},
        // The file store would write into the bare mount point: refused as unreadable.
        {"USB mount point without its stick",
         VX_MODE_CAMERA,
         VX_STREAM_VO,
         0,
         0,
         kUsbMountPointOnly,
         900000,
         {"3025 1"},
         nullptr},
        {"host streams YUYV", VX_MODE_CAMERA, VX_STREAM_VO, 0, 31, kInternal, 900000, {"3025 1"}, nullptr},
        {"no picture", VX_MODE_CAMERA, VX_STREAM_NONE, 0, 0, kInternal, 900000, {}, nullptr},
        {"recording", VX_MODE_RECORD, VX_STREAM_VO, 0, 0, kInternal, 900000, {"3025 4"}, nullptr},
        {"thumbnails",
         VX_MODE_PLAYBACK,
         VX_STREAM_VO,
         VX_PLAYER_VIEW_OPEN | VX_PLAY_SCREEN_THUMB,
         0,
         kInternal,
         900000,
         {"3001"},
         nullptr},
        {"record dialog", VX_MODE_REC_DIALOG, VX_STREAM_VO, 0, 0, kInternal, 900000, {"3001"}, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new storage model for each case, so that a card inserted in one row is not still
        // present in the next.
        vxboard::StorageModel media;
        // The arguments are total and used space, so the free figure is subtracted: 51200 free
        // means 948800 used.
        media.set_space(vxboard::StorageModel::kInternal, 1000000, 1000000 - c.free_kb);
        // The card gets no used space at all, so a refusal on it can only come from its protection
        // or its mount state, not from lack of room.
        if (c.medium == kSd || c.medium == kSdProtected || c.medium == kSdUnmounted) {
            media.insert(vxboard::StorageModel::kSd, c.medium != kSdUnmounted);
            media.set_space(vxboard::StorageModel::kSd, 1000000, 0);
        }
        media.set_write_protect(c.medium == kSdProtected);
        // Only the directory is created and no medium is inserted, which is what sets this row
        // apart from a real stick.
        if (c.medium == kUsbMountPointOnly) vxsim::make_dirs("/mnt/usb");
        set_state(c.mode, c.stream, 0, c.player);
        g_stConfig.s32PixFmt = c.pix_fmt;
        key(VX_KEY_SNAPSHOT, 0);
        EXPECT_EQ(messages(), c.msgs);
        for (const char* path : {kInternalPhoto, kCardPhoto}) EXPECT_EQ(vxsim::exists(path), c.photo == path) << path;
        // Without this, a still from one row would fail the next: "on the card" requires that the
        // internal photo does not exist. A leftover /mnt/usb would likewise change the storage
        // seen by later rows.
        for (const char* dir : {"/mnt/UDISK/DCIM_Picture", "/mnt/mmc/DCIM_Picture", "/mnt/usb"})
            std::filesystem::remove_all(vxsim::host_path(dir));
    }
}

// ---- rotation and freeze ----

TEST_F(KeysFnTest, RotateStepsFourTimesBackToZeroAndIsRefusedAt60FpsAndInWirelessDisplay) {
    // Rotation works in quarter turns counted 0 to 3. The key must change both the stream's value
    // and the on-screen one, and both are checked after each step.
    set_state(VX_MODE_CAMERA, VX_STREAM_VO);
    g_stConfig.s32SrcFps = 30;
    g_stSystemState.bFreeze = 1;  // the rotation ends the freeze first
    // n % 4 gives 1, 2, 3 and then 0, so the fourth release has to wrap instead of storing 4.
    for (int n = 1; n <= 4; ++n) {
        key(VX_KEY_ROTATE, 0);
        EXPECT_EQ(g_stConfig.s8Rotate, n % 4) << n;
        EXPECT_EQ(osd().s8CurrentRotate, n % 4) << n;
    }
    EXPECT_EQ(g_stSystemState.bFreeze, 0);
    // Four turns leave a single message, and it is the one for ending the freeze. The turns
    // themselves send none.
    EXPECT_EQ(messages(), Msgs{"3016"});
    const struct {
        const char* name;
        int fps;
        VX_UINT8 mode;
    } kRefused[] = {{"60 fps", 60, VX_MODE_CAMERA}, {"wireless display", 30, VX_MODE_MIRACAST}};
    // Rotation is 0 after the full circle, so one accepted step would show as 1. The second row
    // returns to 30 fps, which leaves the mode as the only reason to refuse.
    for (const auto& r : kRefused) {
        SCOPED_TRACE(r.name);
        g_stConfig.s32SrcFps = r.fps;
        Vx_State_SetMode(r.mode);
        key(VX_KEY_ROTATE, 0);
        EXPECT_EQ(g_stConfig.s8Rotate, 0);
        EXPECT_EQ(Vx_State_GetMode(), r.mode);
    }
}

// Code 3017 reports a freeze and 3016 its end, while 3004 means the key was passed on as
// navigation and the freeze flag was left alone. HDMI input depends on the USB mode: with 0 the
// picture freezes, with 1 nothing happens and nothing is sent.
TEST_F(KeysFnTest, FreezeKeyByState) {
    struct Case {
        const char* name;
        VX_UINT8 mode, stream, player;
        int frozen, usb_mode;
        int now_frozen;
        Msgs msgs;
    };
    const Case kCases[] = {
        {"live picture", VX_MODE_CAMERA, VX_STREAM_VO, 0, 0, 0, 1, {"3017"}},
        {"frozen", VX_MODE_CAMERA, VX_STREAM_VO, 0, 1, 0, 0, {"3016"}},
        {"no picture", VX_MODE_CAMERA, VX_STREAM_NONE, 0, 0, 0, 0, {}},
        {"recording", VX_MODE_RECORD, VX_STREAM_VO, 0, 0, 0, 1, {"3017"}},
        {"HDMI input, camera only", VX_MODE_HDMI_IN, VX_STREAM_VO, 0, 0, 0, 1, {"3017"}},
        {"HDMI input in USB mode", VX_MODE_HDMI_IN, VX_STREAM_VO, 0, 0, 1, 0, {}},
        {"split view", VX_MODE_SPLIT, VX_STREAM_VO, 0, 0, 0, 0, {"3004"}},
        {"still picture",
         VX_MODE_PLAYBACK,
         VX_STREAM_VO,
         VX_PLAYER_VIEW_OPEN | VX_PLAY_SCREEN_PHOTO,
         0,
         0,
         0,
         {"3004"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        set_state(c.mode, c.stream, 0, c.player);
        g_stSystemState.bFreeze = c.frozen;
        // Written for each row, since set_state does not reset it and the "HDMI input in USB mode"
        // value would otherwise carry over.
        osd().sUsbMode = VX_INT8(c.usb_mode);
        key(VX_KEY_FREEZE, 0);
        EXPECT_EQ(g_stSystemState.bFreeze, c.now_frozen);
        EXPECT_EQ(messages(), c.msgs);
    }
}

// ---- stepping through the recordings ----

TEST_F(KeysFnTest, SteppingThroughRecordingsWrapsAtBothEnds) {
    // Recordings are listed in pages of 20, so entry e is on page e / 20 at index e % 20. Freeze
    // steps to the next entry and rotate to the previous one; both wrap at the ends of the whole
    // list, not of the page.
    std::string clip;
    {
        // The clip is made once and its bytes are kept in memory, so that each case can fill its
        // folder with playable files without encoding again.
        const std::string host = vxsim::host_path("/clip.mp4");
        ASSERT_TRUE(vxtest::make_mp4(host, vxtest::Mp4Clip{320, 180, 30, 90, 0, true, false}));
        clip = vxsim::read_file("/clip.mp4");
    }
    struct Case {
        const char* name;
        int files;
        int start;  // entry played first (0 the newest)
        int key;
        int page, index;  // where the key leads
        Msgs msgs;
        // Last and defaulted to 0, meaning no empty file, so that only the one row that needs it
        // has to give a value.
        int empty = 0;  // a file of this number is empty
    };
    // With 25 files, stepping back from entry 0 leads to entry 24, which is page 1, index 4. With
    // 21 files, stepping on from entry 19 leads to entry 20, page 1, index 0. A lone file replays
    // itself and sends 666 without the arrow code. In the last row, entry 1 of 3 is file number 2,
    // the empty one, so 3126 comes in place of 666.
    const Case kCases[] = {
        {"one file, next", 1, 0, VX_KEY_FREEZE, 0, 0, {"666"}},
        {"one file, previous", 1, 0, VX_KEY_ROTATE, 0, 0, {"666"}},
        {"20 files, past the last", 20, 19, VX_KEY_FREEZE, 0, 0, {"3004", "666"}},
        {"20 files, before the first", 20, 0, VX_KEY_ROTATE, 0, 19, {"3003", "666"}},
        {"21 files, to the second page", 21, 19, VX_KEY_FREEZE, 1, 0, {"3004", "666"}},
        {"21 files, past the last", 21, 20, VX_KEY_FREEZE, 0, 0, {"3004", "666"}},
        {"21 files, back a page", 21, 20, VX_KEY_ROTATE, 0, 19, {"3003", "666"}},
        {"21 files, before the first", 21, 0, VX_KEY_ROTATE, 1, 0, {"3003", "666"}},
        {"25 files, past the last", 25, 24, VX_KEY_FREEZE, 0, 0, {"3004", "666"}},
        {"25 files, before the first", 25, 0, VX_KEY_ROTATE, 1, 4, {"3003", "666"}},
        {"25 files, within a page", 25, 7, VX_KEY_FREEZE, 0, 8, {"3004", "666"}},
        {"an empty file", 3, 0, VX_KEY_FREEZE, 0, 1, {"3004", "3126"}, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied first, because files left from a longer case would raise the count
        // and move the wrap point.
        std::filesystem::remove_all(vxsim::host_path("/mnt/UDISK/DCIM_Video"));
        vxsim::make_dirs("/mnt/UDISK/DCIM_Video/100_KOVA");
        for (int n = 1; n <= c.files; ++n) {
            char name[64];
            snprintf(name, sizeof name, "/mnt/UDISK/DCIM_Video/100_KOVA/MOV_%04d.mp4", n);
            vxsim::write_file(name, n == c.empty ? "" : clip);
        }
        set_state(VX_MODE_PLAYBACK, VX_STREAM_VO, 0, VX_PLAYER_VIEW_OPEN | VX_PLAY_SCREEN_THUMB);
        // Playback is opened with the front-end's own command, so the listing, page and index are
        // set up by the real code. VideoNum counts through the whole list, not within a page:
        // entry 24 of 25 is sent as 24.
        const std::string msg = "{\"cmdType\":3172,\"path\":0,\"VideoNum\":" + std::to_string(c.start) + "}";
        cJSON* play = cJSON_Parse(msg.c_str());
        vxtest::stdout_of([&] { vxsim::run_stepping([&] { Vx_GuiCmd_Dispatch(VIDEO_PLAY, play); }); });
        cJSON_Delete(play);
        ASSERT_TRUE(Vx_State_TestPlayer(VX_PLAYER_PLAYING));
        // Paused on purpose: the step has to clear the flag, which is checked further down.
        Vx_State_SetPlayer(VX_PLAYER_PAUSED, VX_TRUE);
        // Discards what opening the video sent, so the comparison below covers the step alone.
        messages();

        key(c.key, 0);
        EXPECT_EQ(g_stSystemState.s32PlayPage, c.page);
        EXPECT_EQ(g_stSystemState.s32PlayIndex, c.index);
        // The listing is newest first: entry e is file number count - e.
        char want[64];
        // For 25 files at page 1, index 4 this is 25 - 24 = 1, the oldest file. The name table
        // holds one page, so it is indexed by the position in the page, not by the entry number.
        snprintf(want, sizeof want, "/mnt/UDISK/DCIM_Video/100_KOVA/MOV_%04d.mp4", c.files - (c.page * 20 + c.index));
        EXPECT_STREQ(g_stConfig.as8PageName[c.index], want);
        EXPECT_EQ(messages(), c.msgs);
        EXPECT_FALSE(Vx_State_TestPlayer(VX_PLAYER_PAUSED));
        const bool bad = c.empty != 0;
        // A step onto the empty file must end playback and go back to the thumbnails, though page
        // and index already point at that file.
        EXPECT_EQ(Vx_State_TestPlayer(VX_PLAYER_PLAYING), !bad);
        EXPECT_EQ(Vx_State_GetPlayScreen(), bad ? VX_PLAY_SCREEN_THUMB : VX_PLAY_SCREEN_VIDEO);
        EXPECT_EQ(g_stConfig.pstListFile == nullptr, bad);  // a failed step closes the listing
        // Stops the player before the next case deletes the folder it is playing from.
        vxsim::run_stepping([] { Vx_Decode_Stop(&g_stDecContext); });
    }
}

TEST_F(KeysFnTest, SteppingWithAnEmptyListingReturnsToTheThumbnails) {
    set_state(VX_MODE_PLAYBACK, VX_STREAM_VO, 0, VX_PLAYER_VIEW_OPEN | VX_PLAY_SCREEN_VIDEO);
    g_stConfig.s32FileCount = 0;
    // Opening with "w+" creates an empty listing. The first key must close it and null the
    // pointer; it is not reopened, so the second key runs with no listing at all and must end the
    // same way.
    g_stConfig.pstListFile = fopen(vxsim::host_path("/mnt/UDISK/video.txt").c_str(), "w+");
    for (int k : {VX_KEY_ROTATE, VX_KEY_FREEZE}) {
        g_stSystemState.s32PlayIndex = 0;
        Vx_State_SetPlayScreen(VX_PLAY_SCREEN_VIDEO);
        key(k, 0);
        EXPECT_EQ(messages(), Msgs{"3126"});
        EXPECT_EQ(g_stSystemState.s32PlayIndex, 0);
        EXPECT_EQ(Vx_State_GetPlayScreen(), VX_PLAY_SCREEN_THUMB);
        EXPECT_EQ(g_stConfig.pstListFile, nullptr);
    }
}

// ---- brightness and manual focus ----

TEST_F(KeysFnTest, BrightnessClampsAndResetsWithAMessageOnlyInMenuMode) {
    struct Case {
        int from, key, to;
        int menu_mode;
        Msgs msgs;
    };
    // The message goes out even when the value is already at its limit, as with 0 staying 0 and 12
    // staying 12. With menu mode off the value still changes, as in 11 to 12, but nothing is sent.
    const Case kCases[] = {
        {0, VX_KEY_FOCUS_NEAR, 0, 1, {"3027"}},  {1, VX_KEY_FOCUS_NEAR, 0, 1, {"3027"}},
        {12, VX_KEY_FOCUS_FAR, 12, 1, {"3039"}}, {11, VX_KEY_FOCUS_FAR, 12, 0, {}},
        {3, VX_KEY_BRIGHT_RST, 9, 1, {"3036"}},  {12, VX_KEY_BRIGHT_RST, 9, 0, {}},
    };
    set_state(VX_MODE_CAMERA, VX_STREAM_VO);
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.from) + " key " + std::to_string(c.key));
        uvc().s32Brightness = c.from;
        osd().bMenuMode = c.menu_mode;
        key(c.key, 1);
        key(c.key, 2);
        EXPECT_EQ(uvc().s32Brightness, c.from);  // only a release acts
        key(c.key, 0);
        EXPECT_EQ(uvc().s32Brightness, c.to);
        EXPECT_EQ(messages(), c.msgs);
        // The new value must also be in the settings file, whether or not a message was sent.
        EXPECT_EQ(vxtest::settings_value("brightness"), c.to);
    }
    // Not while frozen, over the playback view or without a picture.
    const struct {
        // Each row has just one blocking condition, so a row that fails points to the check that
        // let the key through.
        VX_UINT8 stream, player;
        int frozen;
    } kIdle[] = {{VX_STREAM_VO, 0, 1}, {VX_STREAM_VO, VX_PLAYER_VIEW_OPEN, 0}, {VX_STREAM_NONE, 0, 0}};
    for (const auto& s : kIdle) {
        set_state(VX_MODE_CAMERA, s.stream, 0, s.player);
        g_stSystemState.bFreeze = s.frozen;
        uvc().s32Brightness = 5;
        for (int k : {VX_KEY_FOCUS_NEAR, VX_KEY_FOCUS_FAR, VX_KEY_BRIGHT_RST}) key(k, 0);
        EXPECT_EQ(uvc().s32Brightness, 5);
    }
}

TEST_F(KeysFnTest, ManualFocusRunsFromPressToRelease) {
    set_state(VX_MODE_CAMERA, VX_STREAM_VO);
    // In this mode the two keys drive the lens instead of the brightness, which is why the
    // brightness is preset and must still be 5 afterwards.
    osd().bMFMode = 1;
    uvc().s32Brightness = 5;
    for (int k : {VX_KEY_FOCUS_NEAR, VX_KEY_FOCUS_FAR}) {
        key(k, 1);
        key(k, 2);
        key(k, 2);
        key(k, 0);
    }
    // Four events per key give only two calls: the press starts the motor, the two autorepeats add
    // nothing, and the release stops it.
    EXPECT_EQ(vxtest::lens.take(), (Calls{"setFocusNearStd", "setFocusStop", "setFocusFarStd", "setFocusStop"}));
    EXPECT_EQ(uvc().s32Brightness, 5);
    // PIN entry: key 12 is the enter digit, key 11 does nothing.
    set_state(VX_MODE_MIRA_PIN, VX_STREAM_VO, VX_OVERLAY_NONE);
    tap(VX_KEY_FOCUS_NEAR);
    tap(VX_KEY_FOCUS_FAR);
    EXPECT_EQ(messages(), Msgs{"3191"});
    EXPECT_EQ(vxtest::lens.take(), Calls{});
}

// ---- wireless display ----

TEST_F(KeysFnTest, WirelessDisplayKeyStartsAndStopsOnlyWhenAllowed) {
    struct Case {
        const char* name;
        int rotate, variant, streaming, frozen, loading;
    };
    // Each row sets a single value away from 0, so each condition is shown to be enough by itself
    // to refuse the start.
    const Case kRefused[] = {
        {"turned a quarter", 1, 0, 0, 0, 0}, {"turned three quarters", 3, 0, 0, 0, 0},
        {"region variant 3", 0, 3, 0, 0, 0}, {"host streams", 0, 0, 1, 0, 0},
        {"frozen", 0, 0, 0, 1, 0},           {"front-end loading", 0, 0, 0, 0, 1},
    };
    for (const Case& c : kRefused) {
        SCOPED_TRACE(c.name);
        set_state(VX_MODE_CAMERA, VX_STREAM_VO);
        osd().s8CurrentRotate = VX_INT8(c.rotate);
        g_stSystemState.s32FwVariant = c.variant;
        g_stConfig.bUvcStreaming = c.streaming;
        g_stSystemState.bFreeze = c.frozen;
        g_stSystemState.bLoading = c.loading;
        key(VX_KEY_MIRACAST, 0);
        EXPECT_EQ(Vx_State_GetMode(), VX_MODE_CAMERA);
        EXPECT_EQ(messages(), Msgs{});
    }
    // The last refused row leaves the loading flag set, which would block the start tested next.
    g_stConfig.bUvcStreaming = 0;
    g_stSystemState.bFreeze = 0;
    g_stSystemState.bLoading = 0;
    g_stSystemState.s32FwVariant = 0;
    osd().s8CurrentRotate = 2;  // upside down is fine
    set_state(VX_MODE_CAMERA, VX_STREAM_VO);
    // The press must not switch yet. The following release starts the mode and the next release
    // leaves it again.
    key(VX_KEY_MIRACAST, 1);
    EXPECT_EQ(Vx_State_GetMode(), VX_MODE_CAMERA);
    key(VX_KEY_MIRACAST, 0);
    EXPECT_EQ(Vx_State_GetMode(), VX_MODE_MIRACAST);
    EXPECT_EQ(s_miracast_poweron, 1);
    key(VX_KEY_MIRACAST, 0);
    EXPECT_EQ(Vx_State_GetMode(), VX_MODE_CAMERA);
    EXPECT_EQ(s_miracast_poweron, 0);
    // Read only once, at the end: one message for the start and one for the stop, and none for the
    // press.
    EXPECT_EQ(messages(), (Msgs{"3192", "3193"}));
}

// ---- USB audio and audio output ----

TEST_F(KeysFnTest, UsbAudioKeyTogglesTheRequestAndALongPressInTheVideoSwitchesTheOutput) {
    set_state(VX_MODE_CAMERA, VX_STREAM_VO);
    g_stSystemState.stSetting.bMicSwitch = 0;
    // The LED is lit while the mic switch is 0, so its bit is set here to match the starting
    // state. u8LedState holds one bit per LED.
    g_stSystemState.u8LedState = 1 << VX_LED_USB_AUDIO;
    // The volume must not be 0, or the gain could not be seen to return above 0 after the second
    // key.
    osd().s8Volume = 5;
    journal->clear();
    key(VX_KEY_USB_AUDIO, 0);
    EXPECT_EQ(g_stSystemState.stSetting.bMicSwitch, 1);
    EXPECT_FALSE(Vx_State_GetLed(VX_LED_USB_AUDIO));
    EXPECT_EQ(mixer.gain(), 0);
    key(VX_KEY_USB_AUDIO, 0);
    EXPECT_EQ(g_stSystemState.stSetting.bMicSwitch, 0);
    EXPECT_TRUE(Vx_State_GetLed(VX_LED_USB_AUDIO));
    EXPECT_GT(mixer.gain(), 0);
    // PIN entry takes the digit; the video screen keeps the USB audio as it is.
    set_state(VX_MODE_MIRA_PIN, VX_STREAM_VO);
    key(VX_KEY_USB_AUDIO, 0);
    set_state(VX_MODE_PLAYBACK, VX_STREAM_VO, 0, VX_PLAYER_VIEW_OPEN | VX_PLAY_SCREEN_VIDEO);
    key(VX_KEY_USB_AUDIO, 0);
    EXPECT_EQ(g_stSystemState.stSetting.bMicSwitch, 0);
    EXPECT_EQ(messages(), Msgs{"3187"});

    // Held in the video screen: the 11th autorepeat moves the sound, once.
    g_stSystemState.s32AudioSwitch = 0;
    g_stSystemData.stSysData[VX_DATA_CURRENT].bAudioSwitch = 0;
    key(VX_KEY_USB_AUDIO, 1);
    // Repeats 1 to 10 leave the output alone, the 11th switches it, and 12 to 30 must not switch
    // it back.
    for (int n = 1; n <= 30; ++n) {
        key(VX_KEY_USB_AUDIO, 2);
        EXPECT_EQ(g_stSystemState.s32AudioSwitch, n < 11 ? 0 : 1) << n;
    }
    // The release rearms the long press: the next 11 repeats, sent without a new press, switch the
    // output back to 0.
    key(VX_KEY_USB_AUDIO, 0);
    for (int n = 1; n <= 11; ++n) key(VX_KEY_USB_AUDIO, 2);
    EXPECT_EQ(g_stSystemState.s32AudioSwitch, 0);
    EXPECT_EQ(g_stSystemData.stSysData[VX_DATA_CURRENT].bAudioSwitch, 0);  // the setting stays
    EXPECT_EQ(g_stSystemState.stSetting.bMicSwitch, 0);
}

// ---- one-push AF and the remote's zoom ----

TEST_F(KeysFnTest, OnePushAfByState) {
    struct Case {
        const char* name;
        VX_UINT8 mode, stream, player;
        int frozen;
        bool acts;
    };
    // Wireless display overrides the other conditions: its row is frozen and has no stream, yet
    // the key acts. In camera mode either of those is enough to block it.
    const Case kCases[] = {
        {"live picture", VX_MODE_CAMERA, VX_STREAM_VO, 0, 0, true},
        {"USB stream only", VX_MODE_CAMERA, VX_STREAM_UVC, 0, 0, true},
        {"frozen", VX_MODE_CAMERA, VX_STREAM_VO, 0, 1, false},
        {"playback view", VX_MODE_PLAYBACK, VX_STREAM_VO, VX_PLAYER_VIEW_OPEN, 0, false},
        {"no picture", VX_MODE_CAMERA, VX_STREAM_NONE, 0, 0, false},
        {"wireless display, frozen", VX_MODE_MIRACAST, VX_STREAM_NONE, 0, 1, true},
        {"PIN entry", VX_MODE_MIRA_PIN, VX_STREAM_VO, 0, 0, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        set_state(c.mode, c.stream, 0, c.player);
        g_stSystemState.bFreeze = c.frozen;
        key(VX_KEY_ONE_PUSH_AF, 1);
        key(VX_KEY_ONE_PUSH_AF, 0);
        // Press and release together must trigger the lens once. The message is tied to the
        // trigger, so a blocked key sends nothing either.
        EXPECT_EQ(vxtest::lens.take(), c.acts ? Calls{"setOnePushAfTrig"} : Calls{});
        EXPECT_EQ(messages(), c.acts ? Msgs{"3026"} : Msgs{});
    }
}

TEST_F(KeysFnTest, RemoteZoomTapArmsABurstAndAHoldZoomsFromTheLongPress) {
    set_state(VX_MODE_CAMERA, VX_STREAM_VO);
    g_stSystemState.bFreeze = 1;  // the remote zooms a frozen picture too
    s_u8IrZoomFlg = 0;
    // The press only stops a zoom that may be running. Movement starts at the release for a tap,
    // or during the autorepeats for a hold.
    key(VX_KEY_ZOOM_TELE, 1);
    EXPECT_EQ(g_stSystemState.bZooming, 0);
    key(VX_KEY_ZOOM_TELE, 0);
    EXPECT_EQ(vxtest::lens.take(), (Calls{"setZoomStop", "setZoomTeleStd"}));
    EXPECT_EQ(g_stSystemState.bZooming, 1);
    EXPECT_EQ(s_u8IrZoomFlg, 1);  // the output monitor ends the burst

    // Cleared by hand after the tap, so that the check during the hold shows whether holding sets
    // it.
    s_u8IrZoomFlg = 0;
    key(VX_KEY_ZOOM_WIDE, 1);
    for (int n = 1; n <= 10; ++n) key(VX_KEY_ZOOM_WIDE, 2);
    EXPECT_EQ(vxtest::lens.take(), Calls{"setZoomStop"});
    EXPECT_EQ(g_stSystemState.bZooming, 0);
    // Thirty further repeats give one zoom command, so the hold starts the movement once and does
    // not send it again with each repeat.
    for (int n = 11; n <= 40; ++n) key(VX_KEY_ZOOM_WIDE, 2);
    EXPECT_EQ(vxtest::lens.take(), Calls{"setZoomWideStd"});
    EXPECT_EQ(g_stSystemState.bZooming, 1);
    EXPECT_EQ(s_u8IrZoomFlg, 0);  // held: no burst until the release
    // Releasing after a hold sends the zoom command again and arms the burst, just as the release
    // of a tap does.
    key(VX_KEY_ZOOM_WIDE, 0);
    EXPECT_EQ(vxtest::lens.take(), Calls{"setZoomWideStd"});
    EXPECT_EQ(s_u8IrZoomFlg, 1);

    // Not in PIN entry, nor over the playback view.
    for (VX_UINT8 player : {VX_UINT8(0), VX_UINT8(VX_PLAYER_VIEW_OPEN)}) {
        // Player flag 0 selects the PIN entry case, the open view the playback case. The picture
        // is still frozen from above, which does not block the zoom, so the empty lens log is due
        // to the mode or view.
        set_state(player ? VX_MODE_PLAYBACK : VX_MODE_MIRA_PIN, VX_STREAM_VO, 0, player);
        tap(VX_KEY_ZOOM_TELE);
        EXPECT_EQ(vxtest::lens.take(), Calls{});
    }
}

// ---- threads ----

// The key scan, the GUI command reader (its menu key and freeze codes) and
// the splitter thread change the state record at once; no update is lost.
TEST_F(KeysFnTest, KeyScanGuiReaderAndSplitterLoseNoUpdate) {
    fd_w = -1;  // the front-end's answers go nowhere
    // With no overlay at the start and an even number of menu keys in total, the overlay must end
    // where it began.
    set_state(VX_MODE_SPLIT, VX_STREAM_NONE);
    g_stSystemState.u8LedState = 0;
    // Must stay even: the freeze codes alternate, and the last one has to be FREEZE_N. Being
    // constexpr, it can be used in the lambdas without a capture.
    constexpr int kRounds = 1000;
    std::thread scan([] {
        VX_INPUT_EVENT_S ev = {0, 0, 1, VX_KEY_MENU, 0};
        for (int i = 0; i < kRounds; ++i) vx_key_process(&ev);
    });
    std::thread reader([] {
        for (int i = 0; i < kRounds; ++i) {
            Vx_GuiCmd_Dispatch(Key_MENU, nullptr);
            // Even rounds freeze and odd rounds release, so round 999, the last, leaves the freeze
            // flag at 0.
            Vx_GuiCmd_Dispatch(i % 2 ? FREEZE_N : FREEZE_P, nullptr);
        }
    });
    std::thread splitter([] {
        // Runs one round more than the others: the last index is 1000, which is even, so the
        // stream ends at none and the LED off.
        for (int i = 0; i <= kRounds; ++i) {
            Vx_State_SetStreamState(i % 2 ? VX_STREAM_VO : VX_STREAM_NONE);
            Vx_State_SetLed(VX_LED_MIRACAST, i % 2 ? VX_TRUE : VX_FALSE);
        }
    });
    vxtest::stdout_of([&] {
        scan.join();
        reader.join();
        splitter.join();
    });
    // The two threads send 1000 menu keys each, 2000 toggles in all. A single lost toggle would
    // leave the overlay open.
    EXPECT_EQ(Vx_State_GetOverlay(), VX_OVERLAY_NONE);  // toggled an even number of times
    EXPECT_EQ(Vx_State_GetMode(), VX_MODE_SPLIT);
    EXPECT_EQ(g_stSystemState.bFreeze, 0);
    EXPECT_EQ(Vx_State_GetStreamState(), VX_STREAM_NONE);
    EXPECT_EQ(g_stSystemState.u8LedState, 0);
}

}  // namespace

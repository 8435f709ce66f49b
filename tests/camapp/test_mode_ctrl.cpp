// The mode-control operations on the simulated board with the test as the
// front-end: the record start through the real recorders (bit rate, file
// split, streaming size, refusals with the error icon), the zoom bar's bands
// and its one message per change, the rotation steps and the roll nibbles,
// a refused rotation giving the noise reduction back, the lens status record
// and the lens stop before a mode switch.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "alsa_board.h"
#include "lens_cmd.h"
#include "media_sim.h"
#include "mpi_isp.h"
#include "mpi_sys.h"
#include "mpi_vi.h"
#include "sim.h"
#include "storage_model.h"
#include "support/camera_records.h"
#include "support/mode_standins.h"
#include "support/stdout_of.h"
#include "vx_fifo.h"
#include "vx_gui_code.h"
#include "vx_mode_ctrl.h"
#include "vx_pipe.h"
#include "vx_pipe_msg.h"
#include "vx_sdk_config.h"
#include "vx_settings.h"
#include "vx_system_state.h"

namespace {

// Guards g_lens and g_thumbs, which the replaced functions below append to while the code under
// test runs.
std::mutex g_mu;
std::vector<std::string> g_lens;  // the lens commands, in order
// The position inqZoomPos reports; a test sets it before calling vx_inq_zoompos. g_lens_info does
// the same for inqLensInfo.
VX_UINT16 g_zoom_pos = 0;
VX_UINT32 g_lens_info = 0;
std::vector<std::string> g_thumbs;

void lens(const std::string& line) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_lens.push_back(line);
}

}  // namespace

extern "C" {
// These definitions take the place of the lens driver's, with C linkage so that the calls bind to
// them. They answer at once with completion; the two stops also note their name, so a test can
// check which were sent and in what order.
VX_INT32 inqZoomPos(VX_UINT16* pos) {
    *pos = g_zoom_pos;
    return LENS_RES_COMPLETION;
}
VX_INT32 inqLensInfo(VX_UINT32* info) {
    *info = g_lens_info;
    return LENS_RES_COMPLETION;
}
VX_INT32 setZoomStop(VX_VOID) {
    lens("setZoomStop");
    return LENS_RES_COMPLETION;
}
VX_INT32 setFocusStop(VX_VOID) {
    lens("setFocusStop");
    return LENS_RES_COMPLETION;
}
}

// The first picture of a recording (the still capture's own tests cover it).
VX_INT32 Vx_Storage_TakePhoto(VX_SDK_CONTEXT_S*, const VX_INT8* ps8Path) {
    std::lock_guard<std::mutex> lk(g_mu);
    // The list keeps its own copy of the path, because the caller's name buffer is reused by the
    // next recording or still.
    g_thumbs.push_back(ps8Path);
    return 0;
}

namespace {

using Msgs = std::vector<std::string>;
constexpr VX_UINT8 kNoMode = 0xFF;

// The test plays the front-end: the operations write their messages into a pipe through fd_w, and
// messages() reads them back from peer_r. Media, audio and storage are models, and time is
// virtual, so durations can be checked exactly.
struct ModeCtrlTest : ::testing::Test {
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    vxmedia::G2dModel g2d;
    vxaudio::AudioBoard audio;
    vxboard::StorageModel media;
    int peer_r = -1;  // the front-end's read end

    void SetUp() override {
        vxmedia::reset();
        ASSERT_EQ(AW_MPI_SYS_Init(), SUCCESS);
        vxtest::camera_records(1920, 1080);
        g_stSystemState.u8Power = 1;
        Vx_State_SetStreamState(VX_STREAM_VO);
        vxsim::make_dirs("/mnt/UDISK/DCIM_Video");
        ASSERT_EQ(Vx_Pipe_Make(MINIGUI_READ), 0);
        // The reading end has to be open first: opening a FIFO for writing with O_NONBLOCK fails
        // while it has no reader.
        peer_r = ::open(vxsim::host_path(MINIGUI_READ).c_str(), OPEN_MODE);
        ASSERT_GE(peer_r, 0);
        fd_w = ::open(vxsim::host_path(MINIGUI_READ).c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(fd_w.load(), 0);
        // The recorded calls and the lens answers are globals that outlive a test, so they are
        // cleared for each one.
        std::lock_guard<std::mutex> lk(g_mu);
        g_lens.clear();
        g_thumbs.clear();
        g_zoom_pos = 0;
        g_lens_info = 0;
    }
    void TearDown() override {
        ::close(fd_w);
        // Marks the write end as closed, so that a later write cannot hit a descriptor number the
        // system has handed out again.
        fd_w = -1;
        ::close(peer_r);
        // Whatever a test opens in the media layer must be released by now, including the devices
        // it created itself.
        EXPECT_EQ(vxmedia::outstanding(), std::vector<std::string>{});
        // Under the thread sanitizer a recorder's frame may outlast a clock
        // advance's grace; the other builds check that nothing blocks off the clock.
#ifndef __SANITIZE_THREAD__
        EXPECT_EQ(clock.grace_timeouts(), 0);
#endif
        vxsim::run_stepping([] { vxmedia::reset(); });
    }

    // Every message waiting for the front-end: the code, then the values the
    // zoom bar and the error icon carry.
    Msgs messages() const {
        Msgs out;
        // Each call starts with a fresh reader and empties the pipe, so it returns what was sent
        // since the previous call.
        VX_MSG_READER_S reader;
        Vx_MsgReader_Reset(&reader);
        Vx_MsgReader_Read(
            &reader, peer_r,
            [](VX_INT32 code, const cJSON* m, VX_VOID* arg) {
                std::string line = std::to_string(code);
                // The keys are looked up in this fixed order and a missing one adds nothing. A
                // zoom message becomes "3040 1 0" and an error icon "3025 1".
                for (const char* key : {"Optical", "Digital", "type"})
                    if (const cJSON* v = cJSON_GetObjectItemCaseSensitive(m, key))
                        line += " " + std::to_string(v->valueint);
                // The callback is a plain function pointer and cannot capture, so the list travels
                // through the argument.
                static_cast<Msgs*>(arg)->push_back(line);
            },
            &out);
        return out;
    }
    static std::vector<std::string> lens_calls() {
        // Returns a copy made under the lock, so the caller can compare it without holding the
        // lock.
        std::lock_guard<std::mutex> lk(g_mu);
        return g_lens;
    }
    // A reference into the current settings: assigning through it changes what the operations
    // read.
    static VX_OSD_DATA_S& osd() { return g_stSystemData.stOsdData[VX_DATA_CURRENT]; }
};

TEST_F(ModeCtrlTest, BitRateFollowsDisplaySizeAngleAndQuality) {
    struct Case {
        int w, h, angle, quality;
        double mbps;
    };
    // A size, angle or quality without an entry gives 0, which vx_record_start treats as a
    // refusal. The first such row follows one that gave 10, so the 0 must really have been written
    // and is not left over. Angle 1 raises the 4K rate at quality 0 from 22 to 27.
    const Case kCases[] = {
        {1280, 720, 0, 0, 6},    {1280, 720, 1, 4, 2},   {3840, 2160, 0, 0, 22}, {3840, 2160, 0, 4, 10},
        {3840, 2160, 1, 0, 27},  {3840, 2160, 1, 3, 16}, {1920, 1080, 0, 2, 10}, {1024, 768, 0, 1, 1.5},
        {640, 480, 0, 4, 0.05},  {3840, 2160, 2, 0, 0},  {800, 600, 0, 0, 0},    {1920, 1080, 0, 5, 0},
        {1920, 1080, 0, 255, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " a" + std::to_string(c.angle) + " q" +
                     std::to_string(c.quality));
        g_stConfig.s32VoWidth = c.w;
        g_stConfig.s32VoHeight = c.h;
        vx_set_mbps(VX_UINT8(c.angle), 3, VX_UINT8(c.quality));
        EXPECT_DOUBLE_EQ(g_stConfig.fMbps, c.mbps);
    }
}

TEST_F(ModeCtrlTest, RecordStartTable) {
    // In seconds, bytes and cap_dev, -1 means the start must leave the field as it was preset. In
    // mbps it means the rate is not checked.
    struct Case {
        const char* name;
        bool timelapse;
        int variant, quality, w, h, streaming;
        bool full_store;
        int rc;
        double mbps;
        long long seconds, bytes;
        int cap_dev, vo_w;
        Msgs msgs;
    };
    // This is 4261412864 bytes, 32 MiB short of 4 GiB.
    const long long kBig = 0xFE000000LL;
    // A file is split either by time or by size, and the limit not in use is 0. For scale, 1799 s
    // at 16 Mbit/s is about 3.6 GB and fits under kBig, while at 19 Mbit/s it is about 4.27 GB and
    // does not. Variant 1 splits by size at 16 already. In the streaming row the rate is still the
    // one of the 4K display size, 13, although the recorded width becomes 1280; 720p gets no more
    // than 6 at quality 0.
    const Case kCases[] = {
        {"time-lapse whatever the quality", true, 0, 4, 1920, 1080, 0, false, 0, 6.0, -1, -1, -1, 1920, {"3169"}},
        {"FHD variant 0 splits by time", false, 0, 2, 1920, 1080, 0, false, 0, 10, 1799, 0, 0, 1920, {"3024"}},
        {"4K quality 2 variant 0", false, 0, 2, 3840, 2160, 0, false, 0, 16, 1799, 0, 0, 3840, {"3024"}},
        {"4K quality 2 variant 1", false, 1, 2, 3840, 2160, 0, false, 0, 16, 0, kBig, 0, 3840, {"3024"}},
        {"4K quality 1 variant 0", false, 0, 1, 3840, 2160, 0, false, 0, 19, 0, kBig, 0, 3840, {"3024"}},
        {"HD quality 0 variant 0", false, 0, 0, 1280, 720, 0, false, 0, 6, 1799, 0, 0, 1280, {"3024"}},
        {"streaming records the USB size", false, 0, 3, 3840, 2160, 1, false, 0, 13, 1799, 0, 1, 1280, {"3024"}},
        {"invalid quality is refused", false, 0, 5, 1920, 1080, 0, false, -1, 0, -1, -1, -1, 1920, {"3025 1"}},
        {"size of no row is refused", false, 0, 0, 800, 600, 0, false, -1, 0, -1, -1, -1, 800, {"3025 1"}},
        {"no file name", false, 0, 0, 1920, 1080, 0, true, -1, -1, -1, -1, -1, 1920, {"3025 1"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A successful start leaves record mode set and may have replaced the display size, so
        // each row sets up its records, mode and stream state again.
        vxtest::camera_records(c.w, c.h);
        g_stSystemState.u8Power = 1;
        Vx_State_SetStreamState(VX_STREAM_VO);
        Vx_State_SetMode(VX_MODE_CAMERA);
        g_stSystemState.s32FwVariant = c.variant;
        osd().bVideoMode = c.timelapse;
        osd().s8VideoRecQuality = VX_INT8(c.quality);
        g_stConfig.bUvcStreaming = c.streaming;
        g_stConfig.s32UvcWidth = 1280;
        g_stConfig.s32UvcHeight = 720;
        // None of the expected limits or devices is -1, so a field still holding it shows that the
        // start did not get that far.
        g_stConfig.s64MaxFileSeconds = -1;
        g_stConfig.s64MaxFileBytes = -1;
        g_stConfig.s32RecCapDev = -1;
        // Directory 999 with file 0999 uses up the numbering, so no next file name can be made and
        // the start must fail.
        if (c.full_store) vxsim::make_dirs("/mnt/UDISK/DCIM_Video/999_KOVA");
        if (c.full_store) vxsim::write_file("/mnt/UDISK/DCIM_Video/999_KOVA/MOV_0999.mp4", "");
        vxtest::record_stops = 0;

        int rc = 0;
        vxtest::stdout_of([&] { rc = vx_record_start(); });
        EXPECT_EQ(rc, c.rc);
        // The stop at the end of the previous row is covered as well: a message sent by it would
        // show up here.
        EXPECT_EQ(messages(), c.msgs);
        // A refused start must leave both the mode and the record status untouched, or the camera
        // would seem to be recording when it is not.
        EXPECT_EQ(Vx_State_GetMode(), c.rc == 0 ? VX_MODE_RECORD : VX_MODE_CAMERA);
        EXPECT_EQ(g_stConfig.s32RecStatus.load(), c.rc == 0 ? 1 : 0);
        if (c.mbps >= 0) {
            EXPECT_DOUBLE_EQ(g_stConfig.fMbps, c.mbps);
        }
        EXPECT_EQ(g_stConfig.s64MaxFileSeconds, c.seconds);
        EXPECT_EQ(g_stConfig.s64MaxFileBytes, c.bytes);
        EXPECT_EQ(g_stConfig.s32RecCapDev, c.cap_dev);
        EXPECT_EQ(g_stConfig.s32VoWidth, c.vo_w);
        if (c.rc == 0) {
            // The store is emptied after each row, so the numbering begins again at the first
            // directory and file.
            EXPECT_EQ(std::string(g_stConfig.as8RecordFileName), "/mnt/UDISK/DCIM_Video/100_KOVA/MOV_0001.mp4");
            // The first picture is requested under the recording's own file name.
            EXPECT_EQ(g_thumbs.back(), g_stConfig.as8RecordFileName);
            vxtest::stdout_of([] { vxsim::run_stepping([] { vx_record_stop(); }); });
            EXPECT_EQ(g_stConfig.s32RecStatus.load(), 0);
            EXPECT_EQ(Vx_State_GetMode(), VX_MODE_RECORD);  // the caller picks the next mode
        }
        // A refused start must not run the stop path, so the counter stays at 0 for it.
        EXPECT_EQ(vxtest::record_stops.load(), c.rc == 0 ? 1 : 0);
        // Removes the recording or the used-up numbering, either of which would change the next
        // row's file name.
        std::filesystem::remove_all(vxsim::host_path("/mnt/UDISK/DCIM_Video"));
        vxsim::make_dirs("/mnt/UDISK/DCIM_Video");
    }
}

// The recording shows the page the way up the live picture shows it: its
// capture device takes the live device's mirror and flip as it starts (the
// sensor is mounted upside down, so a device left without them records the
// page turned).
TEST_F(ModeCtrlTest, ARecordingTakesTheLivePicturesMirrorAndFlip) {
    struct Case {
        const char* name;
        VX_UINT8 stream;
        bool streaming, timelapse;
        int live_dev;      // the device showing the live picture; -1: none
        int flip, mirror;  // as the live picture has them
        int rec_dev;
    };
    // The recording uses the device the live picture does not: with the monitor live on 1 it
    // records on 0, with the USB camera live on 0 it records on 1. The last row has no live device
    // to copy from, so the values must come from the saved roll.
    const Case kCases[] = {
        {"the monitor, upright", VX_STREAM_VO, false, false, 1, 1, 1, 0},
        {"the monitor, mirrored", VX_STREAM_VO, false, false, 1, 1, 0, 0},
        {"the monitor, turned", VX_STREAM_VO, false, false, 1, 0, 0, 0},
        {"the USB camera, upright", VX_STREAM_UVC, true, false, 0, 1, 1, 1},
        {"the USB camera, flipped", VX_STREAM_UVC, true, false, 0, 1, 0, 1},
        {"a time-lapse beside the monitor", VX_STREAM_VO, false, true, 1, 1, 1, 0},
        {"nothing live: the saved roll", VX_STREAM_NONE, false, false, -1, 1, 1, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        vxtest::camera_records(1920, 1080);
        g_stSystemState.u8Power = 1;
        Vx_State_SetStreamState(c.stream);
        // Equal flip and mirror mean an upright or a fully turned picture, which is camera mode;
        // when they differ, the picture is mirrored.
        Vx_State_SetMode(c.flip == c.mirror ? VX_MODE_CAMERA : VX_MODE_MIRROR);
        g_stConfig.bUvcStreaming = c.streaming;
        osd().bVideoMode = c.timelapse;
        g_stConfig.s32UvcWidth = 1280;
        g_stConfig.s32UvcHeight = 720;
        // The test creates the live device itself and gives it the row's flip and mirror before
        // the start, since they are taken over as the recording begins.
        if (c.live_dev >= 0) {
            ASSERT_EQ(AW_MPI_VI_CreateVipp(c.live_dev), SUCCESS);
            ASSERT_EQ(AW_MPI_VI_SetVippFlip(c.live_dev, c.flip), SUCCESS);
            ASSERT_EQ(AW_MPI_VI_SetVippMirror(c.live_dev, c.mirror), SUCCESS);
        }

        int rc = -1;
        vxtest::stdout_of([&] { rc = vx_record_start(); });
        ASSERT_EQ(rc, 0);
        // A time-lapse start does not set this field, as the start table shows with its -1. The
        // device's flip and mirror are still checked below.
        if (!c.timelapse) {
            EXPECT_EQ(g_stConfig.s32RecCapDev, c.rec_dev);
        }
        // Neither value can be expected as -1, so a read that fills in nothing cannot pass for a
        // match.
        int32_t flip = -1, mirror = -1;
        EXPECT_EQ(AW_MPI_VI_GetVippFlip(c.rec_dev, &flip), SUCCESS);
        EXPECT_EQ(AW_MPI_VI_GetVippMirror(c.rec_dev, &mirror), SUCCESS);
        EXPECT_EQ(flip, c.flip);
        EXPECT_EQ(mirror, c.mirror);
        if (c.live_dev >= 0) {  // the live picture keeps its own
            EXPECT_EQ(AW_MPI_VI_GetVippFlip(c.live_dev, &flip), SUCCESS);
            EXPECT_EQ(AW_MPI_VI_GetVippMirror(c.live_dev, &mirror), SUCCESS);
            EXPECT_EQ(flip, c.flip);
            EXPECT_EQ(mirror, c.mirror);
        }

        vxtest::stdout_of([] { vxsim::run_stepping([] { vx_record_stop(); }); });
        // The live device belongs to the test and not to the recorder, so the stop leaves it open.
        // It has to go before TearDown looks for leftovers, and before the next row creates it
        // again.
        if (c.live_dev >= 0) {
            EXPECT_EQ(AW_MPI_VI_DestroyVipp(c.live_dev), SUCCESS);
        }
        // The messages are not checked here, just taken out so that they do not pile up in the
        // pipe.
        messages();
        std::filesystem::remove_all(vxsim::host_path("/mnt/UDISK/DCIM_Video"));
        vxsim::make_dirs("/mnt/UDISK/DCIM_Video");
    }
}

TEST_F(ModeCtrlTest, FreezeThumbnailsSnapAndErrorIconMessages) {
    struct Case {
        const char* name;
        VX_UINT8 mode;
        bool full_store;
        int (*op)();
        int rc;
        Msgs msgs;
    };
    // The lambdas capture nothing, so they convert to the plain function pointer in Case. A freeze
    // state of 7 counts as off, since 1 alone freezes. A snap while recording is ignored quietly,
    // with result 0 and no message, whereas a missing file name gives -1 and the error icon.
    const Case kCases[] = {
        {"freeze on", VX_MODE_CAMERA, false, [] { return vx_freeze_setstate(1); }, 0, {"3017"}},
        {"freeze off", VX_MODE_CAMERA, false, [] { return vx_freeze_setstate(0); }, 0, {"3016"}},
        {"any other state is off", VX_MODE_CAMERA, false, [] { return vx_freeze_setstate(7); }, 0, {"3016"}},
        {"back to the thumbnails",
         VX_MODE_PLAYBACK,
         false,
         [] {
             vx_return_thumb();
             return 0;
         },
         0,
         {"3126"}},
        {"snap", VX_MODE_CAMERA, false, [] { return vx_take_snap(); }, 0, {"3023"}},
        {"no snap while recording", VX_MODE_RECORD, false, [] { return vx_take_snap(); }, 0, {}},
        {"snap without a file name", VX_MODE_CAMERA, true, [] { return vx_take_snap(); }, -1, {"3025 1"}},
        {"error icon on the monitor", VX_MODE_CAMERA, false, [] { return vx_set_erroricon(4); }, 0, {"3025 4"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Vx_State_SetMode(c.mode);
        g_stSystemState.bFreeze = 0;
        g_stSystemState.bTakePhoto = 0;
        // Starts each row as if a video were playing, the state from which the return to the
        // thumbnails is made.
        g_stSystemState.u8PlayerFlag = VX_PLAY_SCREEN_VIDEO | VX_PLAYER_PLAYING;
        std::filesystem::remove_all(vxsim::host_path("/mnt/UDISK/DCIM_Picture"));
        if (c.full_store) {
            vxsim::make_dirs("/mnt/UDISK/DCIM_Picture/999_KOVA");
            // The last still number is taken, so no further name can be made.
            vxsim::write_file("/mnt/UDISK/DCIM_Picture/999_KOVA/IMAG0999.jpg", "");
        }
        int rc = 0;
        vxtest::stdout_of([&] { rc = c.op(); });
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(messages(), c.msgs);
        EXPECT_EQ(Vx_State_GetMode(), c.mode);
    }
    // What the cases left behind: the frozen state of the last freeze call,
    // the thumbnails screen, the still's name.
    EXPECT_EQ(g_stSystemState.bFreeze.load(), 0);
    // This name comes from the one snap that succeeded; the later snap without a name must not
    // overwrite it.
    EXPECT_EQ(std::string(g_stConfig.as8PhotoFileName), "/mnt/UDISK/DCIM_Picture/100_KOVA/IMAG0001.jpg");
    EXPECT_EQ(g_thumbs.back(), g_stConfig.as8PhotoFileName);
}

TEST_F(ModeCtrlTest, WirelessDisplayDoesNotStartWhileTheUsbCameraStreams) {
    g_stConfig.bUvcStreaming = 1;
    Vx_State_SetMode(VX_MODE_CAMERA);
    // The start gives no result here, so a refusal can be seen only in the state: mode, overlay
    // and both wireless display flags must be as before.
    Vx_Miracast_Start();
    EXPECT_EQ(Vx_State_GetMode(), VX_MODE_CAMERA);
    EXPECT_EQ(Vx_State_GetOverlay(), VX_OVERLAY_NONE);
    EXPECT_EQ(g_stSystemState.u8MiracastState.load(), 0);
    EXPECT_EQ(s_miracast_poweron.load(), 0);
}

TEST_F(ModeCtrlTest, ZoomBarBandsAndOneMessagePerChange) {
    struct Case {
        VX_UINT16 pos;
        bool menu, dzoom;
        int optical, digital;
        Msgs msgs;
    };
    // The rows build on each other, because a message depends on the steps stored by the row
    // before. With digital zoom off the digital step is still stored, but the message carries 0:
    // position 29696 stores 8 and 5 and sends "3040 8 0". A change stored while the menu mode is 0
    // is not sent later either: once the mode is back on, the same position counts as unchanged.
    const Case kCases[] = {
        {0, true, true, 0, 0, {}},  // as stored at the start: no change
        {1, true, true, 1, 0, {"3040 1 0"}},
        {2043, true, true, 1, 0, {}},
        {2044, true, true, 2, 0, {"3040 2 0"}},
        {14325, true, true, 8, 0, {"3040 8 0"}},
        {17727, true, true, 8, 0, {}},
        {17728, true, true, 8, 1, {"3040 8 1"}},
        {31999, true, true, 8, 6, {"3040 8 6"}},
        {31999, true, false, 8, 6, {}},
        {29696, true, false, 8, 5, {"3040 8 0"}},
        {32000, true, true, 0, 0, {"3040 0 0"}},
        {12266, false, true, 7, 0, {}},  // menu mode 0: stored, not sent
        {12266, true, true, 7, 0, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pos);
        g_zoom_pos = c.pos;
        osd().bMenuMode = c.menu;
        osd().bDigitalZoom = c.dzoom;
        vx_inq_zoompos();
        EXPECT_EQ(g_stConfig.s32OpticalStep, c.optical);
        EXPECT_EQ(g_stConfig.s32DigitalStep, c.digital);
        EXPECT_EQ(messages(), c.msgs);
    }
}

// Both ends of every band, from the wide end to past the tele end: one
// message as a band is entered, none within it.
TEST_F(ModeCtrlTest, ZoomBarBandEdges) {
    // Both settings must be on, or changes would go unsent or be sent with a digital step of 0.
    osd().bMenuMode = 1;
    osd().bDigitalZoom = 1;
    // Each row gives the last position of its band, and the band begins one past the previous
    // row's. Steps 1 to 8 are optical; the digital steps 1 to 6 follow with the optical step held
    // at 8.
    const struct {
        VX_UINT16 last;
        int optical, digital;
    } kBands[] = {
        {0, 0, 0},     {2043, 1, 0},  {4088, 2, 0},  {6132, 3, 0},  {8176, 4, 0},  {10221, 5, 0},
        {12265, 6, 0}, {14324, 7, 0}, {17727, 8, 0}, {22015, 8, 1}, {25151, 8, 2}, {27327, 8, 3},
        {29695, 8, 4}, {31551, 8, 5}, {31999, 8, 6}, {65535, 0, 0},  // 32000 and above: no bar
    };
    VX_UINT16 first = 0;
    for (const auto& b : kBands) {
        // The pipe is read once after both ends, so a second message from inside the band would
        // fail the comparison below. The first band is the single position 0 and is simply queried
        // twice.
        for (VX_UINT16 pos : {first, b.last}) {
            SCOPED_TRACE(pos);
            g_zoom_pos = pos;
            vx_inq_zoompos();
            EXPECT_EQ(g_stConfig.s32OpticalStep, b.optical);
            EXPECT_EQ(g_stConfig.s32DigitalStep, b.digital);
        }
        const std::string msg = "3040 " + std::to_string(b.optical) + " " + std::to_string(b.digital);
        // The stored steps start at 0 and 0, so the first band is no change and sends nothing.
        EXPECT_EQ(messages(), first == 0 ? Msgs{} : Msgs{msg}) << first;
        // After the final band 65535 + 1 wraps to 0 in 16 bits, which does no harm because the
        // loop ends there.
        first = VX_UINT16(b.last + 1);
    }
}

TEST_F(ModeCtrlTest, FourQuarterTurnsComeBackAndInvertTheRollTwice) {
    // The roll expected after turns 1 to 4 when starting at 0x11: both nibbles are inverted on the
    // second and on the fourth turn, so a full circle restores the start.
    const VX_UINT8 kRolls[] = {0x11, 0x00, 0x00, 0x11};
    for (VX_UINT8 u8Roll : {VX_UINT8(0x11), VX_UINT8(0x10)}) {
        g_stSystemData.stUvcData[VX_DATA_CURRENT].s8Roll = VX_INT8(u8Roll);
        g_stConfig.s8Rotate = 0;
        for (int i = 1; i <= 4; i++) {
            vx_rotate_add();
            // The index runs 1, 2, 3 and then wraps to 0 on the fourth turn.
            EXPECT_EQ(g_stConfig.s8Rotate.load(), i % 4);
            // Starting at 0x10 the same rule gives 10, 01, 01, 10. The nibbles differ here, so
            // swapping flip and mirror by mistake would show, which 0x11 and 0x00 cannot reveal.
            const VX_UINT8 want = u8Roll == 0x11 ? kRolls[i - 1] : VX_UINT8(i == 2 || i == 3 ? 0x01 : 0x10);
            EXPECT_EQ(VX_UINT8(g_stSystemData.stUvcData[VX_DATA_CURRENT].s8Roll), want) << i;
        }
        // Flip stays in the high nibble, as the display path reads it.
        EXPECT_EQ(g_stSystemState.u8FlipState.load(), u8Roll >> 4 ? 0 : 1);
    }
}

TEST_F(ModeCtrlTest, ARefusedRotationGivesTheNoiseReductionBack) {
    struct Case {
        const char* name;
        int fps;
        VX_UINT8 mode;
        VX_UINT8 miracast;
    };
    // Each row has a single reason to refuse: the first the frame rate alone, the others at 30
    // frames either the wireless display mode or its waiting state.
    const Case kCases[] = {
        {"60 frames a second", 60, VX_MODE_CAMERA, 0},
        {"wireless display", 30, VX_MODE_MIRACAST, 0},
        {"wireless display waiting", 30, VX_MODE_CAMERA, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        g_stSystemData.stUvcData[VX_DATA_CURRENT].s8DeNoise = 3;
        // The noise reduction starts at 60 and must read 60 again after the refused rotation; a
        // refusal that returned early without restoring it would leave the picture noisier.
        ASSERT_EQ(AW_MPI_ISP_Set3NRAttr(g_stConfig.s32IspDev, 60), SUCCESS);
        g_stConfig.s32SrcFps = c.fps;
        g_stConfig.s8Rotate = 0;
        Vx_State_SetMode(c.mode);
        g_stSystemState.u8MiracastState = c.miracast;
        vx_rotate_setindex();
        int32_t nr = -1;
        ASSERT_EQ(AW_MPI_ISP_Get3NRAttr(g_stConfig.s32IspDev, &nr), SUCCESS);
        EXPECT_EQ(nr, 60);
        // The rotation index must not move, and no restore may stay pending, since the value has
        // already been given back.
        EXPECT_EQ(g_stConfig.s8Rotate.load(), 0);
        EXPECT_EQ(g_stSystemState.bDenoiseRestore.load(), 0);
    }
}

TEST_F(ModeCtrlTest, LensStatusRecord) {
    struct Case {
        int rotate, menu_mode, overlay, stream, full_menu;
        VX_CAMERA_PUBLIC_STATUS_S want;
    };
    // The angle is the rotation index times 90, so 3 gives 270. The menu mode is reported
    // inverted: a stored 0 is reported as 1. The OSD overlay alone counts as an open menu only
    // with the full menu flag, the combined overlay and the GUI count without it, and with no
    // overlay the flag has no effect. The USB state stays 0 even in the rows with the USB stream
    // on.
    const Case kCases[] = {
        {0, 1, VX_OVERLAY_NONE, VX_STREAM_VO, 0, {0, 0, 0, 1, 0}},
        {3, 0, VX_OVERLAY_NONE, VX_STREAM_UVC, 1, {270, 0, 1, 1, 0}},
        {1, 1, VX_OVERLAY_OSD, VX_STREAM_VO, 0, {90, 0, 0, 1, 0}},
        {1, 1, VX_OVERLAY_OSD, VX_STREAM_VO, 1, {90, 1, 0, 1, 0}},
        {2, 1, VX_OVERLAY_OSD_AND_VO, VX_STREAM_VO | VX_STREAM_UVC, 0, {180, 1, 0, 1, 0}},
        {2, 0, VX_OVERLAY_GUI, VX_STREAM_VO, 0, {180, 1, 1, 1, 0}},
    };
    g_stConfig.s32RecStatus = 1;
    for (const Case& c : kCases) {
        SCOPED_TRACE(&c - kCases);
        osd().s8CurrentRotate = VX_INT8(c.rotate);
        osd().bMenuMode = c.menu_mode;
        Vx_State_SetOverlay(VX_UINT8(c.overlay));
        Vx_State_SetStreamState(VX_UINT8(c.stream));
        g_stSystemState.bFullMenu = c.full_menu;
        VX_CAMERA_PUBLIC_STATUS_S got;
        // Filled with a pattern beforehand, so a field the function does not write fails its check
        // instead of passing as a 0 left on the stack.
        memset(&got, 0xA5, sizeof got);
        Vx_Get_SystemStart(&got);
        EXPECT_EQ(got.s32RotateAngle, c.want.s32RotateAngle);
        EXPECT_EQ(got.bMenuState, c.want.bMenuState);
        EXPECT_EQ(got.bMenuMode, c.want.bMenuMode);
        EXPECT_EQ(got.bRecordState, c.want.bRecordState);
        EXPECT_EQ(got.bUsbState, c.want.bUsbState);
    }
}

TEST_F(ModeCtrlTest, LensStopBeforeAModeSwitch) {
    struct Case {
        VX_UINT32 info;
        VX_UINT8 result;
        std::vector<std::string> calls;
        int64_t ms;
    };
    // The result starts from 3 and loses a bit for each motor that had to be stopped: 0x20 in the
    // lens word sends the zoom stop and clears bit 0, 0x2000 sends the focus stop and clears bit
    // 1. Each stop takes 70 ms one after the other, zoom first, so both together give 0 after 140
    // ms.
    const Case kCases[] = {
        {0, 3, {}, 0},
        {0x20, 2, {"setZoomStop"}, 70},
        {0x2000, 1, {"setFocusStop"}, 70},
        {0x2020, 0, {"setZoomStop", "setFocusStop"}, 140},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.info);
        g_lens.clear();
        g_lens_info = c.info;
        // Preset to a value outside the results 0 to 3, so an unset result cannot match a row.
        VX_UINT8 got = 0xFF;
        // Gives the virtual time the call used up in nanoseconds, so the waits are checked to the
        // millisecond without depending on the host's speed.
        const int64_t ns = vxsim::run_on_clock([&] { got = Vx_ModeSwitch_MotorState(); });
        EXPECT_EQ(got, c.result);
        EXPECT_EQ(lens_calls(), c.calls);
        EXPECT_EQ(ns / 1000000, c.ms);
    }
}

}  // namespace

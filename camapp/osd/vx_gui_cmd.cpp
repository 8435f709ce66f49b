// The front-end's requests. Settings: the value is applied first and stored
// and saved only when the apply took; a refused apply keeps the old value and
// the front-end is sent the snapshot so its menu shows what holds. Strings of
// a message are bounded here and never reach a shell or choose a path.
#include "vx_gui_cmd.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "lens_cmd.h"
#include "mpi_isp.h"
#include "port_clock.h"
#include "port_path.h"
#include "port_shell.h"
#include "vx_data.h"
#include "vx_gpio.h"
#include "vx_isp_tune.h"
#include "vx_key_dispatch.h"
#include "vx_layout.h"
#include "vx_lt86102.h"
#include "vx_mode_ctrl.h"
#include "vx_fifo.h"
#include "vx_gui_code.h"
#include "vx_gui_send.h"
#include "vx_mmc.h"
#include "vx_osd_menu.h"
#include "vx_peer_calls.h"
#include "vx_pic_mode.h"
#include "vx_pipe.h"
#include "vx_pipe_msg.h"
#include "vx_player.h"
#include "vx_sdk_config.h"
#include "vx_sdk_video.h"
#include "vx_sdk_vo.h"
#include "vx_settings.h"
#include "vx_storage.h"
#include "vx_system_state.h"
#include "vx_uac.h"
#include "vx_uvc_stream.h"
#include "vx_wds.h"

namespace {

// This accessor and the two after it return references into the current records, so an assignment
// through them changes what the next save() writes.
VX_OSD_DATA_S &osd() { return g_stSystemData.stOsdData[VX_DATA_CURRENT]; }
VX_UVC_DATA_S &uvc() { return g_stSystemData.stUvcData[VX_DATA_CURRENT]; }
VX_SYS_DATA_S &sys() { return g_stSystemData.stSysData[VX_DATA_CURRENT]; }
// The working copy of some settings, kept in the system state apart from the saved record. Setters
// here may change it even when the saved value stays.
VX_SETTING_MIRROR_S &staged() { return g_stSystemState.stSetting; }

// Writes the whole settings record, not one field, so anything changed in it earlier goes out as
// well.
VX_VOID save() { Vx_Data_SaveDataFile(g_stSystemData); }

bool isp_ok(ERRORTYPE e) { return e == SUCCESS; }
// The lens answers a command either with an acknowledgement or with a completion, and both count
// as success.
bool lens_ok(VX_INT32 r) { return r == LENS_RES_ACK || r == LENS_RES_COMPLETION; }

// The apply was refused: nothing stored, the front-end shown what holds.
VX_VOID refused() { VX_Send_SET_VERSION(ASK_CAMINFO); }

// Store and save after an apply that took, or tell the front-end it did not.
template <class T>
VX_VOID commit(bool bApplied, T &field, VX_INT32 s32Value) {
    // The field is written after the check, so a refused value never reaches the record or the
    // file.
    if (!bApplied) return refused();
    field = T(s32Value);
    save();
}

template <class T>
bool same(const T &field, VX_INT32 v) {
    // Compared as full integers, so a narrow field and the value from a message meet at the same
    // width.
    return VX_INT32(field) == v;
}

// Relies on the order of the overlay constants: those from VX_OVERLAY_OSD upwards count as shown.
bool osd_shown() { return Vx_State_GetOverlay() >= VX_OVERLAY_OSD; }

// ---- settings ----

VX_VOID frame_rate_reset() {
    // While the USB camera streams, the source rate is left alone. Otherwise it goes back to 30
    // and the front-end is told. The output is restarted in both cases.
    if (!g_stConfig.bUvcStreaming) {
        g_stConfig.s32SrcFps = 30;
        set_vsync_freq(30);
        VX_Send_SET_MESSAGE(FPST030);
    }
    SetChangeHdmi();
}

VX_VOID set_white_balance(VX_INT32 v) {
    // Indexed by the setting: 1, 2 and 3 give 5, 4 and 6. Entry 0 just fills the place of the
    // setting that takes no temperature.
    static const VX_INT32 as32Temp[] = {0, 5, 4, 6};
    const VX_INT32 dev = g_stConfig.s32IspDev;
    // Value 0 sets mode 0 and the others mode 1. Value 4 changes the mode and leaves the colour
    // temperature as it was. The call is made even for an unchanged value, where just the save is
    // left out.
    bool ok = isp_ok(AW_MPI_ISP_AWB_SetMode(dev, v == 0 ? 0 : 1));
    if (ok && v >= 1 && v <= 3) ok = isp_ok(AW_MPI_ISP_AWB_SetColorTemp(dev, as32Temp[v]));
    if (!ok) return refused();
    if (!same(uvc().s8WBMode, v)) commit(true, uvc().s8WBMode, v);
}

VX_VOID set_auto_miracast(VX_INT32 v) {
    if (g_stSystemState.s32FwVariant == 3) return;
    // The staged state is what the output monitor's automatic start reads:
    // 1 "on, not started yet", 0 off; a stream it already started stays.
    const VX_INT32 s32Now = staged().bAutoMiracast;
    // States 3 and 4 belong to a stream under way, as open_miracast_video turns 3 into 4 when it
    // starts one. Turning the setting on again must not put them back to 1, while 0 replaces any
    // state.
    if (v == 0 || (s32Now != 3 && s32Now != 4)) staged().bAutoMiracast = v;
    osd().bAutoMiracast = v;
    // The two directions mirror each other: the device node is read before the USB camera is set
    // up, and the camera is taken down before the null node is read.
    if (v == 0) {
        port_system("cat /sys/devices/platform/soc/usbc0/usb_device");
        Vx_Uvc_Init(1);
    } else {
        Vx_Uvc_Uinit();
        port_system("cat /sys/devices/platform/soc/usbc0/usb_null");
    }
    save();
}

VX_VOID set_mode_r1(VX_INT32 v) {
    // R1 is the menu's line 33 (line 30 is the USB-audio line).
    if (osd_shown()) Vx_Range_Set_MenuIndex(2, 33, v, 255, 0);
    sys().bModeR1 = VX_INT8(v);
    // Must come before the reboot, which ends the program and loses whatever has not been saved.
    save();
    port_usleep(500 * 1000);
    port_system("reboot");
}

VX_VOID set_denoise(VX_INT32 v) {
    // Settings 0 to 5 become levels 0 to 100, so 3 gives 60. The read-back overwrites s32Level,
    // which is why the commit stores v and judges by the result of the set.
    VX_INT32 s32Level = v * 20;
    const ERRORTYPE eSet = Vx_Sdk_CheckResult(AW_MPI_ISP_Set3NRAttr(g_stConfig.s32IspDev, s32Level),
                                              "AW_MPI_ISP_Set3NRAttr(g_stConfig.s32IspDev, s32Vaule)", __LINE__);
    Vx_Sdk_CheckResult(AW_MPI_ISP_Get3NRAttr(g_stConfig.s32IspDev, &s32Level),
                       "AW_MPI_ISP_Get3NRAttr(g_stConfig.s32IspDev, &s32Vaule)", __LINE__);
    commit(isp_ok(eSet), uvc().s8DeNoise, v);
}

VX_VOID set_volume(VX_INT32 v) {
    // The working copy follows even when the saved value is the same and the rest is skipped.
    staged().s8Volume = VX_UINT8(v);
    if (same(osd().s8Volume, v)) return;
    osd().s8Volume = VX_INT8(v);
    // The volume goes to whichever path is sounding: the decoder during playback, otherwise the
    // USB-audio path.
    if (Vx_State_TestPlayer(VX_PLAYER_PLAYING))
        Vx_Decode_SetVolume(&g_stDecContext, v);
    else
        Vx_Uac_SetVolume();
    save();
}

// Both freeze fields move together; which one is compared depends on the code.
VX_VOID set_dzoom_pair(VX_BOOL &compared, VX_INT32 v) {
    // "compared" is one of the two fields written below, so the test has to come before them. The
    // lens is switched once for both.
    if (same(compared, v)) return;
    const bool ok = lens_ok(v ? setDzoomOn() : setDzoomOff());
    if (!ok) return refused();
    osd().bDigitalZoom = v;
    osd().bRecFreeze = v;
    save();
}

// A setting that changes the picture size: stored and saved, then the output
// restarted.
VX_VOID set_picture_size(VX_INT8 &field, VX_ATOMIC<VX_UINT8> &copy, VX_INT32 v) {
    // Brought up to date before the comparison, so it is right even when the saved value already
    // matches and no restart follows.
    copy = VX_UINT8(v);
    if (same(field, v)) return;
    field = VX_INT8(v);
    // Saved before the output restarts, so the new size is on file whatever the restart does.
    save();
    frame_rate_reset();
}

template <class T>
VX_VOID store_only(T &field, VX_INT32 v) {
    if (!same(field, v)) commit(true, field, v);
}

// A code carries the setting and its value together: 3078 lies in 3074 to 3084 and means volume 4.
// The ranges do not overlap, so the order of the branches does not matter, and a code outside them
// all does nothing.
VX_VOID run_setting(VX_INT32 code) {
    const VX_INT32 dev = g_stConfig.s32IspDev;
    auto in = [code](VX_INT32 a, VX_INT32 b) { return code >= a && code <= b; };
    if (in(3057, 3058)) {
        const VX_INT32 v = code - 3057;
        // The lens library only keeps the state: its answer is the value, not a result.
        if (!same(osd().bMenuMode, v)) {
            lens_ctrl_menu_items(v);
            commit(true, osd().bMenuMode, v);
        }
    } else if (in(3059, 3060)) {
        set_auto_miracast(code - 3059);
    } else if (in(3061, 3062)) {
        // Counts from 1, not 0: 3061 gives 1 and 3062 gives 2, passed to the flicker call as they
        // are.
        const VX_INT32 v = code - 3060;
        if (!same(uvc().s8Frequency, v)) commit(isp_ok(AW_MPI_ISP_SetFlicker(dev, v)), uvc().s8Frequency, v);
    } else if (in(3063, 3064)) {
        const VX_INT32 v = code - 3063;
        if (!same(uvc().bNDFilter, v)) commit(lens_ok(setNdFilter(v ? 2 : 3)), uvc().bNDFilter, v);
    } else if (in(3065, 3068)) {
        set_picture_size(osd().s8Resolution, staged().s8Resolution, code - 3065);
    } else if (in(3070, 3071)) {
        set_picture_size(osd().s8ViewingAngle, staged().s8ViewingAngle, code - 3070);
    } else if (in(3072, 3073)) {
        const VX_INT32 v = code - 3072;
        // The live switch is set before the comparison, so it follows each message even when the
        // saved setting already matches.
        g_stSystemState.s32InOutSwitch = v;
        if (same(sys().bInOutSwitch, v)) return;
        sys().bInOutSwitch = v;
        Vx_Uac_SetRoute(v);
        if (!sys().bMicSwitch) Vx_Uac_SetVolume();
        save();
    } else if (in(3074, 3084)) {
        set_volume(code - 3074);
    } else if (in(3085, 3089)) {
        store_only(osd().s8VideoRecQuality, code - 3085);
    } else if (in(3090, 3091)) {
        store_only(osd().bVideoMode, code - 3090);
    } else if (in(3092, 3097)) {
        store_only(osd().s8TimePluse, code - 3092);
    } else if (in(3098, 3102)) {
        store_only(osd().s8PowerOff, code - 3098);
    } else if (in(3103, 3107)) {
        store_only(osd().s8Language, code - 3103);
    } else if (in(3108, 3109)) {
        store_only(osd().s8RotateAngle, code - 3108);
    } else if (in(3110, 3111)) {
        osd().bAutoStart = code - 3110;
        save();
    } else if (in(3112, 3113)) {
        const VX_INT32 v = code - 3112;
        if (!same(osd().bAFMode, v)) commit(lens_ok(v ? setAfModeZmTrig() : setAfModeOnePush()), osd().bAFMode, v);
    } else if (in(3114, 3115)) {
        set_dzoom_pair(osd().bDigitalZoom, code - 3114);
    } else if (in(3116, 3120)) {
        set_white_balance(code - 3116);
    } else if (in(3137, 3157)) {
        const VX_INT32 v = code - 3137;
        // Settings 0 to 20 become -60 to 60 in steps of 6: code 3147 is setting 10 and gives 0.
        if (!same(uvc().s8Contrast, v)) commit(isp_ok(AW_MPI_ISP_SetContrast(dev, (v - 10) * 6)), uvc().s8Contrast, v);
    } else if (in(3158, 3159)) {
        store_only(osd().bMFMode, code - 3158);
    } else if (in(3160, 3165)) {
        if (!same(uvc().s8DeNoise, code - 3160)) set_denoise(code - 3160);
    } else if (in(3203, 3204)) {
        g_stSystemState.s32AudioSwitch = code - 3203;
        store_only(sys().bAudioSwitch, code - 3203);
    } else if (in(3207, 3208)) {
        set_mode_r1(code - 3207);
    } else if (in(3209, 3210)) {
        store_only(osd().s8PhotoQuality, code - 3209);
    } else if (in(3211, 3214)) {
        const VX_INT32 v = code - 3211;
        if (same(uvc().s8PictureMode, v)) return;
        // Stored before it is applied, the reverse of the commit order, because Vx_Set_PicMode
        // takes no argument and the new mode must already be in the record.
        uvc().s8PictureMode = VX_INT8(v);
        Vx_Set_PicMode();
        save();
    } else if (in(3226, 3240)) {
        // Stored as 1 to 15 and applied as -6 to 8: code 3232 is setting 7 and gives 0.
        const VX_INT32 v = code - 3225;
        if (!same(uvc().s8Sharpness, v)) commit(isp_ok(AW_MPI_ISP_SetSharpness(dev, v - 7)), uvc().s8Sharpness, v);
    } else if (in(3244, 3246)) {
        store_only(osd().sUsbMode, code - 3244);
    } else if (in(3250, 3251)) {
        store_only(osd().bRecAudioOut, code - 3250);
    } else if (in(3256, 3257)) {
        set_dzoom_pair(osd().bRecFreeze, code - 3256);
    } else if (in(3258, 3259)) {
        store_only(osd().bDoubleAF, code - 3258);
    }
}

// ---- playback ----

VX_INT32 int_member(const cJSON *pstMsg, const char *name, VX_INT32 s32Default) {
    // Holds the default beforehand, so a member that is not delivered comes back as s32Default.
    VX_INT32 v = s32Default;
    Vx_Msg_GetInt(pstMsg, name, &v);
    return v;
}

// The common way out of a playback that cannot begin: all player flags are cleared, the front-end
// is told and the play screen returns to 1.
VX_VOID play_failed() {
    Vx_State_SetPlayer(0xFF, VX_FALSE);
    VX_Send_SET_MESSAGE(FILE_ERROR);
    Vx_State_SetPlayScreen(1);
}

// The page entry lies in the chosen root's type directory and names no parent.
bool in_root(const VX_INT8 *ps8Name) {
    // An empty root is refused, as it would match any path that starts with a slash. The slash
    // required after the root keeps "/a/bc/x" from passing for the root "/a/b".
    const size_t n = strnlen(g_stConfig.as8RootName, sizeof g_stConfig.as8RootName);
    return n > 0 && strncmp(ps8Name, g_stConfig.as8RootName, n) == 0 && ps8Name[n] == '/' &&
           strstr(ps8Name, "/..") == nullptr;
}

// The remainder keeps the index inside the page array whatever s32PlayIndex holds.
const VX_INT8 *current_name() { return g_stConfig.as8PageName[g_stSystemState.s32PlayIndex % VX_STORAGE_PAGE_SLOTS]; }

// Checks the request step by step and leaves through play_failed at the first thing that does not
// hold. Root, count and page are filled in that order, each needing the one before.
VX_VOID video_play(const cJSON *pstMsg) {
    const VX_INT32 n = int_member(pstMsg, "VideoNum", -1);
    const VX_INT32 s = int_member(pstMsg, "path", -1);
    Vx_State_SetPlayScreen(2);
    g_stConfig.s32FileCount = 0;
    g_stConfig.bRepeatPlay = sys().bConstantLoop;
    // Cleared before the first check, so after a failure no name of an earlier playback remains,
    // and video_stop finds nothing to start again.
    memset(g_stConfig.as8RootName, 0, sizeof g_stConfig.as8RootName);
    memset(g_stConfig.as8PageName, 0, sizeof g_stConfig.as8PageName);
    if (s < VX_STORAGE_ROOT_UDISK || s > VX_STORAGE_ROOT_USB || n < 0) return play_failed();
    if (Vx_Storage_ChooseRoot(VX_STORAGE_VIDEO, VX_INT8(s), g_stConfig.as8RootName) != 0) return play_failed();
    // A file number splits into a page and a place on it: two past a full page is index 2 of page
    // 1. The page number times the slots gives the first file to list below.
    g_stSystemState.s32PlayIndex = n % VX_STORAGE_PAGE_SLOTS;
    g_stSystemState.s32PlayPage = n / VX_STORAGE_PAGE_SLOTS;
    Vx_Storage_GetCount(VX_STORAGE_VIDEO, g_stConfig.as8RootName, &g_stConfig.s32FileCount);
    if (n >= g_stConfig.s32FileCount) return play_failed();
    Vx_Storage_ArrayFile(VX_STORAGE_VIDEO, g_stConfig.as8RootName, g_stConfig.as8PageName,
                         g_stSystemState.s32PlayPage * VX_STORAGE_PAGE_SLOTS);
    const VX_INT8 *ps8Name = current_name();
    if (!in_root(ps8Name) || Vx_Decode_Getsize(ps8Name) == 0) return play_failed();
    if (!sys().bMicSwitch) Vx_Uac_Stop();
    if (Vx_Decode_Start(&g_stDecContext, ps8Name) < 0) {
        // A failed start may have built part of the decoder, so it is stopped before the failure
        // is reported.
        Vx_Decode_Stop(&g_stDecContext);
        play_failed();
    }
}

// One button with three meanings: start the current file again when nothing plays, pause when it
// plays, go on when it is paused.
VX_VOID video_stop() {
    if (!Vx_State_TestPlayer(VX_PLAYER_PLAYING)) {
        Vx_State_SetPlayer(VX_PLAYER_PAUSED, VX_FALSE);
        Vx_Decode_Stop(&g_stDecContext);
        if (in_root(current_name())) Vx_Decode_Start(&g_stDecContext, current_name());
    } else if (!Vx_State_TestPlayer(VX_PLAYER_PAUSED)) {
        Vx_Decode_Pause(&g_stDecContext);
        Vx_State_SetPlayer(VX_PLAYER_PAUSED, VX_TRUE);
    } else {
        // The steps counted in this pause end with it, so the next pause counts from its own
        // position.
        g_stSystemState.s32SeekStep = 0;
        Vx_Decode_Restart(&g_stDecContext);
        Vx_State_SetPlayer(VX_PLAYER_PAUSED, VX_FALSE);
    }
}

VX_VOID video_over() {
    Vx_State_SetPlayScreen(1);
    Vx_State_SetOverlay(VX_OVERLAY_NONE);
    Vx_State_SetPlayer(VX_PLAYER_PAUSED, VX_FALSE);
    Vx_Decode_Stop(&g_stDecContext);
    // The counterpart of the stop in video_play, under the same condition on the microphone
    // switch.
    if (!sys().bMicSwitch) Vx_Uac_Start("hw:audiocodec");
    if (g_stConfig.pstListFile) {
        fclose(g_stConfig.pstListFile);
        // Set to null so that a second call does not close the list file twice.
        g_stConfig.pstListFile = nullptr;
    }
}

// Milliseconds: a step of 10 s, and a tail of 11 s, so that after a forward step at least one
// second is left.
constexpr VX_INT32 kStep = 10000;
constexpr VX_INT32 kTail = 11000;

VX_VOID seek(bool bForward) {
    if (!Vx_State_TestPlayer(VX_PLAYER_PLAYING)) return;
    const VX_INT32 s32Total = g_stSystemState.s32TotalTime;
    if (!Vx_State_TestPlayer(VX_PLAYER_PAUSED)) {
        const VX_INT32 s32Now = g_stSystemState.s32NowTime;
        // While playing, files under 10 s are not moved in either direction. With a total of
        // 60000, forward from 48000 goes to 58000 and from 49000 does nothing, while back from
        // 4000 goes to 0.
        if (s32Total <= 9999) return;
        if (bForward && s32Total - s32Now <= kTail) return;
        const VX_INT32 s32Target = bForward ? s32Now + kStep : std::max(0, s32Now - kStep);
        g_stSystemState.s32SeekTime = s32Target;
        Vx_Decode_Seek(&g_stDecContext, s32Target);
        return;
    }
    // Paused: steps of 10 s from where the pause was made, kept inside
    // [0, max(0, total - 11 s)] so short files never cross the bounds.
    const VX_INT32 s32Upper = std::max(0, s32Total - kTail);
    // Counts steps from the pause position instead of adding to the last target. With s32DValue =
    // 25000 and a total of 60000, the forward presses give 35000, 45000 and then 55000, which is
    // cut to 49000.
    VX_INT32 s32Steps = g_stSystemState.s32SeekStep + (bForward ? 1 : -1);
    VX_INT32 s32Target = g_stSystemState.s32DValue + s32Steps * kStep;
    printf("%s g_stSystemState.s32DValue = %d ,   g_stSystemState.s32SeekTime  = %d\n", bForward ? "forward" : "back",
           g_stSystemState.s32DValue.load(), s32Target);
    if (s32Target < 0) {
        s32Target = 0;
        if (!bForward) s32Steps += 1;
    }
    if (s32Target > s32Upper) {
        s32Target = s32Upper;
        // The step that hit the bound is taken back, so the counter does not run on at the end. In
        // the example it stays at 2, and the next press back gives 35000 at once.
        if (bForward) s32Steps -= 1;
    }
    g_stSystemState.s32SeekStep = s32Steps;
    g_stSystemState.s32SeekTime = s32Target;
    VX_Send_VIDEO_Time(s32Total, s32Target);
    Vx_Decode_SeekInPause(&g_stDecContext, s32Target);
}

VX_VOID set_repeat(VX_INT32 v) {
    g_stConfig.bRepeatPlay = v;
    store_only(sys().bConstantLoop, v);
}

// ---- mode and action codes ----

VX_VOID set_led(VX_UINT8 u8Clear, VX_UINT8 u8Set) {
    // Both flags change before the state is sent to the lamps, so no state between the two is
    // shown.
    Vx_State_SetLed(u8Clear, VX_FALSE);
    Vx_State_SetLed(u8Set, VX_TRUE);
    Vx_Led_System_State(g_stSystemState.u8LedState);
}

VX_VOID start_vo() {
    if (!g_stSystemState.bVoStart) Sdk_Video_StartVo(&g_stConfig);
}

VX_VOID start_hdmi_in() {
    if (!g_stSystemState.bHdmiInStart) Sdk_Video_Start_HdmiInPut(&g_stConfig);
}

VX_VOID stop_hdmi_in() {
    if (g_stSystemState.bHdmiInStart) Sdk_Video_Stop_HdmiInPut(&g_stConfig);
}

VX_VOID set_freeze(VX_INT32 v) {
    // The wish is recorded in every stream mode, but passed to the video layer just when the mode
    // is above 1.
    g_stSystemState.bFreeze = v;
    if (g_stConfig.s32StreamMode > 1) Vx_COMM_VIDEO_SetFreeze(v, &g_stConfig);
}

// Picture-in-picture (mode 5) and split view (mode 4) with the HDMI input.
VX_VOID hdmi_view(const cJSON *pstMsg, VX_UINT8 u8Mode) {
    VX_INT32 cam = 0, h = 0;
    // Both layouts are read before anything is changed, so a message lacking one leaves the
    // present view as it is.
    if (!Vx_Msg_GetInt(pstMsg, "CamLayout", &cam) || !Vx_Msg_GetInt(pstMsg, "HMDILayout", &h)) return;
    Vx_ReadyChnage_Mode();
    Vx_State_SetOverlay(VX_OVERLAY_NONE);
    Vx_State_SetMode(u8Mode);
    if (cam >= 1) start_vo();
    Vx_Video_ChangeArea(g_stConfig.s32Hlay0, VX_UINT8(cam & 0xFF));
    // Taken before the start below, which may change the flag that the second branch asks for.
    const bool bRunning = g_stSystemState.bHdmiInStart;
    // An input started here keeps its initial area in split view with layout 5, and otherwise gets
    // the one asked for. Picture-in-picture with layout 0 and no running input does nothing to the
    // HDMI layer.
    if (h >= 1 && !bRunning) {
        Sdk_Video_Start_HdmiInPut(&g_stConfig);
        if (u8Mode == VX_MODE_PIP || h != 5) Vx_Video_ChangeHDMI(g_stConfig.s32HdmiHlay0, VX_UINT8(h & 0xFF));
    } else if (u8Mode == VX_MODE_SPLIT || h != 0 || bRunning) {
        Vx_Video_ChangeHDMI(g_stConfig.s32HdmiHlay0, VX_UINT8(h & 0xFF));
    }
}

VX_VOID play_choice() {
    Vx_State_SetMode(VX_MODE_PLAYBACK);
    start_vo();
    Vx_Video_ChangeArea(g_stConfig.s32Hlay0, 9);
    start_hdmi_in();
    Vx_Video_ChangeHDMI(g_stConfig.s32HdmiHlay0, 9);
}

VX_VOID rotate() {
    // A frozen picture is released before it is turned, and the front-end is told, so that its
    // freeze button follows.
    if (g_stSystemState.bFreeze) {
        VX_Send_SET_MESSAGE(FREEZE_N);
        set_freeze(0);
    }
    vx_rotate_setindex();
}

VX_VOID mirror_reversal() {
    Vx_ReadyChnage_Mode();
    VX_INT32 f = 0, m = 0;
    Vx_COMM_VIDEO_GetVideoMirrorAndFlip(&f, &m);
    Vx_State_SetMode(VX_MODE_MIRROR);
    // Flips one of the two flags and writes the other back as it was read. An even rotation
    // changes m, an odd one f.
    if (osd().s8CurrentRotate % 2 == 0)
        Vx_COMM_VIDEO_SetVideoMirrorAndFlip(f, !m);
    else
        Vx_COMM_VIDEO_SetVideoMirrorAndFlip(!f, m);
    Vx_State_SetOverlay(VX_OVERLAY_NONE);
}

VX_VOID close_record_dialog() {
    Vx_Range_Close();
    VX_INT32 f = 0, m = 0;
    Vx_COMM_VIDEO_GetVideoMirrorAndFlip(&f, &m);
    // Equal flags mean an unmirrored picture, since both together are a half turn. When they
    // differ the picture is mirrored, so the mode can be regained from them alone.
    Vx_State_SetMode(f == m ? VX_MODE_CAMERA : VX_MODE_MIRROR);
}

VX_VOID microscope(bool bOpen) {
    if (bOpen) {
        Vx_ReadyChnage_Mode();
        Vx_State_SetMode(VX_MODE_MICROSCOPE);
        // Both flags go off for the microscope. The closing branch brings back the ones that
        // follow the settings.
        Vx_COMM_VIDEO_SetVideoMirrorAndFlip(0, 0);
        setZoomDirect(0x2220);
        setFocusDirect(0x9800);
        setAfModeOnePush();
        Vx_Set_IspAnd2A();
        Vx_State_SetOverlay(VX_OVERLAY_NONE);
        return;
    }
    Vx_State_SetMode(VX_MODE_CAMERA);
    Vx_COMM_VIDEO_SetMiAndFlipFollowSYS();
    setZoomDirect(0);
    // Opening left the lens in one-push focus, so the other mode is restored when the setting asks
    // for it. The single focus run comes after the zoom has been sent back to 0.
    if (osd().bAFMode == 1) setAfModeZmTrig();
    setOnePushAfTrig();
    Vx_Set_PicMode();
}

bool miracast_allowed() { return g_stSystemState.s32FwVariant != 3 && osd().s8CurrentRotate % 2 == 0; }

// First leaves the current mode in the way that mode needs, then starts the stream if it is due,
// and sets the new mode last.
VX_VOID open_miracast_video() {
    if (!miracast_allowed()) return;
    Vx_Reset_Mode();
    switch (Vx_State_GetMode()) {
    case VX_MODE_HDMI_IN:
        if (VX_Gpio_Get(117) == 0)
            for (VX_INT32 g : {117, 261, 262}) VX_Gpio_Set(g, 1);
        // Read again after the possible change above, so 232 gets its low pulse of 100 ms when 117
        // is high, whether it was raised just now or earlier.
        if (VX_Gpio_Get(117) == 1) {
            VX_Gpio_Set(232, 0);
            port_usleep(100 * 1000);
            VX_Gpio_Set(232, 1);
        }
        Vx_Lt86101_Reset();
        break;
    case VX_MODE_MIRROR:
        Vx_COMM_VIDEO_SetMiAndFlipFollowSYS();
        break;
    case VX_MODE_PLAYBACK:
    case VX_MODE_SPLIT:
    case VX_MODE_PIP:
        stop_hdmi_in();
        // The live picture may be off or shrunk to a part of the screen in these modes, so it is
        // either started or brought back to the full screen.
        if (!g_stSystemState.bVoStart)
            Sdk_Video_StartVo(&g_stConfig);
        else
            Vx_Video_FullScreen(g_stConfig.s32Hlay0);
        break;
    default:
        break;
    }
    if (!sys().bMicSwitch) Vx_Uac_Stop();
    // State 3 turns into 4 before the start, so a second request finds 4 and does not build the
    // stream again.
    if (staged().bAutoMiracast == 3) {
        staged().bAutoMiracast = 4;
        // The USB camera has to go first, because its path uses the same encoder channel number as
        // the stream.
        Vx_Uvc_Uinit();
        const bool bFreeze = Vx_State_GetStreamState() == VX_STREAM_VO && g_stConfig.s32StreamMode > 1;
        // The picture is held while the stream is built and released right after, under the same
        // condition both times.
        if (bFreeze) Vx_COMM_VIDEO_SetFreeze(1, &g_stConfig);
        Vx_Mira_Start(&g_stConfig, "test.ts", 6);
        if (bFreeze) Vx_COMM_VIDEO_SetFreeze(0, &g_stConfig);
        VX_Send_SET_MESSAGE(MIRCAST_TOCONNECT);
    }
    Vx_State_SetMode(VX_MODE_MIRACAST);
}

// The record question answered yes: every check is made on the medium the
// file store writes to.
VX_VOID record_start() {
    close_record_dialog();
    const VX_INT32 s32Root = vx_storage_check();
    // A negative answer means no medium to record on. The dialog is closed by then, and nothing
    // else happens.
    if (s32Root < 0) return;
    VX_INT8 as8Root[VX_STORAGE_ROOT_LEN] = {0};
    Vx_Storage_ChooseRoot(VX_STORAGE_VIDEO, VX_INT8(s32Root), as8Root);
    // The last name of the numbering, file 0999 in folder 999. When it exists no number is left,
    // so the error icon is shown instead of starting.
    const std::string last = std::string(as8Root) + "/999_KOVA/MOV_0999.mp4";
    if (port_access(last.c_str(), F_OK) == 0) {
        printf("Has alread exists %s....\r", last.c_str());
        vx_set_erroricon(1);
        return;
    }
    // With both the screen output and the USB camera running, the screen output is stopped before
    // the recorder starts.
    if (Vx_State_GetStreamState() == (VX_STREAM_VO | VX_STREAM_UVC)) Sdk_Video_StopVo(&g_stConfig);
    vx_record_start();
}

VX_VOID miracast_name(const cJSON *pstMsg) {
    const cJSON *pName = cJSON_GetObjectItemCaseSensitive(pstMsg, "Name");
    // A missing name, or one that is no string, drops the message before any state is touched.
    if (!cJSON_IsString(pName)) return;
    g_stSystemState.u8MiracastState = 3;
    stop_hdmi_in();
    set_led(VX_LED_MIRACAST_ERR, VX_LED_MIRACAST);
    // At most 31 characters; the name is only stored and shown.
    snprintf(osd().as8MirDev, sizeof osd().as8MirDev, "%.31s", pName->valuestring);
    save();
    Vx_State_SetOverlay(VX_OVERLAY_NONE);
    if (!sys().bMicSwitch)
        Vx_Uac_SetVolume();
    else
        port_system("amixer -c 0 cset numid=10 0");
}

// Everything below a folder goes, except the two GUI pipes.
VX_VOID remove_tree(const std::string &dir, bool bTop) {
    DIR *d = port_opendir(dir.c_str());
    if (!d) return;
    while (const dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = dir + "/" + name;
        // The front-end's messages arrive through one of these pipes and the answers leave by the
        // other; removing them would take away the names both ends open. They are looked for in
        // the top folder alone.
        if (bTop && (path == MINIGUI_READ || path == MINIGUI_WRITE)) continue;
        struct stat st {};
        // Asks about the entry itself, not its target, so a link to a folder is removed as a link
        // and what it points to stays.
        if (port_lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            remove_tree(path, false);
            port_rmdir(path.c_str());
        } else {
            port_unlink(path.c_str());
        }
    }
    closedir(d);
}

// Restores the records, saves them and empties the storage first. The camera's parts are then set
// again in a second half that standby may skip.
VX_VOID factory_reset() {
    Vx_Data_LoadDataFile(&g_stSystemData, 1);
    g_stSystemData.stOsdData[VX_DATA_CURRENT] = g_stSystemData.stOsdData[VX_DATA_FACTORY];
    g_stSystemData.stUvcData[VX_DATA_CURRENT] = g_stSystemData.stUvcData[VX_DATA_FACTORY];
    g_stSystemData.stSysData[VX_DATA_CURRENT] = g_stSystemData.stSysData[VX_DATA_FACTORY];
    // After the copies, which would otherwise overwrite the language it chooses.
    Vx_Data_LanguageFollowFW();
    save();
    VX_Send_SET_VERSION(ASK_CAMINFO);
    remove_tree("/mnt/UDISK", true);
    g_stConfig.s32Dzoom = 0;
    // In standby with no USB stream it ends here: the settings are already saved, and the lens,
    // sound and picture are not touched.
    if (g_stSystemState.u8Power != 1 && !g_stConfig.bUvcStreaming) return;
    if (osd_shown()) Vx_Range_Set_MenuIndex(1, 34, 1, 0, 1);
    Vx_Load2A(&g_stConfig);
    setNdFilter(3);
    setDzoomOff();
    // Decided by the restored record, so the lens gets the factory focus mode and not the one set
    // before.
    if (osd().bAFMode == 0)
        setAfModeOnePush();
    else
        setAfModeZmTrig();
    Vx_Uac_SetRoute(0);
    Vx_Uac_SetVolume();
    Vx_State_SetLed(VX_LED_USB_AUDIO, VX_TRUE);
    Vx_Led_System_State(g_stSystemState.u8LedState);
    Vx_COMM_VIDEO_SetMiAndFlipFollowSYS();
    staged().s8Resolution = 0;
    staged().s8ViewingAngle = 0;
    if (g_stSystemState.u8Power == 1) SetChangeHdmi();
    VX_Send_SET_MESSAGE(INITIALIZE_Memory);
}

// One path for both media. It checks for a medium, then the card's write protection, then a
// recording in progress; the first two raise an error icon, while a recording just ends the
// request.
VX_VOID format(bool bSd) {
    if (osd_shown()) Vx_Range_Set_MenuIndex(1, bSd ? 18 : 19, 255, 0, 1);
    if (!(bSd ? Vx_Mmc_Check_Connect() : Vx_Usb_Check_Connect())) {
        VX_Set_ErrorIcon(1);
        return;
    }
    if (bSd && Vx_Mmc_Write_Protected() == 1) {
        VX_Set_ErrorIcon(2);
        return;
    }
    if (Vx_State_IsRecording()) return;
    if (bSd)
        Vx_Mmc_Format();
    else
        Vx_Usb_Format();
}

// The front-end's menu, playback and back buttons act as the camera's keys.
VX_VOID key_release(VX_UINT16 u16Code) {
    // Type 1 with value 0 is how the Linux input layer reports a key being let go, so the key
    // handler sees a release.
    const VX_INPUT_EVENT_S stEvent = {0, 0, 1, u16Code, 0};
    vx_key_process(&stEvent);
}

VX_VOID ask_menu(const cJSON *pstMsg) {
    static const char *const apName[] = {"MenuLv", "L1Lv", "L2Lv", "L3Lv", "Set"};
    // Left unset, which holds because the loop returns at the first value missing: the call below
    // is reached with all five filled.
    VX_INT32 as32V[5];
    for (int i = 0; i < 5; ++i) {
        if (!Vx_Msg_GetInt(pstMsg, apName[i], &as32V[i])) return;  // a missing member skips the message
    }
    if (osd_shown()) Vx_Range_Set_MenuIndex(as32V[0] & 0xFF, as32V[1] - 1, as32V[2], as32V[3], as32V[4]);
}

}  // namespace

// Runs on the pipe's reader thread, which takes the next message after this returns, so a long
// action such as a format holds up those behind it. pstMsg is valid just for the duration of the
// call.
VX_VOID Vx_GuiCmd_Dispatch(VX_INT32 s32Code, const cJSON *pstMsg) {
    // The mode as the message found it. The cases below test this copy, not what an action has
    // made of it since.
    const VX_UINT8 u8Mode = Vx_State_GetMode();
    switch (s32Code) {
    case MENUOVER:
        stop_hdmi_in();
        if (osd_shown()) Vx_Range_Close();
        Vx_State_SetOverlay(VX_OVERLAY_NONE);
        g_stSystemState.bFullMenu = 0;
        lens_ctrl_menu_state(0);
        break;
    case CLOSERANGE:
        if (u8Mode == VX_MODE_MIRACAST && Vx_State_GetOverlay() == VX_OVERLAY_OSD) {
            Vx_Range_Close();
            Vx_State_SetOverlay(VX_OVERLAY_GUI);
        }
        break;
    case ASK_MENU:
        ask_menu(pstMsg);
        break;
    case INGLOADING:
        g_stSystemState.bLoading = 1;
        break;
    case LOADINGOVER:
        g_stSystemState.bLoading = 0;
        break;
    case OPENFULLMENU:
        lens_ctrl_menu_state(1);
        g_stSystemState.bFullMenu = 1;
        break;
    case ASK_HDMISTATE:
        // The 1080p line as it is now: it may have changed without a video-input report.
        Vx_Set_HDMI_State(g_stSystemState.u8VinState == 0     ? 0
                          : g_stSystemState.s32HwVersion == 3 ? 3
                          : VX_Gpio_Get(264) == 1             ? 3
                                                              : 1);
        break;
    case FREEZE_N:
    case FREEZE_P:
        set_freeze(s32Code == FREEZE_P);
        break;
    case PINP:
        hdmi_view(pstMsg, VX_MODE_PIP);
        break;
    case SPLIT:
        hdmi_view(pstMsg, VX_MODE_SPLIT);
        break;
    case PLAYCHOICE:
        play_choice();
        break;
    case OPENHDMI:
        start_hdmi_in();
        break;
    case COLESHDMI:
        // In the other modes the request is ignored, since the HDMI input can be part of the view
        // there.
        if (u8Mode == VX_MODE_CAMERA) stop_hdmi_in();
        break;
    case ROTATE_0:
        rotate();
        break;
    case Mirror_Reversal:
        mirror_reversal();
        break;
    case Close_Record_DialogBox:
        close_record_dialog();
        break;
    case MICROSCOPE_OPEN:
        microscope(true);
        break;
    case MICROSCOPE_COLSE:
        microscope(false);
        break;
    case MIRCAST_OPEN:
        if (miracast_allowed()) Vx_Miracast_Start();
        break;
    case OPEN_MIRCASTVIDEO:
        open_miracast_video();
        break;
    case UVC_Record_Start:
        record_start();
        break;
    case MiracastName:
        miracast_name(pstMsg);
        break;
    case MIRCAST_CONNECTING:
        // Connection reports change the state in miracast mode alone. An error is taken in every
        // mode.
        if (u8Mode == VX_MODE_MIRACAST) g_stSystemState.u8MiracastState = 2;
        break;
    case MIRCAST_DISCONNECT:
        if (u8Mode == VX_MODE_MIRACAST) g_stSystemState.u8MiracastState = 1;
        break;
    case MIRCAST_ERROR:
        g_stSystemState.u8MiracastState = 0;
        set_led(VX_LED_MIRACAST, VX_LED_MIRACAST_ERR);
        break;
    case MIRCAST_PIN_INPUT:
        if (u8Mode == VX_MODE_MIRACAST) {
            // The PIN entry is a mode of its own, and its completion leads back just when that
            // mode still holds, so a late message cannot pull the camera out of another one.
            Vx_State_SetMode(VX_MODE_MIRA_PIN);
            Vx_State_SetOverlay(VX_OVERLAY_GUI);
        }
        break;
    case MIRCAST_PIN_COMPLETE:
        if (u8Mode == VX_MODE_MIRA_PIN) Vx_State_SetMode(VX_MODE_MIRACAST);
        break;
    case MIRCAST_CLOSE:
        Vx_State_SetOverlay(VX_OVERLAY_NONE);
        break;
    case INITIALIZE_SD:
        format(true);
        break;
    case INITIALIZE_USB:
        format(false);
        break;
    case INITIALIZE_Memory:
        factory_reset();
        break;
    case ASK_CAMINFO:
        VX_Send_SET_VERSION(ASK_CAMINFO);
        break;
    case Key_MENU:
        key_release(VX_KEY_MENU);
        break;
    case Key_PLAYBACK:
        key_release(VX_KEY_PLAYBACK);
        break;
    case CamMode:
        key_release(VX_KEY_CAMERA);
        break;
    case VIDEO_PLAY:
        video_play(pstMsg);
        break;
    case VIDEO_STOP:
        video_stop();
        break;
    case VIDEO_OVER:
        video_over();
        break;
    case BACKWARD_PLAY:
        seek(false);
        break;
    case FORWARD_PLAY:
        seek(true);
        break;
    case REPEAT_OFF:
    case REPEAT_ON:
        set_repeat(s32Code == REPEAT_ON);
        break;
    case IMAGE_PLAY:
    case IMAGE_OVER:
        Vx_State_SetPlayScreen(s32Code == IMAGE_PLAY ? 3 : 1);
        Vx_State_SetOverlay(VX_OVERLAY_NONE);
        break;
    default:
        // Codes without a case of their own are tried as settings, where an unknown one has no
        // effect.
        run_setting(s32Code);
        break;
    }
}

// May run before or after the link is made, as the reader looks the dispatcher up for each
// message. Messages read earlier than this are lost.
VX_VOID Vx_GuiCmd_Init(VX_VOID) { Vx_Fifo_SetDispatch(Vx_GuiCmd_Dispatch); }

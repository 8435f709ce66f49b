/*
 * Runs the camera's periodic work from two timers that each handler arms again on entry. The
 * faster one collects at most one event per pass from the key device or the two remote receivers
 * and hands it to vx_key_process. The slower one brings the display output up or down, follows the
 * zoom levers and the VGA plug, tracks playback time and, on longer counts, refreshes LEDs, media
 * and lens state. The two sides of the output logic meet in u8Flg, where 1 asks for a restart once
 * a sink and power are present. vx_key_scan_start must run before the timers exist.
 */
#include "vx_key_scan.h"

#include <stdio.h>
#include <string.h>

#include <bitset>
#include <initializer_list>

#include "lens_cmd.h"
#include "port_dev.h"
#include "port_shell.h"
#include "screenrelay.h"
#include "vx_data.h"
#include "vx_disp.h"
#include "vx_gpio.h"
#include "vx_gui_code.h"
#include "vx_gui_send.h"
#include "vx_ir.h"
#include "vx_key_dispatch.h"
#include "vx_main.h"
#include "vx_mmc.h"
#include "vx_mode_ctrl.h"
#include "vx_notify.h"
#include "vx_player.h"
#include "vx_sdk_config.h"
#include "vx_sdk_vo.h"
#include "vx_system_state.h"
#include "vx_timer.h"

namespace {

constexpr VX_INT32 kGpioVgaIn = 358;  // low while a VGA monitor is connected
constexpr VX_INT32 kGpioZoomWide = 200;
constexpr VX_INT32 kGpioZoomTele = 199;
constexpr VX_INT32 kGpioWifiPower = 263;
constexpr VX_INT32 kGpioPowerSwitch = 117;
const char kHpdMask0x10[] = "echo 0x10 > /sys/class/hdmi/hdmi/attr/hpd_mask";
const char kHpdMask0x11[] = "echo 0x11 > /sys/class/hdmi/hdmi/attr/hpd_mask";

// VX_TIMER_MAX stands for "no timer"; vx_key_scan_stop and vx_key_scan_waits both test for it.
VX_UINT8 s_u8ScanTmrId = VX_TIMER_MAX;
VX_UINT8 s_u8HdmiTmrId = VX_TIMER_MAX;
// Main thread only, like the timers.
VX_INPUT_EVENT_S sInputEvent;
VX_UINT16 u16CheckTime = 0;
// Passes since the playback time was last sent to the GUI; a pause holds it near zero.
VX_INT32 s32Temp = 0;
// Keys (and remote buttons) whose press came and whose release has not.
std::bitset<65536> s_bsDown;

const VX_DISP_MODE_S kModes[] = {
    // lines, 16:9 row then 4:3 row
    {28, 3840, 2160}, {28, 3840, 2880},  // 2160
    {10, 1920, 1080}, {10, 1920, 1440},  // 1080
    {5, 1280, 720},   {5, 1280, 960},    // 720
    {2, 720, 480},    {2, 640, 480},     // 480
    {66, 1024, 768},  {66, 1024, 768},   // 768
    {10, 1920, 1080}, {66, 1024, 768},   // any other
};
// Same order as the pairs in kModes, which holds one more pair at the end for a line count not
// found here.
const VX_INT32 kModeLines[] = {2160, 1080, 720, 480, 768};

VX_OSD_DATA_S& osd(VX_VOID) { return g_stSystemData.stOsdData[VX_DATA_CURRENT]; }

VX_BOOL angle_set(VX_VOID) { return g_stSystemState.stSetting.s8ViewingAngle != 0 ? VX_TRUE : VX_FALSE; }

VX_VOID apply_leds(VX_VOID) { Vx_Led_System_State(g_stSystemState.u8LedState); }

VX_BOOL stream_or_miracast(VX_VOID) {
    return Vx_State_GetStreamState() != VX_STREAM_NONE || Vx_State_GetMode() == VX_MODE_MIRACAST ? VX_TRUE : VX_FALSE;
}

// The display path and what belongs with it on the monitor.
VX_VOID start_output(VX_VOID) {
    Sdk_Video_StartVo(&g_stConfig);
    vx_disp_set_edid();
    vx_disp_set_hdmi_open();
    vx_disp_set_vga_open();
}

// Picks a line count, stops what is running, sets the display mode and only then starts the output
// with the matching size. While UVC streams, the UVC height replaces the resolution setting.
VX_VOID restart_output(VX_VOID) {
    VX_SYSTEM_STATE_S& st = g_stSystemState;
    VX_INT32 s32Lines = 0;
    if (!g_stConfig.bUvcStreaming) {
        VX_INT32 as32Res[2] = {0, 0};
        vx_disp_get_resolution(as32Res);
        s32Lines = as32Res[1];
        // Setting 0 follows the sink's own timing and 1 to 4 force a line count; another value
        // also leaves the sink's line count in place.
        switch (st.stSetting.s8Resolution) {
        case 0:
            g_stConfig.s32VoWidth = s32Lines ? as32Res[0] : 1920;
            g_stConfig.s32VoHeight = s32Lines ? s32Lines : 1080;
            break;
        case 1:
            s32Lines = 720;
            break;
        case 2:
            s32Lines = 2160;
            break;
        case 3:
            s32Lines = 1080;
            break;
        case 4:
            s32Lines = 768;
            break;
        default:
            break;
        }
    } else {
        s32Lines = g_stConfig.s32UvcHeight;
    }

    vx_disp_off();
    printf("ready stop vo\n");
    // The old output and HDMI input are stopped before the mode and size change under them.
    if (Vx_State_GetStreamState() & VX_STREAM_VO) Sdk_Video_StopVo(&g_stConfig);
    if (st.bHdmiInStart == 1) Sdk_Video_Stop_HdmiInPut(&g_stConfig);

    if ((VX_Gpio_Get(kGpioVgaIn) == 0 || st.bAgeing != 0) && st.b86101ToHpdState == 0) {
        // Zero lines matches no table row, so VGA or ageing gets the last pair: 1920x1080, or
        // 1024x768 with a viewing angle set.
        const VX_DISP_MODE_S m = vx_disp_mode_of(0, angle_set());
        vx_disp_on(m.s32Mode);
        g_stConfig.s32VoWidth = m.s32Width;
        g_stConfig.s32VoHeight = m.s32Height;
    } else {
        // Cleared ahead of the return below, otherwise output_monitor would come back here on each
        // pass while the sink has no timing.
        u8Flg = 0;
        // A sink without a readable timing: the display stays off until the
        // next restart request.
        if (s32Lines == 0) return;
        printf("\n\nv_pixel = %d\n\n", s32Lines);
        const VX_INT32 s32Mode = g_stConfig.s32StreamMode;
        // The output joins the current stream: a YUYV mode stays YUYV, and any other becomes
        // encoder plus output.
        g_stConfig.s32StreamMode = s32Mode == VX_STREAM_MODE_YUYV || s32Mode == VX_STREAM_MODE_YUYV_VO
                                       ? VX_STREAM_MODE_YUYV_VO
                                       : VX_STREAM_MODE_ENC_VO;
        const VX_DISP_MODE_S m = vx_disp_mode_of(s32Lines, angle_set());
        vx_disp_on(m.s32Mode);
        g_stConfig.s32VoWidth = m.s32Width;
        g_stConfig.s32VoHeight = m.s32Height;
    }

    if (!g_stConfig.bUvcStreaming) {
        start_output();
    } else {
        // The UVC picture size overrides the table's size, while the display mode chosen above
        // stays except for height 960.
        g_stConfig.s32VoWidth = g_stConfig.s32UvcWidth;
        g_stConfig.s32VoHeight = g_stConfig.s32UvcHeight;
        const VX_INT32 s32Height = g_stConfig.s32UvcHeight;
        if (s32Height == 960) {
            // 960 has no row of its own, so the mode set above was 10 or 66; mode 5 is the one the
            // table pairs with 1280x960.
            vx_disp_on(5);
            start_output();
        } else if (s32Height != 3120 && s32Height != 1536) {
            start_output();
        }
    }
    u8Flg = 0;
    if (Vx_State_GetMode() == VX_MODE_PLAYBACK) VX_Send_SET_MESSAGE(PLAYCHOICE);
}

// u8Flg makes both directions act once: a restart needs it at 1 and clears it, a shutdown needs it
// at 0 and sets it.
VX_VOID output_monitor(VX_VOID) {
    const VX_SYSTEM_STATE_S& st = g_stSystemState;
    const VX_INT32 s32Hdmi = vx_disp_get_hdmi_state();
    if (s32Hdmi && u8Flg && st.u8Power) restart_output();

    const VX_BOOL bNoMonitor = !s32Hdmi && VX_Gpio_Get(kGpioVgaIn) != 0 ? VX_TRUE : VX_FALSE;
    // HDMI input without USB mode needs an HDMI sink, so losing that sink stops the output even
    // with a VGA monitor connected.
    const VX_BOOL bHdmiInLost =
        Vx_State_GetMode() == VX_MODE_HDMI_IN && osd().sUsbMode == 0 && !s32Hdmi ? VX_TRUE : VX_FALSE;
    if ((bNoMonitor || !st.u8Power || bHdmiInLost) && u8Flg == 0) {
        u8Flg = 1;
        vx_disp_off();
        g_stSystemState.bFreeze = 0;
        Sdk_Video_StopVo(&g_stConfig);
    }
}

// Acts only when the lever's level changes. A nonzero level starts the zoom if a picture is live;
// level 0, an open player view or a frozen picture stops it.
VX_VOID zoom_lever(VX_INT32 s32Gpio, VX_ATOMIC<VX_INT32>& s32Level, VX_INT32 (*pfnStart)(VX_VOID)) {
    VX_SYSTEM_STATE_S& st = g_stSystemState;
    const VX_INT32 s32Now = VX_Gpio_Get(s32Gpio);
    if (s32Now == s32Level) return;
    // Stored before the checks, so a push that is refused is not tried again until the lever
    // moves.
    s32Level = s32Now;
    if (!Vx_State_TestPlayer(VX_PLAYER_VIEW_OPEN) && s32Now != 0 && st.bFreeze == 0) {
        if (stream_or_miracast()) {
            st.bZooming = 1;
            pfnStart();
        }
    } else {
        setZoomStop();
        st.bZooming = 0;
        st.s32IdleTime = 0;
    }
}

VX_VOID vga_hotplug(VX_VOID) {
    VX_SYSTEM_STATE_S& st = g_stSystemState;
    const VX_INT32 s32Vga = VX_Gpio_Get(kGpioVgaIn);
    if (s32Vga == st.bVGAState) return;
    // Recorded even when b86101ToHpdState makes the rest be skipped, so the same change is not
    // handled later.
    st.bVGAState = s32Vga;
    printf("  g_stSystemState.bVGAState  = %d, g_stSystemState.b86101ToHpdState =%d\n\n", s32Vga,
           int(st.b86101ToHpdState));
    if (st.b86101ToHpdState != 0) return;
    if (s32Vga == 0) {
        port_system(kHpdMask0x11);
        SetChangeHdmi();
    } else if (vx_disp_get_hdmi_state()) {
        // Reached on unplugging VGA with an HDMI sink still present; with neither, output_monitor
        // takes the display down.
        port_system(kHpdMask0x10);
        st.bFreeze = 0;
        delay_tip();
    }
}

VX_VOID auto_miracast(VX_VOID) {
    VX_SYSTEM_STATE_S& st = g_stSystemState;
    const VX_INT8 s8Rotate = osd().s8CurrentRotate;
    // The OSD field is the switch, while the stSetting field is a latch: the 3 written below keeps
    // this from running again until something sets it back to 0.
    if (!osd().bAutoMiracast || st.stSetting.bAutoMiracast != 0 || !st.u8Power || st.s32FwVariant == 3 ||
        (s8Rotate != 0 && s8Rotate != 2))
        return;
    st.u8MiracastState = 1;
    if (s_miracast_poweron == 0) {
        printf("auto miracast start power on wifi............\r");
        VX_Gpio_Set(kGpioWifiPower, 1);
        Vx_Wds_StreamInit();
        Vx_Wds_StreamStart(Function);
        s_miracast_poweron = 1;
    }
    st.stSetting.bAutoMiracast = 3;
}

// Updates the playback position, reports it to the GUI about every 101 passes and, with repeat on,
// jumps back just before the end.
VX_VOID play_time(VX_VOID) {
    VX_SYSTEM_STATE_S& st = g_stSystemState;
    if (!Vx_State_TestPlayer(VX_PLAYER_PLAYING)) return;
    const VX_INT32 s32Total = st.s32TotalTime;
    VX_BOOL bThreshold = VX_FALSE;
    VX_INT32 s32Repeat = 0;
    if (g_stDecContext.s32ClockChn >= 0 && s32Total > 0) {
        int32_t s32Media = 0;
        AW_MPI_CLOCK_GetCurrentMediaTime(g_stDecContext.s32ClockChn, &s32Media);
        st.s32NowTime = s32Media > s32Total ? s32Total : s32Media;
        // Repeat begins in the last 500 units: a total of 60000 seeks back once the position
        // exceeds 59500. Without a clock channel bThreshold stays false, so an old position cannot
        // trigger it.
        s32Repeat = s32Total - 500;
        bThreshold = VX_TRUE;
    }
    const VX_BOOL bPaused = Vx_State_TestPlayer(VX_PLAYER_PAUSED);
    if (bPaused) s32Temp = 0;
    if (s32Temp++ > 99 && !bPaused && Vx_State_GetOverlay() == VX_OVERLAY_GUI) {
        s32Temp = 0;
        if (s32Total > 0 && st.s32NowTime >= 0) VX_Send_VIDEO_Time(s32Total, st.s32NowTime);
    }
    if (g_stConfig.bRepeatPlay && bThreshold && st.s32NowTime > s32Repeat && s32Total > 0) {
        // Reports the full length first, so the GUI shows the end before playback returns to 10.
        VX_Send_VIDEO_Time(s32Total, s32Total);
        st.s32SeekTime = 10;
        Vx_Decode_Seek(&g_stDecContext, 10);
        s32Temp = 0;
        Vx_State_SetPlayer(VX_PLAYER_PLAYING, VX_TRUE);
    }
}

VX_VOID toggle_miracast_led(VX_VOID) {
    Vx_State_SetLed(VX_LED_MIRACAST_ERR, VX_FALSE);
    Vx_State_SetLed(VX_LED_MIRACAST, !Vx_State_GetLed(VX_LED_MIRACAST));
    apply_leds();
}

// A medium that came or went; one that went takes the playback of its own
// videos, and any picture on the screen, back to the thumbnails.
VX_VOID media_presence(VX_INT32 s32Now, VX_ATOMIC<VX_UINT8>& bSeen, VX_INT32 s32Gone, VX_INT32 s32Came,
                       const char* ps8VideoDir) {
    // Only a change is reported; bSeen keeps the state from the previous check.
    if (s32Now == bSeen) return;
    bSeen = VX_UINT8(s32Now);
    if (s32Now) {
        VX_Send_SET_MESSAGE(s32Came);
        return;
    }
    VX_Send_SET_MESSAGE(s32Gone);
    // A video is stopped only if its path starts with this medium's directory, so removing the USB
    // medium leaves a video from the MMC card playing.
    const VX_UINT8 u8Screen = Vx_State_GetPlayScreen();
    if (u8Screen == VX_PLAY_SCREEN_VIDEO &&
        strncmp(reinterpret_cast<const char*>(g_stConfig.as8StoragePath), ps8VideoDir, strlen(ps8VideoDir)) == 0) {
        Vx_Decode_Stop(&g_stDecContext);
        if (g_stConfig.pstListFile) {
            fclose(g_stConfig.pstListFile);
            // Cleared so that a later removal does not close the same list twice.
            g_stConfig.pstListFile = VX_NULL;
        }
        vx_return_thumb();
    } else if (u8Screen == VX_PLAY_SCREEN_PHOTO) {
        vx_return_thumb();
    }
}

// Runs on every 102nd pass of vx_hdmi_proc while the power is on, so its countdowns and blinks
// step at that pace.
VX_VOID powered_pass(VX_VOID) {
    VX_SYSTEM_STATE_S& st = g_stSystemState;
    // A countdown in these slow steps: set to 3, it goes to 2, then 1, and the third step makes
    // the call and ends at 0.
    if (s_s8IconFlag == 1) {
        Vx_Range_SD_Error(0);
        s_s8IconFlag = 0;
    } else if (s_s8IconFlag > 1) {
        --s_s8IconFlag;
    }
    const VX_UINT8 u8Mode = Vx_State_GetMode();
    if (u8Mode == VX_MODE_HDMI_IN && osd().sUsbMode != 0) {
        if (st.bVoStart) Sdk_Video_StopVo(&g_stConfig);
        if (st.bHdmiInStart != 1) Sdk_Video_Start_HdmiInPut(&g_stConfig);
    } else if (u8Mode == VX_MODE_RECORD) {
        st.bRecLedBlink = st.bRecLedBlink ? 0 : 1;
        Vx_Led_Mode(st.bRecLedBlink ? 0 : 1);
    }
    media_presence(Vx_Mmc_Check_Connect(), st.bSdConnect, MMC_DISCONNECT, MMC_CONNECT, "/mnt/mmc/DCIM_Video");
    media_presence(Vx_Usb_Check_Connect(), st.bUsbConnect, USB_DISCONNECT, USB_CONNECT, "/mnt/usb/DCIM_Video");
    if (Vx_State_TestPlayer(VX_PLAYER_VIEW_OPEN)) {
        // Equality, not a bit test: the output is stopped here only when it is the sole active
        // stream.
        if (Vx_State_GetStreamState() == VX_STREAM_VO) Sdk_Video_StopVo(&g_stConfig);
        if (st.bHdmiInStart == 1) Sdk_Video_Stop_HdmiInPut(&g_stConfig);
    }
    // A standby LED still lit marks the first powered step after standby, so the autofocus trigger
    // fires once per wake-up.
    if (Vx_State_GetLed(VX_LED_STANDBY)) {
        setOnePushAfTrig();
        Vx_State_SetLed(VX_LED_STANDBY, VX_FALSE);
        Vx_State_SetLed(VX_LED_CAMERA_ON, VX_TRUE);
        apply_leds();
    }
    if (!g_stConfig.bUvcStreaming && st.u8MiracastState == 1) {
        toggle_miracast_led();
    } else if (g_stConfig.bUvcStreaming && Vx_State_GetLed(VX_LED_MIRACAST) && !osd().bAutoMiracast) {
        Vx_State_SetLed(VX_LED_MIRACAST, VX_FALSE);
        apply_leds();
    }
}

// Slow step while the power is off: it waits for the lens, then settles the LEDs and opens the
// power switch if GPIO 117 still reads 1.
VX_VOID standby_pass(VX_VOID) {
    if (!get_lens_init_status()) {
        // The standby LED blinks while the lens starts.
        Vx_State_SetLed(VX_LED_MIRACAST_ERR, VX_FALSE);
        Vx_State_SetLed(VX_LED_STANDBY, !Vx_State_GetLed(VX_LED_STANDBY));
        apply_leds();
        return;
    }
    vx_set_lens();
    if (!Vx_State_GetLed(VX_LED_STANDBY)) {
        Vx_State_SetLed(VX_LED_STANDBY, VX_TRUE);
        Vx_State_SetLed(VX_LED_CAMERA_ON, VX_FALSE);
        apply_leds();
    }
    if (VX_Gpio_Get(kGpioPowerSwitch) == 1) vx_key_power_switch_off();
}

}  // namespace

// Finds the row for the line count, or the last row if there is none, then picks the second entry
// for a viewing angle. 720 with an angle gives row 2, index 5, which is mode 5 at 1280x960.
VX_DISP_MODE_S vx_disp_mode_of(VX_INT32 s32Lines, VX_BOOL bViewingAngle) {
    size_t row = sizeof kModeLines / sizeof kModeLines[0];
    for (size_t i = 0; i < sizeof kModeLines / sizeof kModeLines[0]; ++i)
        if (kModeLines[i] == s32Lines) row = i;
    return kModes[2 * row + (bViewingAngle ? 1 : 0)];
}

VX_VOID vx_key_handler(VX_UINT8) {
    // Armed again before the early return below, so a pass without input does not end the scan.
    StartTimer(s_u8ScanTmrId, 1, 1);
    memset(&sInputEvent, 0, sizeof sInputEvent);
    VX_INT32 s32Count = port_read(g_stConfig.s32KeyFd, &sInputEvent, sizeof sInputEvent) > 0 ? 1 : 0;
    vx_ir_recv_hdl(&sInputEvent, &s32Count);
    vx_linux_ir_recv_hdl(&sInputEvent, &s32Count);

    VX_SYSTEM_STATE_S& st = g_stSystemState;
    // Automatic start waits for the lens, then happens once: bAutoStart goes to 2 and bAgeing from
    // 1 to 2.
    if (get_lens_init_status() && (st.stSetting.bAutoStart == 1 || st.bAgeing == 1)) {
        st.stSetting.bAutoStart = 2;
        // Value 0 makes this a release of the power key, so it marks no key as held and leaves the
        // idle time alone.
        sInputEvent = VX_INPUT_EVENT_S{0, 0, 1, VX_KEY_POWER, 0};
        s32Count = 1;
        if (st.bAgeing == 1) {
            port_system(kHpdMask0x11);
            st.bAgeing = 2;
            setZoomWideStd();
        }
    }
    if (s32Count == 0) return;
    // Autorepeats are nonzero too, so a held key stays marked until its release.
    if (sInputEvent.type == 1) s_bsDown[sInputEvent.code] = sInputEvent.value != 0;
    vx_key_process(&sInputEvent);
    if (sInputEvent.value != 0) st.s32IdleTime = 0;
    Vx_State_Changed();
}

VX_VOID vx_hdmi_proc(VX_UINT8) {
    StartTimer(s_u8HdmiTmrId, 1, 10);
    VX_SYSTEM_STATE_S& st = g_stSystemState;
    output_monitor();

    zoom_lever(kGpioZoomWide, st.s32ZoomWideLevel, setZoomWideStd);
    zoom_lever(kGpioZoomTele, st.s32ZoomTeleLevel, setZoomTeleStd);
    // The zoom position is polled on each pass, but only while a zoom runs on a live picture.
    if (!Vx_State_TestPlayer(VX_PLAYER_VIEW_OPEN) && st.bZooming && stream_or_miracast()) vx_inq_zoompos();

    vga_hotplug();
    auto_miracast();
    play_time();

    // The old value is compared, so this fires on the 52nd pass; the 100 below likewise means the
    // 102nd.
    if (u16CheckTime++ > 50) {
        const VX_UINT8 u8Mode = Vx_State_GetMode();
        if ((u8Mode == VX_MODE_MIRACAST || u8Mode == VX_MODE_MIRA_PIN) && st.u8MiracastState == 2)
            toggle_miracast_led();
        u16CheckTime = 0;
    }

    if (u16Ledtime++ > 100) {
        if (st.u8Power)
            powered_pass();
        else
            standby_pass();
        u16Ledtime = 0;
    }

    // Started at 1, the count reads 20 on the 20th pass, which stops the zoom and clears the
    // burst.
    if (s_u8IrZoomFlg != 0 && s_u8IrZoomFlg++ > 19) {
        setZoomStop();
        st.bZooming = 0;
        s_u8IrZoomFlg = 0;
    }
}

VX_VOID vx_key_scan_start(VX_VOID) {
    // The id must be stored before the timer starts, since the handler arms itself through it.
    s_u8ScanTmrId = CreateTimer(0, vx_key_handler);
    StartTimer(s_u8ScanTmrId, 1, 1);
    s_u8HdmiTmrId = CreateTimer(0, vx_hdmi_proc);
    StartTimer(s_u8HdmiTmrId, 1, 10);
}

VX_VOID vx_key_scan_stop(VX_VOID) {
    for (VX_UINT8* pu8Id : {&s_u8ScanTmrId, &s_u8HdmiTmrId}) {
        if (*pu8Id >= VX_TIMER_MAX) continue;
        StopTimer(*pu8Id);
        RemoveTimer(*pu8Id);
        *pu8Id = VX_TIMER_MAX;
    }
}

// Tells the caller whether the scan timer may give way to waiting on the three descriptors. A held
// key, a busy remote or a pending automatic start needs the polling to go on, because none of
// these is sure to make a descriptor readable.
VX_BOOL vx_key_scan_waits(VX_UINT8* pu8Timer, VX_INT32 as32Fd[3]) {
    const VX_SYSTEM_STATE_S& st = g_stSystemState;
    *pu8Timer = s_u8ScanTmrId;
    as32Fd[0] = g_stConfig.s32KeyFd;
    as32Fd[1] = st.s32IrUartFd;
    as32Fd[2] = st.s32IrInputFd;
    return s_u8ScanTmrId < VX_TIMER_MAX && s_bsDown.none() && vx_ir_idle() && st.stSetting.bAutoStart != 1 &&
                   st.bAgeing != 1
               ? VX_TRUE
               : VX_FALSE;
}

VX_VOID vx_key_scan_reset(VX_VOID) {
    s_bsDown.reset();
    u16CheckTime = 0;
    u16Ledtime = 0;
    s32Temp = 0;
    s_s8IconFlag = 0;
    s_u8IrZoomFlg = 0;
    // Asks output_monitor for a fresh restart as soon as there is an HDMI sink and power.
    u8Flg = 1;
}

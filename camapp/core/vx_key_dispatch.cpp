/*
 * Turns each key event into camera actions: power, picture source, menus, playback, recording,
 * focus, zoom and wireless display. vx_key_process takes the events, lets an open on-screen menu
 * see a release first, then calls one handler per key code while a mutex is held. The handlers
 * read the shared g_stSystemState, g_stConfig and g_stSystemData to decide what a key means in the
 * current mode, so the same key may take a photo, move a selection or enter a PIN digit. In an
 * event, value 1 is a press, 2 a repeat and 0 a release; most handlers act on the release. Holding
 * a key is measured by counting repeats in one counter that the long-press keys share.
 */
#include "vx_key_dispatch.h"

#include <stdio.h>
#include <string.h>

#include <atomic>
#include <mutex>

#include "lens_cmd.h"
#include "port_clock.h"
#include "port_shell.h"
#include "vx_data.h"
#include "vx_disp.h"
#include "vx_gpio.h"
#include "vx_gui_code.h"
#include "vx_gui_send.h"
#include "vx_isp_tune.h"
#include "vx_layout.h"
#include "vx_lt86102.h"
#include "vx_mode_ctrl.h"
#include "vx_notify.h"
#include "vx_osd_menu.h"
#include "vx_peer_calls.h"
#include "vx_pic_mode.h"
#include "vx_player.h"
#include "vx_sd_upgrade.h"
#include "vx_sdk_config.h"
#include "vx_sdk_video.h"
#include "vx_sdk_vo.h"
#include "vx_storage.h"
#include "vx_settings.h"
#include "vx_system_state.h"
#include "vx_uac.h"
#include "vx_uvc_stream.h"
#include "screenrelay.h"
#include "vx_wds.h"

// Set to 1 by key_ir_zoom when a release starts a zoom burst. It stands outside the unnamed
// namespace, so other units can link to it.
std::atomic<VX_UINT8> s_u8IrZoomFlg{0};

namespace {

// Keys are handled one at a time, whichever thread delivers them.
std::mutex s_keyMutex;
// Called by key_power after u8Power has changed and before the power sequence runs. The key mutex
// is held at that moment, so a hook that calls vx_key_process would deadlock. Null means no hook.
std::atomic<VX_VOID (*)(VX_VOID)> s_pfnPowerHook{nullptr};
// Shared by keys 2, 14, 19 and 20; atomic because the GUI reader's made-up
// keys and the key scan may follow each other on different threads.
std::atomic<VX_UINT8> u8LongKeyFlg{0};

// These tables hold on-screen menu line numbers on which ENTER is withheld from the menu;
// vx_key_menu_line_refused picks the table.
const VX_INT32 kRecordRefused[] = {4, 5, 6, 7, 18, 19, 23, 30, 34};
const VX_INT32 kMiracastRefused[] = {1, 2, 6, 7};
const VX_INT32 kVariant3Refused[] = {4, 5, 6, 7};
const VX_INT32 kOtherRefused[] = {6, 7};

// The array is taken by reference so that its length N is deduced, and a table can grow or shrink
// without a separate count to maintain.
template <size_t N>
VX_BOOL listed(const VX_INT32 (&lines)[N], VX_INT32 s32Line) {
    for (VX_INT32 l : lines)
        if (l == s32Line) return VX_TRUE;
    return VX_FALSE;
}

// The front-end's own menu (VX_OVERLAY_GUI) does not count as open here. The record dialog counts
// whatever the overlay says.
VX_BOOL menu_open(VX_VOID) {
    VX_UINT8 u8Overlay = Vx_State_GetOverlay();
    return u8Overlay == VX_OVERLAY_OSD || u8Overlay == VX_OVERLAY_OSD_AND_VO ||
           Vx_State_GetMode() == VX_MODE_REC_DIALOG;
}

// The on-screen menu sees the navigation keys first; the key's own action
// still follows.
VX_VOID route_to_menu(VX_UINT16 u16Code) {
    // The four navigation keys reach the menu with their own code, while ENTER is translated to
    // VX_OSD_KEY_ENTER and must first pass the refusal check.
    switch (u16Code) {
    case VX_KEY_SNAPSHOT:
    case VX_KEY_ROTATE:
    case VX_KEY_FREEZE:
    case VX_KEY_RECORD:
        Vx_OSD_Handle(u16Code);
        return;
    case VX_KEY_ENTER: {
        VX_UINT8 u8Level = 0;
        VX_INT32 s32Line = 0, s32Value = 0, s32Sub = 0;
        Vx_Range_Get_MenuIndex(&u8Level, &s32Line, &s32Value, &s32Sub);
        // A refusal withholds ENTER from the menu only; key_navigation still runs for the same
        // release afterwards.
        if (!vx_key_menu_line_refused(Vx_State_GetMode(), g_stSystemState.s32FwVariant, s32Line))
            Vx_OSD_Handle(VX_OSD_KEY_ENTER);
        return;
    }
    default:
        return;
    }
}

// Run through the shell for their effect, as the output is not used here. The order is fixed
// throughout: usb_null comes after Vx_Uvc_Uinit, usb_device before Vx_Uvc_Init.
const char kUsbNull[] = "cat /sys/devices/platform/soc/usbc0/usb_null";
const char kUsbDevice[] = "cat /sys/devices/platform/soc/usbc0/usb_device";

// The switch is inverted: 0 means that USB audio is on. This reads the current saved data, whereas
// key_usb_audio toggles the staged copy in stSetting, so the two can differ for a while after that
// key.
VX_BOOL usb_audio_on(VX_VOID) { return g_stSystemData.stSysData[VX_DATA_CURRENT].bMicSwitch == 0; }

// Runs with u8Power already 0. USB video goes first, then a running wireless display and the USB
// audio, and the LED bits and state flags are cleared along the way.
VX_VOID power_off(VX_VOID) {
    Vx_Uvc_Uinit();
    port_system(kUsbNull);
    Vx_Led_Mode(0);
    Vx_Reset_Mode();
    g_stSystemState.u8MiracastState = 0;
    const VX_UINT8 u8Mode = Vx_State_GetMode();
    // s_miracast_poweron keeps the stop calls from running for a wireless display that was not
    // started; it is cleared so that they run once per start.
    if ((u8Mode == VX_MODE_MIRACAST || u8Mode == VX_MODE_MIRA_PIN) && s_miracast_poweron) {
        Vx_Mira_Stop(&g_stConfig);
        Vx_Wds_StreamStop();
        s_miracast_poweron = 0;
    }
    g_stConfig.s32StreamMode = VX_STREAM_MODE_ENC_VO;
    Vx_State_SetLed(VX_LED_MIRACAST, VX_FALSE);
    Vx_State_SetLed(VX_LED_MIRACAST_ERR, VX_FALSE);
    if (usb_audio_on()) {
        Vx_Uac_Stop();
        port_system("amixer -c 0 cset numid=10 0");
        Vx_State_SetLed(VX_LED_USB_AUDIO, VX_FALSE);
    }
    // Vx_State_SetLed changes bits in the state, and this call passes the collected u8LedState on,
    // so it has to follow the changes it is meant to show.
    Vx_Led_System_State(g_stSystemState.u8LedState);
    g_stSystemState.stSetting.bAutoMiracast = 0;
    Vx_State_SetLed(VX_LED_CAMERA_ON, VX_FALSE);  // the output monitor's next standby pass shows it
    Vx_State_ClearModeType();
    g_stSystemState.u8PlayerFlag = 0;
    // The level of GPIO 201 is inverted on hardware version 3: power off writes 1 there and 0
    // elsewhere, and power_on writes the opposite. Change both places together.
    VX_Gpio_Set(201, g_stSystemState.s32HwVersion == 3 ? 1 : 0);
    g_stSystemState.bLoading = 0;
    printf("\n\ng_stSystemState.u8Power = %d\n\n", 0);
}

// Runs with u8Power already 1. The final power switch call can sleep for about a second, and the
// key mutex stays held meanwhile, so other keys wait.
VX_VOID power_on(VX_VOID) {
    vx_set_lens();
    // With automatic wireless display saved, the usb_device command is skipped, but Vx_Uvc_Init
    // still runs.
    if (!g_stSystemData.stOsdData[VX_DATA_CURRENT].bAutoMiracast) port_system(kUsbDevice);
    Vx_Uvc_Init(1);
    Vx_Set_Cmera_Mode();
    Vx_Led_Mode(1);
    Vx_State_SetLed(VX_LED_STANDBY, VX_FALSE);
    Vx_State_SetLed(VX_LED_CAMERA_ON, VX_TRUE);
    Vx_Led_System_State(g_stSystemState.u8LedState);
    VX_Gpio_Set(201, g_stSystemState.s32HwVersion == 3 ? 0 : 1);
    vx_key_power_switch_on(VX_TRUE, 500);
}

// Acts on a release once the lens has finished starting.
VX_VOID key_power(VX_INT32 s32Value) {
    // Presses and repeats are dropped, and so is a release while get_lens_init_status still
    // returns 0. A dropped release is not remembered; the key has to be pressed again.
    if (s32Value != 0 || get_lens_init_status() == 0) return;
    const VX_UINT8 u8Power = g_stSystemState.u8Power ? 0 : 1;
    // Stored before the hook and the power sequence run, so both already see the new state.
    g_stSystemState.u8Power = u8Power;
    // The pointer is loaded once into a local, so the value tested is the value called even if
    // another thread replaces the hook in between.
    if (VX_VOID(*pfnHook)(VX_VOID) = s_pfnPowerHook.load()) pfnHook();
    if (u8Power)
        power_on();
    else
        power_off();
}

// Returns a reference into the shared current settings: an assignment through it takes effect at
// once but reaches the file only with Vx_Data_SaveDataFile.
VX_OSD_DATA_S &osd(VX_VOID) { return g_stSystemData.stOsdData[VX_DATA_CURRENT]; }

// The common gate for keys that act on release: the camera must be on and nothing may be loading.
// key_camera does not use it, because it has to work while bLoading is set.
VX_BOOL may_act(VX_INT32 s32Value) {
    return s32Value == 0 && g_stSystemState.u8Power != 0 && g_stSystemState.bLoading == 0 ? VX_TRUE : VX_FALSE;
}

// Stops a running zoom or one-push AF before the mode changes.
VX_VOID lens_stop(VX_VOID) {
    // Waits until the motor state is exactly the zoom-idle and focus-idle bits. At most 51 sleeps
    // of 10 microseconds are made, about half a millisecond plus scheduling time; callers get no
    // result and go on either way.
    for (int i = 0; i < 51 && Vx_ModeSwitch_MotorState() != (VX_MOTOR_ZOOM_IDLE | VX_MOTOR_FOCUS_IDLE); ++i)
        port_usleep(10);
}

VX_VOID freeze_off(VX_VOID) {
    if (g_stSystemState.bFreeze) vx_freeze_setstate(0);
}

VX_VOID pass_through_off(VX_VOID) {
    if (g_stSystemState.bHdmiInStart == 1) Sdk_Video_Stop_HdmiInPut(&g_stConfig);
}

// Ends a playing video. The player took the microphone from the USB audio
// bridge; it gets it back here, whichever key left the video.
VX_VOID player_stop(VX_VOID) {
    // The decoder is stopped before the listing is closed and before the USB audio bridge reopens
    // the capture device the player was using.
    Vx_Decode_Stop(&g_stDecContext);
    if (g_stConfig.pstListFile) {
        fclose(g_stConfig.pstListFile);
        // Cleared so that a second call, for example from step_failed after another stop, does not
        // close the same file twice.
        g_stConfig.pstListFile = VX_NULL;
    }
    if (usb_audio_on()) Vx_Uac_Start(VX_UAC_CAPTURE_DEV);
}

// Both values mean that the on-screen menu is open, and menu_open accepts either; the second also
// records that the local output was running.
VX_UINT8 osd_overlay(VX_VOID) { return g_stSystemState.bVoStart ? VX_OVERLAY_OSD_AND_VO : VX_OVERLAY_OSD; }

// Leaves the overlay state to the caller, which sets it with osd_overlay.
VX_VOID open_osd_menu(VX_VOID) {
    Vx_Range_Open(0, 0, 0, 0);
    VX_Send_SET_MESSAGE(SETMENU_1);
    lens_ctrl_menu_state(1);
}

// The front-end's own menu over the picture: open when nothing is, else close.
VX_VOID toggle_gui_menu(VX_VOID) {
    // Every overlay other than VX_OVERLAY_NONE takes the closing branch, not just the front-end's
    // own menu.
    if (Vx_State_GetOverlay() == VX_OVERLAY_NONE) {
        Vx_State_SetOverlay(VX_OVERLAY_GUI);
        VX_Send_SET_MESSAGE(NUSBMENU);
    } else {
        Vx_State_SetOverlay(VX_OVERLAY_NONE);
        VX_Send_SET_MESSAGE(MENUOVER);
    }
}

// A long hold steps the output resolution, and a release returns to the camera picture from
// whatever mode is active. Cases that return keep the current mode; cases that break undo their
// mode's own setup and fall into the common tail.
VX_VOID key_camera(VX_INT32 s32Value) {
    if (s32Value == 2) {
        if (!vx_key_long_step()) return;
        // The long step is already spent at this point, so a hold refused here does nothing more
        // until the count is reset by a release.
        if (g_stConfig.bUvcStreaming || g_stConfig.s32RecStatus != 0 || Vx_State_GetOverlay() != VX_OVERLAY_NONE ||
            vx_disp_get_hdmi_state() != 1)
            return;
        // Cycles through 0 to 3: from 2 it goes to 3, and from 3 the sum is 4 and wraps to 0.
        VX_INT8 s8Res = static_cast<VX_INT8>(osd().s8Resolution + 1);
        if (s8Res > 3) s8Res = 0;
        // The current data and the staged settings both get the new value, so that the two copies
        // agree when the file is saved.
        osd().s8Resolution = s8Res;
        g_stSystemState.stSetting.s8Resolution = s8Res;
        Vx_Data_SaveDataFile(g_stSystemData);
        SetChangeHdmi();
        return;
    }
    if (s32Value != 0) return;
    // Cleared before the power check, so this key ends a loading state in which the keys gated by
    // bLoading are ignored.
    g_stSystemState.bLoading = 0;
    lens_stop();
    if (!g_stSystemState.u8Power) return;
    freeze_off();
    // The next hold of a long-press key then counts from zero again.
    vx_key_long_reset();
    // The menu and the player are closed while the state still describes them; the tail below
    // resets the overlay, the mode and the player flags.
    if (menu_open()) Vx_Range_Close();
    if (Vx_State_GetPlayScreen() == VX_PLAY_SCREEN_VIDEO) player_stop();
    const VX_UINT8 u8Mode = Vx_State_GetMode();
    const VX_BOOL bViewOpen = Vx_State_TestPlayer(VX_PLAYER_VIEW_OPEN);
    const VX_BOOL bUsbHdmi = osd().sUsbMode == 1 ? VX_TRUE : VX_FALSE;
    switch (u8Mode) {
    case VX_MODE_RECORD: {
        VX_INT32 s32Flip = 0, s32Mirror = 0;
        Vx_COMM_VIDEO_GetVideoMirrorAndFlip(&s32Flip, &s32Mirror);
        // Equal values mean that neither axis or both are reversed, which record_off treats as the
        // camera picture. Unequal values mean a mirrored picture, and then the recording is
        // stopped below.
        if (s32Flip == s32Mirror) {  // the recording goes on
            VX_Send_SET_MESSAGE(MENUOVER);
            Vx_State_SetOverlay(VX_OVERLAY_NONE);
            return;
        }
        vx_record_stop();
        if (usb_audio_on()) Vx_Uac_Start(VX_UAC_CAPTURE_DEV);
        VX_Send_SET_MESSAGE(INDICATOROVER);
        Vx_COMM_VIDEO_SetMiAndFlipFollowSYS();
        break;
    }
    case VX_MODE_MIRROR:
        Vx_COMM_VIDEO_SetMiAndFlipFollowSYS();
        break;
    case VX_MODE_SPLIT:
    case VX_MODE_PIP:
    case VX_MODE_PLAYBACK:
        // With the playback view open, the block after the switch restores the USB function and
        // the display, so doing it here as well would be double work.
        if (u8Mode == VX_MODE_PLAYBACK && bViewOpen) break;
        pass_through_off();
        // The output is started if it is stopped; if it already runs, its layer is only put back
        // to full screen.
        if (!g_stSystemState.bVoStart)
            Sdk_Video_StartVo(&g_stConfig);
        else
            Vx_Video_FullScreen(g_stConfig.s32Hlay0);
        break;
    // During PIN entry this key is the digit 1, and the return keeps the mode as it is.
    case VX_MODE_MIRA_PIN:
        VX_Send_SET_MESSAGE(MIRCAST_PINNUM_1);
        return;
    case VX_MODE_MICROSCOPE:
        Vx_COMM_VIDEO_SetMiAndFlipFollowSYS();
        // Leaves the microscope's zoom position and focuses anew; setAfModeZmTrig is added only
        // when automatic focus is set.
        setZoomDirect(0);
        if (osd().bAFMode) setAfModeZmTrig();
        setOnePushAfTrig();
        Vx_Set_PicMode();
        break;
    case VX_MODE_MIRACAST:  // the wireless display goes on
        if (Vx_State_GetOverlay() == VX_OVERLAY_OSD || Vx_State_GetOverlay() == VX_OVERLAY_OSD_AND_VO) Vx_Range_Close();
        VX_Send_SET_MESSAGE(MENUOVER);
        Vx_State_SetOverlay(VX_OVERLAY_NONE);
        return;
    case VX_MODE_HDMI_IN:
        // With sUsbMode 0, key_hdmi_in only switched the GPIO lines over, and
        // vx_key_power_switch_on in the tail switches them back.
        if (!bUsbHdmi) break;
        // Reverses the hand-over in key_hdmi_in: stream 5 is stopped before stream 0 starts, and
        // lens commands are enabled again in between.
        if (g_stSystemState.bUvcHdmiIn) {
            Sdk_Video_StopUvc(5, &g_stConfig);
            set_disable_lens_command(0);
            Sdk_Video_StartUvc(0, &g_stConfig);
            g_stSystemState.bUvcHdmiIn = 0;
        }
        if (g_stSystemState.bHdmiInStart == 1) {
            Sdk_Video_Stop_HdmiInPut(&g_stConfig);
            SetChangeHdmi();
        }
        if (g_stConfig.bUvcStreaming) SetChangeHdmi();
        break;
    default:
        break;
    }
    // Opening the playback view took the USB video function down, so it is brought up again before
    // the display is handled.
    if (bViewOpen) {
        printf("\nin this to have uvc stream\n");
        port_system(kUsbDevice);
        Vx_Uvc_Init(1);
        // Three cases: with the USB mode set and no host streaming, the HDMI output is set up
        // anew; otherwise a stopped output is started, or a running one goes back to full screen.
        if (bUsbHdmi && !g_stConfig.bUvcStreaming)
            SetChangeHdmi();
        else if (!g_stSystemState.bVoStart)
            Sdk_Video_StartVo(&g_stConfig);
        else
            Vx_Video_FullScreen(g_stConfig.s32Hlay0);
    }
    Vx_Led_Mode(1);
    // Returns at once when GPIO 117 is already high, so the pulses and their delays occur only
    // when the lines were switched off.
    vx_key_power_switch_on(VX_TRUE, 500);
    Vx_State_SetOverlay(VX_OVERLAY_NONE);
    Vx_State_SetMode(VX_MODE_CAMERA);
    g_stSystemState.u8PlayerFlag = 0;
    pass_through_off();
    Vx_Set_Cmera_Mode();
}

// Opens the thumbnails. A video that is playing goes back to them, and the USB video function is
// taken down on first entry.
VX_VOID key_playback(VX_INT32 s32Value) {
    if (!may_act(s32Value)) return;
    lens_stop();
    // This and the next step come before the mode check, so a frozen picture and the HDMI
    // pass-through end even when a recording or the wireless display then refuses the key.
    freeze_off();
    pass_through_off();
    const VX_UINT8 u8Mode = Vx_State_GetMode();
    if (u8Mode == VX_MODE_RECORD || u8Mode == VX_MODE_MIRACAST) return;
    if (u8Mode == VX_MODE_MIRROR) {
        Vx_COMM_VIDEO_SetMiAndFlipFollowSYS();
    } else if (Vx_State_GetPlayScreen() == VX_PLAY_SCREEN_VIDEO) {
        player_stop();
        Vx_State_SetPlayer(VX_PLAYER_PAUSED, VX_FALSE);
    } else if (u8Mode == VX_MODE_MIRA_PIN) {
        VX_Send_SET_MESSAGE(MIRCAST_PINNUM_3);
        return;
    }
    // With the view already open, the USB function was taken down on the way in and must not be
    // taken down twice.
    if (!Vx_State_TestPlayer(VX_PLAYER_VIEW_OPEN)) {
        Vx_Uvc_Uinit();
        port_system(kUsbNull);
    }
    Vx_Led_Mode(4);
    vx_key_power_switch_on(VX_FALSE, 100);
    VX_Send_SET_MESSAGE(PLAYBACK);
    Vx_State_SetOverlay(VX_OVERLAY_NONE);
    Vx_State_SetMode(VX_MODE_PLAYBACK);
    // Assigns the whole flag byte, so any earlier screen or paused bit is dropped along with it.
    g_stSystemState.u8PlayerFlag = VX_PLAYER_VIEW_OPEN | VX_PLAY_SCREEN_THUMB;
}

// Chooses between two menus: the front-end's own, opened with NUSBMENU, and the on-screen one,
// opened with Vx_Range_Open and SETMENU_1. The on-screen menu also has to be closed with
// Vx_Range_Close.
VX_VOID key_menu(VX_INT32 s32Value) {
    if (!may_act(s32Value)) return;
    const VX_UINT8 u8Mode = Vx_State_GetMode();
    const VX_UINT8 u8Overlay = Vx_State_GetOverlay();
    const VX_UINT8 u8Screen = Vx_State_GetPlayScreen();
    const VX_BOOL bStreaming = g_stConfig.bUvcStreaming ? VX_TRUE : VX_FALSE;
    // These screens, and any frozen picture, get the front-end menu even while a USB host is
    // streaming.
    if (u8Screen == VX_PLAY_SCREEN_VIDEO || u8Screen == VX_PLAY_SCREEN_PHOTO || u8Mode == VX_MODE_SPLIT ||
        u8Mode == VX_MODE_PIP || u8Mode == VX_MODE_MICROSCOPE || u8Mode == VX_MODE_MIRROR || g_stSystemState.bFreeze) {
        toggle_gui_menu();
    } else if (u8Mode == VX_MODE_MIRACAST) {
        // The wireless display opens the on-screen menu, but an overlay of either kind is closed
        // first; it takes another release to open the menu.
        if (u8Overlay == VX_OVERLAY_OSD) {
            Vx_Range_Close();
            VX_Send_SET_MESSAGE(MENUOVER);
            Vx_State_SetOverlay(VX_OVERLAY_NONE);
            lens_ctrl_menu_state(0);
            g_stSystemState.bFullMenu = 0;
        } else if (u8Overlay == VX_OVERLAY_GUI) {
            VX_Send_SET_MESSAGE(MENUOVER);
            Vx_State_SetOverlay(VX_OVERLAY_NONE);
        } else {
            Vx_Range_Open(0, 0, 0, 0);
            VX_Send_SET_MESSAGE(SETMENU_1);
            Vx_State_SetOverlay(VX_OVERLAY_OSD);
            lens_ctrl_menu_state(1);
        }
    } else if (u8Mode == VX_MODE_CAMERA || u8Mode == VX_MODE_REC_DIALOG) {
        // Without a USB stream the front-end menu is toggled; with one, the on-screen menu. While
        // streaming at height 480, the key neither opens nor closes a menu.
        if (!bStreaming) {
            if (u8Overlay == VX_OVERLAY_NONE) {
                Vx_State_SetOverlay(VX_OVERLAY_GUI);
                VX_Send_SET_MESSAGE(NUSBMENU);
            } else {
                Vx_State_SetOverlay(VX_OVERLAY_NONE);
                VX_Send_SET_MESSAGE(MENUOVER);
                lens_ctrl_menu_state(0);
                g_stSystemState.bFullMenu = 0;
            }
        } else if (g_stConfig.s32UvcHeight != 480) {
            if (u8Overlay == VX_OVERLAY_NONE) {
                Vx_State_SetOverlay(osd_overlay());
                open_osd_menu();
            } else {
                Vx_Range_Close();
                Vx_Set_Cmera_Mode();
                Vx_State_SetOverlay(VX_OVERLAY_NONE);
            }
        }
        // Reached from all branches above, so the menu key also ends the record dialog, even at
        // height 480.
        Vx_State_SetMode(VX_MODE_CAMERA);
    } else if (u8Mode == VX_MODE_RECORD) {
        VX_INT32 s32Flip = 0, s32Mirror = 0;
        Vx_COMM_VIDEO_GetVideoMirrorAndFlip(&s32Flip, &s32Mirror);
        if (!bStreaming) {
            toggle_gui_menu();
        } else if (u8Overlay == VX_OVERLAY_NONE) {
            // Only an unmirrored or fully turned picture gets the on-screen menu during a streamed
            // recording; one reversed on a single axis gets the front-end menu.
            if (s32Flip == s32Mirror) {
                VX_Send_SET_MESSAGE(SETMENU_1);
                lens_ctrl_menu_state(1);
                Vx_Range_Open(0, 0, 0, 0);
                Vx_State_SetOverlay(osd_overlay());
            } else {
                VX_Send_SET_MESSAGE(NUSBMENU);
                Vx_State_SetOverlay(VX_OVERLAY_GUI);
            }
        } else {
            // Vx_Range_Close belongs to the on-screen menu only; a front-end overlay needs just
            // the message and the state change.
            if (u8Overlay == VX_OVERLAY_OSD || u8Overlay == VX_OVERLAY_OSD_AND_VO) Vx_Range_Close();
            VX_Send_SET_MESSAGE(MENUOVER);
            Vx_State_SetOverlay(VX_OVERLAY_NONE);
        }
    } else if (u8Mode == VX_MODE_MIRA_PIN) {
        VX_Send_SET_MESSAGE(MIRCAST_PINNUM_4);
    }
}

VX_BOOL powered(VX_VOID) { return g_stSystemState.u8Power != 0 ? VX_TRUE : VX_FALSE; }
VX_BOOL has_stream(VX_VOID) { return Vx_State_GetStreamState() != VX_STREAM_NONE ? VX_TRUE : VX_FALSE; }
VX_BOOL frozen(VX_VOID) { return g_stSystemState.bFreeze != 0 ? VX_TRUE : VX_FALSE; }
VX_BOOL view_open(VX_VOID) { return Vx_State_TestPlayer(VX_PLAYER_VIEW_OPEN); }
VX_UVC_DATA_S &uvc(VX_VOID) { return g_stSystemData.stUvcData[VX_DATA_CURRENT]; }

// Switches to the HDMI input. sUsbMode 0 only switches the GPIO lines; any other value rebuilds
// the USB stream and the local display inside the program. key_camera undoes either.
VX_VOID key_hdmi_in(VX_INT32 s32Value) {
    if (!may_act(s32Value)) return;
    lens_stop();
    // Playback, menu, pass-through and freeze are ended before the mode check, so this happens
    // even when a recording or the wireless display then refuses the key.
    if (Vx_State_GetPlayScreen() == VX_PLAY_SCREEN_VIDEO) player_stop();
    if (menu_open()) Vx_Range_Close();
    pass_through_off();
    freeze_off();
    const VX_UINT8 u8Mode = Vx_State_GetMode();
    if (u8Mode == VX_MODE_RECORD || u8Mode == VX_MODE_MIRACAST) return;
    if (u8Mode == VX_MODE_MIRROR) {
        Vx_COMM_VIDEO_SetMiAndFlipFollowSYS();
    } else if (u8Mode == VX_MODE_MIRA_PIN) {
        VX_Send_SET_MESSAGE(MIRCAST_PINNUM_2);
        return;
    }
    // In HDMI input mode already, the streams are left alone and only the LED, overlay and player
    // flags below are set again.
    if (u8Mode != VX_MODE_HDMI_IN) {
        const VX_BOOL bViewOpen = view_open();
        // Kept in a local because it is needed again for the display decision further down, after
        // the USB function has been brought back.
        if (bViewOpen) {
            port_system(kUsbDevice);
            Vx_Uvc_Init(1);
        }
        if (osd().sUsbMode == 0) {
            vx_key_power_switch_off();
        } else {
            Vx_State_SetMode(VX_MODE_HDMI_IN);
            if (g_stConfig.bUvcStreaming) {  // the USB stream carries the HDMI input from now on
                set_disable_lens_command(1);
                // The camera stream is stopped before the input's stream starts, and bUvcHdmiIn
                // records the swap so that key_camera knows to reverse it.
                Sdk_Video_StopUvc(VX_CAP_DEV_CAMERA, &g_stConfig);
                Sdk_Video_StartUvc(5, &g_stConfig);
                g_stSystemState.bUvcHdmiIn = 1;
            }
            if (g_stSystemState.bVoStart || bViewOpen) {
                // The display is switched off before the camera's output stops and on again in
                // HDMI mode before the pass-through starts; the EDID and the two outputs follow
                // once it runs.
                vx_disp_off();
                Sdk_Video_StopVo(&g_stConfig);
                vx_disp_on(VX_MODE_HDMI_IN);
                Sdk_Video_Start_HdmiInPut(&g_stConfig);
                vx_disp_set_edid();
                vx_disp_set_hdmi_open();
                vx_disp_set_vga_open();
            }
            Vx_Set_Cmera_Mode();
            const VX_BOOL bVin = g_stSystemState.u8VinState != 0 ? VX_TRUE : VX_FALSE;
            const VX_INT32 b1080 = g_stSystemState.b1080pInput;
            // USBN1080P is sent when the two flags disagree in this sense: b1080pInput 0 with
            // u8VinState set, or 1 with it clear. The pairs 0 and clear, or 1 and set, send
            // MENUOVER.
            if ((b1080 == 0 && bVin) || (b1080 == 1 && !bVin))
                VX_Send_SET_MESSAGE(USBN1080P);
            else
                VX_Send_SET_MESSAGE(MENUOVER);
        }
    }
    Vx_Led_Mode(2);
    Vx_State_SetOverlay(VX_OVERLAY_NONE);
    Vx_State_SetMode(VX_MODE_HDMI_IN);
    g_stSystemState.u8PlayerFlag = 0;
}

// ---- function and navigation keys ----

// Keys 6 to 10 over a menu or a front-end screen only tell the front-end:
// the PIN digits while the wireless display asks for one, else the arrows.
VX_VOID send_nav(VX_UINT16 u16Code) {
    static const VX_INT32 kPin[] = {MIRCAST_PINNUM_5, MIRCAST_PINNUM_7, MIRCAST_PINNUM_8, MIRCAST_PINNUM_9,
                                    MIRCAST_PINNUM_0};
    static const VX_INT32 kNav[] = {KEYUP, KEYLEFT, KEYSURE, KEYRIGH, KEYDOWN};
    // Both tables depend on the five key codes being consecutive. Key 10 gives index 4, so it
    // sends digit 0 or KEYDOWN; a code outside 6 to 10 would index past the tables.
    const VX_INT32 i = u16Code - VX_KEY_SNAPSHOT;
    VX_Send_SET_MESSAGE(Vx_State_GetMode() == VX_MODE_MIRA_PIN ? kPin[i] : kNav[i]);
}

// The live picture can be photographed, rotated, frozen and recorded.
VX_BOOL live_picture(VX_UINT8 u8Mode) {
    // The camera and HDMI input modes need a running stream as well, and the HDMI input counts
    // only with sUsbMode 0. Wireless display, mirror and record are accepted by mode alone.
    return (u8Mode == VX_MODE_CAMERA && has_stream()) || u8Mode == VX_MODE_MIRACAST || u8Mode == VX_MODE_MIRROR ||
                   u8Mode == VX_MODE_RECORD || (u8Mode == VX_MODE_HDMI_IN && osd().sUsbMode == 0 && has_stream())
               ? VX_TRUE
               : VX_FALSE;
}

// Thumbnails, playback, the layouts: the front-end moves its selection.
VX_BOOL gui_screen(VX_UINT8 u8Mode, VX_UINT8 u8Screen) {
    // Decides the left and right arrows. The photo screen and picture-in-picture are included here
    // but not in up_down_screen, where keys 6 and 10 are decided.
    return u8Screen == VX_PLAY_SCREEN_THUMB || u8Screen == VX_PLAY_SCREEN_PHOTO || u8Mode == VX_MODE_SPLIT ||
                   u8Mode == VX_MODE_PIP || u8Mode == VX_MODE_PLAYBACK
               ? VX_TRUE
               : VX_FALSE;
}

// The thumbnails, the split view and the record dialog take the up and
// down arrows.
VX_BOOL up_down_screen(VX_UINT8 u8Mode, VX_UINT8 u8Screen) {
    return u8Mode == VX_MODE_SPLIT || u8Screen == VX_PLAY_SCREEN_THUMB || u8Mode == VX_MODE_PLAYBACK ||
                   u8Mode == VX_MODE_REC_DIALOG
               ? VX_TRUE
               : VX_FALSE;
}

// The display holds still around a capture start when only it runs.
VX_BOOL freeze_around(VX_VOID) {
    // True only when the local output is the sole stream; with a USB stream running too, it is
    // false.
    return Vx_State_GetStreamState() == VX_STREAM_VO && g_stConfig.s32StreamMode > 1 ? VX_TRUE : VX_FALSE;
}

VX_VOID key_snapshot(VX_UINT8 u8Mode, VX_UINT8 u8Screen) {
    // Narrower than live_picture: the HDMI input is left out, and during a recording the key shows
    // error icon 4 instead of taking a photo.
    if ((u8Mode == VX_MODE_CAMERA && has_stream()) || u8Mode == VX_MODE_MIRACAST || u8Mode == VX_MODE_MIRROR) {
        if (g_stConfig.s32PixFmt == 31) {  // the host streams YUYV: no encoder left for a still
            vx_set_erroricon(1);
            return;
        }
        if (vx_storage_check() < 0) return;
        // Evaluated once and kept, so the unfreeze below matches the freeze even if the capture
        // changes the stream state.
        const VX_BOOL bFreeze = freeze_around();
        if (bFreeze) Vx_COMM_VIDEO_SetFreeze(1, &g_stConfig);
        vx_take_snap();
        if (bFreeze) Vx_COMM_VIDEO_SetFreeze(0, &g_stConfig);
    } else if (up_down_screen(u8Mode, u8Screen)) {
        VX_Send_SET_MESSAGE(KEYUP);
    } else if (u8Mode == VX_MODE_RECORD) {
        vx_set_erroricon(4);
    }
}

// Loads the listing's page into the page slots.
VX_VOID load_page(VX_VOID) {
    // Cleared first so that a slot the call leaves unwritten cannot keep a name from the page
    // loaded before.
    memset(g_stConfig.as8PageName, 0, sizeof g_stConfig.as8PageName);
    // The page number comes from s32PlayPage, so callers must store the new page there before
    // calling. Page 2, for example, starts at entry 2 * VX_STORAGE_PAGE_SLOTS.
    Vx_Storage_ArrayFile(VX_STORAGE_VIDEO, g_stConfig.as8RootName, g_stConfig.as8PageName,
                         g_stSystemState.s32PlayPage * VX_STORAGE_PAGE_SLOTS);
}

// Back to the thumbnails from the video screen: the listing is closed and
// the microphone goes back to the USB audio.
VX_VOID step_failed(VX_VOID) {
    player_stop();
    vx_return_thumb();
}

// The previous (key 7) or next (key 9) recording of the listing, wrapping at
// both ends.
VX_VOID step_file(VX_BOOL bNext) {
    // Position is kept as a page and a slot within it. The new position is worked out first, a
    // page is loaded only if it changed, and then the decoder restarts on the chosen name.
    const VX_INT32 s32Count = g_stConfig.s32FileCount;
    if (s32Count <= 0) {  // nothing to step to
        step_failed();
        return;
    }
    VX_INT32 s32Page = g_stSystemState.s32PlayPage;
    VX_INT32 s32Index = g_stSystemState.s32PlayIndex;
    // With a single recording there is nowhere to move, so it is just played again from the same
    // slot.
    if (s32Count != 1) {
        VX_Send_SET_MESSAGE(bNext ? KEYRIGH : KEYLEFT);
        Vx_State_SetPlayer(VX_PLAYER_PAUSED, VX_FALSE);
        if (!bNext) {
            if (--s32Index < 0) {
                if (s32Count < 21) {
                    // A listing this short needs no other page, so the wrap goes to its last entry
                    // without loading anything.
                    s32Index = s32Count - 1;
                } else {
                    if (--s32Page < 0) {
                        // Wraps from the first file to the last. With 20 slots to a page, 45 files
                        // give 44 % 20 = slot 4 and 44 / 20 = page 2.
                        s32Index = (s32Count - 1) % VX_STORAGE_PAGE_SLOTS;
                        s32Page = (s32Count - 1) / VX_STORAGE_PAGE_SLOTS;
                    } else {
                        // Stepping back over a page border lands on the last slot of the page
                        // before, which is always a full one.
                        s32Index = VX_STORAGE_PAGE_SLOTS - 1;
                    }
                    // Must precede load_page, which reads the page number from the state and not
                    // from this local.
                    g_stSystemState.s32PlayPage = s32Page;
                    load_page();
                }
            }
        } else if (s32Count - 1 < s32Page * VX_STORAGE_PAGE_SLOTS + s32Index + 1) {
            // The next position lies past the end. With 20 slots and 45 files, page 2 slot 4 would
            // lead to 2 * 20 + 4 + 1 = 45, above the last index 44, so it starts over at 0.
            s32Index = 0;
            s32Page = 0;
            g_stSystemState.s32PlayPage = 0;
            // With one page only, the slots already hold page 0 and need no reload.
            if (s32Count > VX_STORAGE_PAGE_SLOTS) load_page();
        } else if (++s32Index > VX_STORAGE_PAGE_SLOTS - 1) {
            // The slot ran off the end of the page while files remain: go to slot 0 of the
            // following page.
            s32Index = 0;
            g_stSystemState.s32PlayPage = ++s32Page;
            load_page();
        }
        g_stSystemState.s32PlayIndex = s32Index;
    } else {
        Vx_State_SetPlayer(VX_PLAYER_PAUSED, VX_FALSE);
    }
    // The same context is used again for the next file, so the old playback has to end first.
    Vx_Decode_Stop(&g_stDecContext);
    const VX_INT8 *ps8Name = g_stConfig.as8PageName[g_stSystemState.s32PlayIndex % VX_STORAGE_PAGE_SLOTS];
    // The size is read first, and a result of 0 skips the start. Either failure closes the player
    // and returns to the thumbnails.
    if (Vx_Decode_Getsize(ps8Name) == 0 || Vx_Decode_Start(&g_stDecContext, ps8Name) != 0) step_failed();
}

// The tests go from live picture to video to selection screens, and the first match wins. A frozen
// picture is released before it is rotated.
VX_VOID key_rotate(VX_UINT8 u8Mode, VX_UINT8 u8Screen) {
    if (live_picture(u8Mode)) {
        freeze_off();
        vx_rotate_setindex();
    } else if (u8Screen == VX_PLAY_SCREEN_VIDEO) {
        step_file(VX_FALSE);
    } else if (gui_screen(u8Mode, u8Screen)) {
        VX_Send_SET_MESSAGE(KEYLEFT);
    }
}

VX_VOID key_enter(VX_UINT8 u8Mode) {
    // Other modes ignore the key unless the playback view is open.
    if (u8Mode == VX_MODE_SPLIT || u8Mode == VX_MODE_PIP || u8Mode == VX_MODE_MICROSCOPE || u8Mode == VX_MODE_MIRROR ||
        u8Mode == VX_MODE_PLAYBACK || u8Mode == VX_MODE_REC_DIALOG || view_open())
        VX_Send_SET_MESSAGE(KEYSURE);
}

VX_VOID key_freeze(VX_UINT8 u8Mode, VX_UINT8 u8Screen) {
    // The playback and selection screens are tested before the freeze state. Testing frozen()
    // before live_picture() lets a frozen picture be released even if its stream has since
    // stopped.
    if (u8Screen == VX_PLAY_SCREEN_VIDEO)
        step_file(VX_TRUE);
    else if (gui_screen(u8Mode, u8Screen))
        VX_Send_SET_MESSAGE(KEYRIGH);
    else if (frozen())
        vx_freeze_setstate(0);
    else if (live_picture(u8Mode))
        vx_freeze_setstate(1);
}

VX_VOID record_off(VX_VOID) {
    vx_record_stop();
    VX_Send_SET_MESSAGE(INDICATOROVER);
    pass_through_off();
    VX_INT32 s32Flip = 0, s32Mirror = 0;
    Vx_COMM_VIDEO_GetVideoMirrorAndFlip(&s32Flip, &s32Mirror);
    // The mode to return to is not remembered when recording starts; it is derived from the
    // picture, with unequal flip and mirror values meaning mirror mode.
    Vx_State_SetMode(s32Flip == s32Mirror ? VX_MODE_CAMERA : VX_MODE_MIRROR);
    // The record start stopped the display for the USB recording.
    if (g_stConfig.bUvcStreaming && (vx_disp_get_hdmi_state() != 0 || VX_Gpio_Get(358) == 0) &&
        !g_stSystemState.bVoStart)
        Sdk_Video_StartVo(&g_stConfig);
}

// Starts a recording from the camera or mirror mode and stops it in record mode; elsewhere the key
// is the down arrow or shows an error icon.
VX_VOID key_record(VX_UINT8 u8Mode, VX_UINT8 u8Screen) {
    if (u8Mode == VX_MODE_CAMERA || u8Mode == VX_MODE_MIRROR) {
        if (frozen()) {
            printf("in freeze, to record will make mp4 video green screen\n");
            return;
        }
        if (g_stConfig.bUvcStreaming) {
            // While a host streams, only heights 1080 and 720 can be recorded, and not with
            // bVideoMode set; each refusal shows its own icon.
            if (g_stConfig.s32UvcHeight != 1080 && g_stConfig.s32UvcHeight != 720) {
                vx_set_erroricon(5);
                return;
            }
            if (osd().bVideoMode) {
                vx_set_erroricon(6);
                return;
            }
            if (Vx_State_GetStreamState() == (VX_STREAM_VO | VX_STREAM_UVC)) {  // which picture to record: ask
                VX_Send_SET_MESSAGE(Open_Record_DialogBox);
                Vx_Range_Choose();
                // This mode makes menu_open true, so later navigation releases reach the on-screen
                // menu as well as key_navigation.
                Vx_State_SetMode(VX_MODE_REC_DIALOG);
                return;
            }
        }
        if (vx_storage_check() < 0) return;
        const VX_UINT8 u8Stream = Vx_State_GetStreamState();
        // Differs from freeze_around: s32StreamMode is not asked, and an output running beside a
        // USB stream is held too. The result is kept so that freeze and unfreeze stay paired.
        const VX_BOOL bFreeze = u8Stream == VX_STREAM_VO || u8Stream == (VX_STREAM_VO | VX_STREAM_UVC);
        if (bFreeze) Vx_COMM_VIDEO_SetFreeze(1, &g_stConfig);
        vx_record_start();
        if (bFreeze) Vx_COMM_VIDEO_SetFreeze(0, &g_stConfig);
    } else if (up_down_screen(u8Mode, u8Screen)) {
        VX_Send_SET_MESSAGE(KEYDOWN);
    } else if (u8Mode == VX_MODE_RECORD) {
        record_off();
    } else if (u8Mode == VX_MODE_MIRACAST) {
        vx_set_erroricon(7);
    }
}

VX_VOID key_navigation(VX_UINT16 u16Code, VX_INT32 s32Value) {
    if (s32Value != 0 || !powered()) return;
    // Any overlay takes all five keys, so nothing is photographed, rotated, frozen or recorded
    // underneath a menu.
    if (Vx_State_GetOverlay() != VX_OVERLAY_NONE) {
        send_nav(u16Code);
        return;
    }
    const VX_UINT8 u8Mode = Vx_State_GetMode();
    const VX_UINT8 u8Screen = Vx_State_GetPlayScreen();
    switch (u16Code) {
    case VX_KEY_SNAPSHOT:
        key_snapshot(u8Mode, u8Screen);
        return;
    case VX_KEY_ROTATE:
        key_rotate(u8Mode, u8Screen);
        return;
    case VX_KEY_ENTER:
        key_enter(u8Mode);
        return;
    case VX_KEY_FREEZE:
        key_freeze(u8Mode, u8Screen);
        return;
    // Only VX_KEY_RECORD gets here, since vx_key_process passes this function no codes but the
    // five navigation keys.
    default:
        key_record(u8Mode, u8Screen);
        return;
    }
}

// Brightness 0..12: applied, saved and, with the menu bar on, shown.
VX_VOID set_brightness(VX_INT32 s32Level) {
    uvc().s32Brightness = s32Level;
    Vx_2A_Set_Bright_Level(s32Level);
    Vx_Data_SaveDataFile(g_stSystemData);
    // Relies on the message codes for the levels being consecutive from LIGHTLV0: level 9 sends
    // LIGHTLV0 + 9. Callers must keep the level within 0 to 12.
    if (osd().bMenuMode) VX_Send_SET_MESSAGE(LIGHTLV0 + s32Level);
}

// The picture keys need a live picture on some output and no playback view.
VX_BOOL picture_keys_act(VX_VOID) {
    // The wireless display is accepted without a stream of its own in the stream state, but power,
    // view and freeze are still checked.
    return powered() && !view_open() && !frozen() && (has_stream() || Vx_State_GetMode() == VX_MODE_MIRACAST)
               ? VX_TRUE
               : VX_FALSE;
}

// Keys 11 (down, near) and 12 (up, far): brightness, or focus by hand.
VX_VOID key_bright_focus(VX_UINT16 u16Code, VX_INT32 s32Value) {
    if (!powered() || view_open() || frozen()) return;
    const VX_BOOL bUp = u16Code == VX_KEY_FOCUS_FAR ? VX_TRUE : VX_FALSE;
    // Handled before picture_keys_act, which would demand a stream. Only the far key has a meaning
    // here, as the enter key of the PIN.
    if (Vx_State_GetMode() == VX_MODE_MIRA_PIN) {
        if (bUp && s32Value == 0) VX_Send_SET_MESSAGE(MIRCAST_PINNUM_ENTER);
        return;
    }
    if (!picture_keys_act()) return;
    // Without manual focus the release moves brightness by one step. With it, the press starts the
    // focus motor and the release stops it, and repeats are ignored.
    if (!osd().bMFMode) {
        if (s32Value != 0) return;
        const VX_INT32 s32Level = uvc().s32Brightness + (bUp ? 1 : -1);
        // The ends hold instead of wrapping: up from 12 gives 13 and is cut to 12, down from 0
        // gives -1 and is cut to 0.
        set_brightness(s32Level < 0 ? 0 : s32Level > 12 ? 12 : s32Level);
    } else if (s32Value == 1) {
        if (bUp)
            setFocusFarStd();
        else
            setFocusNearStd();
    } else if (s32Value == 0) {
        setFocusStop();
    }
}

VX_VOID key_miracast(VX_INT32 s32Value) {
    if (s32Value != 0 || g_stSystemState.s32FwVariant == 3 || g_stSystemState.bLoading != 0 || !powered() || frozen() ||
        g_stConfig.bUvcStreaming)
        return;
    const VX_INT8 s8Rotate = osd().s8CurrentRotate;
    if (s8Rotate == 1 || s8Rotate == 3) return;  // the wireless picture is never turned on its side
    // The recording is ended and the mode set to camera first, so the mode read below takes the
    // starting branch in the same key press.
    if (Vx_State_GetMode() == VX_MODE_RECORD) {
        vx_record_stop();
        Vx_State_SetMode(VX_MODE_CAMERA);
    }
    const VX_UINT8 u8Mode = Vx_State_GetMode();
    if (u8Mode == VX_MODE_CAMERA && has_stream()) {
        VX_Send_SET_MESSAGE(MIRCAST_OPEN);
        // Decided before the start, which may change the stream state, so that the freeze is
        // always matched by an unfreeze.
        const VX_BOOL bFreeze = freeze_around();
        if (bFreeze) Vx_COMM_VIDEO_SetFreeze(1, &g_stConfig);
        Vx_Miracast_Start();
        if (bFreeze) Vx_COMM_VIDEO_SetFreeze(0, &g_stConfig);
    } else if (u8Mode == VX_MODE_MIRACAST) {
        VX_Send_SET_MESSAGE(MIRCAST_CLOSE);
        Vx_Miracast_Stop();
    }
}

// A release toggles the USB audio request (the USB audio task carries it
// out and saves it); a long press in the video screen moves the playing
// sound to the other output without changing the setting.
VX_VOID key_usb_audio(VX_INT32 s32Value) {
    if (s32Value == 0) {
        if (!powered()) return;
        vx_key_long_reset();
        if (Vx_State_GetMode() == VX_MODE_MIRA_PIN) {
            VX_Send_SET_MESSAGE(MIRCAST_PINNUM_6);
            return;
        }
        // In the video screen the key works by long press only; its release has already reset the
        // repeat count and does nothing else.
        if (Vx_State_GetPlayScreen() == VX_PLAY_SCREEN_VIDEO) return;
        VX_SETTING_MIRROR_S &staged = g_stSystemState.stSetting;
        // As in the saved data, 0 means on. Turning the audio off sets the mixer control to 0 at
        // once, and turning it on restores the volume through Vx_Uac_SetVolume.
        if (staged.bMicSwitch == 0) {
            staged.bMicSwitch = 1;
            port_system("amixer -c 0 cset numid=10 0");
            Vx_State_SetLed(VX_LED_USB_AUDIO, VX_FALSE);
        } else {
            staged.bMicSwitch = 0;
            Vx_Uac_SetVolume();
            Vx_State_SetLed(VX_LED_USB_AUDIO, VX_TRUE);
        }
        Vx_Led_System_State(g_stSystemState.u8LedState);
        return;
    }
    if (s32Value != 2 || !powered() || Vx_State_GetPlayScreen() != VX_PLAY_SCREEN_VIDEO) return;
    printf("u8LongKeyFlg  = %d,the lineout state = %d\n\n", u8LongKeyFlg.load(), g_stSystemState.s32AudioSwitch.load());
    // True once per hold, so keeping the key down does not flip the sound back and forth.
    if (!vx_key_long_step()) return;
    const VX_INT32 s32Out = g_stSystemState.s32AudioSwitch ? 0 : 1;
    g_stSystemState.s32AudioSwitch = s32Out;
    printf("the lineout state = %d\n\n", s32Out);
    Vx_Decode_ChangeSound(&g_stDecContext, static_cast<VX_INT8>(s32Out));
}

VX_VOID key_bright_reset(VX_INT32 s32Value) {
    if (s32Value == 0 && picture_keys_act()) set_brightness(9);
}

VX_VOID key_one_push_af(VX_INT32 s32Value) {
    if (s32Value != 0 || !powered()) return;
    const VX_UINT8 u8Mode = Vx_State_GetMode();
    if (u8Mode == VX_MODE_MIRA_PIN) return;
    // The wireless display mode bypasses the stream, playback view and freeze checks; all other
    // modes must pass the three.
    if (!(has_stream() && !view_open() && !frozen()) && u8Mode != VX_MODE_MIRACAST) return;
    setOnePushAfTrig();
    VX_Send_SET_MESSAGE(FOCUS);
}

VX_VOID zoom_start(VX_BOOL bTele) {
    g_stSystemState.bZooming = 1;
    if (bTele)
        setZoomTeleStd();
    else
        setZoomWideStd();
}

// Remote zoom: a tap zooms in a short burst the output monitor ends; held,
// the zoom runs from the long press until the burst after the release ends.
VX_VOID key_ir_zoom(VX_UINT16 u16Code, VX_INT32 s32Value) {
    // Done before the power and mode checks, so a release that is otherwise ignored still clears
    // the count for the next hold.
    if (s32Value == 0) vx_key_long_reset();
    if (!powered()) return;
    const VX_UINT8 u8Mode = Vx_State_GetMode();
    if (u8Mode == VX_MODE_MIRA_PIN) return;
    if (!(has_stream() && !view_open()) && u8Mode != VX_MODE_MIRACAST) return;
    const VX_BOOL bTele = u16Code == VX_KEY_ZOOM_TELE ? VX_TRUE : VX_FALSE;
    if (s32Value == 0) {
        zoom_start(bTele);
        // Marks the zoom just started as a burst. It is set only on release, so a zoom started by
        // a long press has no such mark while the key is held.
        s_u8IrZoomFlg = 1;
    } else if (s32Value == 1) {
        // A new press ends a zoom still running from an earlier tap; the direction is chosen again
        // at the long press or the release.
        setZoomStop();
        g_stSystemState.bZooming = 0;
    } else if (s32Value == 2 && vx_key_long_step()) {
        zoom_start(bTele);
    }
}

VX_VOID key_sd_update(VX_INT32 s32Value) {
    // Acts on the press, and only while the camera is off and no upgrade has been requested.
    if (s32Value != 1 || g_stSystemState.u8Power != 0 || g_stSystemState.bSdUpgrade != 0) return;
    // Set before the upgrade begins, so a further press is refused by the check above.
    g_stSystemState.bSdUpgrade = 1;
    Vx_State_SetLed(0, VX_FALSE);
    Vx_State_SetLed(1, VX_FALSE);
    Vx_Led_System_State(g_stSystemState.u8LedState);
    Vx_Sd_Upgrade();
}

}  // namespace

VX_BOOL vx_key_menu_line_refused(VX_UINT8 u8Mode, VX_INT32 s32FwVariant, VX_INT32 s32Line) {
    if (u8Mode == VX_MODE_RECORD) return listed(kRecordRefused, s32Line);
    if (u8Mode == VX_MODE_MIRACAST) return listed(kMiracastRefused, s32Line);
    if (u8Mode == VX_MODE_REC_DIALOG) return VX_FALSE;
    if (s32FwVariant == 3) return listed(kVariant3Refused, s32Line);
    return listed(kOtherRefused, s32Line);
}

VX_VOID vx_key_long_reset(VX_VOID) { u8LongKeyFlg = 0; }

// Counts one repeat and returns true for the eleventh since the last reset, when the old value is
// 10. That happens once per hold.
VX_BOOL vx_key_long_step(VX_VOID) {
    VX_UINT8 u8Old = u8LongKeyFlg.load();
    VX_UINT8 u8New;
    do {
        // After 250 the count goes back to 11 and not to 0, so a very long hold neither overflows
        // the byte nor passes 10 a second time.
        u8New = u8Old == 10 || u8Old == 250 ? 11 : static_cast<VX_UINT8>(u8Old + 1);
    } while (!u8LongKeyFlg.compare_exchange_weak(u8Old, u8New));
    // A failed exchange reloads u8Old, and the next value is worked out again. On success it holds
    // the value replaced, so just one caller can see the 10.
    return u8Old == 10 ? VX_TRUE : VX_FALSE;
}

VX_VOID vx_key_power_switch_on(VX_BOOL bLongPulse, VX_INT32 s32PulseMs) {
    // Nothing is done unless GPIO 117 reads 0, which makes repeated calls harmless and free of
    // delay.
    if (VX_Gpio_Get(117) != 0) return;
    VX_Gpio_Set(117, 1);
    VX_Gpio_Set(261, 1);
    VX_Gpio_Set(262, 1);
    // The line is read back, and the pulses are given only if it really went high.
    if (VX_Gpio_Get(117) == 1) {
        // The long form first drops GPIO 117 for a fixed 500 ms; s32PulseMs sets only the length
        // of the GPIO 232 pulse that follows. With 500 the two delays add up to one second.
        if (bLongPulse) {
            VX_Gpio_Set(117, 0);
            port_usleep(500 * 1000);
            VX_Gpio_Set(117, 1);
        }
        VX_Gpio_Set(232, 0);
        // Milliseconds to microseconds: 100 becomes 100000.
        port_usleep(static_cast<unsigned long>(s32PulseMs) * 1000);
        VX_Gpio_Set(232, 1);
    }
    if (!bLongPulse) Vx_Lt86101_Reset();
}

VX_VOID vx_key_power_switch_off(VX_VOID) {
    // The counterpart of switching on: it acts only when the line reads exactly 1, so a second
    // call changes nothing and does not reset the chip again.
    if (VX_Gpio_Get(117) != 1) return;
    VX_Gpio_Set(117, 0);
    VX_Gpio_Set(261, 0);
    VX_Gpio_Set(262, 0);
    Vx_Lt86101_Reset();
}

// Replaces any earlier hook; null removes it.
VX_VOID vx_key_set_power_hook(VX_VOID (*pfnHook)(VX_VOID)) { s_pfnPowerHook = pfnHook; }

VX_VOID vx_key_process(const VX_INPUT_EVENT_S *pstEvent) {
    if (pstEvent == NULL) {
        printf("vx_key_process input param == NULL \r");
        return;
    }
    // Other event types are dropped before the lock is taken, so they never wait for a slow
    // handler.
    if (pstEvent->type != 1) return;
    // Held until the handler returns, including its sleeps. The mutex is not recursive, so code
    // reached from a handler must not call vx_key_process on the same thread.
    std::lock_guard<std::mutex> lk(s_keyMutex);
    // Only releases go to the menu, and they go before the key's handler, which therefore sees any
    // state the menu has just changed.
    if (pstEvent->value == 0 && menu_open()) route_to_menu(pstEvent->code);
    switch (pstEvent->code) {
    case VX_KEY_POWER:
        key_power(pstEvent->value);
        return;
    case VX_KEY_CAMERA:
        key_camera(pstEvent->value);
        return;
    case VX_KEY_HDMI_IN:
        key_hdmi_in(pstEvent->value);
        return;
    case VX_KEY_PLAYBACK:
        key_playback(pstEvent->value);
        return;
    case VX_KEY_MENU:
        key_menu(pstEvent->value);
        return;
    case VX_KEY_SNAPSHOT:
    case VX_KEY_ROTATE:
    case VX_KEY_ENTER:
    case VX_KEY_FREEZE:
    case VX_KEY_RECORD:
        key_navigation(pstEvent->code, pstEvent->value);
        return;
    case VX_KEY_FOCUS_NEAR:
    case VX_KEY_FOCUS_FAR:
        key_bright_focus(pstEvent->code, pstEvent->value);
        return;
    case VX_KEY_MIRACAST:
        key_miracast(pstEvent->value);
        return;
    case VX_KEY_USB_AUDIO:
        key_usb_audio(pstEvent->value);
        return;
    case VX_KEY_SD_UPDATE:
        key_sd_update(pstEvent->value);
        return;
    case VX_KEY_BRIGHT_RST:
        key_bright_reset(pstEvent->value);
        return;
    case VX_KEY_ONE_PUSH_AF:
        key_one_push_af(pstEvent->value);
        return;
    case VX_KEY_ZOOM_TELE:
    case VX_KEY_ZOOM_WIDE:
        key_ir_zoom(pstEvent->code, pstEvent->value);
        return;
    default:
        return;
    }
}

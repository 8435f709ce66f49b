#include "vx_key_dispatch.h"

#include <stdio.h>

#include <atomic>
#include <mutex>

#include "port_clock.h"
#include "port_shell.h"
#include "vx_data.h"
#include "vx_gpio.h"
#include "vx_gui_send.h"
#include "vx_lt86102.h"
#include "vx_mode_ctrl.h"
#include "vx_osd_menu.h"
#include "vx_peer_calls.h"
#include "vx_sd_upgrade.h"
#include "vx_sdk_config.h"
#include "vx_settings.h"
#include "vx_system_state.h"
#include "vx_uac.h"
#include "vx_uvc_stream.h"
#include "screenrelay.h"
#include "vx_wds.h"

namespace {

// Keys are handled one at a time, whichever thread delivers them.
std::mutex s_keyMutex;
// Shared by keys 2, 14, 19 and 20; atomic because the GUI reader's made-up
// keys and the key scan may follow each other on different threads.
std::atomic<VX_UINT8> u8LongKeyFlg{0};

const VX_INT32 kRecordRefused[] = {4, 5, 6, 7, 18, 19, 23, 30, 34};
const VX_INT32 kMiracastRefused[] = {1, 2, 6, 7};
const VX_INT32 kVariant3Refused[] = {4, 5, 6, 7};
const VX_INT32 kOtherRefused[] = {6, 7};

template <size_t N>
VX_BOOL listed(const VX_INT32 (&lines)[N], VX_INT32 s32Line) {
    for (VX_INT32 l : lines)
        if (l == s32Line) return VX_TRUE;
    return VX_FALSE;
}

VX_BOOL menu_open(VX_VOID) {
    VX_UINT8 u8Overlay = Vx_State_GetOverlay();
    return u8Overlay == VX_OVERLAY_OSD || u8Overlay == VX_OVERLAY_OSD_AND_VO ||
           Vx_State_GetMode() == VX_MODE_REC_DIALOG;
}

// The on-screen menu sees the navigation keys first; the key's own action
// still follows.
VX_VOID route_to_menu(VX_UINT16 u16Code) {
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
        if (!vx_key_menu_line_refused(Vx_State_GetMode(), g_stSystemState.s32FwVariant, s32Line))
            Vx_OSD_Handle(VX_OSD_KEY_ENTER);
        return;
    }
    default:
        return;
    }
}

const char kUsbNull[] = "cat /sys/devices/platform/soc/usbc0/usb_null";
const char kUsbDevice[] = "cat /sys/devices/platform/soc/usbc0/usb_device";

VX_BOOL usb_audio_on(VX_VOID) { return g_stSystemData.stSysData[VX_DATA_CURRENT].bMicSwitch == 0; }

VX_VOID power_off(VX_VOID) {
    Vx_Uvc_Uinit();
    port_system(kUsbNull);
    Vx_Led_Mode(0);
    Vx_Reset_Mode();
    g_stSystemState.u8MiracastState = 0;
    const VX_UINT8 u8Mode = Vx_State_GetMode();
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
    Vx_Led_System_State(g_stSystemState.u8LedState);
    g_stSystemState.stSetting.bAutoMiracast = 0;
    Vx_State_SetLed(VX_LED_CAMERA_ON, VX_FALSE);  // the output monitor's next standby pass shows it
    Vx_State_ClearModeType();
    g_stSystemState.u8PlayerFlag = 0;
    VX_Gpio_Set(201, g_stSystemState.s32HwVersion == 3 ? 1 : 0);
    g_stSystemState.bLoading = 0;
    printf("\n\ng_stSystemState.u8Power = %d\n\n", 0);
}

VX_VOID power_on(VX_VOID) {
    vx_set_lens();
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
    if (s32Value != 0 || get_lens_init_status() == 0) return;
    const VX_UINT8 u8Power = g_stSystemState.u8Power ? 0 : 1;
    g_stSystemState.u8Power = u8Power;
    if (u8Power)
        power_on();
    else
        power_off();
}

VX_VOID key_sd_update(VX_INT32 s32Value) {
    if (s32Value != 1 || g_stSystemState.u8Power != 0 || g_stSystemState.bSdUpgrade != 0) return;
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

VX_BOOL vx_key_long_step(VX_VOID) {
    VX_UINT8 u8Old = u8LongKeyFlg.load();
    VX_UINT8 u8New;
    do {
        u8New = u8Old == 10 || u8Old == 250 ? 11 : static_cast<VX_UINT8>(u8Old + 1);
    } while (!u8LongKeyFlg.compare_exchange_weak(u8Old, u8New));
    return u8Old == 10 ? VX_TRUE : VX_FALSE;
}

VX_VOID vx_key_power_switch_on(VX_BOOL bLongPulse, VX_INT32 s32PulseMs) {
    if (VX_Gpio_Get(117) != 0) return;
    VX_Gpio_Set(117, 1);
    VX_Gpio_Set(261, 1);
    VX_Gpio_Set(262, 1);
    if (VX_Gpio_Get(117) == 1) {
        if (bLongPulse) {
            VX_Gpio_Set(117, 0);
            port_usleep(500 * 1000);
            VX_Gpio_Set(117, 1);
        }
        VX_Gpio_Set(232, 0);
        port_usleep(static_cast<unsigned long>(s32PulseMs) * 1000);
        VX_Gpio_Set(232, 1);
    }
    if (!bLongPulse) Vx_Lt86101_Reset();
}

VX_VOID vx_key_power_switch_off(VX_VOID) {
    if (VX_Gpio_Get(117) != 1) return;
    VX_Gpio_Set(117, 0);
    VX_Gpio_Set(261, 0);
    VX_Gpio_Set(262, 0);
    Vx_Lt86101_Reset();
}

VX_VOID vx_key_process(const VX_INPUT_EVENT_S *pstEvent) {
    if (pstEvent == NULL) {
        printf("vx_key_process input param == NULL \r");
        return;
    }
    if (pstEvent->type != 1) return;
    std::lock_guard<std::mutex> lk(s_keyMutex);
    if (pstEvent->value == 0 && menu_open()) route_to_menu(pstEvent->code);
    switch (pstEvent->code) {
    case VX_KEY_POWER:
        key_power(pstEvent->value);
        return;
    case VX_KEY_SD_UPDATE:
        key_sd_update(pstEvent->value);
        return;
    default:
        return;
    }
}

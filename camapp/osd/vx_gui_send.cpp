/*
 * Turns camera state into JSON messages for the front-end. A sender lists its number members,
 * build() makes the cJSON object from them, and send() writes it to fd_w and frees it. The
 * settings snapshot takes a longer path, adding two text fields between those steps. Ownership
 * passes from build() to send(), so a message must not be used once it has been sent.
 */
#include "vx_gui_send.h"

#include <string.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "vx_fifo.h"
#include "vx_gui_code.h"
#include "vx_peer_calls.h"
#include "vx_pipe_msg.h"
#include "vx_sdk_config.h"
#include "vx_settings.h"
#include "vx_system_state.h"

namespace {

using Member = std::pair<const char *, VX_INT32>;

// {"cmdType": code, members...} in the order given; null when it cannot be made.
cJSON *build(VX_INT32 s32Code, std::initializer_list<Member> members) {
    cJSON *pstMsg = Vx_Msg_Create(s32Code);
    // A null message skips the loop and is returned as it is; send() accepts null, so senders can
    // nest the two calls without a check.
    if (pstMsg)
        for (const Member &m : members) cJSON_AddNumberToObject(pstMsg, m.first, m.second);
    return pstMsg;
}

// Writes a built message and deletes it.
VX_INT32 send(cJSON *pstMsg) {
    if (pstMsg) {
        // The write needs the object intact, so the delete comes after it, whatever the write's
        // outcome.
        Vx_Msg_Write(fd_w, pstMsg);
        cJSON_Delete(pstMsg);
    }
    return VX_SUCCESS;
}

// A text field up to its terminating zero, never past the field.
void add_text(cJSON *pstMsg, const char *ps8Key, const VX_INT8 *ps8Field, size_t uSize) {
    // A field filled to its last byte has no terminating zero; the std::string copy supplies the
    // one cJSON needs. cJSON duplicates the text, so the temporary may end with this statement.
    cJSON_AddStringToObject(pstMsg, ps8Key, std::string(ps8Field, strnlen(ps8Field, uSize)).c_str());
}

}  // namespace

VX_INT32 VX_Set_ErrorIcon(VX_INT32 s32Icon) { return send(build(INDICATOR_ERROR, {{"type", s32Icon}})); }

VX_INT32 VX_Set_Zoom(VX_INT32 s32Optical, VX_INT32 s32Digital) {
    return send(build(ZOOM, {{"Optical", s32Optical}, {"Digital", s32Digital}}));
}

VX_INT32 Vx_Set_Cmera_Mode(VX_VOID) {
    // The result is ignored, so the resets below run even when no message could be made.
    send(build(CamMode, {{"UVC", g_stConfig.bUvcStreaming}, {"Fps", g_stConfig.s32SrcFps}, {"RGB", 0}}));
    Vx_State_SetOverlay(VX_OVERLAY_NONE);
    g_stSystemState.bFullMenu = 0;
    lens_ctrl_menu_state(0);
    return VX_SUCCESS;
}

VX_INT32 Vx_Set_HDMI_State(VX_INT32 s32State) { return send(build(ASK_HDMISTATE, {{"State", s32State}})); }

// The caller picks the code: levels 2, 0, 1 go out as "L1Lv":2, "L2Lv":0, "L3Lv":1.
VX_INT32 VX_Set_Menu(VX_INT32 s32Code, VX_INT32 s32L1, VX_INT32 s32L2, VX_INT32 s32L3) {
    return send(build(s32Code, {{"L1Lv", s32L1}, {"L2Lv", s32L2}, {"L3Lv", s32L3}}));
}

VX_INT32 VX_Send_SET_VERSION(VX_INT32 s32Code) {
    const VX_OSD_DATA_S &o = g_stSystemData.stOsdData[VX_DATA_CURRENT];
    const VX_UVC_DATA_S &u = g_stSystemData.stUvcData[VX_DATA_CURRENT];
    const VX_SYS_DATA_S &y = g_stSystemData.stSysData[VX_DATA_CURRENT];
    // 8-bit settings go as unsigned bytes, 32-bit ones as the words they hold.
    auto b = [](VX_INT8 v) { return VX_INT32(VX_UINT8(v)); };
    auto w = [](VX_BOOL v) { return VX_INT32(v); };
    // The list's backing array lives as long as this named variable, so build() can still read it
    // below. A stored s8CurrentRotate of 3 goes out as 270.
    const std::initializer_list<Member> members = {
        {"menu_mode", w(o.bMenuMode)},
        {"frequency", b(u.s8Frequency)},
        {"ndfilter", w(u.bNDFilter)},
        {"auto_miracast", w(o.bAutoMiracast)},
        {"resolution", b(o.s8Resolution)},
        {"viewing_angle", b(o.s8ViewingAngle)},
        {"mic_switch", w(y.bInOutSwitch)},  // the microphone routing, not the file's "mic_switch"
        {"audio_switch", w(y.bAudioSwitch)},
        {"volume", b(o.s8Volume)},
        {"usb_mode", b(o.sUsbMode)},
        {"photo_quality", b(o.s8PhotoQuality)},
        {"video_rec_quality", b(o.s8VideoRecQuality)},
        {"video_mode", w(o.bVideoMode)},
        {"timep_pluse", b(o.s8TimePluse)},
        {"power_off", b(o.s8PowerOff)},
        {"language", b(o.s8Language)},
        {"rotate_angle", b(o.s8RotateAngle)},
        {"Rotate", b(o.s8CurrentRotate) * 90},  // degrees
        {"auto_start", w(o.bAutoStart)},
        {"AFMode", w(o.bAFMode)},
        {"digital_zoom", w(o.bDigitalZoom)},
        {"wb_mode", b(u.s8WBMode)},
        {"picture_mode", b(u.s8PictureMode)},
        {"sharpness", b(u.s8Sharpness)},
        {"contrast", b(u.s8Contrast)},
        {"mf_mode", w(o.bMFMode)},
        {"denoise", b(u.s8DeNoise)},
        {"uvc_caudio", w(o.bRecAudioOut)},
        {"mode_r1", b(y.bModeR1)},
        {"double_af", w(o.bDoubleAF)},
    };
    cJSON *pstMsg = build(s32Code, members);
    // Checked here because the text fields are added outside build().
    if (!pstMsg) return VX_SUCCESS;
    add_text(pstMsg, "Fwver", o.as8Version, sizeof o.as8Version);
    add_text(pstMsg, "Macaddress", g_stSystemState.as8MacAttr, sizeof g_stSystemState.as8MacAttr);
    return send(pstMsg);
}

// The empty list leaves "cmdType" as the sole member.
VX_INT32 VX_Send_SET_MESSAGE(VX_INT32 s32Code) { return send(build(s32Code, {})); }

VX_INT32 VX_Send_VIDEO_Time(VX_INT32 s32Total, VX_INT32 s32Now) {
    return send(build(VIDEO_TIME, {{"TotalTime", s32Total}, {"NowTime", s32Now}}));
}

#include "vx_gui_data.h"

#include <cjson/cJSON.h>
#include <fcntl.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "port_dev.h"

VX_SYSTEM_DATA_S g_stSystemData;

namespace {

enum Block { OSD, UVC, SYS };
enum Kind { PEER, U8, BOOL32, S16, S32 };

struct Member {
    const char *key;
    Block block;
    Kind kind;
    size_t offset;
    VX_INT32 def;
};

#define M_OSD(key, field, kind, def) \
    { key, OSD, kind, offsetof(VX_OSD_DATA_S, field), def }
#define M_UVC(key, field, kind, def) \
    { key, UVC, kind, offsetof(VX_UVC_DATA_S, field), def }
#define M_SYS(key, field, kind, def) \
    { key, SYS, kind, offsetof(VX_SYS_DATA_S, field), def }

// The keys in the order they are looked up, with the value a missing key gives.
const Member kMembers[] = {
    M_OSD("resolution", s8Resolution, U8, 0),
    M_OSD("viewing_angle", s8ViewingAngle, U8, 0),
    M_OSD("video_rec_quality", s8VideoRecQuality, U8, 2),
    M_OSD("photo_quality", s8PhotoQuality, U8, 0),
    M_OSD("language", s8Language, U8, 1),
    M_OSD("mira_dev", as8MirDev, PEER, 0),
    M_OSD("af_mode", bAFMode, BOOL32, 0),
    M_OSD("mf_mode", bMFMode, BOOL32, 0),
    M_OSD("video_mode", bVideoMode, BOOL32, 0),
    M_OSD("timep_pluse", s8TimePluse, U8, 3),
    M_OSD("power_off", s8PowerOff, U8, 0),
    M_OSD("digital_zoom", bDigitalZoom, BOOL32, 0),
    M_OSD("volume", s8Volume, U8, 5),
    M_OSD("auto_miracast", bAutoMiracast, BOOL32, 0),
    M_OSD("rotate_angle", s8RotateAngle, U8, 1),
    M_OSD("auto_start", bAutoStart, BOOL32, 0),
    M_OSD("menu_mode", bMenuMode, BOOL32, 0),
    M_OSD("usb_mode", sUsbMode, U8, 0),
    M_UVC("picture_mode", s8PictureMode, U8, 3),
    M_UVC("brightness", s32Brightness, S32, 8),
    M_UVC("contrast", s8Contrast, U8, 10),
    M_UVC("hue", s32Hue, S32, 0),
    M_UVC("saturation", s8Saturation, U8, 31),
    M_UVC("sharpness", s8Sharpness, U8, 5),
    M_UVC("denoise", s8DeNoise, U8, 2),
    M_UVC("gamma", s8Gamma, U8, 0),
    M_UVC("auto_balance", bAutoBalance, U8, 1),
    M_UVC("balance", s16Balance, S16, 6),
    M_UVC("backlight", bBackLight, BOOL32, 1),
    M_UVC("frequency", s8Frequency, U8, 1),
    M_UVC("ndfilter", bNDFilter, BOOL32, 0),
    M_UVC("dzoom", s8Dzoom, U8, 0),
    M_UVC("auto_focus", s8AutoFocus, U8, 0),
    M_UVC("focus", s16Focus, S16, 0),
    M_UVC("roll", s8Roll, U8, 17),
    M_UVC("priority", s8Priority, U8, 0),
    M_UVC("wb_mode", s8WBMode, U8, 0),
    M_SYS("power_on_times", s32PowerOnTimes, S32, 0),
    M_SYS("mic_switch", bMicSwitch, BOOL32, 0),
    M_SYS("audio_switch", bAudioSwitch, BOOL32, 0),
    M_SYS("inout_switch", bInOutSwitch, BOOL32, 0),
    M_SYS("mode_r1", bModeR1, U8, 0),
    M_SYS("constant_loop", bConstantLoop, BOOL32, 0),
};
static_assert(sizeof kMembers / sizeof kMembers[0] == 43, "the front-end reads 43 keys");

VX_UINT8 *field(VX_SYSTEM_DATA_S *d, int idx, const Member &m) {
    VX_UINT8 *base = m.block == OSD   ? reinterpret_cast<VX_UINT8 *>(&d->stOsdData[idx])
                     : m.block == UVC ? reinterpret_cast<VX_UINT8 *>(&d->stUvcData[idx])
                                      : reinterpret_cast<VX_UINT8 *>(&d->stSysData[idx]);
    return base + m.offset;
}

// Stores the low bits of a value in the field's width.
VX_VOID store(VX_UINT8 *p, Kind k, VX_INT32 v) {
    if (k == U8) {
        *p = VX_UINT8(v);
    } else if (k == S16) {
        const VX_INT16 w = VX_INT16(VX_UINT16(VX_UINT32(v)));
        std::memcpy(p, &w, sizeof w);
    } else {
        std::memcpy(p, &v, sizeof v);
    }
}

VX_INT32 use_defaults(VX_SYSTEM_DATA_S *pstData, int idx) {
    printf(
        "\r\n\r\n*********************Vx_Data_LoadDataFile failed, Use default data "
        "instead.*****************************\r\n\r");
    for (const Member &m : kMembers)
        if (m.kind != PEER) store(field(pstData, idx, m), m.kind, m.def);
    return VX_SUCCESS;
}

VX_INT8 s_as8Buf[VX_GUI_DATA_FILE_MAX];

}  // namespace

VX_INT32 Vx_Data_LoadDataFile(VX_SYSTEM_DATA_S *pstData, VX_INT8 s8LoadDefault) {
    if (!pstData) return VX_SUCCESS;
    const int idx = s8LoadDefault ? 0 : 1;
    int fd;
    if (s8LoadDefault == 0) {
        fd = port_open(VX_GUI_SETTINGS_FILE, O_RDONLY | O_NONBLOCK);
        if (fd < 0) {
            printf("\n open fail.");
            fd = port_open(VX_GUI_DEFAULT_SETTINGS_FILE, O_RDONLY | O_NONBLOCK);
        }
    } else {
        fd = port_open(VX_GUI_DEFAULT_SETTINGS_FILE, O_RDONLY | O_NONBLOCK);
    }
    if (fd < 0) return use_defaults(pstData, idx);
    std::memset(s_as8Buf, 0, sizeof s_as8Buf);
    const ssize_t sRead = port_read(fd, s_as8Buf, sizeof s_as8Buf - 1);
    port_close(fd);
    if (sRead <= 0) return use_defaults(pstData, idx);

    // A text that is not a JSON object (garbage before it, a list) is a
    // damaged file and takes the defaults, as one that does not parse; white
    // space or a byte-order mark before the object is read, as the camera's
    // own reader reads it.
    cJSON *pstRoot = cJSON_ParseWithLength(s_as8Buf, size_t(sRead));
    if (!cJSON_IsObject(pstRoot)) {
        cJSON_Delete(pstRoot);
        return use_defaults(pstData, idx);
    }
    for (const Member &m : kMembers) {
        const cJSON *pstItem = cJSON_GetObjectItem(pstRoot, m.key);
        if (m.kind == PEER) {
            if (cJSON_IsString(pstItem) && pstItem->valuestring) {
                VX_INT8 *ps8Peer = pstData->stOsdData[idx].as8MirDev;
                std::memset(ps8Peer, 0, sizeof pstData->stOsdData[idx].as8MirDev);
                strncpy(ps8Peer, pstItem->valuestring, sizeof pstData->stOsdData[idx].as8MirDev - 1);
            }
            continue;
        }
        store(field(pstData, idx, m), m.kind, pstItem ? pstItem->valueint : m.def);
    }
    cJSON_Delete(pstRoot);
    return VX_SUCCESS;
}

VX_INT32 Vx_Data_LanguageFollowFW(VX_VOID) { return VX_SUCCESS; }

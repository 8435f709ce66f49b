/*
 * Turns the JSON settings text into the front-end's record with one table of keys, so that reading
 * a file and falling back to defaults work from the same 43 entries. A load opens a file, reads it
 * into a static buffer, parses it and hands the object with the table to apply, for the one
 * element the flag chooses. A failed open, read or parse ends in use_defaults for that same
 * element. The result is 0 on each path, so a caller cannot learn from it whether a file was used.
 */
#include "vx_gui_data.h"

#include <cjson/cJSON.h>
#include <fcntl.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "port_dev.h"
#include "vx_settings_table.h"

// Static storage, so the fields are zero until a load fills them; factory and current settings
// take one load each.
VX_SYSTEM_DATA_S g_stSystemData;

namespace {

using namespace vx_settings;

// The keys in the order they are looked up, with the value a missing key gives.
const Member kMembers[] = {
    VX_SETTINGS_OSD("resolution", s8Resolution, U8, 0),
    VX_SETTINGS_OSD("viewing_angle", s8ViewingAngle, U8, 0),
    VX_SETTINGS_OSD("video_rec_quality", s8VideoRecQuality, U8, 2),
    VX_SETTINGS_OSD("photo_quality", s8PhotoQuality, U8, 0),
    VX_SETTINGS_OSD("language", s8Language, U8, 1),
    VX_SETTINGS_OSD("mira_dev", as8MirDev, TXT_PEER, 0),
    VX_SETTINGS_OSD("af_mode", bAFMode, BOOL32, 0),
    VX_SETTINGS_OSD("mf_mode", bMFMode, BOOL32, 0),
    VX_SETTINGS_OSD("video_mode", bVideoMode, BOOL32, 0),
    VX_SETTINGS_OSD("timep_pluse", s8TimePluse, U8, 3),
    VX_SETTINGS_OSD("power_off", s8PowerOff, U8, 0),
    VX_SETTINGS_OSD("digital_zoom", bDigitalZoom, BOOL32, 0),
    VX_SETTINGS_OSD("volume", s8Volume, U8, 5),
    VX_SETTINGS_OSD("auto_miracast", bAutoMiracast, BOOL32, 0),
    VX_SETTINGS_OSD("rotate_angle", s8RotateAngle, U8, 1),
    VX_SETTINGS_OSD("auto_start", bAutoStart, BOOL32, 0),
    VX_SETTINGS_OSD("menu_mode", bMenuMode, BOOL32, 0),
    VX_SETTINGS_OSD("usb_mode", sUsbMode, U8, 0),
    VX_SETTINGS_UVC("picture_mode", s8PictureMode, U8, 3),
    VX_SETTINGS_UVC("brightness", s32Brightness, S32, 8),
    VX_SETTINGS_UVC("contrast", s8Contrast, U8, 10),
    VX_SETTINGS_UVC("hue", s32Hue, S32, 0),
    VX_SETTINGS_UVC("saturation", s8Saturation, U8, 31),
    VX_SETTINGS_UVC("sharpness", s8Sharpness, U8, 5),
    VX_SETTINGS_UVC("denoise", s8DeNoise, U8, 2),
    VX_SETTINGS_UVC("gamma", s8Gamma, U8, 0),
    VX_SETTINGS_UVC("auto_balance", bAutoBalance, U8, 1),
    VX_SETTINGS_UVC("balance", s16Balance, S16, 6),
    VX_SETTINGS_UVC("backlight", bBackLight, BOOL32, 1),
    VX_SETTINGS_UVC("frequency", s8Frequency, U8, 1),
    VX_SETTINGS_UVC("ndfilter", bNDFilter, BOOL32, 0),
    VX_SETTINGS_UVC("dzoom", s8Dzoom, U8, 0),
    VX_SETTINGS_UVC("auto_focus", s8AutoFocus, U8, 0),
    VX_SETTINGS_UVC("focus", s16Focus, S16, 0),
    VX_SETTINGS_UVC("roll", s8Roll, U8, 17),
    VX_SETTINGS_UVC("priority", s8Priority, U8, 0),
    VX_SETTINGS_UVC("wb_mode", s8WBMode, U8, 0),
    VX_SETTINGS_SYS("power_on_times", s32PowerOnTimes, S32, 0),
    VX_SETTINGS_SYS("mic_switch", bMicSwitch, BOOL32, 0),
    VX_SETTINGS_SYS("audio_switch", bAudioSwitch, BOOL32, 0),
    VX_SETTINGS_SYS("inout_switch", bInOutSwitch, BOOL32, 0),
    VX_SETTINGS_SYS("mode_r1", bModeR1, U8, 0),
    VX_SETTINGS_SYS("constant_loop", bConstantLoop, BOOL32, 0),
};
// A key added to or dropped from the table stops the build until this count is changed with it.
static_assert(sizeof kMembers / sizeof kMembers[0] == 43, "the front-end reads 43 keys");
// The text's length is fixed by kPeerLen apart from the record, so resizing as8MirDev alone stops
// the build here.
static_assert(sizeof(VX_OSD_DATA_S::as8MirDev) == kPeerLen, "the peer text's field");

const Table kTable = table_of<VX_SYSTEM_DATA_S>(kMembers);

// A number as cJSON gives it as an integer.
VX_UINT64 item_value(const cJSON *item) { return VX_UINT64(VX_INT64(item->valueint)); }

VX_INT32 use_defaults(VX_SYSTEM_DATA_S *pstData, int idx) {
    printf(
        "\r\n\r\n*********************Vx_Data_LoadDataFile failed, Use default data "
        "instead.*****************************\r\n\r");
    set_defaults(pstData, kTable, idx);
    return VX_SUCCESS;
}

// Two megabytes are too much for a stack, so the buffer is static; loads share it and must not
// overlap.
VX_INT8 s_as8Buf[VX_GUI_DATA_FILE_MAX];

}  // namespace

VX_INT32 Vx_Data_LoadDataFile(VX_SYSTEM_DATA_S *pstData, VX_INT8 s8LoadDefault) {
    if (!pstData) return VX_SUCCESS;
    // The index is the flag turned round: 0 selects element 1, and anything else selects element
    // 0.
    const int idx = s8LoadDefault ? 0 : 1;
    int fd;
    if (s8LoadDefault == 0) {
        fd = port_open(VX_GUI_SETTINGS_FILE, O_RDONLY | O_NONBLOCK);
        if (fd < 0) {
            printf("\n open fail.");
            // Only the source changes here: idx is still 1, so the current settings are filled
            // from the defaults file.
            fd = port_open(VX_GUI_DEFAULT_SETTINGS_FILE, O_RDONLY | O_NONBLOCK);
        }
    } else {
        fd = port_open(VX_GUI_DEFAULT_SETTINGS_FILE, O_RDONLY | O_NONBLOCK);
    }
    if (fd < 0) return use_defaults(pstData, idx);
    std::memset(s_as8Buf, 0, sizeof s_as8Buf);
    // One byte is held back so that the cleared buffer keeps a zero after the text; at most
    // 2097151 bytes are read.
    const ssize_t sRead = port_read(fd, s_as8Buf, sizeof s_as8Buf - 1);
    port_close(fd);
    if (sRead <= 0) return use_defaults(pstData, idx);

    // A text that is not a JSON object (garbage before it, a list) is a
    // damaged file and takes the defaults, as one that does not parse; white
    // space or a byte-order mark before the object is read, as the camera's
    // own reader reads it.
    cJSON *pstRoot = cJSON_ParseWithLength(s_as8Buf, size_t(sRead));
    // A failed parse gives a null root, which cJSON_IsObject answers with false and cJSON_Delete
    // accepts, so one branch serves both bad syntax and a wrong top-level type.
    if (!cJSON_IsObject(pstRoot)) {
        cJSON_Delete(pstRoot);
        return use_defaults(pstData, idx);
    }
    // The items belong to the parsed tree, so it may be deleted only after apply has read them.
    apply(pstData, kTable, idx, pstRoot, item_value);
    cJSON_Delete(pstRoot);
    return VX_SUCCESS;
}

VX_INT32 Vx_Data_LanguageFollowFW(VX_VOID) { return VX_SUCCESS; }

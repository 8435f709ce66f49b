// Settings file load and save, built-in defaults, region rules and the small
// board-identity files (hardware version, Wi-Fi MAC, Wi-Fi country).
#include "vx_data.h"

#include <cjson/cJSON.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "port_clock.h"
#include "port_dev.h"
#include "port_path.h"
#include "port_shell.h"
#include "vx_settings_table.h"
#include "vx_system_state.h"

VX_SYSTEM_DATA_S g_stSystemData;

namespace {

using namespace vx_settings;

// ---- the file's members, in the order the file is written ----

const Member kMembers[] = {
    VX_SETTINGS_OSD("resolution", s8Resolution, U8, 0),
    VX_SETTINGS_OSD("viewing_angle", s8ViewingAngle, U8, 0),
    VX_SETTINGS_OSD("video_rec_quality", s8VideoRecQuality, U8, 2),
    VX_SETTINGS_OSD("photo_quality", s8PhotoQuality, U8, 0),
    VX_SETTINGS_OSD("language", s8Language, U8, 1),
    VX_SETTINGS_OSD("version", as8Version, TXT_REGION, 0),
    VX_SETTINGS_OSD("nation", as8Nation, TXT_REGION, 0),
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
    VX_SETTINGS_OSD("current_rotate", s8CurrentRotate, U8, 0),
    VX_SETTINGS_OSD("auto_start", bAutoStart, BOOL32, 0),
    VX_SETTINGS_OSD("menu_mode", bMenuMode, BOOL32, 0),
    VX_SETTINGS_OSD("usb_mode", sUsbMode, U8, 0),
    VX_SETTINGS_OSD("recaudio_out", bRecAudioOut, BOOL32, 0),
    VX_SETTINGS_OSD("rec_freeze", bRecFreeze, BOOL32, 0),
    VX_SETTINGS_OSD("double_af", bDoubleAF, BOOL32, 1),
    VX_SETTINGS_UVC("picture_mode", s8PictureMode, U8, 3),
    VX_SETTINGS_UVC("brightness", s32Brightness, S32, 9),
    VX_SETTINGS_UVC("contrast", s8Contrast, U8, 10),
    VX_SETTINGS_UVC("hue", s32Hue, S32, 0),
    VX_SETTINGS_UVC("saturation", s8Saturation, U8, 41),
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
    VX_SETTINGS_SYS("constant_loop", bConstantLoop, BOOL32, 0),
    VX_SETTINGS_SYS("mode_r1", bModeR1, U8, 0),
};
static_assert(sizeof kMembers / sizeof kMembers[0] == 49, "the settings file has 49 members");
static_assert(sizeof(VX_OSD_DATA_S::as8MirDev) == kPeerLen, "the peer text's field");

const Table kTable = table_of<VX_SYSTEM_DATA_S>(kMembers);

// A member's integer value: cut towards zero, reduced to its low 64 bits.
// Members of another kind give what cJSON holds as their integer (0 for text).
VX_UINT64 member_value(const cJSON *item) {
    if (!cJSON_IsNumber(item)) return VX_UINT64(VX_INT64(item->valueint));
    double d = std::trunc(item->valuedouble);
    if (!std::isfinite(d)) return 0;
    // fmod is exact; negative values wrap the way the integer would.
    d = std::fmod(d, 18446744073709551616.0);
    return d < 0 ? VX_UINT64(0) - VX_UINT64(-d) : VX_UINT64(d);
}

struct Region {
    const VX_INT8 *version;
    const VX_INT8 *nation;
    VX_INT8 language;
    VX_BOOL af_mode;
    VX_INT8 frequency;
};

const Region kRegions[] = {
    {"TQ-HUV517-1037", "EUROPE", 1, VX_FALSE, 1},   {"TQ-HUV517-2037", "NORTH AMERICA", 1, VX_TRUE, 2},
    {"TQ-HUV517-0037", "JAPAN", 0, VX_FALSE, 2},    {"TQ-HUV517-3037", "SINGAPORE", 1, VX_FALSE, 1},
    {"TQ-HUV517-4037", "MALAYSIA", 1, VX_FALSE, 1},
};
const int kRegionCount = int(sizeof kRegions / sizeof kRegions[0]);

// The current variant's row, or none for a variant outside the table.
const Region *region() {
    VX_INT32 v = g_stSystemState.s32FwVariant;
    return v >= 0 && v < kRegionCount ? &kRegions[v] : nullptr;
}

VX_VOID fill_identity(VX_OSD_DATA_S &osd) {
    copy_text(osd.as8Version, sizeof osd.as8Version, VX_Q40_VERSION(), sizeof osd.as8Version);
    copy_text(osd.as8Nation, sizeof osd.as8Nation, VX_Q40_NATION(), sizeof osd.as8Nation);
}

// ---- the saver ----

std::mutex g_save_mu;  // one file write at a time

const char kSettingsDir[] = "/mnt/app_data";
const char kSettingsTmp[] = VX_SETTINGS_FILE ".tmp";

cJSON *build_json(VX_SYSTEM_DATA_S &d) {
    cJSON *root = cJSON_CreateObject();
    if (!root) return nullptr;
    for (const Member &m : kMembers) {
        VX_UINT8 *p = field(&d, kTable, VX_DATA_CURRENT, m);
        cJSON *item;
        if (is_text(m.kind)) {
            VX_INT8 text[VX_DATA_TEXT_LEN + 1];
            copy_text(text, sizeof text, reinterpret_cast<VX_INT8 *>(p), VX_DATA_TEXT_LEN);
            item = cJSON_AddStringToObject(root, m.key, text);
        } else {
            item = cJSON_AddNumberToObject(root, m.key, read_number(p, m.kind));
        }
        if (!item) {
            cJSON_Delete(root);
            return nullptr;
        }
    }
    return root;
}

bool write_all(int fd, const char *p, size_t len) {
    while (len) {
        ssize_t n = port_write(fd, p, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        len -= size_t(n);
    }
    return true;
}

// Puts the text in place of the settings file so that a power cut at any
// moment leaves either the old or the new file: a temporary file in the same
// folder, flushed, renamed over the old one, then the folder flushed. A step
// that fails removes the temporary file and keeps the old one.
VX_INT32 replace_settings_file(const char *text, size_t len) {
    int fd = port_open(kSettingsTmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return VX_FAILURE;
    bool ok = write_all(fd, text, len) && port_fsync(fd) == 0;
    if (port_close(fd) != 0) ok = false;
    if (!ok || port_rename(kSettingsTmp, VX_SETTINGS_FILE) != 0) {
        port_unlink(kSettingsTmp);
        return VX_FAILURE;
    }
    int dfd = port_open(kSettingsDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return VX_FAILURE;
    ok = port_fsync(dfd) == 0;
    port_close(dfd);
    return ok ? VX_SUCCESS : VX_FAILURE;
}

}  // namespace

// ---- settings record ----

const VX_INT8 *VX_Q40_VERSION(VX_VOID) {
    const Region *r = region();
    return (r ? r : &kRegions[0])->version;
}

const VX_INT8 *VX_Q40_NATION(VX_VOID) {
    const Region *r = region();
    return (r ? r : &kRegions[0])->nation;
}

VX_INT32 Vx_Use_Default_Data(VX_SYSTEM_DATA_S *pstData, VX_INT8 s8LoadDefault) {
    if (!pstData) return VX_FAILURE;
    int idx = s8LoadDefault ? VX_DATA_FACTORY : VX_DATA_CURRENT;
    set_defaults(pstData, kTable, idx);
    fill_identity(pstData->stOsdData[idx]);
    return VX_SUCCESS;
}

VX_INT32 Vx_Data_LoadDataFile(VX_SYSTEM_DATA_S *pstData, VX_INT8 s8LoadDefault) {
    if (!pstData) return VX_FAILURE;
    FILE *fp = port_fopen(s8LoadDefault ? VX_DEFAULT_SETTINGS_FILE : VX_SETTINGS_FILE, "r");
    if (!fp && !s8LoadDefault) {
        printf("current config file no exit, use default config file!\r");
        fp = port_fopen(VX_DEFAULT_SETTINGS_FILE, "r");
    }
    static_assert(VX_DATA_FILE_MAX >= 1024, "the loader takes at least what it always took");
    char buf[VX_DATA_FILE_MAX];
    size_t len = 0;
    if (fp) {
        len = fread(buf, 1, sizeof buf, fp);
        fclose(fp);
    }
    cJSON *root = len ? cJSON_ParseWithLength(buf, len) : nullptr;
    if (!root) return Vx_Use_Default_Data(pstData, s8LoadDefault);

    int idx = s8LoadDefault ? VX_DATA_FACTORY : VX_DATA_CURRENT;
    apply(pstData, kTable, idx, root, member_value);
    // The model string and region name always follow the region variant.
    fill_identity(pstData->stOsdData[idx]);
    cJSON_Delete(root);
    return VX_SUCCESS;
}

VX_INT32 Vx_Data_SaveDataFile(VX_SYSTEM_DATA_S stData) {
    std::lock_guard<std::mutex> lk(g_save_mu);
    cJSON *root = build_json(stData);
    if (!root) return VX_FAILURE;
    char *text = cJSON_Print(root);
    cJSON_Delete(root);
    if (!text) return VX_FAILURE;
    VX_INT32 ret = replace_settings_file(text, strlen(text));
    cJSON_free(text);
    if (ret == VX_SUCCESS) port_system("sync");
    return ret;
}

VX_INT32 Vx_Data_LanguageFollowFW(VX_VOID) {
    const Region *r = region();
    if (r) {
        VX_OSD_DATA_S &osd = g_stSystemData.stOsdData[VX_DATA_CURRENT];
        osd.s8Language = r->language;
        osd.bAFMode = r->af_mode;
        g_stSystemData.stUvcData[VX_DATA_CURRENT].s8Frequency = r->frequency;
    }
    return VX_SUCCESS;
}

// ---- hardware version ----

VX_INT32 Vx_Data_GetFWVersion(VX_VOID) {
    VX_INT32 s32Version = 0;
    FILE *fp = port_fopen(VX_FW_VERSION_FILE, "r");
    if (fp) {
        // A short file leaves the missing bytes zero.
        if (fread(&s32Version, 1, sizeof s32Version, fp) == 0) s32Version = 0;
        fclose(fp);
    }
    return s32Version;
}

VX_INT32 Vx_Data_SetFWVersion(VX_INT32 s32Version) {
    FILE *fp = port_fopen(VX_FW_VERSION_FILE, "w+");
    if (fp) {
        fwrite(&s32Version, sizeof s32Version, 1, fp);
        fclose(fp);
    }
    port_system("sync");
    return VX_SUCCESS;
}

// ---- Wi-Fi MAC, first start, country ----

VX_INT32 Vx_Check_WifiOk(VX_VOID) {
    FILE *fp = port_popen("ifconfig wlan0", "r");
    if (!fp) return -1;
    char out[1024];
    size_t n = fread(out, 1, sizeof out - 1, fp);
    port_pclose(fp);
    if (n == 0) return -2;
    out[n] = '\0';
    if (strstr(out, "RUNNING")) return strstr(out, "HWaddr") ? 0 : 3;
    return 2;
}

VX_INT32 Vx_NetUtil_GetMacAddress(const VX_INT8 *ps8Path, VX_INT8 *ps8Mac) {
    if (!ps8Path || !ps8Mac) {
        printf("Vx_NetUtil_GetMacAddress param path = %p mac = %p failed!\r\n", static_cast<const void *>(ps8Path),
               static_cast<void *>(ps8Mac));
        return VX_FAILURE;
    }
    char cmd[256];
    if (snprintf(cmd, sizeof cmd, "cat %s", ps8Path) >= int(sizeof cmd)) return VX_FAILURE;
    FILE *fp = port_popen(cmd, "r");
    if (!fp) return VX_FAILURE;
    char line[512] = {0};
    if (!fgets(line, sizeof line, fp)) line[0] = '\0';
    port_pclose(fp);
    size_t len = strlen(line);
    printf("get2 line = %s, %d, %d\n", line, int(len), int(sizeof line));
    // The line without its line end; the caller's zeroed buffer terminates it.
    if (len && line[len - 1] == '\n') --len;
    if (len > 31) len = 31;
    std::memcpy(ps8Mac, line, len);
    return VX_SUCCESS;
}

VX_INT32 Vx_Data_SetMacAttr(const VX_INT8 *ps8MacAttr) {
    if (!ps8MacAttr) return VX_FAILURE;
    // 20 bytes: the text, padded with zero bytes, never read past its end.
    char buf[VX_MAC_ATTR_SIZE] = {0};
    std::memcpy(buf, ps8MacAttr, strnlen(ps8MacAttr, sizeof buf));
    FILE *fp = port_fopen(VX_MAC_ATTR_FILE, "w+");
    if (fp) {
        fwrite(buf, 1, sizeof buf, fp);
        fclose(fp);
    }
    port_system("sync");
    return VX_SUCCESS;
}

namespace {

// Waits for the interface the start script brings up, pausing between polls
// and giving up after a bound so that the start goes on.
bool wait_for_wifi() {
    for (int i = 0; i < VX_WIFI_POLL_LIMIT; ++i) {
        if (Vx_Check_WifiOk() == 0) return true;
        printf("wait and do nothing");
        port_usleep(VX_WIFI_POLL_US);
    }
    printf("wlan0 not ready after %d s, going on without a MAC file\n",
           VX_WIFI_POLL_LIMIT * int(VX_WIFI_POLL_US / 1000) / 1000);
    return false;
}

// First start: bring the Wi-Fi up, keep its address, follow the region rules.
VX_VOID first_start(VX_INT8 *ps8MacAttr) {
    port_system("cd /mnt/app_data && ./set_wifi");
    if (wait_for_wifi() && Vx_NetUtil_GetMacAddress(VX_WLAN_ADDRESS, ps8MacAttr) == VX_SUCCESS) {
        // An empty address would be kept for good: the next start would not retry.
        if (ps8MacAttr[0]) {
            Vx_Data_SetMacAttr(ps8MacAttr);
            Vx_Data_LanguageFollowFW();
            printf("current firmware version: %d,as8MacAttr = %s\n\n", int(g_stSystemState.s32FwVariant), ps8MacAttr);
            Vx_Data_SaveDataFile(g_stSystemData);
        } else {
            printf("wlan0 has no address, going on without a MAC file\n");
        }
    }
    port_system("kill $(set_wifi)");
}

}  // namespace

VX_INT32 Vx_Data_GetMacAttr(VX_INT8 *ps8MacAttr) {
    if (!ps8MacAttr) return VX_FAILURE;
    FILE *fp = port_fopen(VX_MAC_ATTR_FILE, "r");
    if (fp) {
        char line[32] = {0};
        if (fgets(line, sizeof line, fp)) {
            printf("get line = %s\n", line);
            std::memcpy(ps8MacAttr, line, sizeof line);
            printf("get1 ps8MacAttr = %s\n", ps8MacAttr);
        }
        fclose(fp);
    } else {
        first_start(ps8MacAttr);
    }

    if (g_stSystemState.s32FwVariant == 4)
        port_system("echo -e \"ccode=MY\nregrev=3\" > " VX_WIFI_CONFIG_FILE);
    else if (port_access(VX_WIFI_CONFIG_FILE, F_OK) == 0)
        port_system("rm " VX_WIFI_CONFIG_FILE " -rf");
    return port_system("sync");
}

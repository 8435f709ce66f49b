// The settings file and the board-identity files of the camera program:
// load and save of the settings record, the built-in defaults, the region
// variant's model string, region name and rules, the hardware-version file,
// the Wi-Fi MAC file with the first-start Wi-Fi bring-up, and the Wi-Fi
// country file.
#ifndef VX_DATA_H
#define VX_DATA_H

#include "vx_settings.h"
#include "vx_type.h"

#define VX_FW_VERSION_FILE  "/etc/fw_version.ini"
#define VX_MAC_ATTR_FILE    "/etc/mac_attr.ini"
#define VX_WIFI_CONFIG_FILE "/etc/firmware/config.txt"
#define VX_WLAN_ADDRESS     "/sys/class/net/wlan0/address"
#define VX_MAC_ATTR_SIZE    20

// Largest settings file the loader takes. The writer's largest file (every
// text field 32 characters that print as \uXXXX escapes, every number at its
// widest) stays well below it.
#define VX_DATA_FILE_MAX 4096

// First-start wait for the Wi-Fi interface: a poll every 100 ms, for at most 30 s.
#define VX_WIFI_POLL_US    100000
#define VX_WIFI_POLL_LIMIT 300

// Settings record. s8LoadDefault non-zero: the factory file into element 0;
// zero: the current file (else the factory file) into element 1.
VX_INT32 Vx_Data_LoadDataFile(VX_SYSTEM_DATA_S *pstData, VX_INT8 s8LoadDefault);
// Rewrites the settings file from element 1 of the snapshot; saves are
// serialised. 0 once the new file is in place, -1 when the old one was kept.
VX_INT32 Vx_Data_SaveDataFile(VX_SYSTEM_DATA_S stData);
VX_INT32 Vx_Use_Default_Data(VX_SYSTEM_DATA_S *pstData, VX_INT8 s8LoadDefault);

// Region variant (g_stSystemState.s32FwVariant).
const VX_INT8 *VX_Q40_VERSION(VX_VOID);
const VX_INT8 *VX_Q40_NATION(VX_VOID);
VX_INT32 Vx_Data_LanguageFollowFW(VX_VOID);

// Hardware version file.
VX_INT32 Vx_Data_GetFWVersion(VX_VOID);
VX_INT32 Vx_Data_SetFWVersion(VX_INT32 s32Version);

// Wi-Fi MAC file, first start and country file.
VX_INT32 Vx_Data_GetMacAttr(VX_INT8 *ps8MacAttr);
VX_INT32 Vx_Data_SetMacAttr(const VX_INT8 *ps8MacAttr);
VX_INT32 Vx_NetUtil_GetMacAddress(const VX_INT8 *ps8Path, VX_INT8 *ps8Mac);
VX_INT32 Vx_Check_WifiOk(VX_VOID);

#endif

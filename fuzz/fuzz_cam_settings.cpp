// The camera program's stored files as its start-up reads them, any bytes in
// one of them: the settings file, the factory settings file, the hardware
// version file or the Wi-Fi MAC file (the others hold what the camera
// writes). Input: a byte (bits 0-1: the file; bits 2-4: the region variant),
// then the file's bytes. The start-up's reads must leave every text
// terminated, and the settings as read must come back as themselves once
// saved and read again.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <cstdio>
#include <string>

#include "sim.h"
#include "vx_data.h"
#include "vx_settings.h"
#include "vx_system_state.h"

namespace {

const char *const kFiles[] = {VX_SETTINGS_FILE, VX_DEFAULT_SETTINGS_FILE, VX_FW_VERSION_FILE, VX_MAC_ATTR_FILE};

void check(bool ok) {
    if (!ok) abort();
}

bool terminated(const VX_INT8 *s, size_t n) { return memchr(s, 0, n) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static vxsim::Sandbox *sandbox = new vxsim::Sandbox;  // one board for the run
    (void)sandbox;
    if (size < 1) return 0;
    vxsim::make_dirs("/mnt/app_data");
    vxsim::make_dirs("/etc");
    vxsim::shell_clear_log();
    for (const char *f : kFiles) std::remove(vxsim::host_path(f).c_str());
    // The MAC file is there unless it is the input: the first start's Wi-Fi
    // bring-up is not what this harness reads.
    vxsim::write_file(VX_MAC_ATTR_FILE, std::string("a0:b1:c2:d3:e4:f5\0\0", 20));
    vxsim::write_file(kFiles[data[0] & 3], std::string(reinterpret_cast<const char *>(data + 1), size - 1));
    g_stSystemState.s32FwVariant = (data[0] >> 2) & 7;

    static VX_SYSTEM_DATA_S d, again;
    memset(&d, 0, sizeof d);
    g_stSystemState.s32HwVersion = Vx_Data_GetFWVersion();
    check(Vx_Data_LoadDataFile(&d, 0) == VX_SUCCESS);
    check(Vx_Data_LoadDataFile(&d, 1) == VX_SUCCESS);
    VX_INT8 as8Mac[32] = {0};
    Vx_Data_GetMacAttr(as8Mac);
    check(terminated(as8Mac, sizeof as8Mac));
    for (const VX_OSD_DATA_S &osd : d.stOsdData)
        check(terminated(osd.as8MirDev, sizeof osd.as8MirDev) && terminated(osd.as8Version, sizeof osd.as8Version) &&
              terminated(osd.as8Nation, sizeof osd.as8Nation));

    // What was read, saved and read again, is what was read.
    check(Vx_Data_SaveDataFile(d) == VX_SUCCESS);
    memset(&again, 0, sizeof again);
    check(Vx_Data_LoadDataFile(&again, 0) == VX_SUCCESS);
    check(memcmp(&again.stOsdData[VX_DATA_CURRENT], &d.stOsdData[VX_DATA_CURRENT], sizeof d.stOsdData[0]) == 0);
    check(memcmp(&again.stUvcData[VX_DATA_CURRENT], &d.stUvcData[VX_DATA_CURRENT], sizeof d.stUvcData[0]) == 0);
    check(memcmp(&again.stSysData[VX_DATA_CURRENT], &d.stSysData[VX_DATA_CURRENT], sizeof d.stSysData[0]) == 0);
    return 0;
}

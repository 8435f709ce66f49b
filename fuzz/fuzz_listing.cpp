// The file store's listing reader, fed any listing file: the listing files
// lie on internal storage, where the front-end writes them too, and their
// lines are the names found on a medium that a computer may have written.
// Input: a first byte (bit 0: videos), two bytes of the page's start (signed,
// little-endian), then the listing file's text. Every page slot must come out
// terminated and either untouched or a valid line without its line end, and
// every thumbnail path terminated.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "port_path.h"
#include "sim.h"
#include "vx_sdk_config.h"
#include "vx_storage.h"

namespace {

const char* const kListing[2] = {"/mnt/UDISK/photo.txt", "/mnt/UDISK/video.txt"};
const char* const kRoot[2] = {"/mnt/UDISK/DCIM_Picture", "/mnt/UDISK/DCIM_Video"};

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vxsim::Sandbox* sb = new vxsim::Sandbox();  // one board for the run
    (void)sb;
    if (size < 3) return 0;
    const VX_INT8 type = data[0] & 1;
    const int16_t start = int16_t(data[1] | (data[2] << 8));
    vxsim::write_file(kListing[(int)type], std::string(reinterpret_cast<const char*>(data + 3), size - 3));
    g_stConfig.pstListFile = port_fopen(kListing[(int)type], "r");
    if (!g_stConfig.pstListFile) return 0;

    std::memset(g_stConfig.as8PageName, 0, sizeof g_stConfig.as8PageName);
    check(Vx_Storage_ArrayFile(type, NULL, g_stConfig.as8PageName, start) == 0);
    for (auto& slot : g_stConfig.as8PageName) {
        size_t len = strnlen(slot, VX_STORAGE_PATH_LEN);
        check(len < VX_STORAGE_PATH_LEN);
        check(len == 0 || Vx_Storage_ValidLine(type, (std::string(slot, len) + "\n").c_str()));
    }
    VX_INT8 thumbs[VX_STORAGE_PAGE_SLOTS][VX_STORAGE_PATH_LEN];
    check(Vx_Storage_ThumbFile(type, kRoot[(int)type], NULL, thumbs) == 0);
    for (auto& t : thumbs) check(strnlen(t, VX_STORAGE_PATH_LEN) < VX_STORAGE_PATH_LEN);

    fclose(g_stConfig.pstListFile);
    g_stConfig.pstListFile = NULL;
    return 0;
}

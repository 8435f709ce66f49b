// The motor-data store of the lens board: the 30-byte adjustment block and the
// 6-byte zoom-position record in non-volatile memory, here two files in the
// sandbox, so they survive a restart of the lens library within one test.
//
// Firmware face (resolved from the process, each -1 on failure, else 0):
//   Vx_GetMotordata / Vx_SetMotordata: the first `size` bytes of the block;
//   Vx_LoadMotordata / Vx_SaveMotordata: the zoom-position record.
// An erased store reads 0xFF.
#ifndef VX_LENS_MOTORDATA_H
#define VX_LENS_MOTORDATA_H

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
int Vx_GetMotordata(unsigned int size, unsigned char *buffer);
int Vx_SetMotordata(unsigned int size, unsigned char *buffer);
int Vx_LoadMotordata(unsigned int size, unsigned char *buffer);
int Vx_SaveMotordata(unsigned int size, unsigned char *buffer);
}

namespace vxlens {

constexpr unsigned kBlockSize = 30;
constexpr unsigned kZoomSize = 6;
// Board paths of the two files.
extern const char *const kBlockPath;
extern const char *const kZoomPath;

// ---- test face ----
std::vector<uint8_t> store_block();
void store_set_block(const std::vector<uint8_t> &bytes);
std::vector<uint8_t> store_zoom();
void store_set_zoom(const std::vector<uint8_t> &bytes);
// The next n calls of each kind fail (-1); clear_faults ends them all.
void store_fail_get(int n);
void store_fail_set(int n);
void store_fail_load(int n);
void store_fail_save(int n);
void store_clear_faults();
// Calls in order: "get 30", "set 30", "load 6", "save 6", failed ones with " failed".
std::vector<std::string> store_log();
void store_clear_log();

}  // namespace vxlens

#endif

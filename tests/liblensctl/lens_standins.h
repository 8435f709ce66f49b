// Recording stand-ins for what the lens library resolves from its process:
// camapp's callbacks, the AF plug-in, the media platform's exposure calls and
// the lens task's statistics intake. Each call is logged as a line such as
// "Vx_SetDzoom 170"; the answers are set here.
#ifndef LENS_STANDINS_H
#define LENS_STANDINS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lens_ctl.h"

namespace standin {

std::vector<std::string> calls();
void clear();  // also the read failures and the feeder
// Calls whose line starts with prefix.
std::vector<std::string> calls_of(const std::string &prefix);

// A call whose line starts with prefix waits, on its caller's thread, until
// release(); wait_held() returns once one waits.
void hold(const std::string &prefix);
void wait_held();
void release();

// Answers.
void set_status(const VX_CAMERA_PUBLIC_STATUS_S &st);  // Vx_Get_SystemStart
void set_dzoom_result(VX_INT32 r);                     // Vx_SetDzoom
void set_focus_values(const uint32_t (&v)[5]);         // AFCtrlRead
void set_cells(const FV_CELL_S &cells);                // AFCtrlGetAFCell
void fail_reads(int n);                                // the next n AFCtrlRead answer -1
// Computes the focus values and cells of each AFCtrlRead (on the caller's
// thread, under the stand-ins' lock); empty for the set values.
using Feeder = std::function<void(uint32_t (&values)[5], FV_CELL_S &cells)>;
void set_feeder(Feeder f);

// The last statistics handed to the lens task (14 values each).
struct Stats {
    std::vector<uint32_t> lo, hi, lumi;
};
Stats last_stats();
// The five windows last sent (startx, starty, endx, endy each) and the weights.
std::vector<uint16_t> last_windows();
std::vector<uint8_t> last_weights();

}  // namespace standin

#endif

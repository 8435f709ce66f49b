// Stand-ins for the lens library's notices, for programs that run the display
// and the mode control without the library. Include from one source of a
// program only. The recording stops are counted by the lens notice every
// stop ends with.
#ifndef VX_TEST_MODE_STANDINS_H
#define VX_TEST_MODE_STANDINS_H

#include <atomic>

#include "vx_peer_calls.h"

namespace vxtest {
inline std::atomic<int> record_stops{0};
}  // namespace vxtest

extern "C" VX_INT32 lens_ctrl_rec_state(VX_INT32 value) {
    if (value == 0) ++vxtest::record_stops;
    return 0;
}
VX_INT32 lens_ctrl_menu_state(VX_INT32) { return 0; }

#endif

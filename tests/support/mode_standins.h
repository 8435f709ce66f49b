// Stand-ins for the calls the display path makes into the application core's
// mode control and the lens library, for programs that run the display
// without them. Include from one source of a program only; the calls are
// counted for tests that look at them.
#ifndef VX_TEST_MODE_STANDINS_H
#define VX_TEST_MODE_STANDINS_H

#include <atomic>

#include "vx_peer_calls.h"

namespace vxtest {
inline std::atomic<int> record_stops{0};
}  // namespace vxtest

VX_VOID vx_record_stop(VX_VOID) { ++vxtest::record_stops; }
VX_INT32 lens_ctrl_menu_state(VX_INT32) { return 0; }

#endif

// The lens library's menu notice, for test programs that link no lens
// library: a library member of its own, so a program defining it takes
// nothing here.
#include "vx_peer_calls.h"

VX_INT32 lens_ctrl_menu_state(VX_INT32) { return 0; }

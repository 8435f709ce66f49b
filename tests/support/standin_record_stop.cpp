// The mode control's record stop, for test programs that bring none: a
// library member of its own, so a program defining it takes nothing here.
#include "vx_peer_calls.h"

VX_VOID vx_record_stop(VX_VOID) {}

// Test face of the board's interval timers (port_timer.h).
#ifndef VX_SIM_TIMER_H
#define VX_SIM_TIMER_H

namespace vxsim {

// Timers that exist now (created and not deleted), real or virtual.
int timers_live();
// Signals the virtual timers have delivered since the process started.
long timer_expiries();

}  // namespace vxsim

#endif

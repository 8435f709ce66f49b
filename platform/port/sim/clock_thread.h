// Inside the board clock (port_clock.cpp), for the board's own helper threads:
// a thread started at an instant of the virtual clock does its first work at
// that instant, as a thread an advance released would.
#ifndef VX_CLOCK_THREAD_H
#define VX_CLOCK_THREAD_H

namespace vxsim::detail {

// Called before the thread is created: an advance waits for it from now on,
// until it has called clock_thread_joined and sleeps on the clock.
void clock_thread_starting();
// Called first thing by that thread.
void clock_thread_joined();

}  // namespace vxsim::detail

#endif

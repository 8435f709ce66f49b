// Inside the board clock (port_clock.cpp), for the board's own helper threads:
// a thread started at an instant of the virtual clock does its first work at
// that instant, as a thread an advance released would; a thread a timer's
// signal is sent to is woken at the instant of the signal.
#ifndef VX_CLOCK_THREAD_H
#define VX_CLOCK_THREAD_H

namespace vxsim::detail {

// Called before the thread is created: an advance waits for it from now on,
// until it has called clock_thread_joined and sleeps on the clock.
void clock_thread_starting();
// Called first thing by that thread.
void clock_thread_joined();
// A signal was just sent to thread tid: when it sleeps on the clock, it runs
// at this instant (as a signal interrupts a sleep in the kernel), and an
// advance waits until it sleeps again.
void clock_signal_sent(long tid);

}  // namespace vxsim::detail

#endif

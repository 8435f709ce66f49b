// Shared between the layer's parts; not for the module nor for tests.
#ifndef VXK_KINTERNAL_H
#define VXK_KINTERNAL_H

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "port_clock.h"

namespace vxkernel::detail {

constexpr int64_t kNs = 1000000000LL;

// The board's monotonic clock, in ns.
inline int64_t mono_ns() {
    timespec ts;
    port_clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * kNs + ts.tv_nsec;
}

void event(const std::string& what);
// A fault a real kernel would oops on: logged at KERN_EMERG and kept for oopses().
void oops(const std::string& what);
// Waits until the kernel threads have nothing left to do (not the clock sleepers).
bool settle_threads(int timeout_ms);
// How many of the layer's threads should sleep on the virtual clock now.
int timer_clock_sleepers();
int sync_clock_sleepers();
// Waits until the frame syncs due by now (monotonic ns) have been delivered
// and what they woke has finished.
void wait_syncs_delivered(int64_t now);
void timer_thread_stop();

// Each part adds what is still live to the list.
void sched_leftovers(std::vector<std::string>& out);
void bus_leftovers(std::vector<std::string>& out);
void misc_leftovers(std::vector<std::string>& out);
void bus_reset();
void sched_reset();

}  // namespace vxkernel::detail

#endif

// Shared between the layer's parts; not for the module nor for tests.
#ifndef VXK_KINTERNAL_H
#define VXK_KINTERNAL_H

#include <string>
#include <vector>

namespace vxkernel::detail {

void event(const std::string& what);
// Waits until the kernel threads have nothing left to do (not the clock sleepers).
bool settle_threads(int timeout_ms);
// How many of the layer's threads should sleep on the virtual clock now.
int timer_clock_sleepers();
int sync_clock_sleepers();
void timer_thread_stop();
bool in_timer_callback();

// Each part adds what is still live to the list.
void sched_leftovers(std::vector<std::string>& out);
void bus_leftovers(std::vector<std::string>& out);
void misc_leftovers(std::vector<std::string>& out);
void bus_reset();
void sched_reset();

}  // namespace vxkernel::detail

#endif

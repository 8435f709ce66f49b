// Runs firmware that waits on the board clock (bus time, sleeps) on a thread
// of its own while the test steps the virtual clock, until it returns.
#ifndef VX_TEST_ON_CLOCK_H
#define VX_TEST_ON_CLOCK_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "port_clock.h"
#include "sim.h"

namespace vxtest {

inline int64_t board_ns() {
    timespec ts;
    port_clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// The virtual clock must be on. Returns the board time f took.
inline int64_t on_clock(const std::function<void()>& f, int64_t step_ns = 1000000) {
    const int64_t start = board_ns();
    std::atomic<bool> done{false};
    std::thread t([&] {
        f();
        done = true;
    });
    while (!done)
        if (vxsim::clock_wait_sleepers(1, 1)) vxsim::clock_advance_ns(step_ns);
    t.join();
    return board_ns() - start;
}

}  // namespace vxtest

#endif

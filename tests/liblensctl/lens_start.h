// The lens library started as camapp starts it, on the virtual clock, the same
// way every time: for the tests and the benchmarks that run it on the lens
// board with the frame syncs going.
#ifndef LENS_START_H
#define LENS_START_H

#include <cstdint>
#include <functional>

#include "lens_ctl.h"
#include "port_clock.h"
#include "sim.h"
#include "vxkernel.h"

// The board's monotonic time, in nanoseconds.
inline int64_t board_ns() {
    timespec ts;
    port_clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Starts the library through `run` (which may capture or silence its prints)
// with the frame syncs running since board time `sync_t0`.
//
// The start falls at the same phase of the syncs whatever ran before it (a
// stop takes as long as its threads take to end): on a whole second of them,
// and half-way between the 100 us steps on which the library's threads poll,
// so that a sync and a library step never share an instant.
//
// Time moves on only once the library's new threads wait on the clock (the
// vsync, save and timer threads, the camera, driver and lens tasks): one that
// got there late would start its periods out of step, and the ticks a loaded
// machine stepped past it would be missing from its start-up. False when they
// did not all get there.
inline bool start_on_clock(int64_t sync_t0, const std::function<void(const std::function<void()>&)>& run) {
    constexpr int64_t kSecond = 1000000000;
    const int64_t phase = sync_t0 + 50000;
    const int64_t now = board_ns();
    const int64_t at = now <= phase ? phase : phase + (now - phase + kSecond - 1) / kSecond * kSecond;
    if (!vxkernel::settle()) return false;
    vxsim::clock_advance_ns(at - now);
    if (!vxkernel::settle()) return false;
    const int idle = vxsim::clock_sleepers();
    run([] { kv_lens_init(); });
    return vxsim::clock_wait_sleepers(idle + 6);
}

#endif

// PC side of the board's interval timers. A timer created while the clock is
// real is the host's own. A timer created on the virtual clock is served by a
// thread of its own that sleeps on the board clock until each expiry and then
// sends the signal as the kernel would (to the process, or to the thread named
// by SIGEV_THREAD_ID), so ticks come exactly as virtual time advances.
#include "port_timer.h"
#include "clock_thread.h"
#include "port_clock.h"
#include "sim.h"
#include "sim_timer.h"

#include <semaphore.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>

namespace {

constexpr int64_t kNs = 1000000000LL;

int64_t to_ns(const timespec& ts) { return int64_t(ts.tv_sec) * kNs + ts.tv_nsec; }
timespec from_ns(int64_t ns) { return timespec{time_t(ns / kNs), long(ns % kNs)}; }

int64_t board_now(clockid_t clk) {
    timespec ts;
    port_clock_gettime(clk, &ts);
    return to_ns(ts);
}

struct VTimer {
    clockid_t clk;
    sigevent sev;
    std::mutex mu;
    sem_t bell;        // rung by every settime and by delete
    int64_t next = 0;  // expiry on clk, 0: disarmed
    int64_t interval = 0;
    bool stop = false;
    std::thread th;
};

std::mutex g_mu;
std::set<VTimer*> g_virtual;  // timer_t values that are ours
std::set<timer_t> g_real;
std::atomic<long> g_expiries{0};

bool ours(timer_t id) {
    std::lock_guard<std::mutex> lk(g_mu);
    return g_virtual.count(static_cast<VTimer*>(static_cast<void*>(id))) != 0;
}

void deliver(const sigevent& sev) {
    g_expiries++;
    if (sev.sigev_notify == SIGEV_THREAD_ID) {
        syscall(SYS_tgkill, getpid(), sev._sigev_un._tid, sev.sigev_signo);
        vxsim::detail::clock_signal_sent(sev._sigev_un._tid);
    } else
        sigqueue(getpid(), sev.sigev_signo, sev.sigev_value);
}

// CLOCK_REALTIME deadline of an expiry on the timer's clock.
timespec real_deadline(const VTimer* t, int64_t next) {
    if (t->clk == CLOCK_REALTIME) return from_ns(next);
    return from_ns(next + board_now(CLOCK_REALTIME) - board_now(CLOCK_MONOTONIC));
}

// Sleeps on the board clock until the expiry (an absolute deadline, so the
// expiry does not move with the moment the thread gets to sleep) or until
// the bell rings: the clock releases a semaphore's waiter at the instant of
// the post, so a change of the timer is taken up at the instant it was made.
void serve(VTimer* t) {
    vxsim::detail::clock_thread_joined();
    constexpr int64_t kIdleNs = 3600 * kNs;  // disarmed: looks again after an hour
    std::unique_lock<std::mutex> lk(t->mu);
    while (!t->stop) {
        if (t->next != 0 && board_now(t->clk) >= t->next) {
            deliver(t->sev);
            t->next = t->interval ? t->next + t->interval : 0;
            continue;
        }
        const timespec dl = real_deadline(t, t->next ? t->next : board_now(t->clk) + kIdleNs);
        lk.unlock();
        port_sem_timedwait(&t->bell, &dl);
        lk.lock();
    }
}

}  // namespace

namespace vxsim {

int timers_live() {
    std::lock_guard<std::mutex> lk(g_mu);
    return int(g_virtual.size() + g_real.size());
}

long timer_expiries() { return g_expiries; }

}  // namespace vxsim

extern "C" {

int port_timer_create(clockid_t clk, struct sigevent* sev, timer_t* timerid) {
    if (!timerid || !sev || (clk != CLOCK_REALTIME && clk != CLOCK_MONOTONIC) ||
        (sev->sigev_notify != SIGEV_SIGNAL && sev->sigev_notify != SIGEV_THREAD_ID)) {
        errno = EINVAL;
        return -1;
    }
    if (!vxsim::clock_is_virtual()) {
        if (::timer_create(clk, sev, timerid) != 0) return -1;
        std::lock_guard<std::mutex> lk(g_mu);
        g_real.insert(*timerid);
        return 0;
    }
    auto* t = new VTimer;
    t->clk = clk;
    t->sev = *sev;
    sem_init(&t->bell, 0, 0);
    vxsim::detail::clock_thread_starting();
    t->th = std::thread(serve, t);
    std::lock_guard<std::mutex> lk(g_mu);
    g_virtual.insert(t);
    *timerid = static_cast<timer_t>(static_cast<void*>(t));
    return 0;
}

int port_timer_settime(timer_t timerid, int flags, const struct itimerspec* new_value, struct itimerspec* old_value) {
    if (!ours(timerid)) return ::timer_settime(timerid, flags, new_value, old_value);
    if (!new_value) {
        errno = EINVAL;
        return -1;
    }
    auto* t = static_cast<VTimer*>(static_cast<void*>(timerid));
    std::lock_guard<std::mutex> lk(t->mu);
    if (old_value) {
        const int64_t left = t->next ? t->next - board_now(t->clk) : 0;
        old_value->it_value = from_ns(left > 0 ? left : 0);
        old_value->it_interval = from_ns(t->interval);
    }
    const int64_t first = to_ns(new_value->it_value);
    t->interval = to_ns(new_value->it_interval);
    if (first == 0)
        t->next = 0;
    else
        t->next = (flags & TIMER_ABSTIME) ? first : board_now(t->clk) + first;
    sem_post(&t->bell);
    return 0;
}

int port_timer_delete(timer_t timerid) {
    if (!ours(timerid)) {
        if (::timer_delete(timerid) != 0) return -1;
        std::lock_guard<std::mutex> lk(g_mu);
        g_real.erase(timerid);
        return 0;
    }
    auto* t = static_cast<VTimer*>(static_cast<void*>(timerid));
    {
        std::lock_guard<std::mutex> lk(g_mu);
        g_virtual.erase(t);
    }
    {
        std::lock_guard<std::mutex> lk(t->mu);
        t->stop = true;
        sem_post(&t->bell);
    }
    t->th.join();
    sem_destroy(&t->bell);
    delete t;
    return 0;
}

}  // extern "C"

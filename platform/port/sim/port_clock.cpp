// PC side of the board clock: the host's clocks, or a virtual clock that tests step.
//
// Virtual mode: every thread that sleeps or waits through this clock is a
// participant. clock_advance_ns() moves time to each deadline in turn and, after
// releasing the sleepers due there, waits until they are asleep again (or have
// ended) before it looks for the next deadline, so periodic threads are stepped
// through every period in order. A semaphore posted at a step releases its
// waiter at that same step. Only the threads due are woken, and the thread that
// settles last moves the advance on itself, so a lone periodic thread steps
// through its periods without a hand-over. A participant that blocks somewhere
// else is waited for at most kStepGraceMs of real time, once; the test face
// counts those time-outs (clock_grace_timeouts) so tests can show none happened.
#include "port_clock.h"
#include "clock_thread.h"
#include "sim.h"

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

constexpr int64_t kNs = 1000000000LL;
constexpr int64_t kVirtualStartMono = 1000 * kNs;          // a board that has been up a while
constexpr int64_t kVirtualStartReal = 1767225600LL * kNs;  // 2026-01-01 00:00:00 UTC
// Long enough for a released thread's real work (a 4K frame drawn and encoded
// under a sanitizer on a loaded machine) to finish; the time-out only marks a
// thread that blocked off the clock, which tests count as a fault.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kStepGraceMs = 6000;
#else
constexpr int kStepGraceMs = 3000;
#endif

enum class PState { Running, Asleep };
struct Participant {
    PState state = PState::Running;
    int64_t deadline = 0;
    bool due = false;                 // released by the current advance step, not yet asleep again
    bool polled = false;              // waits for a condition (clock_wait_for), re-checked at each advance
    sem_t* sem = nullptr;             // the semaphore it waits for (port_sem_timedwait), if any
    pthread_cond_t* cond = nullptr;   // the caller's condition it waits on (port_cond_timedwait), if any
    std::condition_variable cv;       // its own wake-up: only the threads due are woken
    long tid = 0;                     // the kernel's id of its thread (signals sent to it)
    const void* left_from = nullptr;  // the caller of its last clock wait, for a grace report
};

std::mutex g_mu;
std::condition_variable g_adv_cv;    // an advance waiting for the released to settle
std::condition_variable g_sleep_cv;  // clock_wait_sleepers
bool g_virtual = false;
int64_t g_mono = kVirtualStartMono;
int64_t g_real_offset = kVirtualStartReal - kVirtualStartMono;
std::set<Participant*> g_parts;
int g_due = 0;       // participants with due set, and threads starting
int g_starting = 0;  // threads announced that have not joined yet
int g_grace_timeouts = 0;

// The advance in progress. Whichever thread settles last at a step moves it
// on to the next one: a periodic thread that is due again at the next step
// goes on without blocking, and the advancing thread is woken only at the end.
bool g_adv_active = false;
int64_t g_adv_target = 0;
uint64_t g_adv_step = 0;                                 // bumped at every step
std::chrono::steady_clock::time_point g_adv_step_began;  // real time, for the grace wait

void drive();

// Caller holds g_mu. Done with the current instant: an advance stops waiting for it.
void settle(Participant* p) {
    if (!p->due) return;
    p->due = false;
    if (--g_due == 0) drive();
}

// Caller holds g_mu. The advance waits for p to sleep again before time moves on.
void make_due(Participant* p) {
    if (p->due) return;
    p->due = true;
    ++g_due;
}

// Caller holds g_mu. Wakes p wherever it waits: its own wake-up, or the
// caller's condition of a timed wait (a spurious wake-up as POSIX allows).
void wake(Participant* p) {
    p->cv.notify_one();
    if (p->cond) pthread_cond_broadcast(p->cond);
}

struct ThreadSlot {
    Participant p;
    bool registered = false;
    ~ThreadSlot() {
        if (!registered) return;
        std::lock_guard<std::mutex> lk(g_mu);
        settle(&p);
        g_parts.erase(&p);
    }
};
thread_local ThreadSlot t_slot;

Participant* self_locked() {
    if (!t_slot.registered) {
        t_slot.registered = true;
        t_slot.p.tid = long(syscall(SYS_gettid));
        g_parts.insert(&t_slot.p);
    }
    return &t_slot.p;
}

// Caller holds g_mu. Tells advance and clock_wait_sleepers about a new sleep.
void mark_asleep(Participant* p, int64_t deadline) {
    p->state = PState::Asleep;
    p->deadline = deadline;
    settle(p);
    g_sleep_cv.notify_all();
}

int64_t to_ns(const timespec& ts) { return int64_t(ts.tv_sec) * kNs + ts.tv_nsec; }
timespec from_ns(int64_t ns) {
    timespec ts;
    ts.tv_sec = time_t(ns / kNs);
    ts.tv_nsec = long(ns % kNs);
    if (ts.tv_nsec < 0) {
        ts.tv_nsec += kNs;
        ts.tv_sec -= 1;
    }
    return ts;
}

int64_t host_ns(clockid_t clk) {
    timespec ts;
    ::clock_gettime(clk, &ts);
    return to_ns(ts);
}

// Virtual sleep until a monotonic deadline; returns early when pred() (checked
// whenever the thread is woken, and every millisecond of real time unless it
// is looked at only as the clock moves) is true. Caller holds lk.
template <class Pred>
bool virtual_wait(std::unique_lock<std::mutex>& lk, int64_t deadline, Pred pred, bool polled, const void* caller,
                  bool on_steps = false) {
    Participant* p = self_locked();
    p->polled = polled;
    bool hit = false;
    bool look = true;
    // A wait looked at only as the clock moves is woken by each advance: its
    // naps are only a bound, as an unpolled wait's.
    const int nap_ms = polled && !on_steps ? 1 : 50;
    uint64_t looked_at = g_adv_step;  // the clock's step at the last look
    while (g_virtual && g_mono < deadline) {
        if (look) {
            looked_at = g_adv_step;
            if (pred()) {
                hit = true;
                break;
            }
        }
        look = true;
        if (p->state != PState::Asleep || p->deadline != deadline) {
            // Going to sleep may move a waiting advance on, up to this deadline.
            mark_asleep(p, deadline);
            // Asleep now: a wait looked at only as the clock moves does not
            // look again until it has (what comes between is the next step's).
            if (on_steps && g_adv_step == looked_at) look = false;
            continue;
        }
        // pred() may let go of the lock: the deadline can have come meanwhile,
        // and then this thread is due for it, not done with the instant.
        if (!g_virtual || g_mono >= deadline) continue;
        settle(p);  // woken to re-check and still waiting: asleep again
        // Never an unbounded wait: the C library's condition variable has
        // been seen to lose a wake-up of a thread that takes signals (the
        // lens library's tick thread), and then the advance would wait out
        // its grace for a thread that is in fact released.
        p->cv.wait_for(lk, std::chrono::milliseconds(nap_ms));
        if (on_steps && !p->due) look = false;  // the clock has not moved
    }
    p->state = PState::Running;
    p->polled = false;
    p->left_from = caller;
    return hit;
}

// Caller holds g_mu. Moves the advance in progress on as far as it can
// without waiting: first whatever the current instant still holds (semaphore
// waiters whose semaphore was posted), then the next deadline in order; it
// stops where released threads must first sleep again, and at the target.
void drive() {
    while (g_adv_active && g_due == 0) {
        for (Participant* p : g_parts) {
            int v = 0;
            if (p->state == PState::Asleep && p->sem && ::sem_getvalue(p->sem, &v) == 0 && v > 0) {
                make_due(p);
                wake(p);
            }
        }
        if (g_due) return;
        // New sleepers always have deadlines past the current time, so this
        // never picks a step twice.
        int64_t next = g_adv_target + 1;
        for (Participant* p : g_parts)
            if (p->state == PState::Asleep && p->deadline > g_mono && p->deadline < next) next = p->deadline;
        if (!g_virtual || next > g_adv_target) {
            if (g_virtual) g_mono = g_adv_target;
            g_adv_active = false;
            g_adv_cv.notify_all();
            return;
        }
        g_mono = next;
        ++g_adv_step;
        g_adv_step_began = std::chrono::steady_clock::now();
        for (Participant* p : g_parts)
            if (p->state == PState::Asleep && p->deadline <= next) {
                make_due(p);
                wake(p);
            }
    }
}

// Caller holds g_mu. Says on stderr which threads an advance gave up on, and
// where each stands (its name and the system call it is in), so that a test
// that counts the time-out also shows what blocked.
void report_grace_timeout() {
    auto line_of = [](const std::string& path) {
        std::string text;
        if (FILE* f = std::fopen(path.c_str(), "r")) {
            char buf[256];
            if (std::fgets(buf, sizeof buf, f)) text = buf;
            std::fclose(f);
        }
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    };
    std::fprintf(stderr, "clock: gave up after %d ms of real time at board %lld ns, %d thread(s) not started yet\n",
                 kStepGraceMs, (long long)g_mono, g_starting);
    for (Participant* p : g_parts)
        if (p->due) {
            const std::string task = "/proc/self/task/" + std::to_string(p->tid);
            Dl_info at{};
            const bool known = p->left_from && dladdr(p->left_from, &at) && at.dli_fname;
            std::fprintf(stderr, "clock:   thread %ld \"%s\" %s, in system call: %s; left the clock at %s%s+%#lx\n",
                         p->tid, line_of(task + "/comm").c_str(), p->state == PState::Asleep ? "asleep" : "running",
                         line_of(task + "/syscall").c_str(), known ? at.dli_fname : "?",
                         known && at.dli_sname ? (std::string(" ") + at.dli_sname).c_str() : "",
                         known ? (unsigned long)((const char*)p->left_from -
                                                 (const char*)(at.dli_sname ? at.dli_saddr : at.dli_fbase))
                               : 0UL);
        }
}

// Mono deadline of an absolute time on clock clk, in the current mode.
int64_t mono_deadline(clockid_t clk, const timespec* abs) {
    int64_t d = to_ns(*abs);
    return clk == CLOCK_MONOTONIC ? d : d - g_real_offset;
}

void sleep_ns(int64_t ns, const void* caller) {
    std::unique_lock<std::mutex> lk(g_mu);
    if (!g_virtual) {
        lk.unlock();
        timespec ts = from_ns(ns > 0 ? ns : 0);
        while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
        return;
    }
    if (ns <= 0) {
        lk.unlock();
        sched_yield();
        return;
    }
    virtual_wait(
        lk, g_mono + ns, [] { return false; }, false, caller);
}

}  // namespace

namespace vxsim {

void clock_set_virtual(bool on) {
    std::lock_guard<std::mutex> lk(g_mu);
    if (on && !g_virtual) {
        g_mono = kVirtualStartMono;
        g_real_offset = kVirtualStartReal - kVirtualStartMono;
    }
    g_virtual = on;
    for (Participant* p : g_parts) wake(p);
    if (!on && g_adv_active) {
        g_adv_active = false;
        g_adv_cv.notify_all();
    }
}

bool clock_is_virtual() {
    std::lock_guard<std::mutex> lk(g_mu);
    return g_virtual;
}

void clock_set_realtime(int64_t sec, int64_t usec) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_real_offset = sec * kNs + usec * 1000 - g_mono;
}

void clock_advance_ns(int64_t ns) {
    std::unique_lock<std::mutex> lk(g_mu);
    if (!g_virtual || ns < 0) return;
    // The advancing thread is not asleep, and nothing waits for it.
    if (t_slot.registered) settle(&t_slot.p);
    g_adv_cv.wait(lk, [] { return !g_adv_active; });  // one advance at a time
    if (!g_virtual) return;
    g_adv_active = true;
    g_adv_target = g_mono + ns;
    ++g_adv_step;
    g_adv_step_began = std::chrono::steady_clock::now();
    // A condition waited for may have come true since the last advance (a
    // test changed a model): its waiters look again before time moves on.
    for (Participant* p : g_parts)
        if (p->state == PState::Asleep && p->polled) {
            make_due(p);
            wake(p);
        }
    drive();
    while (g_adv_active) {
        const uint64_t step = g_adv_step;
        const auto give_up = g_adv_step_began + std::chrono::milliseconds(kStepGraceMs);
        if (g_adv_cv.wait_until(lk, give_up, [] { return !g_adv_active; })) break;
        if (g_adv_step != step || g_due == 0) continue;
        // A released thread blocked off the clock: not waited for again at this step.
        ++g_grace_timeouts;
        report_grace_timeout();
        for (Participant* p : g_parts) p->due = false;
        g_due = 0;
        g_starting = 0;
        drive();
    }
}

bool clock_wait_for(int64_t timeout_ns, const std::function<bool()>& ready, bool on_steps) {
    std::unique_lock<std::mutex> lk(g_mu);
    if (g_virtual) {
        const int64_t deadline = timeout_ns < 0 ? INT64_MAX : g_mono + timeout_ns;
        if (virtual_wait(
                lk, deadline,
                [&] {
                    lk.unlock();
                    bool r = ready();
                    lk.lock();
                    return r;
                },
                true, __builtin_return_address(0), on_steps))
            return true;
        lk.unlock();
        return ready();
    }
    lk.unlock();
    const int64_t start = host_ns(CLOCK_MONOTONIC);
    for (;;) {
        if (ready()) return true;
        if (timeout_ns >= 0 && host_ns(CLOCK_MONOTONIC) - start >= timeout_ns) return false;
        timespec slice{0, 1000000};
        ::nanosleep(&slice, nullptr);
    }
}

int clock_sleepers() {
    std::lock_guard<std::mutex> lk(g_mu);
    int n = 0;
    for (Participant* p : g_parts)
        if (p->state == PState::Asleep) ++n;
    return n;
}

bool clock_wait_sleepers(int n, int timeout_ms) {
    std::unique_lock<std::mutex> lk(g_mu);
    return g_sleep_cv.wait_for(lk, std::chrono::milliseconds(timeout_ms), [n] {
        int c = 0;
        for (Participant* p : g_parts)
            if (p->state == PState::Asleep) ++c;
        return c >= n;
    });
}

int clock_grace_timeouts() {
    std::lock_guard<std::mutex> lk(g_mu);
    return g_grace_timeouts;
}

VirtualClock::VirtualClock() : was_virtual_(clock_is_virtual()), grace0_(clock_grace_timeouts()) {
    clock_set_virtual(true);
}

VirtualClock::~VirtualClock() {
    if (!was_virtual_) clock_set_virtual(false);
}

int VirtualClock::grace_timeouts() const { return clock_grace_timeouts() - grace0_; }

namespace {
int64_t stepping(const std::function<void()>& fn, int64_t step_ns, int idle, bool on_clock) {
    if (!clock_is_virtual() || step_ns <= 0) {
        fn();
        return 0;
    }
    timespec t0, t1;
    port_clock_gettime(CLOCK_MONOTONIC, &t0);
    if (on_clock) {
        // The calling thread runs at this instant: no step before it sleeps.
        std::lock_guard<std::mutex> lk(g_mu);
        make_due(self_locked());
    }
    std::atomic<bool> done{false};
    std::thread stepper([&] {
        while (!done.load()) {
            // Nobody asleep yet: give the board's threads a real moment to get there.
            if (!clock_wait_sleepers(idle + 1, 1) || done.load()) continue;
            clock_advance_ns(step_ns);
        }
    });
    fn();
    {
        // The calling thread leaves the clock here: an advance that released
        // it has nothing more to wait for.
        std::lock_guard<std::mutex> lk(g_mu);
        settle(&t_slot.p);
    }
    done = true;
    stepper.join();
    port_clock_gettime(CLOCK_MONOTONIC, &t1);
    return to_ns(t1) - to_ns(t0);
}
}  // namespace

int64_t run_stepping(const std::function<void()>& fn, int64_t step_ns, int idle) {
    return stepping(fn, step_ns, idle, false);
}
int64_t run_on_clock(const std::function<void()>& fn, int64_t step_ns) { return stepping(fn, step_ns, 0, true); }

bool clock_advance_until(const std::function<bool()>& ready, int64_t limit_ns, int64_t step_ns) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int64_t t = 0; t < limit_ns && std::chrono::steady_clock::now() < give_up;) {
        if (ready()) return true;
        // A step while nobody sleeps releases nobody: a thread just started
        // gets a real moment to reach its wait first.
        if (!clock_wait_sleepers(1, 1)) continue;
        clock_advance_ns(step_ns);
        t += step_ns;
    }
    return ready();
}

bool clock_hold_until(const std::function<bool()>& ready, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= end) return ready();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

namespace detail {

void clock_thread_starting() {
    std::lock_guard<std::mutex> lk(g_mu);
    if (!g_virtual) return;
    ++g_starting;
    ++g_due;
}

void clock_thread_joined() {
    std::lock_guard<std::mutex> lk(g_mu);
    Participant* p = self_locked();
    if (g_starting == 0) return;  // not announced, or given up on by a grace wait
    --g_starting;
    p->due = true;  // the announcement's count is now this thread's
}

void clock_signal_sent(long tid) {
    std::lock_guard<std::mutex> lk(g_mu);
    if (!g_virtual) return;
    for (Participant* p : g_parts)
        if (p->tid == tid && p->state == PState::Asleep) {
            // It finds its handler run when it wakes: a sleep goes on, a wait
            // for what the handler posted returns.
            make_due(p);
            wake(p);
        }
}

}  // namespace detail
}  // namespace vxsim

extern "C" {

int port_clock_gettime(clockid_t clk, struct timespec* ts) {
    if (!ts) {
        errno = EFAULT;
        return -1;
    }
    std::lock_guard<std::mutex> lk(g_mu);
    if (!g_virtual) return ::clock_gettime(clk, ts);
    *ts = from_ns(clk == CLOCK_REALTIME ? g_mono + g_real_offset : g_mono);
    return 0;
}

int port_gettimeofday(struct timeval* tv) {
    timespec ts;
    port_clock_gettime(CLOCK_REALTIME, &ts);
    if (tv) {
        tv->tv_sec = ts.tv_sec;
        tv->tv_usec = ts.tv_nsec / 1000;
    }
    return 0;
}

time_t port_time(time_t* t) {
    timespec ts;
    port_clock_gettime(CLOCK_REALTIME, &ts);
    if (t) *t = ts.tv_sec;
    return ts.tv_sec;
}

int port_usleep(unsigned long usec) {
    sleep_ns(int64_t(usec) * 1000, __builtin_return_address(0));
    return 0;
}

unsigned int port_sleep(unsigned int sec) {
    sleep_ns(int64_t(sec) * kNs, __builtin_return_address(0));
    return 0;
}

int port_nanosleep(const struct timespec* req, struct timespec* rem) {
    if (!req || req->tv_nsec < 0 || req->tv_nsec >= kNs) {
        errno = EINVAL;
        return -1;
    }
    sleep_ns(to_ns(*req), __builtin_return_address(0));
    if (rem) *rem = timespec{0, 0};
    return 0;
}

int port_sem_timedwait(sem_t* sem, const struct timespec* abs) {
    if (!abs || abs->tv_nsec < 0 || abs->tv_nsec >= kNs) {
        errno = EINVAL;
        return -1;
    }
    std::unique_lock<std::mutex> lk(g_mu);
    if (!g_virtual) {
        lk.unlock();
        return ::sem_timedwait(sem, abs);
    }
    // The advance sees the semaphore posted and releases the waiter at that
    // instant; a waiter that takes it on its own counts as released too, so
    // an advance waits for what the post set going either way.
    Participant* p = self_locked();
    p->sem = sem;
    const bool hit = virtual_wait(
        lk, mono_deadline(CLOCK_REALTIME, abs), [sem] { return ::sem_trywait(sem) == 0; }, true,
        __builtin_return_address(0));
    p->sem = nullptr;
    if (hit || ::sem_trywait(sem) == 0) {
        if (g_virtual) make_due(p);
        return 0;
    }
    errno = ETIMEDOUT;
    return -1;
}

int port_cond_timedwait(pthread_cond_t* cond, pthread_mutex_t* mutex, clockid_t clk, const struct timespec* abs) {
    if (!abs) return EINVAL;
    std::unique_lock<std::mutex> lk(g_mu);
    if (!g_virtual) {
        lk.unlock();
        return ::pthread_cond_clockwait(cond, mutex, clk, abs);
    }
    const int64_t deadline = mono_deadline(clk, abs);
    if (g_mono >= deadline) return ETIMEDOUT;
    Participant* p = self_locked();
    mark_asleep(p, deadline);
    if (g_mono >= deadline) {  // the advance went on to this very deadline
        p->state = PState::Running;
        return ETIMEDOUT;
    }
    p->cond = cond;  // a release broadcasts it
    lk.unlock();
    // One real slice on the caller's condition, then back to the caller as a
    // spurious wake-up: a signal that races the slice's own time-out may be
    // taken by it, so only the caller's predicate can tell.
    timespec slice = from_ns(host_ns(CLOCK_MONOTONIC) + 1000000);
    int r = ::pthread_cond_clockwait(cond, mutex, CLOCK_MONOTONIC, &slice);
    lk.lock();
    p->cond = nullptr;
    p->state = PState::Running;
    p->left_from = __builtin_return_address(0);
    if (r != 0 && r != ETIMEDOUT) return r;
    return g_mono >= deadline ? ETIMEDOUT : 0;
}

}  // extern "C"

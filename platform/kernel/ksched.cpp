// Scheduling side of the kernel layer: wait queues, kernel threads, timers on
// jiffies and busy waits, all on the board clock.
#include <linux/delay.h>
#include <linux/errno.h>
#include <linux/err.h>
#include <linux/jiffies.h>
#include <linux/kthread.h>
#include <linux/timer.h>
#include <linux/wait.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kinternal.h"
#include "port_clock.h"
#include "sim.h"

// One kernel thread from kthread_create to kthread_stop, which joins it and deletes the struct. A
// thread whose function has returned by itself still sits in g_tasks until it is stopped.
struct task_struct {
    pthread_t thread{};
    int (*fn)(void*) = nullptr;
    void* data = nullptr;
    std::string comm;
    std::atomic<bool> should_stop{false};
    // Under g_mu:
    bool started = false;
    bool exited = false;
    bool asleep = false;
    uint64_t sleep_gen = 0;
    int result = 0;
};

namespace {

using vxkernel::detail::kNs;
using vxkernel::detail::mono_ns;

// The scheduler lock: wait conditions are tested under it; every wake-up moves
// the generation on, so a sleeper that saw the current one has nothing to do.
std::mutex g_mu;
std::condition_variable g_cv;
uint64_t g_gen = 0;
std::vector<task_struct*> g_tasks;
thread_local task_struct* t_current = nullptr;
std::atomic<bool> g_wake_settles{false};

// Timers.
pthread_mutex_t g_tmu = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_tcv = PTHREAD_COND_INITIALIZER;
// A set, so arming a timer twice keeps one entry. Ordered by address; timer_main searches for the
// earliest.
std::set<timer_list*> g_pending;
timer_list* g_running = nullptr;
std::atomic<bool> g_timer_busy{false};
bool g_tstop = false;
// Moves on at every change of the timer set and at stop; the timer thread's
// clock wait watches it (a polled condition, so no wake-up can be missed).
std::atomic<uint64_t> g_tgen{0};
bool g_tthread_on = false;
pthread_t g_tthread;
thread_local bool t_timer_thread = false;

// Idle means asleep since the latest wake-up. After a thread sleeps at generation 5 and a wake-up
// makes it 6, asleep may still be true, but 5 != 6 shows that it has yet to test its condition
// again. Threads not started or already exited do not count.
bool threads_idle_locked() {
    for (task_struct* t : g_tasks) {
        if (!t->started || t->exited) continue;
        if (!t->asleep || t->sleep_gen != g_gen) return false;
    }
    return true;
}

void wake_all_locked() {
    ++g_gen;
    g_cv.notify_all();
}

void* kthread_main(void* arg) {
    auto* t = static_cast<task_struct*>(arg);
    t_current = t;
    pthread_setname_np(pthread_self(), t->comm.substr(0, 15).c_str());
    bool run;
    {
        std::unique_lock<std::mutex> lk(g_mu);
        // Created threads wait here for wake_up_process. A stop that comes first skips the
        // function altogether, and kthread_stop then returns -EINTR.
        g_cv.wait(lk, [t] { return t->started || t->should_stop; });
        run = !t->should_stop;
    }
    int r = run ? t->fn(t->data) : -EINTR;
    std::lock_guard<std::mutex> lk(g_mu);
    t->result = r;
    t->exited = true;
    g_cv.notify_all();
    return nullptr;
}

// The first instant (monotonic ns) at which jiffies == j.
int64_t jiffies_to_ns(unsigned long j) { return int64_t(j / HZ) * kNs + int64_t(((j % HZ) * kNs + HZ - 1) / HZ); }

// Caller holds g_tmu.
void timers_changed_locked() {
    ++g_tgen;
    pthread_cond_broadcast(&g_tcv);
}

// Takes the earliest timer, waits until it is due and runs it, starting over after each wait
// because timers may have been added, moved or deleted. g_tmu is released for waits and for the
// callback.
void* timer_main(void*) {
    t_timer_thread = true;
    pthread_setname_np(pthread_self(), "ktimer");
    pthread_mutex_lock(&g_tmu);
    while (!g_tstop) {
        if (g_pending.empty()) {
            if (!vxsim::clock_is_virtual()) {
                // A short real wait, so that a switch to the virtual clock is soon seen.
                timespec dl;
                clock_gettime(CLOCK_MONOTONIC, &dl);
                dl.tv_nsec += 10000000;
                if (dl.tv_nsec >= 1000000000) {
                    dl.tv_nsec -= 1000000000;
                    ++dl.tv_sec;
                }
                pthread_cond_clockwait(&g_tcv, &g_tmu, CLOCK_MONOTONIC, &dl);
                continue;
            }
            // Idle on the board clock, without a deadline: an advance that
            // released this thread sees it asleep again instead of waiting.
            const uint64_t gen = g_tgen;
            // The generation was read under g_tmu, so a change made right after the unlock already
            // differs from gen and ends the wait.
            pthread_mutex_unlock(&g_tmu);
            vxsim::clock_wait_for(-1, [gen] { return g_tgen != gen; });
            pthread_mutex_lock(&g_tmu);
            continue;
        }
        // The signed difference keeps the order when jiffies wrap: an expiry of 2 after the wrap
        // minus one that lies 2 below it is 4, so it counts as later.
        timer_list* t = *g_pending.begin();
        for (timer_list* p : g_pending)
            if (long(p->expires - t->expires) < 0) t = p;
        if (long(vxk_jiffies() - t->expires) < 0) {
            const uint64_t gen = g_tgen;
            // jiffies_to_ns rounds up, so the wait does not end one jiffy early: with an HZ of
            // 300, jiffy 1 starts at 3,333,334 ns, as 3,333,333 still reads as jiffy 0.
            const int64_t wait_ns = jiffies_to_ns(t->expires) - mono_ns();
            pthread_mutex_unlock(&g_tmu);
            if (wait_ns > 0) vxsim::clock_wait_for(wait_ns, [gen] { return g_tgen != gen; });
            pthread_mutex_lock(&g_tmu);
            continue;
        }
        // Off the set before the callback, so that the callback can arm the same timer again.
        // Marking it busy before g_tmu is released keeps settle_threads from reporting idle in
        // between.
        g_pending.erase(t);
        g_running = t;
        g_timer_busy = true;
        pthread_mutex_unlock(&g_tmu);
        t->function(t->data);
        pthread_mutex_lock(&g_tmu);
        g_running = nullptr;
        g_timer_busy = false;
        pthread_cond_broadcast(&g_tcv);
        if (vxsim::clock_is_virtual()) {
            // Let what the callback woke finish before the clock moves on.
            pthread_mutex_unlock(&g_tmu);
            vxkernel::detail::settle_threads(2000);
            pthread_mutex_lock(&g_tmu);
        }
    }
    pthread_mutex_unlock(&g_tmu);
    return nullptr;
}

// Caller holds g_tmu.
void timer_thread_start_locked() {
    if (g_tthread_on) return;
    g_tstop = false;
    if (pthread_create(&g_tthread, nullptr, timer_main, nullptr) == 0) g_tthread_on = true;
}

bool timer_remove_locked(timer_list* t) { return g_pending.erase(t) != 0; }

}  // namespace

namespace vxkernel {

void set_wake_settles(bool on) { g_wake_settles = on; }

int timers_pending() {
    pthread_mutex_lock(&g_tmu);
    int n = int(g_pending.size());
    pthread_mutex_unlock(&g_tmu);
    return n;
}

namespace detail {

// The limit is real time even when the board clock is virtual. Idle is tested before the deadline,
// so a timeout of 0 still looks once.
bool settle_threads(int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::unique_lock<std::mutex> lk(g_mu);
    for (;;) {
        if (threads_idle_locked() && !g_timer_busy) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Timer activity does not signal g_cv: look again every millisecond.
        g_cv.wait_for(lk, std::chrono::milliseconds(1));
    }
}

int timer_clock_sleepers() {
    pthread_mutex_lock(&g_tmu);
    // On the virtual clock the thread sleeps on it also when idle.
    int n = g_tthread_on && (!g_pending.empty() || vxsim::clock_is_virtual()) ? 1 : 0;
    pthread_mutex_unlock(&g_tmu);
    return n;
}

void timer_thread_stop() {
    pthread_mutex_lock(&g_tmu);
    bool on = g_tthread_on;
    g_tstop = true;
    timers_changed_locked();
    pthread_mutex_unlock(&g_tmu);
    // Joined without g_tmu, which the thread needs to see g_tstop and leave. Must not be reached
    // from a timer callback, as the thread would join itself.
    if (on) pthread_join(g_tthread, nullptr);
    pthread_mutex_lock(&g_tmu);
    g_tthread_on = false;
    pthread_mutex_unlock(&g_tmu);
}

void sched_leftovers(std::vector<std::string>& out) {
    {
        std::lock_guard<std::mutex> lk(g_mu);
        for (task_struct* t : g_tasks) out.push_back("kthread " + t->comm);
    }
    pthread_mutex_lock(&g_tmu);
    for (size_t i = 0; i < g_pending.size(); ++i) out.push_back("timer armed");
    pthread_mutex_unlock(&g_tmu);
}

void sched_reset() { g_wake_settles = false; }

}  // namespace detail
}  // namespace vxkernel

extern "C" {

// ---- wait queues ----

void vxk_sched_lock(void) { g_mu.lock(); }
void vxk_sched_unlock(void) { g_mu.unlock(); }

// Entered and left with g_mu held: the lock is adopted for the wait, and release hands it back to
// wait_event_interruptible still locked. As the condition was tested under the same lock, a
// wake-up cannot fall between the test and the sleep.
int vxk_wait_sleep(wait_queue_head_t* q) {
    if (q->magic != VXK_WAITQUEUE_MAGIC) vxkernel::detail::oops("sleep on an uninitialised wait queue");
    std::unique_lock<std::mutex> lk(g_mu, std::adopt_lock);
    const uint64_t gen = g_gen;
    if (t_current) {
        t_current->asleep = true;
        t_current->sleep_gen = gen;
        g_cv.notify_all();
    }
    g_cv.wait(lk, [gen] { return g_gen != gen; });
    if (t_current) t_current->asleep = false;
    lk.release();
    return 0;
}

void vxk_wake_up(wait_queue_head_t* q) {
    if (q->magic != VXK_WAITQUEUE_MAGIC) {
        vxkernel::detail::oops("wake_up on an uninitialised wait queue");
        return;
    }
    {
        std::lock_guard<std::mutex> lk(g_mu);
        wake_all_locked();
    }
    // Only callers outside the layer's kernel and timer threads settle. A kernel thread would wait
    // for itself to fall asleep and the timer thread for its own callback to end, until the limit
    // runs out.
    if (g_wake_settles && !t_current && !t_timer_thread) vxkernel::detail::settle_threads(2000);
}

// ---- kernel threads ----

struct task_struct* kthread_create(int (*threadfn)(void*), void* data, const char* namefmt, ...) {
    char name[64];
    va_list ap;
    va_start(ap, namefmt);
    vsnprintf(name, sizeof name, namefmt, ap);
    va_end(ap);

    auto* t = new task_struct;
    t->fn = threadfn;
    t->data = data;
    t->comm = name;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        g_tasks.push_back(t);
    }
    if (pthread_create(&t->thread, nullptr, kthread_main, t) != 0) {
        std::lock_guard<std::mutex> lk(g_mu);
        g_tasks.pop_back();
        delete t;
        return static_cast<task_struct*>(ERR_PTR(-ENOMEM));
    }
    vxkernel::detail::event("kthread_create " + t->comm);
    return t;
}

int wake_up_process(struct task_struct* p) {
    bool first;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        first = !p->started;
        p->started = true;
        wake_all_locked();
    }
    if (first) vxkernel::detail::event("kthread_start " + p->comm);
    return 1;
}

// The flag is set and the sleepers woken under g_mu, so a condition with kthread_should_stop
// cannot miss it. The join is outside, as kthread_main needs the mutex to store its result. A
// thread can be stopped once: k is deleted here.
int kthread_stop(struct task_struct* k) {
    {
        std::lock_guard<std::mutex> lk(g_mu);
        k->should_stop = true;
        wake_all_locked();
    }
    pthread_join(k->thread, nullptr);
    int r;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        for (auto it = g_tasks.begin(); it != g_tasks.end(); ++it)
            if (*it == k) {
                g_tasks.erase(it);
                break;
            }
        r = k->result;
        g_cv.notify_all();
    }
    vxkernel::detail::event("kthread_stop " + k->comm);
    delete k;
    return r;
}

bool kthread_should_stop(void) { return t_current && t_current->should_stop; }

// ---- jiffies and timers ----

unsigned long vxk_jiffies(void) {
    const int64_t ns = mono_ns();
    // Seconds and remainder are scaled apart, so the product with HZ stays small. With an HZ of
    // 100, 1,234,567,890 ns gives 100 + 23 = 123.
    return (unsigned long)(ns / kNs) * HZ + (unsigned long)(ns % kNs * HZ / kNs);
}

// Returns 1 if the timer was pending and is only moved, 0 if it is newly armed. The thread is told
// of the change, since the new expiry may come before the one it waits for.
int mod_timer(struct timer_list* timer, unsigned long expires) {
    pthread_mutex_lock(&g_tmu);
    bool was = timer_remove_locked(timer);
    timer->expires = expires;
    g_pending.insert(timer);
    timer_thread_start_locked();
    timers_changed_locked();
    pthread_mutex_unlock(&g_tmu);
    // A callback re-arming its own timer is not a new arm.
    if (!was && !t_timer_thread) vxkernel::detail::event("timer_arm");
    return was;
}

void add_timer(struct timer_list* timer) { mod_timer(timer, timer->expires); }

// Does not wait for a callback already running; del_timer_sync does, except on the timer thread,
// where it would wait for itself.
int del_timer(struct timer_list* timer) {
    pthread_mutex_lock(&g_tmu);
    bool was = timer_remove_locked(timer);
    timers_changed_locked();
    pthread_mutex_unlock(&g_tmu);
    if (was) vxkernel::detail::event("timer_del");
    return was;
}

int del_timer_sync(struct timer_list* timer) {
    pthread_mutex_lock(&g_tmu);
    bool was = timer_remove_locked(timer);
    while (g_running == timer && !t_timer_thread) pthread_cond_wait(&g_tcv, &g_tmu);
    was = timer_remove_locked(timer) || was;  // its callback may have re-armed it
    timers_changed_locked();
    pthread_mutex_unlock(&g_tmu);
    if (was) vxkernel::detail::event("timer_del");
    return was;
}

// A timer is no longer pending while its callback runs, unless it was armed again meanwhile.
int timer_pending(const struct timer_list* timer) {
    pthread_mutex_lock(&g_tmu);
    int r = g_pending.count(const_cast<timer_list*>(timer)) != 0;
    pthread_mutex_unlock(&g_tmu);
    return r;
}

// ---- delays ----

void mdelay(unsigned long ms) {
    // Busy waits take no time on the virtual clock; of the three delays only msleep goes to
    // port_usleep there.
    if (!vxsim::clock_is_virtual()) port_usleep(ms * 1000);
}

void udelay(unsigned long us) {
    if (!vxsim::clock_is_virtual()) port_usleep(us);
}

// Widened before the multiplication: 5,000,000 ms is 5,000,000,000 us, more than 32 bits hold.
void msleep(unsigned int ms) { port_usleep((unsigned long)ms * 1000); }

}  // extern "C"

// Board side of the clock: the system's clocks, sleeps and timed waits.
#include "port_clock.h"

#include <unistd.h>

extern "C" {

// Hands each request to the matching system function and keeps no state of its own, so results and
// error reports reach the caller unchanged.
int port_clock_gettime(clockid_t clk, struct timespec* ts) { return ::clock_gettime(clk, ts); }
int port_gettimeofday(struct timeval* tv) { return ::gettimeofday(tv, nullptr); }
time_t port_time(time_t* t) { return ::time(t); }
int port_usleep(unsigned long usec) { return ::usleep(useconds_t(usec)); }
unsigned int port_sleep(unsigned int sec) { return ::sleep(sec); }
int port_nanosleep(const struct timespec* req, struct timespec* rem) { return ::nanosleep(req, rem); }
int port_sem_timedwait(sem_t* sem, const struct timespec* abs) { return ::sem_timedwait(sem, abs); }
// The clock is chosen for each wait, not by the condition's attributes. The caller must hold the
// mutex; a failure is the returned error number, not errno.
int port_cond_timedwait(pthread_cond_t* cond, pthread_mutex_t* mutex, clockid_t clk, const struct timespec* abs) {
    return ::pthread_cond_clockwait(cond, mutex, clk, abs);
}

}  // extern "C"

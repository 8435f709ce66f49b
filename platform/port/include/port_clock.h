/* The board's clock: every time read, sleep and timed wait goes through here.
 * On the PC it can run virtual, stepped by tests. */
#ifndef PORT_CLOCK_H
#define PORT_CLOCK_H

#include <pthread.h>
#include <semaphore.h>
#include <sys/time.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

int port_clock_gettime(clockid_t clk, struct timespec *ts); /* CLOCK_REALTIME or CLOCK_MONOTONIC */
int port_gettimeofday(struct timeval *tv);
time_t port_time(time_t *t);
int port_usleep(unsigned long usec);
unsigned int port_sleep(unsigned int sec);
int port_nanosleep(const struct timespec *req, struct timespec *rem);
/* Deadlines are absolute CLOCK_REALTIME, as for sem_timedwait(3). */
int port_sem_timedwait(sem_t *sem, const struct timespec *abs_realtime);
/* Deadline on the clock given (CLOCK_REALTIME or CLOCK_MONOTONIC); returns 0 or ETIMEDOUT.
 * As with pthread_cond_timedwait, 0 may be a spurious wake-up: re-check the predicate. */
int port_cond_timedwait(pthread_cond_t *cond, pthread_mutex_t *mutex, clockid_t clk, const struct timespec *abs);

#ifdef __cplusplus
}
#endif

#endif

/* The board's interval timers (timer_create(2) and friends), beside the board
 * clock: on the PC they follow the clock, so on the virtual clock a timer
 * expires as tests advance time. Same arguments and results as the system
 * calls; only signal notification (SIGEV_SIGNAL, SIGEV_THREAD_ID) is served. */
#ifndef PORT_TIMER_H
#define PORT_TIMER_H

#include <signal.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

int port_timer_create(clockid_t clk, struct sigevent *sev, timer_t *timerid);
int port_timer_settime(timer_t timerid, int flags, const struct itimerspec *new_value, struct itimerspec *old_value);
int port_timer_delete(timer_t timerid);

#ifdef __cplusplus
}
#endif

#endif

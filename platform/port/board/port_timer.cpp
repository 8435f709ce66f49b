// The board's interval timers are the system's own.
#include "port_timer.h"

extern "C" {

int port_timer_create(clockid_t clk, struct sigevent* sev, timer_t* timerid) {
    return ::timer_create(clk, sev, timerid);
}
int port_timer_settime(timer_t timerid, int flags, const struct itimerspec* new_value, struct itimerspec* old_value) {
    return ::timer_settime(timerid, flags, new_value, old_value);
}
int port_timer_delete(timer_t timerid) { return ::timer_delete(timerid); }

}  // extern "C"

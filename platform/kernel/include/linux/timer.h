/* Timers on jiffies (board kernel interface: setup_timer with a data word).
 * Callbacks run one at a time on the layer's timer thread. */
#ifndef VXK_LINUX_TIMER_H
#define VXK_LINUX_TIMER_H

#include <linux/jiffies.h>

#ifdef __cplusplus
extern "C" {
#endif

struct timer_list {
    unsigned long expires;
    void (*function)(unsigned long);
    unsigned long data;
};

static inline void setup_timer(struct timer_list *timer, void (*fn)(unsigned long), unsigned long data)
{
    timer->expires = 0;
    timer->function = fn;
    timer->data = data;
}

void add_timer(struct timer_list *timer);
int mod_timer(struct timer_list *timer, unsigned long expires);
int del_timer(struct timer_list *timer);
int del_timer_sync(struct timer_list *timer);
int timer_pending(const struct timer_list *timer);

#ifdef __cplusplus
}
#endif

#endif

/* Kernel threads: host threads that the layer tracks, so that unloading can
 * tell whether any is left running. */
#ifndef VXK_LINUX_KTHREAD_H
#define VXK_LINUX_KTHREAD_H

#include <linux/err.h>
#include <linux/sched.h>

#ifdef __cplusplus
extern "C" {
#endif

struct task_struct *kthread_create(int (*threadfn)(void *data), void *data, const char *namefmt, ...)
    __attribute__((format(printf, 3, 4)));
/* Waits for threadfn to return, so a looping threadfn has to test kthread_should_stop() and leave
   when it is true. */
int kthread_stop(struct task_struct *k);
bool kthread_should_stop(void);

/* Creating and waking are two steps, and a failed creation must not be woken. The error pointer is
   passed on as the value, so callers test it with IS_ERR and not against NULL. */
#define kthread_run(threadfn, data, ...)                                           \
    ({                                                                             \
        struct task_struct *__k = kthread_create(threadfn, data, __VA_ARGS__);    \
        if (!IS_ERR(__k))                                                          \
            wake_up_process(__k);                                                  \
        __k;                                                                       \
    })

#ifdef __cplusplus
}
#endif

#endif

/* Wait queues. The layer keeps one scheduler lock: a condition is tested under
 * it, and a wake-up makes every sleeper test its condition again. */
#ifndef VXK_LINUX_WAIT_H
#define VXK_LINUX_WAIT_H

#ifdef __cplusplus
extern "C" {
#endif

/* A head that neither init_waitqueue_head nor DECLARE_WAIT_QUEUE_HEAD set up
 * holds no magic: waking or sleeping on it is the oops a real kernel gives,
 * recorded here (vxkernel::oopses) instead of crashing the test. */
#define VXK_WAITQUEUE_MAGIC 0x5751u
typedef struct {
    unsigned magic;
} wait_queue_head_t;

#define DECLARE_WAIT_QUEUE_HEAD(name) wait_queue_head_t name = { VXK_WAITQUEUE_MAGIC }

static inline void init_waitqueue_head(wait_queue_head_t *q) { q->magic = VXK_WAITQUEUE_MAGIC; }

void vxk_sched_lock(void);
void vxk_sched_unlock(void);
/* Sleeps until the next wake-up; 0, or -ERESTARTSYS. Scheduler lock held. */
int vxk_wait_sleep(wait_queue_head_t *q);
void vxk_wake_up(wait_queue_head_t *q);

#define wait_event_interruptible(wq, condition)                                    \
    ({                                                                             \
        int __ret = 0;                                                             \
        vxk_sched_lock();                                                          \
        while (!(condition)) {                                                     \
            __ret = vxk_wait_sleep(&(wq));                                         \
            if (__ret)                                                             \
                break;                                                             \
        }                                                                          \
        vxk_sched_unlock();                                                        \
        __ret;                                                                     \
    })

#define wake_up_interruptible(q) vxk_wake_up(q)
#define wake_up(q) vxk_wake_up(q)

#ifdef __cplusplus
}
#endif

#endif

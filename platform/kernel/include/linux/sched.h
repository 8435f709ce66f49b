/*
 * Leaves task_struct opaque, so callers hold tasks by pointer alone, and declares the call that
 * starts a created one.
 */
#ifndef VXK_LINUX_SCHED_H
#define VXK_LINUX_SCHED_H

#ifdef __cplusplus
extern "C" {
#endif

struct task_struct;

int wake_up_process(struct task_struct *p);

#ifdef __cplusplus
}
#endif

#endif

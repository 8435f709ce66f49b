/*
 * Wraps pthread mutexes in the kernel's names. The pthread results are dropped, so callers see no
 * errors; a mutex comes from DEFINE_MUTEX or needs mutex_init before its first lock.
 */
#ifndef VXK_LINUX_MUTEX_H
#define VXK_LINUX_MUTEX_H

#include <pthread.h>

struct mutex {
    pthread_mutex_t m;
};

#define DEFINE_MUTEX(name) struct mutex name = { PTHREAD_MUTEX_INITIALIZER }

static inline void mutex_init(struct mutex *lock) { pthread_mutex_init(&lock->m, NULL); }
static inline void mutex_lock(struct mutex *lock) { pthread_mutex_lock(&lock->m); }
static inline void mutex_unlock(struct mutex *lock) { pthread_mutex_unlock(&lock->m); }
static inline void mutex_destroy(struct mutex *lock) { pthread_mutex_destroy(&lock->m); }

#endif

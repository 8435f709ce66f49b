/* Thin operating-system layer: semaphore locks and signals, threads, clocks,
 * a debug memory log and small reads and writes of kernel attribute files. */
#ifndef SYS_OS_H
#define SYS_OS_H

#include <pthread.h>
#include <semaphore.h>
#include <stddef.h>

#include "vx_type.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Largest number of bytes read_data reads; its buffer holds at least this. */
#define SYS_OS_READ_MAX 1024

/* A "mutex" is a heap semaphore with count 1, a "signal" one with count 0. */
sem_t *sys_os_create_mutex(void);
sem_t *sys_os_create_sig(void);
void sys_os_destroy_sig_mutex(sem_t *pSem);
int sys_os_mutex_enter(sem_t *pSem);
int sys_os_mutex_leave(sem_t *pSem);
int sys_os_sig_wait(sem_t *pSem);
/* -1 only for a null handle or when the wait timed out. */
int sys_os_sig_wait_timeout(sem_t *pSem, VX_UINT32 u32Ms);
void sys_os_sig_sign(sem_t *pSem);

/* Detached thread; 0 when it could not be created. */
pthread_t sys_os_create_thread(void *(*pfnStart)(void *), void *pArg);
/* Joins a thread, looking every millisecond of the board clock whether it
 * has ended: a thread that needs board time to end (a frame wait, a poll)
 * gets it while the caller waits on the clock. */
void sys_os_join_thread(pthread_t tid);

/* A bell that ends a port_poll wait at once: a descriptor that polls
 * readable from a ring until cleared, so a thread waits for its input and
 * for a stop (or a signal handler's news) in one poll instead of waking
 * every millisecond to look. -1 when none could be made. Ringing is
 * async-signal-safe. */
int sys_os_bell_open(void);
void sys_os_bell_ring(int fd);
void sys_os_bell_clear(int fd);
void sys_os_bell_close(int fd);

VX_INT32 sys_os_get_ms(void);
/* The board's monotonic clock in nanoseconds. */
VX_INT64 sys_os_get_mono_ns(void);
VX_UINT32 sys_os_get_uptime(void);
const char *sys_os_get_socket_error(void);
int sys_os_get_socket_error_num(void);

/* Appends to "mem_log.txt" in the working folder. */
int mem_log_print(const char *pszFmt, ...) __attribute__((format(printf, 1, 2)));
void mem_log_quit(void);

void *xmalloc(size_t size);
void xfree(void *p);

/* Reads at most SYS_OS_READ_MAX bytes, not terminated; 0 when the file is missing. */
int read_data(const char *pszPath, void *pBuf);
/* Writes into an existing file (no creation, no truncation). */
int write_data(const char *pszPath, const void *pData, size_t len);

#ifdef __cplusplus
}
#endif

#endif /* SYS_OS_H */

// Operating-system layer over POSIX, the board clock and the board's files.
#include "sys_os.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "port_clock.h"
#include "port_dev.h"
#include "port_path.h"
#include "vx_log.h"

// Wraps POSIX semaphores, threads, eventfd, clocks and small file reads and writes in plain
// functions that report failure through their return values. Locks and signals are the same heap
// semaphore and differ only in the starting count, so one create helper and one destroy function
// serve both. The memory log builds on these locks: its first print opens the file and creates the
// semaphore, later prints share them, and mem_log_quit releases both. Wall-clock, monotonic and
// uptime readings go through the board's port layer.
static FILE *pMemLogFile = NULL;
static sem_t *logMemFileMutex = NULL;
// Opening the memory log is lazy; this keeps two first callers from both opening it.
static pthread_mutex_t s_memLogOpenLock = PTHREAD_MUTEX_INITIALIZER;

static sem_t *sys_os_create_sem(unsigned int count) {
    sem_t *pSem = (sem_t *)malloc(sizeof(sem_t));
    if (pSem == NULL) {
        return NULL;
    }
    if (sem_init(pSem, 0, count) != 0) {
        free(pSem);
        return NULL;
    }
    return pSem;
}

sem_t *sys_os_create_mutex(void) { return sys_os_create_sem(1); }

sem_t *sys_os_create_sig(void) { return sys_os_create_sem(0); }

// No thread may still wait on or use the semaphore, because its memory is freed here.
void sys_os_destroy_sig_mutex(sem_t *pSem) {
    if (pSem == NULL) {
        return;
    }
    sem_destroy(pSem);
    free(pSem);
}

// Only 0 means the lock is held; a null handle or a failed wait, for example one interrupted by a
// signal handler, gives -1.
int sys_os_mutex_enter(sem_t *pSem) {
    if (pSem == NULL) {
        return -1;
    }
    return sem_wait(pSem) == 0 ? 0 : -1;
}

int sys_os_mutex_leave(sem_t *pSem) {
    if (pSem == NULL) {
        return 0;
    }
    return sem_post(pSem) == 0 ? 0 : -1;
}

int sys_os_sig_wait(sem_t *pSem) { return sys_os_mutex_enter(pSem); }

int sys_os_sig_wait_timeout(sem_t *pSem, VX_UINT32 u32Ms) {
    if (pSem == NULL) {
        return -1;
    }
    struct timeval tv;
    port_gettimeofday(&tv);
    // The wait needs an absolute deadline with microseconds below one million, so the carry moves
    // into seconds: 2500 ms from 10.700000 s gives 12 s and 1200000 us, then 13.200000 s.
    tv.tv_sec += u32Ms / 1000;
    tv.tv_usec += (u32Ms % 1000) * 1000;
    tv.tv_sec += tv.tv_usec / 1000000;
    tv.tv_usec %= 1000000;

    struct timespec ts;
    ts.tv_sec = tv.tv_sec;
    ts.tv_nsec = tv.tv_usec * 1000;
    // Errors other than a timeout also return 0, so a caller should check its own condition after
    // waking.
    if (port_sem_timedwait(pSem, &ts) != 0 && errno == ETIMEDOUT) {
        return -1;
    }
    return 0;
}

void sys_os_sig_sign(sem_t *pSem) {
    if (pSem != NULL) {
        sem_post(pSem);
    }
}

pthread_t sys_os_create_thread(void *(*pfnStart)(void *), void *pArg) {
    pthread_t tid;
    int ret = pthread_create(&tid, NULL, pfnStart, pArg);
    if (ret != 0) {
        // pthread_create returns its error code rather than setting errno, hence ret is logged.
        log_print(4, "%s, pthread_create failed, ret = %d\r\n", "sys_os_create_thread", ret);
        return 0;
    }
    pthread_detach(tid);
    return tid;
}

void sys_os_join_thread(pthread_t tid) {
    while (pthread_tryjoin_np(tid, NULL) == EBUSY) port_usleep(1000);
}

// A kernel counter, not a board file: read and written directly.
int sys_os_bell_open(void) { return eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

void sys_os_bell_ring(int fd) {
    if (fd < 0) return;
    const uint64_t one = 1;
    // Only a full counter fails, and that one polls readable already.
    if (write(fd, &one, sizeof one) < 0) return;
}

void sys_os_bell_clear(int fd) {
    // One read takes the whole count and resets it to zero, so several rings clear together; the
    // descriptor is non-blocking, so an unrung bell returns at once.
    uint64_t count = 0;
    if (fd >= 0 && read(fd, &count, sizeof count) < 0) return;
}

void sys_os_bell_close(int fd) {
    if (fd >= 0) close(fd);
}

VX_INT64 sys_os_get_mono_ns(void) {
    struct timespec ts;
    port_clock_gettime(CLOCK_MONOTONIC, &ts);
    // The cast comes first so that the multiplication is done in 64 bits.
    return (VX_INT64)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

VX_INT32 sys_os_get_ms(void) {
    struct timeval tv;
    port_gettimeofday(&tv);
    // Wraps in 32 bits by design; unsigned arithmetic keeps the wrap defined.
    return (VX_INT32)((VX_UINT32)tv.tv_sec * 1000u + (VX_UINT32)(tv.tv_usec / 1000));
}

VX_UINT32 sys_os_get_uptime(void) {
    FILE *fp = port_fopen("/proc/uptime", "rb");
    if (fp == NULL) {
        return 0;
    }
    char buf[512];
    // One byte stays free for the terminator.
    size_t n = fread(buf, 1, sizeof(buf) - 1, fp);
    fclose(fp);
    if (n == 0) {
        return (VX_UINT32)port_time(NULL);
    }
    buf[n] = '\0';

    char *p = buf;
    while (*p != '\0' && *p != ' ' && *p != '\r' && *p != '\n') {
        p++;
    }
    // The first field must end in a space: "350.75 1200.10" gives 350, while other text falls back
    // to the board clock's seconds.
    if (*p != ' ') {
        return (VX_UINT32)port_time(NULL);
    }
    *p = '\0';
    return (VX_UINT32)strtod(buf, NULL);
}

// Call this right after the failing call, since a later library call may change errno.
const char *sys_os_get_socket_error(void) { return strerror(errno); }

int sys_os_get_socket_error_num(void) { return errno; }

int mem_log_print(const char *pszFmt, ...) {
    pthread_mutex_lock(&s_memLogOpenLock);
    if (pMemLogFile == NULL) {
        pMemLogFile = port_fopen("mem_log.txt", "wb+");
        // The semaphore can already exist when an earlier open failed, as each print tries the
        // open again.
        if (logMemFileMutex == NULL) {
            logMemFileMutex = sys_os_create_mutex();
            if (logMemFileMutex == NULL) {
                log_print(4, "%s, log init sem_init failed[%s]\r\n", "_mem_log_print", sys_os_get_socket_error());
            }
        }
    }
    FILE *fp = pMemLogFile;
    sem_t *pLock = logMemFileMutex;
    pthread_mutex_unlock(&s_memLogOpenLock);
    if (fp == NULL) {
        return 0;
    }

    sys_os_mutex_enter(pLock);
    va_list ap;
    va_start(ap, pszFmt);
    int n = vfprintf(fp, pszFmt, ap);
    va_end(ap);
    fflush(fp);
    sys_os_mutex_leave(pLock);
    return n;
}

// Call this once no thread is inside mem_log_print, which still uses the file and semaphore after
// dropping the open lock. A later print reopens the file with "wb+", which empties it.
void mem_log_quit(void) {
    pthread_mutex_lock(&s_memLogOpenLock);
    if (pMemLogFile != NULL) {
        fclose(pMemLogFile);
        pMemLogFile = NULL;
    }
    if (logMemFileMutex != NULL) {
        sys_os_destroy_sig_mutex(logMemFileMutex);
        logMemFileMutex = NULL;
    }
    pthread_mutex_unlock(&s_memLogOpenLock);
}

void *xmalloc(size_t size) { return malloc(size); }

void xfree(void *p) { free(p); }

int read_data(const char *pszPath, void *pBuf) {
    if (pBuf == NULL) {
        return 0;
    }
    /* Without stdio: the main loop reads the hot-plug state on every pass,
     * and a FILE costs a buffer and a second read each time. */
    int fd = port_open(pszPath, O_RDONLY);
    if (fd < 0) {
        return 0;
    }
    size_t n = 0;
    // A read may deliver only part of the data, so the loop goes on until end of file, an error or
    // the limit; bytes read before an error still count.
    while (n < SYS_OS_READ_MAX) {
        ssize_t r = port_read(fd, (char *)pBuf + n, SYS_OS_READ_MAX - n);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            break;
        }
        n += (size_t)r;
    }
    port_close(fd);
    return (int)n;
}

int write_data(const char *pszPath, const void *pData, size_t len) {
    int fd = port_open(pszPath, O_WRONLY);
    if (fd < 0) {
        return 0;
    }
    // Returns the count written, which can be less than len, or a negative value on error; 0 also
    // stands for a failed open.
    int ret = (int)port_write(fd, pData, len);
    if (ret < 0) {
        printf("write_data err...........\r");
    }
    port_close(fd);
    return ret;
}

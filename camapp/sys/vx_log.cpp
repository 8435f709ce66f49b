// Levelled file logger. Lines are written whole under the log's semaphore.
#include "vx_log.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <atomic>

#include "port_clock.h"
#include "port_path.h"
#include "sys_os.h"

// Any thread may log while another opens or closes the log.
static std::atomic<FILE *> g_pLogFile{NULL};
static std::atomic<sem_t *> g_pLogMutex{NULL};
static std::atomic<int> g_log_level{4};
// Set while a log_lock_start block holds the lock, so that log_lock_end gives
// back only a lock that was taken (no log open at the start: none was).
static std::atomic<bool> s_blockLocked{false};
static const char *const g_log_level_str[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL"};
#define LOG_LEVEL_MAX 5
#define LOG_NAME_MAX  256

static void log_local_time(struct tm *pTm) {
    time_t now = port_time(NULL);
    if (localtime_r(&now, pTm) == NULL) {
        memset(pTm, 0, sizeof(*pTm));
    }
}

static FILE *log_open(const char *pszPath) {
    FILE *fp = port_fopen(pszPath, "w+");
    if (fp == NULL) {
        printf("log init fopen[%s] failed[%s]\r\n", pszPath ? pszPath : "", strerror(errno));
    }
    return fp;
}

static void log_time_name(char *pszName, size_t size, const char *pszPrefix, const char *pszExt) {
    struct tm tm;
    log_local_time(&tm);
    snprintf(pszName, size, "%s-%04d%02d%02d_%02d%02d%02d%s", pszPrefix ? pszPrefix : "", tm.tm_year + 1900,
             tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, pszExt);
}

static int log_vwrite(FILE *fp, const char *pszFmt, va_list ap) {
    int n = vfprintf(fp, pszFmt, ap);
    fflush(fp);
    return n > 0 ? n : 0;
}

// The block calls write to the log file open at the time of the call, if any.
static int log_vwrite_open(const char *pszFmt, va_list ap) {
    FILE *fp = g_pLogFile;
    return fp != NULL ? log_vwrite(fp, pszFmt, ap) : 0;
}

int log_init(const char *pszPath) {
    log_close();
    FILE *fp = log_open(pszPath);
    if (fp == NULL) {
        return -1;
    }
    g_pLogFile = fp;
    sem_t *pLock = sys_os_create_mutex();
    if (pLock == NULL) {
        printf("log init mutex failed[%s]\r\n", strerror(errno));
        return -1;
    }
    g_pLogMutex = pLock;
    return 0;
}

int log_time_init(const char *pszPrefix) {
    char name[LOG_NAME_MAX];
    log_time_name(name, sizeof(name), pszPrefix, ".txt");
    return log_init(name);
}

int log_reinit(const char *pszPath) {
    sem_t *pLock = g_pLogMutex;
    sys_os_mutex_enter(pLock);
    FILE *old = g_pLogFile.exchange(NULL);
    if (old != NULL) {
        fclose(old);
    }
    FILE *fp = log_open(pszPath);
    g_pLogFile = fp;
    sys_os_mutex_leave(pLock);
    return fp != NULL ? 0 : -1;
}

int log_time_reinit(const char *pszPrefix) {
    char name[LOG_NAME_MAX];
    log_time_name(name, sizeof(name), pszPrefix, ".log");
    return log_reinit(name);
}

void log_close(void) {
    sem_t *pLock = g_pLogMutex;
    sys_os_mutex_enter(pLock);
    FILE *fp = g_pLogFile.exchange(NULL);
    if (fp != NULL) {
        fclose(fp);
    }
    sys_os_mutex_leave(pLock);
    sys_os_destroy_sig_mutex(g_pLogMutex.exchange(NULL));
}

int log_print(int level, const char *pszFmt, ...) {
    // Levels without a name are never written, whatever the threshold.
    if (level < g_log_level || level < 0 || level > LOG_LEVEL_MAX) {
        return 0;
    }
    sem_t *pLock = g_pLogMutex;
    if (g_pLogFile == NULL || pLock == NULL) {
        return 0;
    }
    struct tm tm;
    log_local_time(&tm);

    sys_os_mutex_enter(pLock);
    // Looked at again under the lock: a failed reopen leaves no file.
    FILE *fp = g_pLogFile;
    int n = 0;
    if (fp != NULL) {
        fprintf(fp, "[%04d-%02d-%02d %02d:%02d:%02d] : [%s] ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min, tm.tm_sec, g_log_level_str[level]);
        va_list ap;
        va_start(ap, pszFmt);
        n = log_vwrite(fp, pszFmt, ap);
        va_end(ap);
    }
    sys_os_mutex_leave(pLock);
    return n;
}

int log_lock_start(const char *pszFmt, ...) {
    if (g_pLogFile == NULL) {
        return 0;
    }
    if (sys_os_mutex_enter(g_pLogMutex) == 0) {
        s_blockLocked = true;
    }
    va_list ap;
    va_start(ap, pszFmt);
    int n = log_vwrite_open(pszFmt, ap);
    va_end(ap);
    return n;
}

int log_lock_print(const char *pszFmt, ...) {
    va_list ap;
    va_start(ap, pszFmt);
    int n = log_vwrite_open(pszFmt, ap);
    va_end(ap);
    return n;
}

int log_lock_end(const char *pszFmt, ...) {
    va_list ap;
    va_start(ap, pszFmt);
    int n = log_vwrite_open(pszFmt, ap);
    va_end(ap);
    if (s_blockLocked.exchange(false)) {
        sys_os_mutex_leave(g_pLogMutex);
    }
    return n;
}

int log_set_level(int level) {
    g_log_level = level;
    return level;
}

int log_get_level(void) { return g_log_level; }

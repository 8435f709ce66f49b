/* Levelled file logger: time-stamped lines into one log file, under a lock.
 * Nothing is written until a log file has been opened. */
#ifndef VX_LOG_H
#define VX_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

/* Levels: 0 TRACE, 1 DEBUG, 2 INFO, 3 WARN, 4 ERROR, 5 FATAL. */
int log_init(const char *pszPath);
int log_time_init(const char *pszPrefix);
int log_reinit(const char *pszPath);
int log_time_reinit(const char *pszPrefix);
void log_close(void);
int log_print(int level, const char *pszFmt, ...) __attribute__((format(printf, 2, 3)));
/* A block of lines kept together: start takes the lock, end releases it. */
int log_lock_start(const char *pszFmt, ...) __attribute__((format(printf, 1, 2)));
int log_lock_print(const char *pszFmt, ...) __attribute__((format(printf, 1, 2)));
int log_lock_end(const char *pszFmt, ...) __attribute__((format(printf, 1, 2)));
int log_set_level(int level);
int log_get_level(void);

#ifdef __cplusplus
}
#endif

#endif /* VX_LOG_H */

/* The media platform's logger: source path, function, line and level. */
#ifndef PLAT_LOG_H
#define PLAT_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    LOG_LEVEL_INFO = 0,
    LOG_LEVEL_WARNING = 1,
    LOG_LEVEL_ERROR = 2,
} LOG_LEVEL_E;

/* Parameter 5 is the format and 6 the first value, so the compiler checks them against each other. */
void log_printf(const char *file, const char *func, int line, int level, const char *fmt, ...)
    __attribute__((format(printf, 5, 6)));

/* The format travels inside __VA_ARGS__, so a message without values leaves no trailing comma. */
#define PLAT_LOGI(...) log_printf(__FILE__, __func__, __LINE__, LOG_LEVEL_INFO, __VA_ARGS__)
#define PLAT_LOGW(...) log_printf(__FILE__, __func__, __LINE__, LOG_LEVEL_WARNING, __VA_ARGS__)
#define PLAT_LOGE(...) log_printf(__FILE__, __func__, __LINE__, LOG_LEVEL_ERROR, __VA_ARGS__)

#ifdef __cplusplus
}
#endif

#endif

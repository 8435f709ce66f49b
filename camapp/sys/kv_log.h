// Leveled logger: five levels, five targets, optional time stamps, set once
// per process from KV_CAMERA_LOG_LEVEL, KV_CAMERA_LOG_TARGET and
// KV_CAMERA_LOG_TIMESTAMP at the first log call.
#ifndef KV_LOG_H
#define KV_LOG_H

typedef enum {
    AM_LOG_LEVEL_ERROR = 0,
    AM_LOG_LEVEL_WARN = 1,
    AM_LOG_LEVEL_NOTICE = 2,
    AM_LOG_LEVEL_INFO = 3,
    AM_LOG_LEVEL_DEBUG = 4,
} AmLogLevel;

// Each call names the calling function (as __PRETTY_FUNCTION__ spells it),
// its source file and line, and a printf-style message.
void kv_error(const char* func, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void kv_warn(const char* func, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void kv_notice(const char* func, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void kv_info(const char* func, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void kv_debug(const char* func, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

#define KV_ERROR(...)  kv_error(__PRETTY_FUNCTION__, __FILE__, __LINE__, __VA_ARGS__)
#define KV_WARN(...)   kv_warn(__PRETTY_FUNCTION__, __FILE__, __LINE__, __VA_ARGS__)
#define KV_NOTICE(...) kv_notice(__PRETTY_FUNCTION__, __FILE__, __LINE__, __VA_ARGS__)
#define KV_INFO(...)   kv_info(__PRETTY_FUNCTION__, __FILE__, __LINE__, __VA_ARGS__)
#define KV_DEBUG(...)  kv_debug(__PRETTY_FUNCTION__, __FILE__, __LINE__, __VA_ARGS__)

// Set the variable unless it is already set; 1 when it is set afterwards, else 0.
// They count only before the first log call.
int set_log_level(const char* level);
int set_log_target(const char* target);
// Defaults: level "error", target "stderr".
int initKovaLogEnable(void);

// Holds the descriptor of the file target; closes it at exit.
class LogFile {
public:
    LogFile() : m_fd(-1) {}
    virtual ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    // A negative fd closes the held one; another fd replaces it.
    void set_log_fd(int fd);
    int fd() const { return m_fd; }

private:
    int m_fd;
};

#endif

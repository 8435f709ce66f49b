/*
 * Formats log messages and sends them to stderr, syslog, a file or nowhere, as chosen by
 * environment variables. Each public function made by KV_LOG_FN passes its arguments to log_at,
 * which has configure read the settings on first use, drops messages above the level limit, builds
 * the text for the current target and gives it to write_line. One mutex covers both the
 * configuration and the output, so lines from several threads do not mix. The setters only change
 * the environment, so they must run before the first message is logged.
 */
#include "kv_log.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <syslog.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "port_clock.h"
#include "port_dev.h"
#include "port_path.h"

namespace {

enum { TARGET_STDERR = 0, TARGET_SYSLOG = 1, TARGET_FILE = 2, TARGET_NULL = 3, TARGET_KOVALOG = 4 };

const char kKovaLog[] = "/var/log/kovalog";
// These three tables are indexed by message level and must keep the same order and length.
const char* const kLevelWord[] = {"ERROR", "WARN", "NOTICE", "INFO", "DEBUG"};
const char* const kLevelColor[] = {"31", "33", "35", "32", "34"};
const int level_to_syslog[] = {LOG_ERR, LOG_WARNING, LOG_NOTICE, LOG_INFO, LOG_DEBUG};

// Guards the configuration step and every output.
std::mutex mutex;
// Set last by configure; a thread that sees 1 here also sees the finished settings.
std::atomic<std::uint32_t> isInitialized{0};
int logLevel = AM_LOG_LEVEL_WARN;
std::atomic<int> logTarget{TARGET_NULL};  // falls back to stderr after a failed file write
bool logTimeStamp = false;
LogFile logfile;
char s_as8SyslogIdent[256];  // openlog keeps the pointer

// snprintf whose cut at the buffer's end is intended.
__attribute__((format(printf, 3, 4))) void format_cut(char* out, size_t len, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(out, len, fmt, ap);
    va_end(ap);
}

bool same_word(const char* a, const char* b) { return strlen(a) == strlen(b) && strcasecmp(a, b) == 0; }

const char* env_or(const char* name, const char* fallback) {
    const char* v = getenv(name);
    return v ? v : fallback;
}

// Accepts the numbers 1 to 4 or a level word in any case. atoi gives 0 for words as well as for
// "0", so the text is compared next; "7" or an unknown word ends as WARN.
int parse_level(const char* text) {
    int value = atoi(text);
    if (value >= 1 && value <= 4) return value;
    if (value == 0) {
        if (same_word(text, "error") || same_word(text, "0")) return AM_LOG_LEVEL_ERROR;
        if (same_word(text, "warn")) return AM_LOG_LEVEL_WARN;
        if (same_word(text, "notice")) return AM_LOG_LEVEL_NOTICE;
        if (same_word(text, "info")) return AM_LOG_LEVEL_INFO;
        if (same_word(text, "debug")) return AM_LOG_LEVEL_DEBUG;
    }
    return AM_LOG_LEVEL_WARN;
}

int parse_target(const char* text) {
    if (same_word(text, "stderr")) return TARGET_STDERR;
    if (same_word(text, "syslog")) return TARGET_SYSLOG;
    if (same_word(text, "kovalog")) return TARGET_KOVALOG;
    if (same_word(text, "null")) return TARGET_NULL;
    // Six characters means at least one after "file:". The path is all that follows the first
    // colon, so it may contain colons itself.
    if (strlen(text) >= 6 && strncasecmp(text, "file:", 5) == 0) {
        const char* path = strchr(text, ':') + 1;
        // O_TRUNC empties an existing file, so each run that logs starts with a fresh one.
        int fd = port_open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            logfile.set_log_fd(fd);
            return TARGET_FILE;
        }
        fprintf(stderr, "Failed to open file %s: %s(Reset log target to stderr)\n", path, strerror(errno));
        return TARGET_STDERR;
    }
    return TARGET_NULL;
}

void configure() {
    // Checked without the lock first, so that later messages skip the mutex here, then again under
    // it in case another thread finished the setup meanwhile.
    if (isInitialized.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lk(mutex);
    if (isInitialized.load(std::memory_order_relaxed)) return;
    logLevel = parse_level(env_or("KV_CAMERA_LOG_LEVEL", "error"));
    logTarget = parse_target(env_or("KV_CAMERA_LOG_TARGET", "stderr"));
    const char* stamp = env_or("KV_CAMERA_LOG_TIMESTAMP", "false");
    logTimeStamp =
        same_word(stamp, "yes") || same_word(stamp, "true") || same_word(stamp, "1") || same_word(stamp, "on");
    // The release store pairs with the acquire load above, which makes the plain variables
    // logLevel and logTimeStamp visible to other threads.
    isInitialized.store(1, std::memory_order_release);
}

// "void A::b()" gives class "A" and function "b()"; a name without "::" gives "Function".
void split_name(const char* func, char (&cls)[256], char (&name)[256]) {
    const char* sep = strstr(func, "::");
    if (!sep) {
        snprintf(cls, sizeof cls, "Function");
        snprintf(name, sizeof name, "%s", func);
        return;
    }
    std::string head(func, size_t(sep - func));
    // Drops the return type: in "void A::b()" the head is "void A", and cutting through the last
    // blank leaves "A".
    size_t blank = head.rfind(' ');
    if (blank != std::string::npos) head.erase(0, blank + 1);
    snprintf(cls, sizeof cls, "%s", head.c_str());
    snprintf(name, sizeof name, "%s", sep + 2);
}

void write_line(int level, const char* cls, const char* text, const char* line) {
    std::lock_guard<std::mutex> lk(mutex);
    // The target is read again under the lock, as another thread may have switched it to stderr
    // after this line was formatted.
    switch (logTarget) {
    case TARGET_STDERR:
        fputs(line, stderr);
        break;
    case TARGET_SYSLOG:
        // openlog is repeated for each message so that the identifier follows the class. "AmLog"
        // stands in when nothing precedes the "::" in the name.
        snprintf(s_as8SyslogIdent, sizeof s_as8SyslogIdent, "%s", cls[0] ? cls : "AmLog");
        openlog(s_as8SyslogIdent, LOG_PID, LOG_USER);
        syslog(level_to_syslog[level], "%s\n", text);
        break;
    case TARGET_FILE: {
        size_t len = strlen(line);
        if (port_write(logfile.fd(), line, len) < 0) {
            fprintf(stderr, "%s: %s: %d\n", "\033[1;31mFailed writing logs to file. Redirect log to console\033[0m",
                    strerror(errno), logfile.fd());
            // Closes the failed file and moves all later output to stderr; the current line is
            // printed there too, so it is not lost.
            logfile.set_log_fd(-1);
            logTarget = TARGET_STDERR;
            fputs(line, stderr);
        }
        break;
    }
    case TARGET_KOVALOG: {
        FILE* fp = port_fopen(kKovaLog, "a");
        if (!fp) {
            // Saved first because the printf calls may change errno.
            int err = errno;
            printf("cannot open %s\n", kKovaLog);
            printf("errno:%d\n", err);
            break;
        }
        fputs(line, fp);
        fclose(fp);
        break;
    }
    default:  // null
        break;
    }
}

void log_at(int level, const char* func, const char* file, int line_no, const char* format, va_list ap) {
    configure();
    // A higher level is more detailed. With the limit at 2, messages of level 3 (INFO) and 4
    // (DEBUG) stop here, before any formatting work.
    if (logLevel < level) return;

    char cls[256], name[256], fmt[2048], msg[2048], text[2048], line[4096];
    split_name(func ? func : "", cls, name);
    const char* slash = file ? strrchr(file, '/') : NULL;
    char fname[256];
    snprintf(fname, sizeof fname, "%s", slash ? slash + 1 : (file ? file : ""));

    snprintf(fmt, sizeof fmt, "%s", format ? format : "");
    size_t n = strlen(fmt);
    // One trailing newline is removed because the line gets its own at the end; otherwise the
    // colour reset would land on the next row.
    if (n && fmt[n - 1] == '\n') fmt[n - 1] = '\0';
    // The caller's text is formatted on its own, so a '%' in a name or path is printed as it stands.
    vsnprintf(msg, sizeof msg, fmt, ap);

    const char* word = kLevelWord[level];
    const char* color = kLevelColor[level];
    switch (logTarget) {
    // The class is left out of the text for these two; for syslog, write_line passes it as the
    // identifier.
    case TARGET_SYSLOG:
    case TARGET_KOVALOG:
        format_cut(text, sizeof text, "[%6s][%s:%d: %s]: %s", word, fname, line_no, name, msg);
        break;
    case TARGET_FILE:
        format_cut(text, sizeof text, "[%20s][%6s][%s:%d: %s]: %s", cls, word, fname, line_no, name, msg);
        break;
    default:  // stderr and null
        format_cut(text, sizeof text,
                   "[\033[1;32m%20s\033[0m][\033[1;%sm%6s\033[0m]\033[36m[%s:%d: %s]: \033[0m\033[%sm%s\033[0m", cls,
                   color, word, fname, line_no, name, color, msg);
        break;
    }

    if (logTimeStamp) {
        char stamp[128] = "";
        time_t now = port_time(NULL);
        struct tm tm;
        if (localtime_r(&now, &tm) && asctime_r(&tm, stamp)) {
            size_t len = strlen(stamp);
            // asctime_r ends its text with a newline, which would split the log line. If the time
            // cannot be converted, the stamp stays empty and "[]" is printed.
            if (len && stamp[len - 1] == '\n') stamp[len - 1] = '\0';
        }
        format_cut(line, sizeof line, "[%s]%s\n", stamp, text);
    } else {
        // text holds at most 2047 characters and the stamp 127, so the newline always fits into
        // the 4096 bytes of line.
        format_cut(line, sizeof line, "%s\n", text);
    }
    write_line(level, cls, text, line);
}

int set_env_once(const char* name, const char* value) {
    // The 0 means do not overwrite: a value already in the environment wins over the program's
    // own, and the call still returns 1.
    if (!value || setenv(name, value, 0) != 0) return 0;
    return getenv(name) ? 1 : 0;
}

}  // namespace

// The variadic arguments can only be picked up in the function that receives them, so each level
// needs a body of its own that hands log_at a va_list.
#define KV_LOG_FN(fn, level)                                                         \
    void fn(const char* func, const char* file, int line, const char* format, ...) { \
        va_list ap;                                                                  \
        va_start(ap, format);                                                        \
        log_at(level, func, file, line, format, ap);                                 \
        va_end(ap);                                                                  \
    }
KV_LOG_FN(kv_error, AM_LOG_LEVEL_ERROR)
KV_LOG_FN(kv_warn, AM_LOG_LEVEL_WARN)
KV_LOG_FN(kv_notice, AM_LOG_LEVEL_NOTICE)
KV_LOG_FN(kv_info, AM_LOG_LEVEL_INFO)
KV_LOG_FN(kv_debug, AM_LOG_LEVEL_DEBUG)
#undef KV_LOG_FN

int set_log_level(const char* level) { return set_env_once("KV_CAMERA_LOG_LEVEL", level); }

int set_log_target(const char* target) { return set_env_once("KV_CAMERA_LOG_TARGET", target); }

// Supplies defaults only; a level or target already set in the environment stays. The result
// covers the target alone.
int initKovaLogEnable(void) {
    set_log_level("error");
    return set_log_target("stderr");
}

LogFile::~LogFile() { set_log_fd(-1); }

void LogFile::set_log_fd(int fd) {
    // The object owns its descriptor and closes the old one when it is replaced. Setting the same
    // one again must not close it, and any negative value is stored as -1.
    if (m_fd >= 0 && m_fd != fd) port_close(m_fd);
    m_fd = fd < 0 ? -1 : fd;
}

// The platform logger: one line on standard output per message, kept for tests.
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "media_sim.h"
#include "plat_log.h"

namespace vxmedia {
namespace {

// Formats a message, prints it with a level letter and its source position, and keeps level and
// text for log_lines. After 1024 kept lines new ones are still printed but no longer stored, until
// clear_log_lines.
std::mutex g_mu;
std::vector<LogLine> g_lines;
constexpr size_t kMaxLines = 1024;
const char* const kLevel[] = {"I", "W", "E"};

}  // namespace

std::vector<LogLine> log_lines() {
    std::lock_guard<std::mutex> lk(g_mu);
    return g_lines;
}

void clear_log_lines() {
    std::lock_guard<std::mutex> lk(g_mu);
    g_lines.clear();
}

}  // namespace vxmedia

extern "C" void log_printf(const char* file, const char* func, int line, int level, const char* fmt, ...) {
    // vsnprintf cuts a longer message to 511 characters plus the terminating zero.
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    const char* tag = level >= 0 && level <= 2 ? vxmedia::kLevel[level] : "?";
    std::printf("%s %s:%d %s() %s\n", tag, file, line, func, text);
    std::lock_guard<std::mutex> lk(vxmedia::g_mu);
    if (vxmedia::g_lines.size() < vxmedia::kMaxLines) vxmedia::g_lines.push_back(vxmedia::LogLine{level, text});
}

// What the host says of a thread of this process.
#ifndef VX_TEST_THREAD_STATE_H
#define VX_TEST_THREAD_STATE_H

#include <sys/types.h>

#include <cstdio>
#include <cstring>

namespace vxtest {

// True while the thread sleeps in the kernel (a wait, not a run or a spin).
inline bool thread_sleeps(pid_t tid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", int(tid));
    std::FILE* f = std::fopen(path, "r");
    if (!f) return false;
    char line[512] = {};
    const bool got = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    const char* end = got ? std::strrchr(line, ')') : nullptr;
    return end && end[1] == ' ' && end[2] == 'S';
}

}  // namespace vxtest

#endif

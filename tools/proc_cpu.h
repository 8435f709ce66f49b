// CPU time of a process on this machine, for the tools and benchmarks that
// watch the programs from outside.
#ifndef VX_PROC_CPU_H
#define VX_PROC_CPU_H

#include <dirent.h>
#include <sys/types.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace vxproc {

// CPU time of every thread of a process (ns, the scheduler's own count); -1
// when it is gone. The user and system times in "stat" come in whole clock
// ticks, coarser than a quiet program's time between two looks.
inline int64_t process_cpu_ns(pid_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d) return -1;
    int64_t sum = 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream f(dir + "/" + e->d_name + "/schedstat");
        long long ns = 0;
        if (f >> ns) sum += ns;
    }
    closedir(d);
    return sum;
}

}  // namespace vxproc

#endif

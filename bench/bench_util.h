// Shared by the benchmark programs: one result row per figure, printed as
// "BENCH<TAB>name<TAB>figure<TAB>unit<TAB>goal<TAB>holds" for scripts/bench to
// gather into its table. Figures are ratios and distributions taken in one
// run, never bare times: the machines are shared and noisy.
#ifndef VX_BENCH_UTIL_H
#define VX_BENCH_UTIL_H

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vxbench {

// "--smoke" (the test command's run) asks for a few iterations only, so the
// program keeps building and running without measuring anything.
inline bool smoke(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--smoke") == 0) return true;
    const char* e = std::getenv("VX_BENCH_SMOKE");
    return e && *e && std::strcmp(e, "0") != 0;
}

// goal: text such as "<= 1.5"; holds: -1 when there is no goal.
inline void row(const std::string& name, double figure, const std::string& unit, const std::string& goal = "",
                int holds = -1) {
    std::printf("BENCH\t%s\t%.4g\t%s\t%s\t%s\n", name.c_str(), figure, unit.c_str(), goal.empty() ? "-" : goal.c_str(),
                holds < 0 ? "-" : (holds ? "yes" : "NO"));
    std::fflush(stdout);
}

// Standard output goes nowhere while one lives (the firmware's own prints), so
// that the rows printed after it stand alone.
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(1);
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 1);
        close(null_fd);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved_;
};

// Percentile p (0..100) of a sample, nearest rank.
inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t k = static_cast<size_t>(p / 100.0 * (v.size() - 1) + 0.5);
    return v[std::min(k, v.size() - 1)];
}

}  // namespace vxbench

#endif

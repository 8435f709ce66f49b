// Shared by the benchmark programs: one result row per figure, printed as
// "BENCH<TAB>name<TAB>figure<TAB>unit<TAB>goal<TAB>holds" for scripts/bench to
// gather into its table. Figures are ratios and distributions taken in one
// run, never bare times: the machines are shared and noisy.
#ifndef VX_BENCH_UTIL_H
#define VX_BENCH_UTIL_H

#include <fcntl.h>
#include <unistd.h>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vxbench {

// A thread's CPU time in ns (0 when it cannot be read).
inline int64_t thread_cpu_ns(pthread_t th) {
    clockid_t id;
    timespec ts;
    if (pthread_getcpuclockid(th, &id) != 0 || clock_gettime(id, &ts) != 0) return 0;
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// "--smoke" (the test command's run) asks for a few iterations only, so the
// program keeps building and running without measuring anything.
inline bool smoke(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--smoke") == 0) return true;
    const char* e = std::getenv("VX_BENCH_SMOKE");
    return e && *e && std::strcmp(e, "0") != 0;
}

// A row whose last column is said in words.
inline void row_said(const std::string& name, double figure, const std::string& unit, const std::string& goal,
                     const std::string& holds) {
    std::printf("BENCH\t%s\t%.4g\t%s\t%s\t%s\n", name.c_str(), figure, unit.c_str(), goal.empty() ? "-" : goal.c_str(),
                holds.c_str());
    std::fflush(stdout);
}

// goal: text such as "<= 1.5"; holds: -1 when there is no goal.
inline void row(const std::string& name, double figure, const std::string& unit, const std::string& goal = "",
                int holds = -1) {
    row_said(name, figure, unit, goal, holds < 0 ? "-" : (holds ? "yes" : "NO"));
}

// How busy the machine was with other work over a stretch of real time:
// the cores that other processes kept busy (from /proc/stat, less this
// process's own CPU time) and the 1-minute load average at its end. Figures
// that hang on real-time deadlines (frames dropped or late) hold only when
// the program gets a core on time, so they are read against this.
class LoadWatch {
public:
    LoadWatch() { start(); }
    void start() {
        busy0_ = busy_s();
        own0_ = clock_s(CLOCK_PROCESS_CPUTIME_ID);
        wall0_ = clock_s(CLOCK_MONOTONIC);
        stopped_ = false;
    }
    // Ends the stretch: the figures below stay those of [start, stop].
    void stop() {
        others_ = others_cores();
        load_ = loadavg();
        stopped_ = true;
    }
    // Cores the other processes took on average over the stretch.
    double others_cores() const {
        if (stopped_) return others_;
        const double wall = clock_s(CLOCK_MONOTONIC) - wall0_;
        if (wall <= 0) return 0;
        const double others = (busy_s() - busy0_) - (clock_s(CLOCK_PROCESS_CPUTIME_ID) - own0_);
        return std::max(0.0, others / wall);
    }
    // The 1-minute load average at the stretch's end.
    double load() const { return stopped_ ? load_ : loadavg(); }
    static double loadavg() {
        double l = 0;
        if (FILE* f = std::fopen("/proc/loadavg", "r")) {
            if (std::fscanf(f, "%lf", &l) != 1) l = 0;
            std::fclose(f);
        }
        return l;
    }
    static int cores() { return std::max(1, int(sysconf(_SC_NPROCESSORS_ONLN))); }
    // Loaded: other work kept at least half the cores busy, or more threads
    // wanted a core than there are. On a quiet machine the real-time figures
    // hold; on a loaded one a miss says more about the machine than the code.
    bool loaded() const { return others_cores() >= 0.5 * cores() || load() > cores(); }

    // Rows of the machine's load, named after the benchmark.
    void rows(const std::string& bench) const {
        vxbench::row(bench + ".machine.others_cores_busy", others_cores(), "cores of " + std::to_string(cores()));
        vxbench::row(bench + ".machine.loadavg_1min", load(), "threads");
    }
    // A figure with a real-time goal: met, missed, or (missed while the
    // machine was loaded) load-bound rather than failed.
    void row(const std::string& name, double figure, const std::string& unit, const std::string& goal,
             bool holds) const {
        row_said(name, figure, unit, goal, holds ? "yes" : loaded() ? "load-bound" : "NO");
    }

private:
    static double clock_s(clockid_t id) {
        timespec ts;
        clock_gettime(id, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    }
    // Seconds all cores spent busy (not idle, not waiting for I/O) since boot.
    static double busy_s() {
        unsigned long long v[8] = {};
        if (FILE* f = std::fopen("/proc/stat", "r")) {
            if (std::fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                            &v[6], &v[7]) != 8)
                v[0] = 0;
            std::fclose(f);
        }
        const unsigned long long busy = v[0] + v[1] + v[2] + v[5] + v[6] + v[7];
        return double(busy) / double(sysconf(_SC_CLK_TCK));
    }
    double busy0_ = 0, own0_ = 0, wall0_ = 0, others_ = 0, load_ = 0;
    bool stopped_ = false;
};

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

// One-push AF on the simulated board with the loop closed (lens library, AF
// plug-in, the ISP measuring the frames seen through the lens a frame late):
// (1) the ticks from the trigger to the end of the one-push cycle over a table
// of zoom position x subject distance x focus start position, each case with
// four sensor-noise seeds, three page contrasts and three lens units (the
// design, a typical unit and one at the edge of a production run's spread),
// as multiples of the cycle's own fastest path (its fixed steps from a start
// already in focus, measured here; goals: median 1.5, 95th percentile 2.5),
// the share of all cases that end with the page within the depth of field
// (goal: every one, faint pages too) and the worst end defocus, and the
// slowest cases with what made them slow; (2) what the ISP's statistics cost,
// as a share of a frame period. The seeds run in processes of their own,
// side by side.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_util.h"
#include "isp_stats.h"
#include "liblensctl/af_board.h"
#include "media_sim.h"
#include "sim.h"

namespace {

constexpr double kContrasts[] = {1.0, 0.5, 0.25};
constexpr int kSeeds = 4;
// Unit errors (ideal units: tele end, wide end, the whole zoom).
struct Unit {
    int32_t tele, wide, middle;
};
constexpr Unit kUnits[] = {{0, 0, 0}, {300, -200, 160}, {960, -320, -320}};

struct Case {
    VX_UINT16 zoom;
    double distance_mm;
    VX_UINT16 focus;  // start; 0: already in focus (the design curve of the distance)
    double contrast;
    int unit;  // index into kUnits
};

// What one case did.
struct Outcome {
    Case c;
    uint32_t seed = 0;
    int ticks = -1;  // -1: never ended
    double defocus = 0;
    double start_defocus = 0;  // depths of field from sharp at the trigger
    int travel = 0;            // steps the focus group moved
    int turns = 0;             // reversals of its direction
    int wrong_start = 0;       // 1 when its first move went away from focus
};

std::vector<Case> table(bool smoke) {
    if (smoke) return {{0x2000, 600, 0x8000, 1.0, 1}};
    std::vector<Case> cases;
    for (int unit = 0; unit < int(sizeof kUnits / sizeof kUnits[0]); ++unit)
        for (double contrast : kContrasts)
            for (VX_UINT16 zoom : {0x0000, 0x1000, 0x2000, 0x3000, 0x4000})
                for (double d : {300.0, 600.0, 2000.0})
                    for (VX_UINT16 focus : {0x2000, 0x5000, 0x8000}) cases.push_back({zoom, d, focus, contrast, unit});
    return cases;
}

// The fixed steps alone: a start already in focus at each zoom.
std::vector<Case> fastest_table(bool smoke) {
    if (smoke) return {{0x2000, 600, 0, 1.0, 0}};
    std::vector<Case> cases;
    for (VX_UINT16 zoom : {0x0000, 0x1000, 0x2000, 0x3000, 0x4000}) cases.push_back({zoom, 600, 0, 1.0, 0});
    return cases;
}

// Runs the cases on one board with one noise seed; false when the lens did
// not become ready or reach a start.
bool run(const std::vector<Case>& cases, uint32_t seed, std::vector<Outcome>* out) {
    vxsim::VirtualClock clock;
    AfBoard board;
    if (!board.ready) return false;
    vxmedia::set_sensor_noise(2.0, seed);
    for (const Case& c : cases) {
        vxmedia::set_page_look(c.contrast, 1.0);
        board.view->set_distance(c.distance_mm);
        const Unit& u = kUnits[c.unit];
        board.optics.set_unit_error(u.tele, u.wide, u.middle);
        const VX_UINT16 focus = c.focus ? c.focus : VX_UINT16(vxlens::LensOptics::focus_position(c.distance_mm));
        if (!board.zoom_to(c.zoom) || !board.focus_to(focus)) return false;
        Outcome o;
        o.c = c;
        o.seed = seed;
        o.start_defocus = board.defocus();
        const double sharp = board.optics.sharp_comp(board.view->vari(), c.distance_mm);
        const double comp0 = board.view->comp();
        board.lens->clear_log();
        const double s = board.one_push(20);
        o.ticks = s < 0 ? -1 : int(std::lround(s * 1e9 / AfBoard::kTickNs));
        o.defocus = board.defocus();
        // The focus group's path: steps, reversals, and whether it set off
        // away from the sharp position (a step up of the mechanics is a step
        // down in the lens task's ideal units).
        int dir = 0, first = 0;
        for (const vxlens::Tick& t : board.lens->ticks()) {
            const int32_t a = t.g[vxlens::kComp].applied;
            if (a == 0) continue;
            o.travel += std::abs(a);
            const int d = a > 0 ? -1 : 1;
            if (dir != 0 && d != dir) ++o.turns;
            if (first == 0) first = d;
            dir = d;
        }
        o.wrong_start = o.start_defocus > 1 && first != 0 && (first > 0) != (sharp > comp0);
        out->push_back(o);
    }
    return true;
}

// Runs each seed's cases in a child process of its own (each with its own
// sandbox and board), all at once; the outcomes of all, or false.
bool run_seeds(const std::vector<Case>& cases, int seeds, std::vector<Outcome>* all) {
    std::vector<std::pair<pid_t, int>> children;
    std::fflush(stdout);
    for (int k = 0; k < seeds; ++k) {
        int fds[2];
        if (pipe(fds) != 0) return false;
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            std::vector<Outcome> out;
            bool ok;
            {
                vxsim::Sandbox sandbox;
                ok = run(cases, uint32_t(k + 1), &out);
            }
            const size_t bytes = out.size() * sizeof(Outcome);
            ok = ok && write(fds[1], out.data(), bytes) == ssize_t(bytes);
            _exit(ok ? 0 : 1);
        }
        close(fds[1]);
        children.push_back({pid, fds[0]});
    }
    bool ok = true;
    for (auto [pid, fd] : children) {
        std::vector<char> buf;
        char chunk[4096];
        for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) buf.insert(buf.end(), chunk, chunk + n);
        close(fd);
        int status = 0;
        waitpid(pid, &status, 0);
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0 && buf.size() % sizeof(Outcome) == 0;
        for (size_t i = 0; i + sizeof(Outcome) <= buf.size(); i += sizeof(Outcome)) {
            Outcome o;
            std::memcpy(&o, buf.data() + i, sizeof o);
            all->push_back(o);
        }
    }
    return ok;
}

// The statistics of fresh frames while the lens stands: the requesting
// thread's processor time over a frame period (the request's own board time,
// a sleep, is not work).
std::vector<double> stats_cost(bool smoke) {
    vxsim::VirtualClock clock;
    AfBoard board;
    std::vector<double> cost;
    auto cpu_s = [] {
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + ts.tv_nsec / 1e9;
    };
    for (int i = 0; board.ready && i < (smoke ? 5 : 300); ++i) {
        board.ticks(1);
        isp_stats_context ctx;
        double took = 0;
        vxsim::run_stepping([&] {
            const double t0 = cpu_s();
            isp_stats_req(0, &ctx);
            took = cpu_s() - t0;
        });
        cost.push_back(took * 30);
    }
    return cost;
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = vxbench::smoke(argc, argv);
    vxsim::Sandbox sandbox;
    std::vector<Outcome> fastest, cases;
    std::vector<double> cost;
    bool ok;
    {
        vxbench::QuietStdout quiet;  // the library's own prints
        ok = run_seeds(fastest_table(smoke), 1, &fastest) && run_seeds(table(smoke), smoke ? 1 : kSeeds, &cases);
        cost = stats_cost(smoke);
    }
    if (!ok) {
        std::fprintf(stderr, "the lens did not become ready or reach a start position\n");
        return 1;
    }
    // The fixed steps: the quickest of the in-focus starts.
    int path = 0;
    for (const Outcome& o : fastest)
        if (o.ticks > 0 && (path == 0 || o.ticks < path)) path = o.ticks;
    if (path == 0) path = 1;
    std::vector<double> multiples;
    int in_focus = 0;
    double worst = 0;
    for (const Outcome& o : cases) {
        multiples.push_back(o.ticks < 0 ? 1e9 : double(o.ticks) / path);  // never ended: the worst
        worst = std::max(worst, o.ticks < 0 ? 1e9 : o.defocus);
        in_focus += o.ticks >= 0 && o.defocus < 1.0;
    }
    const double share = cases.empty() ? 0 : double(in_focus) / double(cases.size());
    const double m = vxbench::percentile(multiples, 50), p95 = vxbench::percentile(multiples, 95);
    const size_t want = smoke ? 1 : size_t(kSeeds) * table(false).size();
    vxbench::row("af.one_push.cases", double(cases.size()), "cases", ">= " + std::to_string(want),
                 cases.size() >= want);
    vxbench::row("af.one_push.fastest_path", path, "ticks");
    vxbench::row("af.one_push.ticks.median", m, "x fastest path", "<= 1.5", m <= 1.5);
    vxbench::row("af.one_push.ticks.p95", p95, "x fastest path", "<= 2.5", p95 <= 2.5);
    vxbench::row("af.one_push.in_focus.share", share, "ratio", "1", share == 1.0);
    vxbench::row("af.one_push.end_defocus.max", worst, "depths of field", "< 1", worst < 1.0);
    // The share in focus of each page contrast and of each unit.
    const auto share_of = [&](const char* name, const std::function<bool(const Case&)>& in) {
        int cn = 0, sharp = 0;
        for (const Outcome& o : cases) {
            if (!in(o.c)) continue;
            ++cn;
            sharp += o.ticks >= 0 && o.defocus < 1.0;
        }
        if (cn > 0) vxbench::row(name, double(sharp) / cn, "ratio", "1", sharp == cn);
    };
    char name[64];
    for (double contrast : kContrasts) {
        std::snprintf(name, sizeof name, "af.one_push.in_focus.share.contrast_%.2f", contrast);
        share_of(name, [contrast](const Case& c) { return c.contrast == contrast; });
    }
    for (int unit = 0; unit < int(sizeof kUnits / sizeof kUnits[0]); ++unit) {
        std::snprintf(name, sizeof name, "af.one_push.in_focus.share.unit_%d", unit);
        share_of(name, [unit](const Case& c) { return c.unit == unit; });
    }
    const double c50 = vxbench::percentile(cost, 50), c99 = vxbench::percentile(cost, 99);
    vxbench::row("af.isp_stats.share_of_frame.median", c50, "ratio", "<= 0.1", c50 <= 0.1);
    vxbench::row("af.isp_stats.share_of_frame.p99", c99, "ratio");
    // The slowest cases and what they did, and every case out of focus.
    std::vector<Outcome> slow = cases;
    std::sort(slow.begin(), slow.end(), [](const Outcome& a, const Outcome& b) {
        return (a.ticks < 0 ? 1 << 30 : a.ticks) > (b.ticks < 0 ? 1 << 30 : b.ticks);
    });
    slow.resize(std::min<size_t>(slow.size(), 8));
    for (const Outcome& o : cases)
        if (o.ticks < 0 || o.defocus >= 1.0) slow.push_back(o);
    for (const Outcome& o : slow)
        std::fprintf(stderr,
                     "zoom %04X page %4.0f mm contrast %.2f unit %d focus from %04X seed %u: %d ticks (%.1f x), start "
                     "%.1f depths of field away, %s, travel %d steps, %d reversals, end %.2f\n",
                     o.c.zoom, o.c.distance_mm, o.c.contrast, o.c.unit, o.c.focus, o.seed, o.ticks,
                     double(o.ticks) / path, o.start_defocus,
                     o.wrong_start ? "set off away from focus" : "set off toward focus", o.travel, o.turns, o.defocus);
    return 0;
}

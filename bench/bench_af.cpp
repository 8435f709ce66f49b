// One-push AF on the simulated board with the loop closed (lens library, AF
// plug-in, the ISP measuring the page seen through the lens): (1) the time
// from the trigger to the end of the one-push cycle, in seconds of board time,
// over a table of zoom position x subject distance x focus start position,
// and the share of cases that end with the page within the depth of field;
// (2) what the ISP's statistics cost, as a share of a frame period.
#include <time.h>

#include <cstdio>
#include <vector>

#include "bench_util.h"
#include "isp_stats.h"
#include "liblensctl/af_board.h"
#include "media_sim.h"
#include "sim.h"

namespace {

struct Case {
    VX_UINT16 zoom;
    double distance_mm;
    VX_UINT16 focus;
};

std::vector<Case> table(bool smoke) {
    if (smoke) return {{0x2000, 600, 0x8000}};
    std::vector<Case> cases;
    for (VX_UINT16 zoom : {0x0000, 0x1000, 0x2000, 0x3000, 0x4000})
        for (double d : {300.0, 450.0, 600.0, 1000.0, 2000.0})
            for (VX_UINT16 focus : {0x2000, 0x5000, 0x8000}) cases.push_back({zoom, d, focus});
    return cases;
}

struct Result {
    std::vector<double> seconds;  // board time of each case that ended
    int in_focus = 0, cases = 0;
    double worst_defocus = 0;
    std::vector<double> stats_cost;  // real time of a measured frame over a frame period
};

bool one_push_table(bool smoke, Result *r) {
    vxsim::VirtualClock clock;
    AfBoard board;
    if (!board.ready) return false;
    for (const Case &c : table(smoke)) {
        board.view->set_distance(c.distance_mm);
        if (!board.zoom_to(c.zoom) || !board.focus_to(c.focus)) return false;
        const double s = board.one_push(20);
        ++r->cases;
        if (s < 0) continue;  // never ended: counts against the share in focus
        r->seconds.push_back(s);
        const double d = board.defocus();
        r->worst_defocus = std::max(r->worst_defocus, d);
        if (d < 1.0) ++r->in_focus;
    }
    // Statistics of fresh frames while the lens stands: the requesting
    // thread's processor time (the request's own board time, a sleep, is not
    // work).
    auto cpu_s = [] {
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + ts.tv_nsec / 1e9;
    };
    for (int i = 0; i < (smoke ? 5 : 300); ++i) {
        board.ticks(1);
        isp_stats_context ctx;
        double took = 0;
        vxsim::run_stepping([&] {
            const double t0 = cpu_s();
            isp_stats_req(0, &ctx);
            took = cpu_s() - t0;
        });
        r->stats_cost.push_back(took * 30);
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    const bool smoke = vxbench::smoke(argc, argv);
    vxsim::Sandbox sandbox;
    Result r;
    bool ok;
    {
        vxbench::QuietStdout quiet;  // the library's own prints
        ok = one_push_table(smoke, &r);
    }
    if (!ok) {
        std::fprintf(stderr, "the lens did not become ready or reach a start position\n");
        return 1;
    }
    const double m = vxbench::percentile(r.seconds, 50), p95 = vxbench::percentile(r.seconds, 95);
    const double share = r.cases ? double(r.in_focus) / r.cases : 0;
    vxbench::row("af.one_push.cases", r.cases, "cases", ">= 50", r.cases >= 50);
    // The quickest case: a start already in focus still runs every sub-state.
    vxbench::row("af.one_push.seconds.min", vxbench::percentile(r.seconds, 0), "s");
    vxbench::row("af.one_push.seconds.median", m, "s", "<= 1.0", m <= 1.0);
    vxbench::row("af.one_push.seconds.p95", p95, "s", "<= 2.0", p95 <= 2.0);
    vxbench::row("af.one_push.in_focus.share", share, "ratio", "1", share == 1.0);
    vxbench::row("af.one_push.end_defocus.max", r.worst_defocus, "depths of field", "< 1", r.worst_defocus < 1.0);
    const double c50 = vxbench::percentile(r.stats_cost, 50), c99 = vxbench::percentile(r.stats_cost, 99);
    vxbench::row("af.isp_stats.share_of_frame.median", c50, "ratio", "<= 0.1", c50 <= 0.1);
    vxbench::row("af.isp_stats.share_of_frame.p99", c99, "ratio");
    return 0;
}

// The playback browser on a store of 999 photos (the camera's own still and
// thumbnail under 999 names): opening page 1 (the listing regenerated and
// read, the page composed with its 20 thumbnails and their names) and going
// to the next page, from the request to the end of the paint, as shares of
// the 150 ms budget, whole and without the board's picture decoding and
// scaling. Real clock; the front-end's loop on a thread of its own.
#include <time.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "guiapp/camera_peer.h"
#include "guiapp/store_fixture.h"
#include "minigui_sim.h"
#include "vx_gui_object.h"
#include "sim.h"
#include "vx_gui_code.h"
#include "vx_gui_files.h"
#include "vx_gui_fifo.h"
#include "vx_pictures.h"
#include "vx_gui_state.h"

namespace {

const double kBudget = 0.150;

double now_s() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Loads the page that starts at `begin` and waits for its paint: {whole,
// without the board's picture work}, as shares of the budget.
std::pair<double, double> timed(int begin, int message) {
    const int paints = vxminigui::paints();
    const int64_t board0 = vxminigui::picture_ns();
    const double t0 = now_s();
    BeginCount = begin;
    ThumbnailPage = begin / 20 + 1;
    MiniguiTest::Vx_Get_File(0);
    GUI = GUI_PLAYBACK;
    Message = message;
    PlakBackFIRST = 1;
    InvalidateRect(hMainWnd, nullptr, TRUE);
    while (!(vxminigui::paints() > paints && vxminigui::idle())) {
        timespec slice{0, 50000};
        nanosleep(&slice, nullptr);
    }
    const double took = now_s() - t0;
    return {took / kBudget, (took - double(vxminigui::picture_ns() - board0) * 1e-9) / kBudget};
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = vxbench::smoke(argc, argv);
    const int rounds = smoke ? 2 : 40;
    std::vector<double> open, open_own, next, next_own;
    int files = 0;
    {
        vxbench::QuietStdout quiet;
        vxsim::Sandbox sandbox;
        vxpictures::write_all([](const std::string& path, const std::vector<uint8_t>& data) {
            return vxsim::write_file(path, std::string(data.begin(), data.end()));
        });
        if (!vxtest::source_files().ok) return 1;
        for (int n = 1; n <= 999; ++n)
            if (!vxtest::put_file("/mnt/UDISK", false, 100, n)) return 1;
        vxtest::CameraPeer peer;
        std::atomic<bool> started{false};
        MiniguiTest* gui = nullptr;
        std::thread loop([&] {
            gui = Vx_Gui_Start(0, nullptr);
            started = true;
            gui->Getwindowmsg();
        });
        vxsim::clock_hold_until([&] { return started.load() && vxminigui::idle(); });
        Memory = 0;
        Play_Thumbnail = 0;
        Language = 1;
        for (int i = 0; i < rounds; ++i) {
            const auto o = timed(0, PLAYBACK);
            open.push_back(o.first);
            open_own.push_back(o.second);
            const auto n = timed(20, KEYSURE);
            next.push_back(n.first);
            next_own.push_back(n.second);
            peer.received();
        }
        files = FileCount;
        Vx_Gui_StopThreads();
        PostMessage(hMainWnd, MSG_CLOSE, 0, 0);
        loop.join();
        delete gui;
        vx_fifo_close();
        vxminigui::reset();
        Vx_Gui_ResetState();
    }
    if (files != 999) {
        fprintf(stderr, "the store listed %d files, not 999\n", files);
        return 1;
    }
    const double o50 = vxbench::percentile(open, 50), o95 = vxbench::percentile(open, 95);
    const double oown = vxbench::percentile(open_own, 95);
    vxbench::row("guiapp.browser_open_page_999_p50", o50, "of 150 ms", "< 1", o50 < 1);
    vxbench::row("guiapp.browser_open_page_999_p95", o95, "of 150 ms", "< 1", o95 < 1);
    vxbench::row("guiapp.browser_open_page_999_p95_without_picture_codec", oown, "of 150 ms", "< 1", oown < 1);
    const double n50 = vxbench::percentile(next, 50), n95 = vxbench::percentile(next, 95);
    const double nown = vxbench::percentile(next_own, 95);
    vxbench::row("guiapp.browser_next_page_999_p50", n50, "of 150 ms", "< 1", n50 < 1);
    vxbench::row("guiapp.browser_next_page_999_p95", n95, "of 150 ms", "< 1", n95 < 1);
    vxbench::row("guiapp.browser_next_page_999_p95_without_picture_codec", nown, "of 150 ms", "< 1", nown < 1);
    return 0;
}

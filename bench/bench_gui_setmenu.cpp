// The front-end's settings menu: a whole page painted (the paint after the
// menu key) and the repaint after an arrow key, from the camera's message to
// the end of the paint, as shares of their budgets (16 ms for a page, 4 ms
// for an arrow), whole and without the board's picture decoding and scaling;
// and the share of the screen's pixels an arrow key's repaint touches (what
// the windows drew after clipping, each pixel once). The paint times are
// real time on a shared machine: read against how loaded it was.
// Real clock; the front-end's loop on a thread of its own.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "guiapp/camera_peer.h"
#include "minigui_sim.h"
#include "vx_gui_object.h"
#include "sim.h"
#include "vx_gui_code.h"
#include "vx_gui_fifo.h"
#include "vx_pictures.h"
#include "vx_gui_state.h"

namespace {

double now_s() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Sends a code and waits for its paint: {whole, without the board's picture work} in seconds.
std::pair<double, double> timed(vxtest::CameraPeer& peer, int code) {
    const int paints = vxminigui::paints();
    const int64_t board0 = vxminigui::picture_ns();
    const double t0 = now_s();
    peer.send_code(code);
    while (!(vxminigui::paints() > paints && vxminigui::idle())) {
        timespec slice{0, 50000};
        nanosleep(&slice, nullptr);
    }
    const double took = now_s() - t0;
    return {took, took - double(vxminigui::picture_ns() - board0) * 1e-9};
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = vxbench::smoke(argc, argv);
    const int rounds = smoke ? 2 : 60;
    std::vector<double> page, page_own, arrow, arrow_own, arrow_pixels;
    vxbench::LoadWatch load;
    {
        vxbench::QuietStdout quiet;
        vxsim::Sandbox sandbox;
        vxpictures::write_all([](const std::string& path, const std::vector<uint8_t>& data) {
            return vxsim::write_file(path, std::string(data.begin(), data.end()));
        });
        vxtest::CameraPeer peer;
        std::atomic<bool> started{false};
        MiniguiTest* gui = nullptr;
        std::thread loop([&] {
            gui = Vx_Gui_Start(0, nullptr);
            started = true;
            gui->Getwindowmsg();
        });
        vxsim::clock_hold_until([&] { return started.load() && vxminigui::idle(); });
        Menu = 0;  // the menu key opens the settings menu
        Language = 1;
        load.start();
        for (int i = 0; i < rounds; ++i) {
            const auto p = timed(peer, NUSBMENU);
            page.push_back(p.first / 0.016);
            page_own.push_back(p.second / 0.016);
            vxminigui::clear_ops();
            const auto a = timed(peer, i % 2 ? KEYUP : KEYDOWN);
            arrow_pixels.push_back(double(vxminigui::screen_pixels_drawn()) /
                                   (double(vxminigui::kScreenW) * vxminigui::kScreenH));
            arrow.push_back(a.first / 0.004);
            arrow_own.push_back(a.second / 0.004);
        }
        load.stop();
        Vx_Gui_StopThreads();
        PostMessage(hMainWnd, MSG_CLOSE, 0, 0);
        loop.join();
        delete gui;
        vx_fifo_close();
        vxminigui::reset();
    }
    const double p95 = vxbench::percentile(page, 95), own95 = vxbench::percentile(page_own, 95);
    load.row("guiapp.setmenu_page_paint_p95", p95, "of 16 ms", "< 1", p95 < 1);
    load.row("guiapp.setmenu_page_paint_p95_without_picture_codec", own95, "of 16 ms", "< 1", own95 < 1);
    const double a95 = vxbench::percentile(arrow, 95), aown95 = vxbench::percentile(arrow_own, 95);
    load.row("guiapp.setmenu_arrow_repaint_p95", a95, "of 4 ms", "< 1", a95 < 1);
    load.row("guiapp.setmenu_arrow_repaint_p95_without_picture_codec", aown95, "of 4 ms", "< 1", aown95 < 1);
    const double px = *std::max_element(arrow_pixels.begin(), arrow_pixels.end());
    const bool counted = *std::min_element(arrow_pixels.begin(), arrow_pixels.end()) >= 0;
    vxbench::row("guiapp.setmenu_arrow_repaint_pixels_max", px * 100, "% of screen", "<= 5", counted && px <= 0.05);
    load.rows("guiapp.setmenu");
    return 0;
}

// The pointer on the real clock: the time from a mouse packet the board hands
// out until the pointer has moved and the press has done what the button
// under it does (the freeze button: its code to the camera), then with the
// button's repaint less the board's picture decoding; and the time one pen
// stroke segment takes to reach the pen layer and the screen. This thread is
// the GUI thread and runs the pointer threads' passes itself, so the figures
// are the front-end's own work, not how soon a thread is woken.
#include <fcntl.h>
#include <time.h>

#include <vector>

#include "bench_util.h"
#include "minigui_sim.h"
#include "vx_gui_object.h"
#include "pointer_model.h"
#include "port_dev.h"
#include "sim.h"
#include "vx_pictures.h"
#include "vx_gui_pointer.h"
#include "vx_gui_state.h"

namespace {

double now_s() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void pump() {
    MSG msg;
    while (PeekMessageEx(&msg, 0, 0, 0, FALSE, PM_REMOVE)) DispatchMessage(&msg);
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = vxbench::smoke(argc, argv);
    const int rounds = smoke ? 4 : 400;
    std::vector<double> hit, own_hit, segment;
    {
        vxbench::QuietStdout quiet;
        vxsim::Sandbox sandbox;
        vxpictures::write_all([](const std::string& path, const std::vector<uint8_t>& data) {
            return vxsim::write_file(path, std::string(data.begin(), data.end()));
        });
        vxboard::PointerModel board;
        MiniguiTest* gui = new MiniguiTest;
        MOUSE_fd = port_open("/dev/input/mice", O_RDONLY | O_NONBLOCK);
        auto run = [&] {
            for (int i = 0; i < 8 || board.mice_pending(); ++i) {
                Vx_Pointer_Passes(gui);
                pump();
            }
        };
        GUI = GUI_LOGOMENU;
        board.plug(vxboard::PointerModel::Mouse);
        run();
        // Onto the freeze button (84, 710).
        for (int i = 0; i < 12; ++i) board.mice(0, -73, 0);
        board.mice(0, 0, -127);
        board.mice(0, 0, -43);
        run();

        for (int i = 0; i < rounds; ++i) {
            const VX_INT32 freeze = FREEZE;
            const int64_t board0 = vxminigui::picture_ns();
            const double t0 = now_s();
            board.mice(1, 0, 0);
            while (FREEZE == freeze) Vx_Pointer_Passes(gui);
            hit.push_back((now_s() - t0) * 1000);
            pump();
            const double took = now_s() - t0;
            own_hit.push_back((took - double(vxminigui::picture_ns() - board0) * 1e-9) * 1000);
            board.mice(0, 0, 0);
            run();
        }

        // Strokes of 16 px segments, 8 px wide, across open ground.
        penWidth = 2;
        Cursor = 2;
        MOUSE_Type = 1;
        for (int i = 0; i < rounds; ++i) {
            Pre_x = 400 + (i % 60) * 16;
            Pre_y = 300 + (i % 7) * 40;
            MOUSE_X = Pre_x + 16;
            MOUSE_Y = Pre_y + 9;
            const double t0 = now_s();
            SendMessage(hMainWnd, MSG_MOUSEMOVE, 0, 0);
            segment.push_back((now_s() - t0) * 1000);
        }
        delete gui;
        vxminigui::reset();
    }
    const double h50 = vxbench::percentile(hit, 50), h95 = vxbench::percentile(hit, 95);
    vxbench::row("gui_pointer.report_to_hit_p50", h50, "ms", "< 2", h50 < 2);
    vxbench::row("gui_pointer.report_to_hit_p95", h95, "ms", "< 2", h95 < 2);
    // With the button's repaint (the tool bar's painter), less the board's picture decoding.
    vxbench::row("gui_pointer.report_to_repainted_p50_without_picture_codec", vxbench::percentile(own_hit, 50), "ms");
    vxbench::row("gui_pointer.report_to_repainted_p95_without_picture_codec", vxbench::percentile(own_hit, 95), "ms");
    const double s50 = vxbench::percentile(segment, 50), s95 = vxbench::percentile(segment, 95);
    vxbench::row("gui_pointer.pen_segment_p50", s50, "ms", "< 1", s50 < 1);
    vxbench::row("gui_pointer.pen_segment_p95", s95, "ms", "< 1", s95 < 1);
    return 0;
}

// The front-end started in this process as the board starts it (settings,
// pipes, display layer, windows, pipe reader), with its message loop on a
// thread of its own, on the virtual clock; and taken down again.
#ifndef VX_TEST_GUI_RUN_H
#define VX_TEST_GUI_RUN_H

#include <atomic>
#include <functional>
#include <initializer_list>
#include <thread>

#include "camera_peer.h"
#include "minigui_sim.h"
#include "vx_gui_object.h"
#include "sim.h"
#include "vx_gui_fifo.h"
#include "vx_gui_state.h"

namespace vxtest {

class GuiRun {
public:
    // The threads that wait on the board clock while nothing happens: the GUI
    // thread, the readers of the camera and daemon pipes and the two pointer
    // threads.
    static constexpr int kSleepers = 5;

    GuiRun() {
        thread_ = std::thread([this] {
            gui_ = Vx_Gui_Start(0, nullptr);
            started_ = true;
            gui_->Getwindowmsg();
        });
        vxsim::clock_hold_until([this] { return started_.load() && vxminigui::idle(); });
        // The GUI thread, the pipe reader and the two pointer threads all wait
        // on the board clock, the pointer thread's first notice handled.
        vxsim::clock_hold_until([] { return vxminigui::idle() && vxsim::clock_sleepers() >= kSleepers; });
    }
    ~GuiRun() {
        // The reader may wait in a send to the window: the loop still runs.
        vxsim::run_stepping([] { Vx_Gui_StopThreads(); });
        PostMessage(hMainWnd, MSG_CLOSE, 0, 0);
        thread_.join();
        delete gui_;
        vx_fifo_close();
        vxminigui::reset();
        Vx_Gui_ResetState();
        Vx_Fifo_ResetState();
    }
    GuiRun(const GuiRun&) = delete;
    GuiRun& operator=(const GuiRun&) = delete;

    // Moves the board clock until the front-end has read everything the
    // camera wrote and has handled it, painting included: the GUI thread
    // idle, and the reader back asleep between its passes (no send of it
    // under way), the pointer threads too.
    static bool settle(CameraPeer& peer) {
        if (!vxsim::clock_advance_until([&] { return peer.unread() == 0; }, 1000000000LL)) return false;
        return vxsim::clock_hold_until([] { return vxminigui::idle() && vxsim::clock_sleepers() >= kSleepers; }, 10000);
    }

    // Codes as the camera sends them, each handled before the next; the
    // board clock moves on through the front-end's waits between requests.
    static bool keys(CameraPeer& peer, std::initializer_list<int> codes) {
        for (int c : codes) {
            peer.send_code(c);
            if (!vxsim::clock_advance_until([&] { return peer.unread() == 0; }, 1000000000LL)) return false;
            if (!finish()) return false;
        }
        return true;
    }

    // Lets the GUI thread finish what it was given, the board clock moving
    // on through the waits of its paint. Only with all `sleepers` threads
    // asleep on the clock is the GUI thread known to be in a wait and not
    // busy: a count below that moves the clock under a paint still running.
    static bool finish(int sleepers = kSleepers) {
        for (int i = 0; i <= 1000; ++i) {
            if (!vxsim::clock_hold_until([&] { return vxsim::clock_sleepers() >= sleepers; }, 10000)) return false;
            if (vxminigui::idle()) return true;
            vxsim::clock_advance_ms(10);
        }
        return false;
    }

private:
    std::thread thread_;
    std::atomic<bool> started_{false};
    MiniguiTest* gui_ = nullptr;
};

}  // namespace vxtest

#endif

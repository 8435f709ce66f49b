// The front-end started in this process as the board starts it (settings,
// pipes, display layer, windows, pipe reader), with its message loop on a
// thread of its own, on the virtual clock; and taken down again.
#ifndef VX_TEST_GUI_RUN_H
#define VX_TEST_GUI_RUN_H

#include <atomic>
#include <functional>
#include <thread>

#include "camera_peer.h"
#include "minigui_sim.h"
#include "minigui_test.h"
#include "sim.h"
#include "vx_gui_fifo.h"
#include "vx_gui_state.h"

namespace vxtest {

class GuiRun {
public:
    // The threads that wait on the board clock while nothing happens: the GUI
    // thread, the pipe reader and the two pointer threads.
    static constexpr int kSleepers = 4;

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

private:
    std::thread thread_;
    std::atomic<bool> started_{false};
    MiniguiTest* gui_ = nullptr;
};

}  // namespace vxtest

#endif

// A pointer change handed to the front-end's window as its pointer thread
// hands it over (position and button state in the pointer globals, then a
// synchronous send of the code), and everything it caused finished on the
// board clock.
#ifndef VX_TEST_GUI_POINTER_H
#define VX_TEST_GUI_POINTER_H

#include <gtest/gtest.h>

#include <thread>

#include "gui_run.h"
#include "minigui_sim.h"
#include "vx_gui_object.h"
#include "sim.h"
#include "vx_gui_code.h"
#include "vx_gui_state.h"

namespace vxtest {

// code: Mouse_ACTION for a button change, MSG_MOUSEMOVE for a move; type the button state.
// Called with the front-end settled: every one of its threads asleep on the
// board clock, as they are again when this returns.
inline void pointer_event(int code, int x, int y, int type) {
    const int sleepers = vxsim::clock_sleepers();
    MOUSE_X = x;
    MOUSE_Y = y;
    MOUSE_Type = type;
    // The send returns once the window procedure has run it.
    std::thread([code] { SendMessage(hMainWnd, code, 0, 0); }).join();
    ASSERT_TRUE(GuiRun::finish(sleepers));
}

}  // namespace vxtest

#endif

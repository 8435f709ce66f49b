// The front-end's dispatch of the camera's messages, from the pipe's bytes
// to the window and its paints. Input: a byte choosing the screen state, a
// byte for the mode and the two gates (MenuStop, Loading), then the pipe's
// stream. The harness's thread is the GUI thread, so every code handed to the
// window runs at once; the one-shot timer's handler runs after each input.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <memory>

#include "minigui_sim.h"
#include "vx_gui_object.h"
#include "sim.h"
#include "vx_gui_fifo.h"
#include "vx_gui_state.h"
#include "vx_pipe_msg.h"

namespace {

const VX_INT32 kStates[] = {GUI_PINPANDSPLIT,
                            1,
                            GUI_LOGOMENU,
                            GUI_SETMENU_LAYER1,
                            GUI_SETMENU_LAYER2,
                            GUI_SETMENU_LAYER3,
                            GUI_PLAYBACK,
                            GUI_PLAYVIDEO,
                            GUI_PLAYIMAGE,
                            GUI_ZOOM,
                            GUI_LIGHT,
                            GUI_FREEZE,
                            GUI_CAPTURE,
                            GUI_VIDEOTAPE,
                            GUI_MEMORY_ERROR,
                            GUI_FOCUS,
                            GUI_PLAYBACK_FILE,
                            GUI_PINP,
                            GUI_SPLIT,
                            GUI_IMAGECHOICE,
                            GUI_MIRACAST,
                            GUI_MICROSCOPE,
                            GUI_MIRROR,
                            GUI_TIMELAPSEMODE,
                            GUI_HIGHLIGHT,
                            GUI_MASK,
                            GUI_RECORD_DIALOGBOX,
                            GUI_NONE,
                            27,
                            254};

void pump() {
    MSG msg;
    while (PeekMessageEx(&msg, 0, 0, 0, FALSE, PM_REMOVE)) DispatchMessage(&msg);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static vxsim::Sandbox *sandbox = new vxsim::Sandbox;
    static MiniguiTest *gui = new MiniguiTest;
    static std::unique_ptr<VX_MSG_READER_S> reader(new VX_MSG_READER_S);
    (void)sandbox;
    if (size < 2) return 0;
    Vx_Gui_ResetState();
    Vx_Fifo_ResetState();
    GUI = kStates[data[0] % (sizeof kStates / sizeof kStates[0])];
    MiniGuiMode = data[1] % 12;
    MenuStop = (data[1] >> 4) & 1;
    Loading = (data[1] >> 5) & 1;
    Vx_MsgReader_Reset(reader.get());
    Vx_MsgReader_Feed(reader.get(), data + 2, size - 2, Vx_Fifo_Handle, gui);
    pump();
    // The timer's end of a transient screen; the wireless-display menu's
    // close waits 200 ms of board time, which this harness leaves out.
    if (MiniGuiMode != 4 && GUI != GUI_MIRACAST) SendMessage(hMainWnd, MSG_TIMER, VX_TIMER_ONESHOT, 0);
    pump();
    vxminigui::clear_ops();
    return 0;
}

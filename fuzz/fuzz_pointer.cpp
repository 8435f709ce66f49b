// The pointer and tablet readers fed what a broken or hostile USB device can
// send. Input: a byte choosing the device kind, a byte choosing the screen
// state and the two gates (MenuStop, Loading), a byte splitting the rest into
// the "mice" byte stream and the event node's stream (cut into 16-byte
// records, a short tail dropped as evdev never hands one out). The harness's
// thread is the GUI thread and runs both readers' passes itself until the
// board has nothing left for them; the pointer must stay on the screen.
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "minigui_sim.h"
#include "vx_gui_object.h"
#include "pointer_model.h"
#include "port_dev.h"
#include "sim.h"
#include "vx_gui_pointer.h"
#include "vx_gui_state.h"

namespace {

const vxboard::PointerModel::Kind kKinds[] = {vxboard::PointerModel::Mouse,      vxboard::PointerModel::TouchKtc,
                                              vxboard::PointerModel::TouchBoard, vxboard::PointerModel::Zna1,
                                              vxboard::PointerModel::Zna2,       vxboard::PointerModel::Znb,
                                              vxboard::PointerModel::Unknown};
const VX_INT32 kStates[] = {GUI_NONE, GUI_LOGOMENU, GUI_HIGHLIGHT, GUI_MASK, GUI_SETMENU_LAYER1, GUI_PLAYVIDEO};

void pump() {
    MSG msg;
    while (PeekMessageEx(&msg, 0, 0, 0, FALSE, PM_REMOVE)) DispatchMessage(&msg);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static vxsim::Sandbox *sandbox = new vxsim::Sandbox;
    static vxboard::PointerModel *board = new vxboard::PointerModel;
    static MiniguiTest *gui = new MiniguiTest;
    static const int mice = port_open("/dev/input/mice", O_RDONLY | O_NONBLOCK);
    (void)sandbox;
    if (size < 3) return 0;
    // The pen layer of the input before (a fresh start forgets it).
    if (DrawBF_State == 1) DeleteMemDC(hDrawDC);
    Vx_Gui_ResetState();
    MOUSE_fd = mice;
    board->unplug();
    uint8_t left[64];
    while (port_read(mice, left, sizeof left) > 0) {}
    board->plug(kKinds[data[0] % (sizeof kKinds / sizeof kKinds[0])]);
    GUI = kStates[data[1] % (sizeof kStates / sizeof kStates[0])];
    MenuStop = (data[1] >> 4) & 1;
    Loading = (data[1] >> 5) & 1;
    const size_t split = 3 + std::min<size_t>(data[2], size - 3);
    board->mice_bytes(std::vector<uint8_t>(data + 3, data + split));
    for (size_t off = split; off + 16 <= size; off += 16) {
        uint8_t rec[16];
        memcpy(rec, data + off, 16);
        board->events()->push_raw(rec);
    }
    for (int i = 0; i < 4096 && (board->mice_pending() || board->events()->pending() || i < 4); ++i) {
        Vx_Pointer_Passes(gui);
        pump();
        if (MOUSE_X < 0 || MOUSE_X > 1920 || MOUSE_Y < 0 || MOUSE_Y > 1080) abort();
    }
    // One more pass for the tablet notifications still queued.
    Vx_Pointer_Passes(gui);
    pump();
    if (MOUSE_X < 0 || MOUSE_X > 1920 || MOUSE_Y < 0 || MOUSE_Y > 1080) abort();
    vxminigui::clear_ops();
    return 0;
}

// The wireless-display daemon's answers as the front-end takes them: any
// bytes on the daemon pipe, cut by the link's reader into messages, then the
// peer table, the reconnection, the states and the pairing screen's paints.
// Input: a byte for the read size, a byte for the pairing state, then the
// stream. The harness's thread is the GUI thread, so every code handed to
// the window runs at once. After each input the table must hold its bounds.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "minigui_sim.h"
#include "vx_gui_object.h"
#include "sim.h"
#include "vx_gui_fifo.h"
#include "vx_gui_state.h"
#include "vx_gui_wds_link.h"
#include "vx_pipe_msg.h"

namespace {

void pump() {
    MSG msg;
    while (PeekMessageEx(&msg, 0, 0, 0, FALSE, PM_REMOVE))
        if (msg.message != MSG_TIMER) DispatchMessage(&msg);
}

void check_bounds() {
    if (Miracast_ObjectNum < 0 || Miracast_ObjectNum > VX_WDS_PEERS) abort();
    for (int i = 0; i < VX_WDS_PEERS; ++i)
        if (strnlen(ObjecName[i], VX_WDS_TEXT) >= VX_WDS_TEXT || strnlen(ObjecMac[i], VX_WDS_TEXT) >= VX_WDS_TEXT)
            abort();
    if (strnlen(ObjecNamedata, VX_WDS_TEXT) >= VX_WDS_TEXT) abort();
    if (Miracast_Menu == 1 && Miracast_Pin == 0 && (Miracast_lv < 1 || Miracast_ObjectPage < 1)) abort();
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
    const size_t uStep = 1 + size_t(data[0]) * 4;
    const uint8_t u8State = data[1];
    GUI = (u8State & 1) ? GUI_MIRACAST : GUI_NONE;
    MiniGuiMode = (u8State & 2) ? MODE_MIRACAST : MODE_CAMERA;
    MENUSHOW = Miracast_Menu = (u8State >> 2) & 1;
    Miracast_Pin = (u8State >> 3) & 1;
    Miracast_Auto = Miracast_AutoConnect = (u8State >> 4) & 1;
    Miracast_ConnectionStatus = (u8State >> 5) & 3;
    Miracast_lv = 1 + (u8State >> 6);
    strcpy(ObjecMacdata, "aa:01");
    data += 2;
    size -= 2;
    Vx_MsgReader_Reset(reader.get());
    while (size > 0) {
        size_t n = VX_MSG_READ_MAX - reader->u32Kept;
        if (n > uStep) n = uStep;
        if (n > size) n = size;
        memcpy(reader->as8Text + reader->u32Kept, data, n);
        if (Vx_MsgReader_Take(reader.get(), VX_UINT32(n), Vx_Miracast_Handle, gui) > VX_MSG_SLOTS) abort();
        pump();
        check_bounds();
        data += n;
        size -= n;
    }
    vxminigui::clear_ops();
    return 0;
}

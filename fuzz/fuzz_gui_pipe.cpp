// The GUI pipe stream as a reader takes it, fed what a peer (or a broken one)
// can write: any bytes, taken in reads of varying size. Input: a first byte
// that sets the read size (1 to 1021 bytes, never more than fits behind the
// kept text), then the stream. Every message handed over must carry its
// code as an integer "cmdType", and one printed again and read by a fresh
// reader must come back as itself. Every message is then carried out by the
// camera's command handlers on a simulated board, the clock stepping while
// one runs.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>
#include <memory>

#include "sim.h"
#include "support/lens_cmd_standins.h"
#include "vx_gui_cmd.h"
#include "vx_pipe_msg.h"
#include "vx_system_state.h"

namespace {

struct Seen {
    int count = 0;
    VX_INT32 code = 0;
};

void count(VX_INT32 s32Code, const cJSON *, VX_VOID *pvArg) {
    Seen *s = static_cast<Seen *>(pvArg);
    ++s->count;
    s->code = s32Code;
}

// What the dispatcher of either program does with a message: its code and
// its integer members, then the message printed as a sender would print it.
void dispatch(VX_INT32 s32Code, const cJSON *pstMsg, VX_VOID *pvArg) {
    VX_INT32 s32Type = 0;
    if (!Vx_Msg_GetInt(pstMsg, "cmdType", &s32Type) || s32Type != s32Code) abort();
    for (const char *key : {"State", "TotalTime", "NowTime", "CamLayout", "HMDILayout", "VideoNum", "MenuLv"}) {
        VX_INT32 v;
        Vx_Msg_GetInt(pstMsg, key, &v);
    }
    char *ps8Text = cJSON_Print(pstMsg);
    if (!ps8Text) return;
    const size_t uLen = strlen(ps8Text);
    // A message without braces in its texts splits back into itself.
    if (uLen <= VX_MSG_READ_MAX && strchr(ps8Text + 1, '{') == nullptr && strchr(ps8Text, '}') == ps8Text + uLen - 1) {
        VX_MSG_READER_S *pstAgain = static_cast<VX_MSG_READER_S *>(pvArg);
        Vx_MsgReader_Reset(pstAgain);
        Seen seen;
        Vx_MsgReader_Feed(pstAgain, ps8Text, uLen, count, &seen);
        if (seen.count != 1 || seen.code != s32Code || pstAgain->u32Kept != 0) abort();
    }
    cJSON_free(ps8Text);
    vxsim::run_stepping([&] { Vx_GuiCmd_Dispatch(s32Code, pstMsg); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::unique_ptr<VX_MSG_READER_S> reader(new VX_MSG_READER_S);
    static std::unique_ptr<VX_MSG_READER_S> again(new VX_MSG_READER_S);
    static vxsim::Sandbox *sb = new vxsim::Sandbox();  // one board for the run
    static vxsim::VirtualClock *clock = new vxsim::VirtualClock();
    (void)sb;
    (void)clock;
    vxsim::make_dirs("/mnt/UDISK");
    vxsim::make_dirs("/mnt/app_data");
    vxsim::shell_clear_log();
    vxtest::lens_calls();
    g_stSystemState.u8Power = 1;
    if (size < 1) return 0;
    const size_t uStep = 1 + size_t(data[0]) * 4;
    ++data;
    --size;
    Vx_MsgReader_Reset(reader.get());
    while (size > 0) {
        size_t n = VX_MSG_READ_MAX - reader->u32Kept;
        if (n > uStep) n = uStep;
        if (n > size) n = size;
        memcpy(reader->as8Text + reader->u32Kept, data, n);
        if (Vx_MsgReader_Take(reader.get(), VX_UINT32(n), dispatch, again.get()) > VX_MSG_SLOTS) abort();
        if (reader->u32Kept >= VX_MSG_READ_MAX) abort();
        data += n;
        size -= n;
    }
    return 0;
}

// The player's start fed any file as a recording: the demux reads it and the
// player builds its pipeline from what the file says; then a few hundred
// milliseconds of board time play it (decoders, time stamps, the end) and
// the player stops. A start must either succeed or fail with nothing left
// open, and a stop must leave nothing behind.
#include <cstdint>
#include <string>

#include "media_sim.h"
#include "mpi_sys.h"
#include "sim.h"
#include "vx_fifo.h"
#include "vx_player.h"
#include "vx_sdk_config.h"
#include "vx_settings.h"
#include "vx_system_state.h"

namespace {

const char kFile[] = "/mnt/UDISK/DCIM_Video/100_KOVA/MOV_0001.mp4";

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vxsim::Sandbox* sb = new vxsim::Sandbox();  // one board for the run
    static vxsim::VirtualClock* clock = new vxsim::VirtualClock();
    (void)sb;
    (void)clock;
    vxmedia::reset();
    AW_MPI_SYS_Init();
    g_stConfig.s32VoWidth = 1920;
    g_stConfig.s32VoHeight = 1080;
    g_stSystemData.stSysData[1].bAudioSwitch = 1;
    g_stDecContext = VX_PLAYER_CONTEXT_S{};
    g_stDecContext.s32FileFd = -1;
    vxsim::write_file(kFile, std::string(reinterpret_cast<const char*>(data), size));
    if (Vx_Decode_Start(&g_stDecContext, kFile) == 0) vxsim::clock_advance_ms(300);
    Vx_Decode_Stop(&g_stDecContext);
    check(g_stDecContext.s32FileFd == -1);
    check(vxmedia::outstanding().empty());
    return 0;
}

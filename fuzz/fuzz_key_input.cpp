// The key input device "vx_button" as the key scan reads it: any 16-byte
// records a broken driver could hand out (any type, code and value, presses
// without releases, repeats of keys never pressed), one per 1 ms tick of the
// key-scan timer, into the key dispatcher and on to what the keys do on the
// board (modes, menu, playback, recording, the display path). Input: a byte
// (bit 0: the camera on, else standby), then the records; a short tail is
// dropped, as evdev never hands one out. Each input starts from the records
// a start leaves and stops what it started before it ends, so that no thread
// of it runs on into the sanitizer's leak check of the input.
#include <fcntl.h>
#include <semaphore.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "gpio_model.h"
#include "input_model.h"
#include "loop_standins.h"
#include "media_sim.h"
#include "mpi_sys.h"
#include "port_clock.h"
#include "sim.h"
#include "support/camera_records.h"
#include "vx_fifo.h"
#include "vx_gpio.h"
#include "vx_key_scan.h"
#include "vx_main.h"
#include "vx_mode_ctrl.h"
#include "vx_player.h"
#include "vx_sdk_config.h"
#include "vx_sdk_vo.h"
#include "vx_settings.h"
#include "vx_system_state.h"

namespace {

// The board for the whole run; the front-end's end of the message pipe is
// read empty after each input.
struct Board {
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    vxboard::GpioModel gpio;
    vxboard::InputDeviceModel keys{"/dev/input/event2", "vx_button"};
    int gui[2] = {-1, -1};
    int fd = -1;

    Board() {
        vxsim::make_dirs("/mnt/UDISK");
        vxsim::make_dirs("/mnt/app_data");
        if (VX_Gpio_Init() != 0 || pipe2(gui, O_NONBLOCK) != 0) abort();
        fd = Vx_TOOL_OpenInputDevice("vx_button");
        if (fd < 0) abort();
    }
};

// What an input left running is stopped, as a power-off leaves the board:
// a recording and the wireless display first, as the program's end does.
void stop_all() {
    vxsim::run_stepping([] {
        const VX_UINT8 u8Mode = Vx_State_GetMode();
        if (u8Mode == VX_MODE_RECORD) vx_record_stop();
        if (u8Mode == VX_MODE_MIRACAST || u8Mode == VX_MODE_MIRA_PIN) Vx_Miracast_Stop();
        if (g_stSystemState.bVoStart) Sdk_Video_StopVo(&g_stConfig);
        Vx_Decode_Stop(&g_stDecContext);
        if (g_stConfig.pstListFile) {
            fclose(g_stConfig.pstListFile);
            g_stConfig.pstListFile = nullptr;
        }
        vxmedia::reset();
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Board *board = new Board;
    if (size < 1) return 0;
    AW_MPI_SYS_Init();
    vxtest::camera_records(320, 180);
    for (sem_t &s : g_stConfig.astSem) sem_init(&s, 0, 1);
    g_stDecContext = VX_PLAYER_CONTEXT_S{};
    g_stDecContext.s32FileFd = -1;
    g_stDecContext.s32ClockChn = -1;
    g_stConfig.s32KeyFd = board->fd;
    g_stSystemState.s32IrUartFd = -1;
    g_stSystemState.s32IrInputFd = -1;
    fd_w = board->gui[1];
    vxtest::lens.ready = 1;
    vxtest::lens.take();
    vxsim::shell_clear_log();
    if (data[0] & 1) {
        g_stSystemState.u8Power = 1;
        Vx_State_SetStreamState(VX_STREAM_VO);
    }
    size_t n = 0;
    for (size_t off = 1; off + 16 <= size; off += 16, ++n) {
        uint8_t rec[16];
        memcpy(rec, data + off, 16);
        board->keys.push_raw(rec);
    }
    // One record a tick, then a few ticks with nothing to read.
    vxsim::run_stepping([n] {
        for (size_t i = 0; i < n + 4; ++i) {
            vx_key_handler(0);
            port_usleep(1000);
        }
    });
    char buf[4096];
    while (read(board->gui[0], buf, sizeof buf) > 0) {}
    stop_all();
    return 0;
}

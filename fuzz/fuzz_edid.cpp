// The monitor's EDID as the display path reads it from the HDMI driver: any
// bytes a broken or hostile monitor can show. The preferred timing and sink
// type are taken as the output monitor takes them, then the EDID is loaded
// into the output converter's shadow. A usable EDID must land there as read
// (its usable part, the rest kept); an unusable one must leave the converter
// alone.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "edid_table.h"
#include "sim.h"
#include "support/display_board.h"
#include "sys_os.h"
#include "vx_disp.h"
#include "vx_gpio.h"

namespace {

void check(bool ok) {
    if (!ok) abort();
}

// The board for the whole run, its converter's shadow loaded once as a
// monitor plugged at start-up leaves it.
struct Board : vxtest::DisplayBoard {
    Board() {
        VX_Gpio_Init();
        vxsim::run_stepping([] { vx_disp_init(); });
        monitor.plug();
        vxsim::run_stepping([] { check(vx_disp_set_edid() == 0); });
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Board *board = new Board;
    const std::vector<uint8_t> edid(data, data + size);
    board->monitor.set_edid_bytes(edid);
    board->monitor.plug();
    board->conv->clear_trace();
    board->gpio.clear_log();
    vxsim::shell_clear_log();

    VX_INT32 as32Res[2] = {-1, -1};
    const VX_INT32 s32Ret = vx_disp_get_resolution(as32Res);
    check(as32Res[0] >= 0 && as32Res[0] < 4096 && as32Res[1] >= 0 && as32Res[1] < 4096);
    check(vx_disp_get_dvi_flag() == 0 || vx_disp_get_dvi_flag() == 1);

    // What the driver hands out is at most one read's worth.
    const VX_INT32 s32Usable =
        vx_disp_edid_length(edid.data(), VX_INT32(std::min<size_t>(edid.size(), SYS_OS_READ_MAX)));
    check(s32Usable == 0 || s32Usable == 128 || s32Usable == 256);
    check((s32Ret == 0) == (s32Usable > 0));
    const std::array<uint8_t, 256> before = board->conv->edid_shadow();
    VX_INT32 s32Set = -2;
    vxsim::run_on_clock([&] { s32Set = vx_disp_set_edid(); });
    const std::array<uint8_t, 256> after = board->conv->edid_shadow();
    if (s32Usable == 0) {
        check(s32Set == -1 && after == before && board->conv->writes().empty());
    } else {
        check(s32Set == 0);
        check(std::equal(after.begin(), after.begin() + s32Usable, edid.begin()));
        check(std::equal(after.begin() + s32Usable, after.end(), before.begin() + s32Usable));
    }
    return 0;
}

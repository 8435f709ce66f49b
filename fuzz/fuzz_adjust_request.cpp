// The adjust-mode request file as the lens library's command channel takes
// it: any bytes in "/tmp/q40r_cmd", which anyone on the board can write. The
// channel's own thread takes it on its next pass, carries the request out
// through the library's commands (the camera's callbacks answer as recording
// stand-ins) and answers. A request file must always be taken, and an answer
// must be one whole "Response" line.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <cstdio>
#include <string>

#include "camera_task.h"
#include "lens_ctl.h"
#include "lens_mailbox.h"
#include "lens_standins.h"
#include "sim.h"
#include "uitron.h"

namespace {

const char kRequest[] = "/tmp/q40r_cmd";
const char kResponse[] = "/tmp/q40r_cmd_return";

void check(bool ok) {
    if (!ok) abort();
}

// The board for the whole run, the channel started as adjust mode starts it.
struct Board {
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;

    Board() {
        uitron_init();
        cam_obj_create();
        vxsim::make_dirs("/tmp");
        vxsim::write_file("/mnt/mmc/q40r_adj_mode", "");
        check(create_lens_cmd_task() == 0);
        check(vxsim::clock_wait_sleepers(1));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Board *board = new Board;
    (void)board;
    standin::clear();
    std::remove(vxsim::host_path(kResponse).c_str());
    vxsim::write_file(kRequest, std::string(reinterpret_cast<const char *>(data), size));
    vxsim::clock_advance_ms(300);
    vxsim::clock_wait_sleepers(1);
    check(!vxsim::exists(kRequest));
    bool bAnswered = false;
    const std::string response = vxsim::read_file(kResponse, &bAnswered);
    if (bAnswered)
        check(response.compare(0, 11, "Response 0x") == 0 && response.size() < 128 &&
              response.find('\n') == response.size() - 1);
    // The camera's task is not running: what the commands posted is dropped.
    for (ID id : {MBXID_CAMERA, MBXID_LENS, MBXID_DRV_LENS}) drain_mailbox(id);
    return 0;
}

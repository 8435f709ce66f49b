// One lens control tick's cost, as a share of the 34.3 ms tick of the
// software vsync: the vsync thread's tick (tick post, start-up test, exposure
// and AF feed with its cell sums) and the driver task's tick (tick notify with
// the photo-interrupter read and its notifies, then one drive record through
// the motor module). The pauses the code takes on purpose (10 ms after each
// vsync tick, 4 ms when a group starts) are not part of the cost.
//
// Then the whole library running on the virtual clock (kv_lens_init with its
// timer, threads and tasks, frame syncs at 30 per second): how many seconds of
// board time the tests get through per second of real time.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "bench_util.h"
#include "camera_task.h"
#include "lens_ctl.h"
#include "lensvsync_ioctl.h"
#include "liblensctl/lens_mailbox.h"
#include "liblensctl/lens_standins.h"
#include "lens_model.h"
#include "ms_chip.h"
#include "sim.h"
#include "vxkernel.h"

namespace {

constexpr double kTickMs = 34.333334;

LensMsgBlock block(std::initializer_list<uint8_t> bytes) {
    LensMsgBlock b{};
    b.u32MpfId = MPFID_CAMERA;
    size_t i = 0;
    for (uint8_t v : bytes) b.au8Packet[i++] = v;
    return b;
}

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Stands in for the lens task: ready at once, takes every block until the quit.
VX_VOID *lens_task_standin(VX_VOID *) {
    set_flg(FLGID_INIT, FLG_INIT_LENS);
    for (;;) {
        VP p = nullptr;
        if (rcv_mbx(MBXID_LENS, &p) != E_OK) break;
        auto *blk = static_cast<LensMsgBlock *>(p);
        const bool quit = blk->au8Packet[LENS_PKT_KIND] == LENS_MSG_QUIT;
        rel_mpf(static_cast<ID>(blk->u32MpfId), blk);
        if (quit) break;
    }
    return nullptr;
}

// Seconds of board time per real second, over `seconds` of the running
// library after its start-up; the median of `runs` stretches of one second.
double library_speed(int seconds) {
    vxsim::VirtualClock clock;
    vxkernel::reset();
    auto chip = vxkernel::attach_lens_chip();
    if (vxkernel::module_load("lensvsync", vxk_init_module, vxk_cleanup_module) != 0) return 0;
    double speed = 0;
    {
        vxlens::LensMechanics lens(chip);
        vxkernel::isp_sync_run(0, 30);
        vxkernel::settle();
        cam_task_set_entry(TSKID_LENS, lens_task_standin);
        const int idle = vxsim::clock_sleepers();
        kv_lens_init();
        vxsim::clock_wait_sleepers(idle + 6);  // vsync, save, timer, camera, driver, lens
        std::vector<double> rates;
        for (int i = 0; i < seconds; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            vxsim::clock_advance_ms(1000);
            rates.push_back(1000.0 / ms_since(t0));
        }
        speed = vxbench::percentile(rates, 50);
        vxsim::run_stepping([] { kv_lens_exit(); }, 10000000);
        cam_task_set_entry(TSKID_LENS, nullptr);
        vxkernel::isp_sync_stop_all();
    }
    vxkernel::module_unload();
    vxkernel::detach_lens_chip();
    return speed;
}

}  // namespace

int main(int argc, char **argv) {
    const bool smoke = vxbench::smoke(argc, argv);
    const int n = smoke ? 20 : 2000;
    vxsim::Sandbox sandbox;
    vxkernel::reset();
    auto chip = vxkernel::attach_lens_chip();
    if (vxkernel::module_load("lensvsync", vxk_init_module, vxk_cleanup_module) != 0) return 1;
    uitron_init();
    cam_obj_create();
    drv_info_reset();
    FV_CELL_S cells{};
    for (int i = 0; i < 64; ++i) cells.af_h_d2[i] = cells.af_v_d2[i] = 1000u + static_cast<uint32_t>(i);
    standin::set_cells(cells);
    set_flg(FLGID_INIT, FLG_INIT_ALL);
    // Watched photo-interrupters, one-push AF with AF active: the dearest tick.
    set_flg(FLGID_LENS_STATE, LENS_ST_BF | LENS_ST_ONE_PUSH | LENS_ST_AF_ACTIVE);

    const LensMsgBlock tick = block({0x81, 0x0A, 0x04, 0xF0, 0xFF});
    const LensMsgBlock add = block({0x81, 0x01, 0x04, 0xD0, 0x02, 0x40, 0x00, 0x00, 0x00, 0xFF});  // +64 steps
    const LensMsgBlock drive = block({0x81, 0x01, 0x04, 0xD0, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF});
    std::vector<double> vsync, driver;
    for (int i = 0; i < n + 2; ++i) {
        procDrvMsg(&add);
        auto t0 = std::chrono::steady_clock::now();
        camera_vsync_callback();
        getCameraInitSequenceInfo();
        VX_UINT32 info = 0;
        inqLensInfo(&info);
        if (info & LENS_ST_AF_ACTIVE) set_af_data();
        const double v = ms_since(t0);
        t0 = std::chrono::steady_clock::now();
        procDrvMsg(&tick);
        procDrvMsg(&drive);
        const double d = ms_since(t0);
        if (i >= 2) {  // the first drive pauses for the group's start
            vsync.push_back(v / kTickMs);
            driver.push_back(d / kTickMs);
        }
        vxkernel::isp_sync_fire(0);
        vxkernel::settle();
        drain_mailbox(MBXID_CAMERA);
        drain_mailbox(MBXID_LENS);
        standin::clear();
    }
    vxbench::row("lens.vsync_tick.share_of_tick.median", vxbench::percentile(vsync, 50), "ratio");
    const double vp99 = vxbench::percentile(vsync, 99);
    vxbench::row("lens.vsync_tick.share_of_tick.p99", vp99, "ratio", "<= 0.05", vp99 <= 0.05);
    vxbench::row("lens.driver_tick.share_of_tick.median", vxbench::percentile(driver, 50), "ratio");
    const double dp99 = vxbench::percentile(driver, 99);
    vxbench::row("lens.driver_tick.share_of_tick.p99", dp99, "ratio", "<= 0.10", dp99 <= 0.10);

    uitron_uninit();
    vxkernel::module_unload();
    vxkernel::detach_lens_chip();

    const double speed = library_speed(smoke ? 1 : 10);
    vxbench::row("lens.library.board_s_per_real_s.median", speed, "ratio", ">= 10", speed >= 10);
    return 0;
}

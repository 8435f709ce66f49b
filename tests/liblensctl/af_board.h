// The focus loop closed on the simulated board, for tests and benchmarks: the
// motor module with its chip and the lens mechanics, the media platform's ISP
// measuring the page seen through the lens (vxlens::PageView), the AF plug-in
// and the lens library started as camapp starts them, on the virtual clock
// (the owner holds the clock's guard and a sandbox). The library's prints go
// through `quiet`, which a test points at a capture and a benchmark leaves to
// a silenced standard output.
#ifndef AF_BOARD_H
#define AF_BOARD_H

#include <cmath>
#include <functional>
#include <memory>

#include "camera_task.h"
#include "lens_cmd.h"
#include "lens_ctl.h"
#include "lens_model.h"
#include "lens_msg.h"
#include "lens_start.h"
#include "media_sim.h"
#include "mpi_isp.h"
#include "mpi_sys.h"
#include "ms_chip.h"
#include "optics.h"
#include "page_view.h"
#include "sim.h"
#include "vxkernel.h"

class AfBoard {
public:
    static constexpr int64_t kTickNs = 34333334;  // the library's control tick
    static constexpr int32_t kEdge[3] = {1216, 5888, 12928};

    using Quiet = std::function<void(const std::function<void()>&)>;

    explicit AfBoard(Quiet quiet = [](const std::function<void()>& fn) { fn(); }) : quiet_(std::move(quiet)) {
        vxkernel::reset();
        chip_ = vxkernel::attach_lens_chip();
        loaded_ = vxkernel::module_load("lensvsync", vxk_init_module, vxk_cleanup_module) == 0;
        lens = std::make_unique<vxlens::LensMechanics>(chip_);
        // The travel the lens task's ranges span, and a little more.
        lens->set_range(vxlens::kComp, kEdge[0] - 3800, kEdge[0] + 1000);
        lens->set_range(vxlens::kVari, kEdge[1] - 600, kEdge[1] + 4800);
        lens->set_range(vxlens::kVr3g, kEdge[2] - 2000, kEdge[2] + 1000);
        lens->set_random_positions(3);
        AW_MPI_SYS_Init();
        AW_MPI_ISP_Init();
        AW_MPI_ISP_Run(0);
        view = std::make_unique<vxlens::PageView>(*lens, optics);
        sync_t0_ = board_ns();
        vxkernel::isp_sync_run(0, 30);
        ready = loaded_ && start();
    }
    ~AfBoard() {
        stop();
        vxkernel::isp_sync_stop_all();
        view.reset();
        lens.reset();
        if (loaded_) vxkernel::module_unload();
        vxkernel::detach_lens_chip();
        vxmedia::reset();
    }
    AfBoard(const AfBoard&) = delete;
    AfBoard& operator=(const AfBoard&) = delete;

    // The library started as camapp starts it, until the lens is ready; false
    // when it did not become ready.
    bool start() {
        if (!start_on_clock(sync_t0_, quiet_)) return false;
        for (int n = 0; n < 600 && get_lens_init_status() != 1; n += 10) ticks(10);
        return get_lens_init_status() == 1;
    }
    void stop() {
        quiet_([] { vxsim::run_stepping([] { kv_lens_exit(); }); });
    }
    void ticks(int n) {
        quiet_([n] { vxsim::clock_advance_ns(int64_t(n) * kTickNs); });
    }
    static VX_UINT32 state() {
        VX_UINT32 info = 0;
        inqLensInfo(&info);
        return info;
    }
    // Runs a command and ticks until the state bits `busy` have cleared, at
    // most max ticks; false when they never did.
    bool command(const std::function<VX_INT32()>& cmd, VX_UINT32 busy, int max = 400) {
        quiet_([&] { cmd(); });
        for (int n = 0; n < max; ++n) {
            ticks(1);
            if (!(state() & busy)) return true;
        }
        return false;
    }
    // Zoom (0 wide .. 0x4000 optical tele) and focus (manual focus mode) to
    // the start of a case.
    bool zoom_to(VX_UINT16 zoom) {
        return command([zoom] { return setZoomDirect(zoom); }, LENS_ST_ZOOM) && settle();
    }
    bool focus_to(VX_UINT16 focus) {
        return command([] { return setModeMf(); }, 0, 4) &&
               command([focus] { return setFocusDirect(focus); }, LENS_ST_FOCUS) && settle();
    }
    // One-push AF from the trigger to its end; the simulated seconds it took,
    // or -1 when it had not ended after max_s.
    double one_push(double max_s = 10) {
        quiet_([] { setOnePushAfTrig(); });
        const int max = int(max_s * 1e9 / kTickNs);
        for (int n = 1; n <= max; ++n) {
            ticks(1);
            if (!(state() & (LENS_ST_ONE_PUSH | LENS_ST_ONE_PUSH_TRIG))) return n * kTickNs / 1e9;
        }
        return -1;
    }
    // Defocus of the page's centre (the four middle cells), in depths of field.
    double defocus() const {
        double d = 0;
        for (int c = 3; c <= 4; ++c)
            for (int r = 3; r <= 4; ++r) d += view->defocus(c, r) / 4;
        return d;
    }

    vxlens::LensOptics optics;
    std::unique_ptr<vxlens::LensMechanics> lens;
    std::unique_ptr<vxlens::PageView> view;
    bool ready = false;

private:
    // The lens stands still through the next few ticks (a move's last steps).
    bool settle() {
        ticks(4);
        return true;
    }

    Quiet quiet_;
    std::shared_ptr<vxkernel::MsChip> chip_;
    bool loaded_ = false;
    int64_t sync_t0_ = 0;  // when the frame syncs began
};

#endif

// The lens board for the library's tests: the motor module loaded on the
// virtual clock with the chip and the lens mechanics attached, the kernel
// services up, and a way to run library code that sleeps on the board clock.
#ifndef LENS_BOARD_H
#define LENS_BOARD_H

#include <functional>
#include <memory>

#include "lens_ctl.h"
#include "lens_model.h"
#include "lens_start.h"
#include "lens_standins.h"
#include "lens_test_util.h"
#include "lensvsync/lensvsync_fixture.h"
#include "motordata.h"
#include "sim.h"

inline int64_t board_ms() { return board_ns() / 1000000; }

// Runs fn while the board clock moves on 1 ms at a time, and only once fn
// waits on it (more than `idle` threads asleep); the milliseconds fn took.
inline int64_t on_board(const std::function<void()> &fn, int idle) {
    return vxsim::run_stepping(fn, 1000000, idle) / 1000000;
}

class LensBoard : public lvtest::LensVsyncLoaded {
protected:
    void SetUp() override {
        LensVsyncLoaded::SetUp();
        lens = std::make_unique<vxlens::LensMechanics>(chip);
        uitron_init();
        cam_obj_create();
        drv_info_reset();
        standin::clear();
        vxlens::store_clear_faults();
        vxlens::store_clear_log();
        // Only the syncs a test fires drive: the start-up timer goes.
        ASSERT_EQ(request(VX_MOTOR_INIT_TIMER_DEL).rc, 0);
        for (int i = 0; i < 4 && vxkernel::timers_pending(); ++i) fire();
        ASSERT_EQ(vxkernel::timers_pending(), 0);
        clear_logs();
        lens->clear_log();
        ASSERT_TRUE(vxkernel::settle(2000));
        others = vxsim::clock_sleepers();  // the module's idle threads
    }
    void TearDown() override {
        for (ID id : {MBXID_CAMERA, MBXID_LENS, MBXID_DRV_LENS}) drain(id);
        uitron_uninit();
        lens.reset();
        LensVsyncLoaded::TearDown();
    }
    // One block through the driver's handler; its result.
    VX_INT32 handle(const Packet &p, int64_t *took_ms = nullptr) {
        const LensMsgBlock blk = make_block(p);
        VX_INT32 r = 0;
        const int64_t ms = on_board([&] { r = procDrvMsg(&blk); }, others);
        if (took_ms) *took_ms = ms;
        return r;
    }
    std::unique_ptr<vxlens::LensMechanics> lens;
    int others = 0;  // board threads asleep on the clock while nothing is handled
};

// 81 01 04 code parameters FF.
inline Packet drv_cmd(std::initializer_list<uint8_t> body) {
    Packet p = {0x81, 0x01, 0x04};
    for (uint8_t b : body) p.push_back(b);
    p.push_back(0xFF);
    return p;
}

inline void add_le32(Packet &p, int32_t v) {
    p.pop_back();
    for (int i = 0; i < 4; ++i) p.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    p.push_back(0xFF);
}

// D0 00 with three positions (not used for driving).
inline Packet drive_request() {
    Packet p = drv_cmd({0xD0, 0x00});
    for (int i = 0; i < 3; ++i) add_le32(p, 0);
    return p;
}

// D0 01 / 02 / 03: steps added to the variator, compensator or third group.
inline Packet pending(uint8_t sub, int32_t steps) {
    Packet p = drv_cmd({0xD0, sub});
    add_le32(p, steps);
    return p;
}

inline const Packet kTickNotify = {0x81, 0x0A, 0x04, 0xF0, 0xFF};

#endif

// The camera task: routing, notifies and the status mirror, ticks, start and stop.
#include <cstring>

#include "lens_test_util.h"

namespace {

Packet cmd(uint8_t code) { return {0x81, 0x01, 0x04, code, 0x01, 0xFF}; }

using CameraRouting = LensCore;

TEST_F(CameraRouting, CommandsGoToTheirTask) {
    enum Dest { None, Lens, Driver, Both };
    struct Case {
        std::vector<uint8_t> codes;
        Dest dest;
        VX_INT32 result;
    };
    const Case cases[] = {
        {{0x06, 0x07, 0x08, 0x18, 0x19, 0x38, 0x47, 0x48, 0x57, 0x76, 0x81, 0x82, 0x86, 0xB0, 0xB1, 0xB2, 0xB3, 0xF5,
          0xF6},
         Lens,
         LENS_RES_COMPLETION},
        {{0x0A, 0x0B, 0x0C, 0x0E, 0x39, 0x4A, 0x4B, 0x4C, 0x4E, 0x83,
          0x89, 0xAB, 0xAC, 0xB4, 0xD6, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4},
         Driver,
         LENS_RES_COMPLETION},
        {{0xFC}, Both, LENS_RES_COMPLETION},
        // Codes that pass the command gate but that no task serves, and others.
        {{0x00, 0x03, 0x04, 0x05, 0x10, 0x35, 0x43, 0x44, 0x84, 0x90, 0xD0, 0xFD, 0xFF}, None, LENS_RES_SYNTAX_ERROR},
    };
    for (const Case &c : cases) {
        for (uint8_t code : c.codes) {
            SCOPED_TRACE(testing::Message() << "code " << std::hex << int(code));
            const LensMsgBlock blk = make_block(cmd(code));
            EXPECT_EQ(procCamCmdMsg(&blk), c.result);
            const Packets none, one = {cmd(code)};
            EXPECT_EQ(drain(MBXID_LENS), c.dest == Lens || c.dest == Both ? one : none);
            EXPECT_EQ(drain(MBXID_DRV_LENS), c.dest == Driver || c.dest == Both ? one : none);
        }
    }
}

TEST_F(CameraRouting, OtherKindsAreAnsweredAndGoNowhere) {
    struct Case {
        uint8_t kind, cat, code;
        VX_INT32 result;
    };
    const Case cases[] = {
        {LENS_MSG_INQ, LENS_CAT_NORMAL, 0x47, LENS_RES_SYNTAX_ERROR},
        {LENS_MSG_INQ, LENS_CAT_BLOCK_INQ, 0x47, LENS_RES_NOT_EXECUTABLE},
        {LENS_MSG_REP, LENS_CAT_NORMAL, 0x47, LENS_RES_SYNTAX_ERROR},
        {LENS_MSG_CMD, LENS_CAT_BLOCK_INQ, 0x07, LENS_RES_SYNTAX_ERROR},
        {LENS_MSG_NFY, LENS_CAT_NORMAL, 0xE1, LENS_RES_SYNTAX_ERROR},
        {0x02, LENS_CAT_NORMAL, 0x07, LENS_RES_SYNTAX_ERROR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << "/" << int(c.cat));
        const LensMsgBlock blk = make_block({0x81, c.kind, c.cat, c.code, 0xFF});
        EXPECT_EQ(procCamCmdMsg(&blk), c.result);
        EXPECT_TRUE(drain(MBXID_LENS).empty());
        EXPECT_TRUE(drain(MBXID_DRV_LENS).empty());
    }
}

TEST_F(CameraRouting, ACopyCarriesThePacketIntoTheDestinationPool) {
    LensMsgBlock blk = make_block(cmd(0x47));
    for (int i = 6; i < LENS_MSG_COPY_SIZE + 8; ++i) blk.au8Packet[i] = static_cast<VX_UINT8>(i);
    blk.bReplyWanted = 1;
    blk.pLink = &blk;
    ASSERT_EQ(distributeCmdMsg(MBXID_LENS, MPFID_LENS, &blk), LENS_RES_COMPLETION);
    VP p = nullptr;
    ASSERT_EQ(rcv_mbx(MBXID_LENS, &p), E_OK);
    auto *copy = static_cast<LensMsgBlock *>(p);
    EXPECT_EQ(copy->pLink, nullptr);
    EXPECT_EQ(copy->bReplyWanted, 1);
    EXPECT_EQ(copy->u32MpfId, static_cast<VX_UINT32>(MPFID_LENS));
    EXPECT_EQ(memcmp(copy->au8Packet, blk.au8Packet, LENS_MSG_COPY_SIZE), 0);
    EXPECT_EQ(copy->au8Packet[LENS_MSG_COPY_SIZE], 0);  // only the first 64 bytes travel
    rel_mpf(MPFID_LENS, copy);
}

TEST_F(CameraRouting, FullPoolsLoseTheCopy) {
    const LensMsgBlock blk = make_block(cmd(0xFC));
    {
        PoolHold lens(MPFID_LENS, 8), drv(MPFID_DRV_LENS, 16);
        EXPECT_EQ(procCamCmdMsg(&blk), LENS_RES_COMPLETION);  // whatever the two copies give
        const LensMsgBlock to_lens = make_block(cmd(0x07));
        EXPECT_EQ(procCamCmdMsg(&to_lens), LENS_RES_NOT_EXECUTABLE);
    }
    EXPECT_TRUE(drain(MBXID_LENS).empty());
    EXPECT_TRUE(drain(MBXID_DRV_LENS).empty());
}

TEST_F(CameraRouting, TickNotifyGoesToTheDriverThenTheLens) {
    const LensMsgBlock tick = make_block({0x80, 0x0A, 0x04, 0xF0});
    for (int i = 0; i < 8; ++i) ASSERT_EQ(procCamCmdMsg(&tick), LENS_RES_COMPLETION);
    // The lens ring and pool are full now: the lens misses the ninth tick, the driver does not.
    VX_INT32 r = 0;
    EXPECT_EQ(stdout_of([&] { r = procCamCmdMsg(&tick); }),
              "[kova]get_mpf[MPFID_LENS] : cnt error!!!!!! cnt[8] curcnt[8]\n");
    EXPECT_EQ(r, LENS_RES_COMPLETION);
    EXPECT_EQ(drain(MBXID_DRV_LENS), Packets(9, kTick));
    EXPECT_EQ(drain(MBXID_LENS), Packets(8, kTick));
}

// Lens information notify: little-endian fields after the code.
Packet lens_info(uint16_t zoom, uint16_t focus) {
    Packet p = {0x81, 0x0A, 0x04, 0xF5};
    auto put16 = [&](uint16_t v) {
        for (int shift : {0, 8}) p.push_back(uint8_t(v >> shift));
    };
    auto put32 = [&](uint32_t v) {
        for (int shift : {0, 8, 16, 24}) p.push_back(uint8_t(v >> shift));
    };
    put16(zoom);
    put16(0x4000);
    put16(0x7C00);
    put16(0);
    put16(focus);
    put16(0xA000);
    put16(0x1000);
    p.push_back(2);     // focus mode AF
    p.push_back(3);     // AF mode 3
    put32(0x11223344);  // 2G
    put32(0x00055667);  // 3G
    put32(0x000A8899);  // 4G
    put32(0x00018000);  // optical 1.5
    put32(0x00100000);  // digital 16.0
    for (uint32_t t : {0x10001u, 0x20002u, 0x30003u, 0x40004u}) put32(t);
    p.push_back(0xFF);
    return p;
}

TEST_F(CameraRouting, LensInformationFillsTheMirror) {
    const LensMsgBlock blk = make_block(lens_info(0x2000, 0x5000));
    ASSERT_EQ(procCamCmdMsg(&blk), LENS_RES_COMPLETION);
    VX_UINT16 zoom = 0, focus = 0, comp = 0, t[4] = {};
    EXPECT_EQ(inqZoomPos(&zoom), LENS_RES_COMPLETION);
    EXPECT_EQ(inqFocusPos(&focus), LENS_RES_COMPLETION);
    EXPECT_EQ(zoom, 0x2000);
    EXPECT_EQ(focus, 0x5000);
    inq4gPos(&comp);
    EXPECT_EQ(comp, 0x8899);
    inq4gTiltPos(&t[0], &t[1], &t[2], &t[3]);
    EXPECT_EQ(std::vector<VX_UINT16>(t, t + 4), (std::vector<VX_UINT16>{1, 2, 3, 4}));
    VX_UINT32 mag[2] = {};
    inqZoomMag(mag);
    EXPECT_EQ(mag[0], 0x3FC00000U);  // 1.5f
    EXPECT_EQ(mag[1], 0x41800000U);  // 16.0f
    struct Sel {
        VX_UINT32 selector;
        VX_INT32 result;
        std::vector<VX_UINT32> out;
    };
    const Sel sels[] = {
        {0, LENS_RES_COMPLETION, {0x11223344, 0x55667, 0xA8899}},
        {1, LENS_RES_COMPLETION, {0x2000, 0, 0x7C00}},
        {2, LENS_RES_COMPLETION, {0x5000, 0x1000, 0xA000}},
        {0x102, LENS_RES_COMPLETION, {0x5000, 0x1000, 0xA000}},  // the low byte selects
        {3, LENS_RES_SYNTAX_ERROR, {3, 7, 7}},                   // left as it was
    };
    for (const Sel &s : sels) {
        SCOPED_TRACE(s.selector);
        VX_UINT32 rec[3] = {s.selector, 7, 7};
        EXPECT_EQ(inqLensPos(rec), s.result);
        EXPECT_EQ(std::vector<VX_UINT32>(rec, rec + 3), s.out);
    }
}

TEST_F(CameraRouting, DriverNotifiesFillTheServiceMirror) {
    const LensMsgBlock pi = make_block({0x81, 0x0A, 0x04, 0xFA, 1, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x01, 0, 0, 0xFF});
    ASSERT_EQ(procCamCmdMsg(&pi), LENS_RES_COMPLETION);
    VX_UINT32 rec[3] = {9, 9, 9};
    EXPECT_EQ(inqPiVal(rec), LENS_RES_COMPLETION);
    EXPECT_EQ(std::vector<VX_UINT32>(rec, rec + 3), (std::vector<VX_UINT32>{1, 0, 1}));  // low byte of each word
    const LensMsgBlock counts = make_block({0x81, 0x0A, 0x04, 0xFD, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0xFF});
    EXPECT_EQ(procCamCmdMsg(&counts), LENS_RES_COMPLETION);
    EXPECT_EQ(stCamSp.au32StmCount[2], 3U);
}

TEST_F(CameraRouting, TicksArePostedFromTheTickAfterAllTasksAreReady) {
    camera_vsync_callback();  // tasks not ready
    set_flg(FLGID_INIT, FLG_INIT_ALL);
    camera_vsync_callback();  // sees them ready: latches, posts nothing
    EXPECT_TRUE(drain(MBXID_CAMERA).empty());
    camera_vsync_callback();
    // A tick while that block is still queued is dropped.
    EXPECT_EQ(stdout_of([] { camera_vsync_callback(); }),
              "[kova]get_mpf[MPFID_VSYNC] : cnt error!!!!!! cnt[1] curcnt[1]\n");
    VP p = nullptr;
    ASSERT_EQ(rcv_mbx(MBXID_CAMERA, &p), E_OK);
    auto *tick = static_cast<LensMsgBlock *>(p);
    EXPECT_EQ(Packet(tick->au8Packet, tick->au8Packet + 4), (Packet{0x80, 0x0A, 0x04, 0xF0}));
    EXPECT_EQ(tick->u32MpfId, static_cast<VX_UINT32>(MPFID_VSYNC));
    EXPECT_EQ(tick->bReplyWanted, 0);
    rel_mpf(MPFID_VSYNC, tick);
    EXPECT_TRUE(drain(MBXID_CAMERA).empty());

    cam_task_exit();  // clears the latch with the flags
    EXPECT_EQ(drain(MBXID_CAMERA), Packets{kQuit});
    set_flg(FLGID_INIT, FLG_INIT_ALL);
    camera_vsync_callback();
    EXPECT_TRUE(drain(MBXID_CAMERA).empty());
    cam_task_exit();
}

// The camera task waits for the others' ready bits; a stop must end it even
// when one of them never comes.
TEST(CameraStop, EndsWhenAnotherTaskNeverBecomesReady) {
    vxsim::Sandbox sandbox;
    uitron_init();
    cam_task_set_entry(TSKID_DRV_LENS, nullptr);
    cam_task_set_entry(TSKID_LENS, nullptr);
    ASSERT_NE(cam_task_init(), pthread_t());
    stdout_of([] { cam_task_exit(); });
    EXPECT_EQ(cam_get_task_id(TSKID_CAMERA), pthread_t());
    for (ID id : {MBXID_CAMERA, MBXID_LENS, MBXID_DRV_LENS}) drain(id);
    uitron_uninit();
}

TEST(CameraIds, OutOfRangeIndexesGiveNoId) {
    vxsim::Sandbox sandbox;
    for (VX_INT16 i : {-1, 6, 300}) {
        EXPECT_EQ(cam_get_mbx_id(i), -1);
        EXPECT_EQ(cam_get_flg_id(i), -1);
        EXPECT_EQ(cam_get_mpf_id(i), -1);
        EXPECT_EQ(cam_get_task_id(i), pthread_t());
    }
}

// ---- the running task, with stand-ins for the lens and driver tasks ----

class CameraTask : public testing::Test {
protected:
    void SetUp() override {
        uitron_init();
        cam_task_set_entry(TSKID_DRV_LENS, nullptr);  // a stand-in serves the driver mailbox
        cam_task_set_entry(TSKID_LENS, nullptr);      // and one the lens mailbox
        camera_ = cam_task_init();
    }
    void TearDown() override {
        for (ID id : {MBXID_CAMERA, MBXID_LENS, MBXID_DRV_LENS}) drain(id);
        uitron_uninit();
    }
    void start_stand_ins() {
        drv_ = std::make_unique<StandIn>(MBXID_DRV_LENS, FLG_INIT_DRV_LENS);
        lens_ = std::make_unique<StandIn>(MBXID_LENS, FLG_INIT_LENS);
    }
    vxsim::Sandbox sandbox_;
    pthread_t camera_{};
    std::unique_ptr<StandIn> drv_, lens_;
};

TEST_F(CameraTask, RunsFromStartToStop) {
    EXPECT_NE(camera_, pthread_t());
    EXPECT_EQ(cam_get_task_id(TSKID_CAMERA), camera_);
    EXPECT_EQ(cam_get_mpf_id(MPFID_DRV_LENS), MPFID_DRV_LENS);
    start_stand_ins();
    // Commands and ticks reach the stand-ins through the task.
    ASSERT_EQ(post_to_camera(cmd(0x07)), E_OK);
    ASSERT_TRUE(lens_->wait_last(cmd(0x07)));
    camera_vsync_callback();  // latches
    camera_vsync_callback();
    ASSERT_TRUE(lens_->wait_last(kTick));

    cam_task_exit();
    drv_->join();
    lens_->join();
    EXPECT_EQ(drv_->take(), (Packets{kTick, kQuit}));
    EXPECT_EQ(lens_->take(), (Packets{cmd(0x07), kTick, kQuit}));
    T_RFLG init = {0, 1};
    ref_flg(FLGID_INIT, &init);
    EXPECT_EQ(init.flgptn, 0U);
    EXPECT_EQ(cam_get_task_id(TSKID_CAMERA), pthread_t());
}

TEST_F(CameraTask, QuitEndsTheTaskBeforeTheBlocksBehindIt) {
    // Queued before the task serves its mailbox: the quit, then lens information.
    ASSERT_EQ(post_to_camera(kQuit), E_OK);
    ASSERT_EQ(post_to_camera(lens_info(0x3333, 0x5000)), E_OK);
    set_flg(FLGID_INIT, FLG_INIT_DRV_LENS | FLG_INIT_LENS);
    ASSERT_EQ(del_tsk(camera_), 0);
    ctask_info.tskid[TSKID_CAMERA] = pthread_t();
    VX_UINT16 zoom = 0;
    inqZoomPos(&zoom);
    EXPECT_NE(zoom, 0x3333);
    EXPECT_EQ(drain(MBXID_CAMERA).size(), 1U);
}

// The stop must end the tasks even when it cannot take a quit block from a
// pool or post it to a full ring: each task then gets its quit after the
// blocks already queued.
TEST_F(CameraTask, StopEndsTheTasksWhenNoQuitBlockCanBeTaken) {
    drv_ = std::make_unique<StandIn>(MBXID_DRV_LENS, FLG_INIT_DRV_LENS);
    lens_ = std::make_unique<StandIn>(MBXID_LENS, FLG_INIT_LENS, /*held=*/true);
    for (int i = 0; i < 8; ++i) ASSERT_EQ(lens_msg_post(MBXID_LENS, MPFID_LENS, cmd(0x07).data(), 6), E_OK);
    {
        PoolHold camera(MPFID_CAMERA, 16), drv(MPFID_DRV_LENS, 16);
        cam_task_exit();  // the lens ring and pool are full, the other pools are taken
        lens_->release();
        lens_->join();
        drv_->join();
    }
    Packets want(8, cmd(0x07));
    want.push_back(kQuit);
    EXPECT_EQ(lens_->take(), want);
    EXPECT_EQ(drv_->take(), Packets{kQuit});
    EXPECT_EQ(cam_get_task_id(TSKID_CAMERA), pthread_t());
}

}  // namespace

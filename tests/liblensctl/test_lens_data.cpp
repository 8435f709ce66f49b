// Stored lens data: the adjustment block's read-modify-write, the back-focus
// and zoom-position records, the start-up reads and the save thread.
#include <thread>

#include "lens_board.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A consistent back-focus record (vari_org 5888, comp_org 1216, vr3g_org
// 12928, offsets -3 and 7) followed by eight MCU bytes.
const Bytes kBlock = {0x00, 0x17, 0x00, 0x00, 0x00, 0xC0, 0x04, 0x00, 0x00, 0x00, 0x80, 0x32, 0x00, 0x00, 0x00,
                      0xFD, 0xFF, 0x07, 0x00, 0x00, 0xAA, 0xAA, 1,    2,    3,    4,    5,    6,    7,    8};

// Fixture for tests that call the library on the test's own thread. Each test starts with `kBlock`
// in the store, no faults armed and an empty store log, so a test can compare the log and the
// block as a whole.
class LensData : public testing::Test {
protected:
    vxsim::VirtualClock clock;
    // The log is cleared last, so that `store_log()` holds nothing from the set-up itself.
    void SetUp() override {
        uitron_init();
        cam_obj_create();
        drv_info_reset();
        vxlens::store_clear_faults();
        vxlens::store_set_block(kBlock);
        vxlens::store_clear_log();
    }
    // The mailboxes are emptied before `uitron_uninit`, while their ids can still be used. A
    // message left there by one test would otherwise turn up in another's drain.
    void TearDown() override {
        vxlens::store_clear_faults();
        for (ID id : {MBXID_CAMERA, MBXID_LENS, MBXID_DRV_LENS}) drain(id);
        uitron_uninit();
        EXPECT_EQ(clock.grace_timeouts(), 0);  // every thread slept on the clock
    }
    // Runs a packet through `procDrvMsg` directly, so the test gets the handler's result code at
    // once. The block is a local and lives just for the call.
    static VX_INT32 handle(const Packet &p) {
        const LensMsgBlock blk = make_block(p);
        return procDrvMsg(&blk);
    }
    vxsim::Sandbox sandbox_;
};

// The payload is copied as it is and may itself hold 0xFF, the value that also ends the packet. A
// reader therefore has to take such a notify by its length.
Packet notify(uint8_t code, const Bytes &payload) {
    Packet p = {0x81, 0x0A, 0x04, code};
    p.insert(p.end(), payload.begin(), payload.end());
    p.push_back(0xFF);
    return p;
}

// Notify 94 as the lens task receives it: flag, then bytes 0-3, 5-8, 10-13, 15-18.
Packet bf_notify(uint8_t flag, const Bytes &block) {
    // Bytes 4, 9, 14 and 19 are left out because they are copies of the byte before them. The
    // length comes to 4 + 1 + 4 * 4 + 1 = 22 bytes, the size `drain_bf` reads.
    Bytes pl = {flag};
    for (int start : {0, 5, 10, 15}) pl.insert(pl.end(), block.begin() + start, block.begin() + start + 4);
    return notify(0x94, pl);
}

// Reads by size, because the offset -3 is stored as FD FF and a cleared record is all 0xFF.
Packets drain_bf() { return drain_bytes(MBXID_LENS, 22); }

TEST_F(LensData, McuBytesAreWrittenWithTheRestOfTheBlockKept) {
    VX_UINT8 mcu[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    EXPECT_EQ(setMCU_data(mcu), 0);
    Bytes want = kBlock;
    // The MCU bytes are bytes 22 to 29, the last eight of the 30 in the block.
    std::copy(mcu, mcu + 8, want.begin() + 22);
    EXPECT_EQ(vxlens::store_block(), want);
    VX_UINT8 back[8] = {};
    EXPECT_EQ(getMCU_data(back), 0);
    EXPECT_EQ(Bytes(back, back + 8), Bytes(mcu, mcu + 8));
    // The write has to read the whole block first and write all 30 bytes back. The last "get 30"
    // belongs to `getMCU_data`.
    EXPECT_EQ(vxlens::store_log(), (std::vector<std::string>{"get 30", "set 30", "get 30"}));
}

TEST_F(LensData, BlockThatCannotBeReadOrWrittenStaysAsItWas) {
    VX_UINT8 mcu[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    vxlens::store_fail_get(1);
    EXPECT_EQ(stdout_of([&] { EXPECT_EQ(setMCU_data(mcu), -1); }),
              "[kova]Vx_GetMotordata[eeprom read] failed !!!!!!!!\n[kova]setMCU_data failed !!!!!!!!\n");
    // Here the read succeeds and the write is the step that fails, so the first printed line
    // differs while the second stays the same.
    vxlens::store_fail_set(1);
    EXPECT_EQ(stdout_of([&] { EXPECT_EQ(setMCU_data(mcu), -1); }),
              "[kova]Vx_SetMotordata[eeprom write] failed !!!!!!!!\n[kova]setMCU_data failed !!!!!!!!\n");
    EXPECT_EQ(vxlens::store_block(), kBlock);
    VX_UINT8 back[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    vxlens::store_fail_get(1);
    EXPECT_EQ(getMCU_data(back), -1);
    EXPECT_EQ(Bytes(back, back + 8), Bytes(8, 7));  // untouched
}

// Bytes 4, 9, 14 and 19 must equal bytes 3, 8, 13 and 18, and byte 20 must be 0xAA. Each case
// changes one byte: byte 4 set to 0x01 no longer matches byte 3, which is 0x00, so the flag drops
// to 0.
TEST_F(LensData, BackFocusRecordIsValidOnlyWithItsCopiesAndGuard) {
    struct Case {
        const char *name;
        int at;  // byte changed, -1 none
        uint8_t value;
        uint8_t flag;
    };
    const Case cases[] = {
        {"as stored", -1, 0, 1},        {"byte 21 is not tested", 21, 0x00, 1}, {"copy of byte 3", 4, 0x01, 0},
        {"copy of byte 8", 9, 0x01, 0}, {"copy of byte 13", 14, 0x01, 0},       {"copy of byte 18", 19, 0x01, 0},
        {"guard byte 20", 20, 0xAB, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes block = kBlock;
        if (c.at >= 0) block[c.at] = c.value;
        vxlens::store_set_block(block);
        sendBfAdj(false);
        // None of the changed bytes travels in the notify, so the cases differ in the flag alone.
        // The values are sent even when the record is invalid.
        EXPECT_EQ(drain_bf(), Packets{bf_notify(c.flag, block)});
    }
}

TEST_F(LensData, StartUpReadRetriesTenTimesTenMillisecondsApart) {
    // A hundred failures outlast the ten tries, so the read has to give up by itself.
    vxlens::store_fail_get(100);
    std::string out;
    const int64_t took = on_board([&] { out = stdout_of([] { sendBfAdj(true); }); }, 0);
    std::string want;
    for (int i = 0; i < 10; ++i)
        want += "[kova]Vx_GetMotordata[eeprom read] failed !!!!!!!!\n[kova]eeprom_read retry... " + std::to_string(i) +
                "\n";
    EXPECT_EQ(out, want);
    // Ten waits of 10 ms: the tenth failure is followed by a wait too, or the time would be 90.
    EXPECT_EQ(took, 100);
    // After giving up, the record is still reported, with flag 0 and zeros for its values.
    EXPECT_EQ(drain_bf(), Packets{bf_notify(0, Bytes(22, 0))});

    // A store that answers on the third try gives the record.
    vxlens::store_fail_get(2);
    on_board([] { stdout_of([] { sendBfAdj(true); }); }, 0);
    EXPECT_EQ(drain_bf(), Packets{bf_notify(1, kBlock)});
}

TEST_F(LensData, BackFocusWriteKeepsTheMcuBytes) {
    // vari_org 0x01020304, comp_org 0x05060708, vr3g_org 0x090A0B0C, offsets 0x0E0D and 0x100F.
    const Packet p = {0x81, 0x01, 0x04, 0x94, 0x04, 0x03, 0x02, 0x01, 0x08, 0x07, 0x06,
                      0x05, 0x0C, 0x0B, 0x0A, 0x09, 0x0D, 0x0E, 0x0F, 0x10, 0xFF};
    // The command carries no copies, so the handler has to add them: vari_org arrives as 04 03 02
    // 01 and is stored as 04 03 02 01 01. The guard and the MCU bytes end up as they were.
    EXPECT_EQ(handle(p), LENS_RES_COMPLETION);
    const Bytes want = {0x04, 0x03, 0x02, 0x01, 0x01, 0x08, 0x07, 0x06, 0x05, 0x05, 0x0C, 0x0B, 0x0A, 0x09, 0x09,
                        0x0D, 0x0E, 0x0F, 0x10, 0x10, 0xAA, 0xAA, 1,    2,    3,    4,    5,    6,    7,    8};
    EXPECT_EQ(vxlens::store_block(), want);
}

TEST_F(LensData, BackFocusClearReportsTheRecordInvalid) {
    EXPECT_EQ(handle({0x81, 0x01, 0x04, 0xB4, 0x1E, 0xFF}), LENS_RES_COMPLETION);
    // With 0xFF in bytes 0 to 21 the copies still match their originals. It is the guard, now 0xFF
    // instead of 0xAA, that makes the record invalid.
    Bytes want(22, 0xFF);
    want.insert(want.end(), kBlock.begin() + 22, kBlock.end());
    EXPECT_EQ(vxlens::store_block(), want);
    EXPECT_EQ(drain_bf(), Packets{bf_notify(0, want)});

    vxlens::store_set_block(kBlock);
    vxlens::store_fail_set(1);
    EXPECT_EQ(handle({0x81, 0x01, 0x04, 0xB4, 0x1E, 0xFF}), LENS_RES_NOT_EXECUTABLE);
    EXPECT_EQ(vxlens::store_block(), kBlock);
    // A failed clear still sends the notify, and it describes what the store holds: the old
    // record, flag 1.
    EXPECT_EQ(drain_bf(), Packets{bf_notify(1, kBlock)});
}

// Byte 0 must be 0xAA and byte 4 the sum of bytes 1 to 3, for example 0x00 + 0x34 + 0x12 = 0x46. A
// good record is reported by its first four bytes, a bad one by the single byte 0x55.
TEST_F(LensData, ZoomRecordAtStartIsCheckedAndReported) {
    struct Case {
        Bytes record;
        Packets notifies;
    };
    const Case cases[] = {
        {{0xAA, 0x01, 0x00, 0x40, 0x41, 0xAA}, {notify(0xFF, {0xAA, 0x01, 0x00, 0x40})}},
        {{0xAA, 0x00, 0x34, 0x12, 0x46, 0x00}, {notify(0xFF, {0xAA, 0x00, 0x34, 0x12})}},  // byte 5 not tested
        {{0xAA, 0x01, 0x00, 0x40, 0x42, 0xAA}, {notify(0xFF, {0x55})}},                    // checksum
        {{0xAB, 0x01, 0x00, 0x40, 0x41, 0xAA}, {notify(0xFF, {0x55})}},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {notify(0xFF, {0x55})}},  // never saved
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.record));
        vxlens::store_set_zoom(c.record);
        getMemZoomData();
        // The notify's own code is 0xFF, so it is read by the expected size: 9 bytes for a good
        // record, 6 for a bad one.
        EXPECT_EQ(drain_bytes(MBXID_LENS, c.notifies[0].size()), c.notifies);
    }
}

// The save thread's side: records handed over in one 500 ms pass are saved
// once, the newest; a failed load at start saves nothing.
class SaveThread : public LensData {
protected:
    void SetUp() override {
        LensData::SetUp();
        // The mutex has to exist before the thread that uses it starts.
        ASSERT_EQ(save_mutex_init(), 0);
        saver_ = std::thread(thread_save, nullptr);
        // Waits until the thread sleeps on the virtual clock; an advance made earlier could pass
        // before its sleep began.
        ASSERT_TRUE(vxsim::clock_wait_sleepers(1));
    }
    // The thread sees the stop when it wakes, so the clock is moved until nothing sleeps on it.
    // The mutex goes after the join, when no thread can still hold it.
    void TearDown() override {
        save_thread_stop();
        while (!done()) vxsim::clock_advance_ms(100);
        saver_.join();
        save_mutex_destroy();
        LensData::TearDown();
    }
    static bool done() { return vxsim::clock_sleepers() == 0; }
    static int saves_seen() {
        int n = 0;
        for (const std::string &l : vxlens::store_log())
            if (l.rfind("save", 0) == 0) ++n;
        return n;
    }
    std::thread saver_;
};

// The position goes out as four nibbles, least significant first: 0x1234 becomes 4, 3, 2, 1.
Packet mem_zoom(uint8_t enable, uint16_t pos) {
    return {0x81,
            0x01,
            0x04,
            0xB4,
            0x32,
            enable,
            uint8_t(pos & 0xF),
            uint8_t(pos >> 4 & 0xF),
            uint8_t(pos >> 8 & 0xF),
            uint8_t(pos >> 12),
            0xFF};
}

TEST_F(SaveThread, TwoRecordsWithinAPassSaveTheSecondOnce) {
    EXPECT_EQ(handle(mem_zoom(1, 0x1234)), LENS_RES_COMPLETION);
    EXPECT_EQ(handle(mem_zoom(1, 0x4000)), LENS_RES_COMPLETION);
    vxsim::clock_advance_ms(500);
    ASSERT_TRUE(vxsim::clock_wait_sleepers(1));
    // A further 1000 ms gives the thread time for another pass, which would show up as a second
    // save if the record were still pending.
    vxsim::clock_advance_ms(1000);
    ASSERT_TRUE(vxsim::clock_wait_sleepers(1));
    // Position 0x4000 is stored low byte first, and the sum is 0x01 + 0x00 + 0x40 = 0x41.
    EXPECT_EQ(vxlens::store_zoom(), (Bytes{0xAA, 0x01, 0x00, 0x40, 0x41, 0xAA}));
    EXPECT_EQ(saves_seen(), 1);
}

TEST_F(SaveThread, FailedSaveIsReportedAndTheNextHandOverTriesAgain) {
    vxlens::store_fail_save(1);
    handle(mem_zoom(0, 0x0100));
    std::string out = stdout_of([] {
        vxsim::clock_advance_ms(500);
        vxsim::clock_wait_sleepers(1);
    });
    EXPECT_EQ(out, "[kova]Vx_SaveMotordata[zoom pos write] failed !!!!!!!!\n");
    // The same record is handed over again on purpose: a failed save must not count as saved, or
    // this one could be skipped as unchanged.
    handle(mem_zoom(0, 0x0100));
    vxsim::clock_advance_ms(500);
    ASSERT_TRUE(vxsim::clock_wait_sleepers(1));
    EXPECT_EQ(vxlens::store_zoom(), (Bytes{0xAA, 0x00, 0x00, 0x01, 0x01, 0xAA}));
}

// A failed load leaves no valid position in memory. Nothing may be reported or written then, since
// a save would replace the good record in the store.
TEST_F(SaveThread, FailedLoadAtStartKeepsTheSavedPosition) {
    const Bytes saved = {0xAA, 0x01, 0x00, 0x30, 0x31, 0xAA};
    vxlens::store_set_zoom(saved);
    vxlens::store_fail_load(1);
    EXPECT_EQ(stdout_of([] { getMemZoomData(); }),
              "[kova]Vx_LoadMotordata[zoom pos read] failed !!!!!!!!\n[kova]File load error\n");
    EXPECT_TRUE(drain(MBXID_LENS).empty());
    vxsim::clock_advance_ms(1000);
    ASSERT_TRUE(vxsim::clock_wait_sleepers(1));
    EXPECT_EQ(vxlens::store_zoom(), saved);
    EXPECT_EQ(saves_seen(), 0);
    // The next start loads it.
    getMemZoomData();
    EXPECT_EQ(drain_bytes(MBXID_LENS, 9), Packets{notify(0xFF, {0xAA, 0x01, 0x00, 0x30})});
}

// No pass has run when the stop is asked for, so the record is still waiting. The loop moves the
// clock until the save appears, and `TearDown` then asks for the stop a second time.
TEST_F(SaveThread, StopWritesARecordStillPending) {
    handle(mem_zoom(1, 0x0200));
    save_thread_stop();
    while (saves_seen() == 0) vxsim::clock_advance_ms(100);
    EXPECT_EQ(vxlens::store_zoom(), (Bytes{0xAA, 0x01, 0x00, 0x02, 0x03, 0xAA}));
}

}  // namespace

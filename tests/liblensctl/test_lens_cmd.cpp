// The lens command interface: packets, result codes and gates through the
// running camera task to stand-ins for the lens and driver tasks; inquiries.
#include <atomic>
#include <thread>
#include <utility>

#include "lens_records.h"
#include "lens_test_util.h"

namespace {

// Code and parameters as they follow 81 01 04 in a posted packet.
Packet pkt(std::initializer_list<uint8_t> body) {
    // The body starts at index 3, after the three head bytes, and 0xFF closes the packet. So
    // pkt({0x07, 0x02}) gives 81 01 04 07 02 FF, six bytes in all.
    Packet p = {0x81, 0x01, 0x04};
    for (uint8_t b : body) p.push_back(b);
    p.push_back(0xFF);
    return p;
}

// A lens information notify whose payload is zero but for the given bytes,
// each at its offset after the code.
Packet lens_info(std::initializer_list<std::pair<size_t, uint8_t>> bytes) {
    // Four head bytes, 52 payload bytes and the terminator make 57. Offsets therefore run from 0
    // to 51: offset 0 lands at index 4 and offset 51 at index 55. Offset 52 would be overwritten
    // by the terminator below, and a larger one would write past the vector.
    Packet info(57, 0);
    info[0] = 0x81, info[1] = 0x0A, info[2] = 0x04, info[3] = 0xF5;
    for (const auto &[at, value] : bytes) info[4 + at] = value;
    info[56] = 0xFF;
    return info;
}

// Packets that no command function builds, one for each task: they mark the
// end of what a call posted.
const Packet kLensMark = pkt({0xB3, 0x5A});
const Packet kDrvMark = pkt({0x0A, 0x5A});

// Runs the camera task between the calling test and two StandIn receivers that log what it
// forwards. A test calls a command, then posted() to collect both logs. The command's return value
// says whether it was accepted, and the logs say what really went out and to which task.
class LensCommands : public testing::Test {
protected:
    void SetUp() override {
        uitron_init();
        cam_task_set_entry(TSKID_DRV_LENS, nullptr);  // a stand-in serves the driver mailbox
        cam_task_set_entry(TSKID_LENS, nullptr);      // and one the lens mailbox
        cam_task_init();
        drv_ = std::make_unique<StandIn>(MBXID_DRV_LENS, FLG_INIT_DRV_LENS);
        lens_ = std::make_unique<StandIn>(MBXID_LENS, FLG_INIT_LENS);
    }
    void TearDown() override {
        // The camera task ends first, while both receivers still exist for what it may be
        // forwarding. They go before uitron_uninit because they work on its mailboxes.
        cam_task_exit();
        drv_.reset();
        lens_.reset();
        uitron_uninit();
    }
    // What the lens and the driver task received since the last call.
    std::pair<Packets, Packets> posted() {
        // The marks travel through the same camera mailbox as the commands and are posted after
        // them. Once a mark has reached its receiver, everything posted earlier for that receiver
        // has arrived too, so no sleep is needed. Both marks are required, since the lens and
        // driver queues fill independently of each other.
        EXPECT_EQ(post_to_camera(kLensMark), E_OK);
        EXPECT_EQ(post_to_camera(kDrvMark), E_OK);
        EXPECT_TRUE(lens_->wait_last(kLensMark));
        EXPECT_TRUE(drv_->wait_last(kDrvMark));
        // Strips the mark only if it really is the last entry. When a wait above has failed, the
        // log stays as it was and the comparison in the test shows what did arrive.
        auto unmarked = [](Packets log, const Packet &mark) {
            if (!log.empty() && log.back() == mark) log.pop_back();
            return log;
        };
        return {unmarked(lens_->take(), kLensMark), unmarked(drv_->take(), kDrvMark)};
    }
    // Gives the mirror a zoom position, as the lens task's notify does.
    void set_zoom(uint16_t zoom) {
        // The position travels low byte first: 0x1234 puts 0x34 at offset 0 and 0x12 at offset 1.
        // The posted() that follows is there for its wait, so that the camera task has handled the
        // notify before the test goes on; its result is dropped.
        ASSERT_EQ(post_to_camera(lens_info({{0, uint8_t(zoom)}, {1, uint8_t(zoom >> 8)}})), E_OK);
        posted();
    }
    vxsim::Sandbox sandbox_;
    std::unique_ptr<StandIn> drv_, lens_;
};

// One call with everything it may cause. An empty packet list is an expectation too: nothing may
// reach that task, which is how a refused command is shown to have posted nothing.
struct CommandCase {
    const char *what;
    std::function<VX_INT32()> call;
    VX_INT32 result;
    Packets lens;
    Packets drv;
};

constexpr VX_INT32 kDone = LENS_RES_COMPLETION;
constexpr VX_INT32 kSyntax = LENS_RES_SYNTAX_ERROR;
constexpr VX_INT32 kNotExec = LENS_RES_NOT_EXECUTABLE;
// This is no refusal: setMicroScopeOn returns it although it has posted two packets, so a caller
// that compares only with LENS_RES_COMPLETION would take that success for a failure.
constexpr VX_INT32 kAck = LENS_RES_ACK;

// Shared by all record cases, with room for three words. A shorter list leaves the words of an
// earlier case behind it, so a case must give each word its command depends on.
VX_UINT32 rec3[3];
std::function<VX_INT32()> with(VX_INT32 (*fn)(VX_UINT32 *), std::vector<VX_UINT32> words) {
    // The words are captured by value because the lambda outlives the argument. They are copied in
    // at call time, not when the table is built, since every case uses the same buffer and a
    // command may write into it: set4gStepDrv replaces word 0.
    return [fn, words] {
        std::copy(words.begin(), words.end(), rec3);
        return fn(rec3);
    };
}

// Checks result, lens packets and driver packets for one call after another in a single camera
// task session. Library state carries over from case to case, so the order matters: the
// setMemory(0x132) case expects a record that no earlier case has set.
TEST_F(LensCommands, EachCommandPostsItsPacket) {
    // Stepped speeds are added to a base and only the low byte of the argument counts: 0x107 is
    // speed 7, sent as 0x30 + 7 = 0x37. Direct positions go as nibbles, high first, so 0x1234
    // becomes 1 2 3 4, while special drive values go low nibble first, so 0x12345678 becomes 8
    // down to 1. Nibbles can never form the 0xFF terminator. Values sent as whole bytes can: 950
    // is 0x03B6 and goes as B6 03, but 511 is 0x01FF and is refused although it lies within 1 to
    // 950.
    const CommandCase cases[] = {
        {"setZoomTeleStd", setZoomTeleStd, kDone, {pkt({0x07, 0x02})}, {}},
        {"setZoomWideStd", setZoomWideStd, kDone, {pkt({0x07, 0x03})}, {}},
        {"setZoomTeleVar(7)", [] { return setZoomTeleVar(7); }, kDone, {pkt({0x07, 0x27})}, {}},
        {"setZoomTeleVar(8)", [] { return setZoomTeleVar(8); }, kSyntax, {}, {}},
        {"setZoomWideVar(0x107)", [] { return setZoomWideVar(0x107); }, kDone, {pkt({0x07, 0x37})}, {}},
        {"setZoomStop", setZoomStop, kDone, {pkt({0x07, 0x00})}, {}},
        {"setZoomForcedStop", setZoomForcedStop, kDone, {pkt({0x07, 0x40})}, {}},
        {"setZoomDirect(0x1234)", [] { return setZoomDirect(0x1234); }, kDone, {pkt({0x47, 1, 2, 3, 4})}, {}},
        {"setZoomDirectWithMag(0xABCD)",
         [] { return setZoomDirectWithMag(0xABCD); },
         kDone,
         {pkt({0x76, 0x0A, 0x0B, 0x0C, 0x0D})},
         {}},
        {"setFocusFarStd", setFocusFarStd, kDone, {pkt({0x08, 0x02})}, {}},
        {"setFocusNearStd", setFocusNearStd, kDone, {pkt({0x08, 0x03})}, {}},
        {"setFocusFarVar(14)", [] { return setFocusFarVar(14); }, kDone, {pkt({0x08, 0x2E})}, {}},
        {"setFocusFarVar(15)", [] { return setFocusFarVar(15); }, kSyntax, {}, {}},
        {"setFocusNearVar(3)", [] { return setFocusNearVar(3); }, kDone, {pkt({0x08, 0x33})}, {}},
        {"setFocusStop", setFocusStop, kDone, {pkt({0x08, 0x00})}, {}},
        {"setFocusForcedStop", setFocusForcedStop, kDone, {pkt({0x08, 0x40})}, {}},
        {"setFocusCompPlus", setFocusCompPlus, kDone, {pkt({0x08, 0x50})}, {}},
        {"setFocusCompMinus", setFocusCompMinus, kDone, {pkt({0x08, 0x51})}, {}},
        {"setFocusDirect(0xA000)", [] { return setFocusDirect(0xA000); }, kDone, {pkt({0x48, 0x0A, 0, 0, 0})}, {}},
        {"setModeAf", setModeAf, kDone, {pkt({0x38, 0x02})}, {}},
        {"setModeMf", setModeMf, kDone, {pkt({0x38, 0x03})}, {}},
        {"setAfModeAuto", setAfModeAuto, kDone, {pkt({0x57, 0x00})}, {}},
        {"setAfModeInterval", setAfModeInterval, kDone, {pkt({0x57, 0x01})}, {}},
        {"setAfModeZmTrig", setAfModeZmTrig, kDone, {pkt({0x57, 0x03})}, {}},
        {"setAfModeOnePush", setAfModeOnePush, kDone, {pkt({0x57, 0x00}), pkt({0x38, 0x03})}, {}},
        {"setOnePushAfTrig", setOnePushAfTrig, kDone, {pkt({0x18, 0x01})}, {}},
        {"setAfArea(13)", [] { return setAfArea(13); }, kDone, {pkt({0xB1, 0x0D})}, {}},
        {"setAfArea(14)", [] { return setAfArea(14); }, kSyntax, {}, {}},
        {"setLensInit", setLensInit, kDone, {pkt({0x19, 0x01})}, {}},
        {"setMicroScopeOn",
         setMicroScopeOn,
         kAck,
         {pkt({0x47, 0x01, 0x0F, 0x04, 0x06}), pkt({0x48, 0x05, 0x01, 0x08, 0x00})},
         {}},
        {"setMicroScopeOff", setMicroScopeOff, kAck, {}, {}},
        {"setDzoomOn", setDzoomOn, kDone, {pkt({0x06, 0x02})}, {}},
        {"setDzoomOff", setDzoomOff, kDone, {pkt({0x06, 0x03})}, {}},
        {"resetDzoom", resetDzoom, kDone, {pkt({0x06, 0x41})}, {}},
        {"setDzoomImpossible", setDzoomImpossible, kDone, {pkt({0x06, 0x50})}, {}},
        {"setDzoomPossible", setDzoomPossible, kDone, {pkt({0x06, 0x51})}, {}},
        {"setDzoomMax(240)", [] { return setDzoomMax(240); }, kDone, {pkt({0x86, 0xF0})}, {}},
        // A raw 0xFF would be read as the terminator: refused rather than cut.
        {"setDzoomMax(255)", [] { return setDzoomMax(255); }, kSyntax, {}, {}},
        {"setTiltCheckMode(2)", [] { return setTiltCheckMode(2); }, kDone, {pkt({0xF6, 0x02})}, {}},
        {"setTiltCheckMode(0x103)", [] { return setTiltCheckMode(0x103); }, kDone, {pkt({0xF6, 0x03})}, {}},
        {"setTiltCheckMode(4)", [] { return setTiltCheckMode(4); }, kSyntax, {}, {}},
        {"setFlicker60Hz", setFlicker60Hz, kDone, {}, {pkt({0xF4, 0x00})}},
        {"setFlicker50Hz", setFlicker50Hz, kDone, {}, {pkt({0xF4, 0x01})}},
        {"setfpschange(2)", [] { return setfpschange(2); }, kDone, {pkt({0xFC, 0x02})}, {pkt({0xFC, 0x02})}},
        {"setfpschange(255)", [] { return setfpschange(255); }, kSyntax, {}, {}},
        // The low byte selects; the record sent is the stored one (nothing set yet).
        {"setMemory(0x132)", with(setMemory, {0x132}), kDone, {}, {pkt({0xB4, 0x32, 0x00, 0, 0, 0, 0})}},
        {"setMemory(0x33)", with(setMemory, {0x33}), kSyntax, {}, {}},
        {"setMemory(null)", [] { return setMemory(nullptr); }, kSyntax, {}, {}},
        {"setMemoryBfClear", setMemoryBfClear, kDone, {}, {pkt({0xB4, 0x1E})}},
        {"setBfAdjOn", [] { return setBfAdjOn(nullptr); }, kDone, {pkt({0x81, 0x02})}, {}},
        {"setBfAdjOff", [] { return setBfAdjOff(nullptr); }, kDone, {pkt({0x81, 0x03})}, {}},
        {"setBfAdjAuto", [] { return setBfAdjAuto(nullptr); }, kDone, {pkt({0x81, 0x10})}, {}},
        {"setBfAdjVariPlus", [] { return setBfAdjVariPlus(nullptr); }, kDone, {pkt({0x81, 0x40})}, {}},
        {"setBfAdjVariMinus", [] { return setBfAdjVariMinus(nullptr); }, kDone, {pkt({0x81, 0x41})}, {}},
        {"setBfAdjCompPlus", [] { return setBfAdjCompPlus(nullptr); }, kDone, {pkt({0x81, 0x50})}, {}},
        {"setBfAdjCompMinus", [] { return setBfAdjCompMinus(nullptr); }, kDone, {pkt({0x81, 0x51})}, {}},
        {"setBfAdjStep1", [] { return setBfAdjStep1(nullptr); }, kDone, {pkt({0x81, 0x30})}, {}},
        {"setBfAdjStep5", [] { return setBfAdjStep5(nullptr); }, kDone, {pkt({0x81, 0x34})}, {}},
        {"setBfAdjStep6", [] { return setBfAdjStep6(nullptr); }, kNotExec, {}, {}},
        {"setBfAdjStep7", [] { return setBfAdjStep7(nullptr); }, kNotExec, {}, {}},
        {"setBf10AdjOn", [] { return setBf10AdjOn(nullptr); }, kDone, {pkt({0x82, 0x02})}, {}},
        {"setBf10AdjOff", [] { return setBf10AdjOff(nullptr); }, kDone, {pkt({0x82, 0x03})}, {}},
        {"setBf10CompPlus", [] { return setBf10CompPlus(nullptr); }, kDone, {pkt({0x82, 0x50})}, {}},
        {"setBf10CompMinus", [] { return setBf10CompMinus(nullptr); }, kDone, {pkt({0x82, 0x51})}, {}},
        {"setBf10Bf1Inf(0)", with(setBf10Bf1Inf, {0}), kDone, {pkt({0x82, 0x30})}, {}},
        {"setBf10Bf5Inf(0)", with(setBf10Bf5Inf, {0}), kDone, {pkt({0x82, 0x34})}, {}},
        {"setBf10Bf1Stg(0)", with(setBf10Bf1Stg, {0}), kDone, {pkt({0x82, 0x35})}, {}},
        {"setBf10Bf5Stg(2)", with(setBf10Bf5Stg, {2}), kDone, {pkt({0x82, 0x39})}, {}},
        {"setSpecialDrvOn", [] { return setSpecialDrvOn(nullptr); }, kDone, {pkt({0xB0, 0x02})}, {}},
        {"setSpecialDrvOff", [] { return setSpecialDrvOff(nullptr); }, kDone, {pkt({0xB0, 0x03})}, {}},
        {"set2gStepDrv",
         with(set2gStepDrv, {0x101, 0x12345678}),
         kDone,
         {pkt({0xB0, 0x0B, 0x14, 0x01, 8, 7, 6, 5, 4, 3, 2, 1})},
         {}},
        {"set3gPulseDrv",
         with(set3gPulseDrv, {0, 0xF0000005}),
         kDone,
         {pkt({0xB0, 0x0E, 0x1E, 0x00, 5, 0, 0, 0, 0, 0, 0, 0x0F})},
         {}},
        {"set4gStepDrv direction 0xFF", with(set4gStepDrv, {0xFF, 1}), kSyntax, {}, {}},
        {"set2gDetDrv", [] { return set2gDetDrv(nullptr); }, kDone, {pkt({0xB0, 0x0D, 0x14})}, {}},
        {"set3gDetDrv", [] { return set3gDetDrv(nullptr); }, kDone, {pkt({0xB0, 0x0D, 0x1E})}, {}},
        {"set4gDetDrv", [] { return set4gDetDrv(nullptr); }, kDone, {pkt({0xB0, 0x0D, 0x28})}, {}},
        {"set4gDrvParam",
         with(set4gDrvParam, {0x11234, 0xFF, 3}),
         kDone,
         {pkt({0xB0, 0x0C, 0x28, 4, 3, 2, 1, 0x0F, 0x0F, 0, 0, 3, 0, 0, 0})},
         {}},
        {"set2gDrvParam second 256", with(set2gDrvParam, {0, 256, 0}), kSyntax, {}, {}},
        {"setAfEvalMeasure",
         with(setAfEvalMeasure, {950, 5, 14}),
         kDone,
         {pkt({0xB2, 0xB6, 0x03, 0x05, 0x00, 0x0E, 0x00})},
         {}},
        {"setAfEvalMeasure first 0", with(setAfEvalMeasure, {0, 0, 0}), kSyntax, {}, {}},
        {"setAfEvalMeasure first 951", with(setAfEvalMeasure, {951, 0, 0}), kSyntax, {}, {}},
        {"setAfEvalMeasure mode 6", with(setAfEvalMeasure, {1, 6, 0}), kSyntax, {}, {}},
        {"setAfEvalMeasure speed 15", with(setAfEvalMeasure, {1, 0, 15}), kSyntax, {}, {}},
        {"setAfEvalMeasure first 511", with(setAfEvalMeasure, {511, 0, 0}), kSyntax, {}, {}},  // byte 0xFF
    };
    for (const CommandCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.result);
        // Collected after refused calls as well, so a stray packet is reported under the case that
        // caused it and not under the next one.
        const auto got = posted();
        EXPECT_EQ(got.first, c.lens);
        EXPECT_EQ(got.second, c.drv);
    }
}

TEST_F(LensCommands, LensStateGatesTheCommands) {
    struct Case {
        const char *what;
        FLGPTN state;
        std::function<VX_INT32()> call;
        VX_INT32 result;
    };
    // Initialising blocks zoom and back focus but not flicker, tilt check, special drive or a
    // repeated initialise. A direct move blocks initialise, yet a standard zoom may still
    // interrupt a direct focus. 0x03E00000 is bits 21 to 25 and nothing else.
    const Case cases[] = {
        {"zoom while initialising", LENS_ST_INIT, setZoomTeleStd, kNotExec},
        {"direct zoom while initialising", LENS_ST_INIT, [] { return setZoomDirect(0); }, kNotExec},
        {"back focus while initialising", LENS_ST_INIT, [] { return setBfAdjOn(nullptr); }, kNotExec},
        {"flicker while initialising", LENS_ST_INIT, setFlicker50Hz, kDone},
        {"tilt check while initialising", LENS_ST_INIT, [] { return setTiltCheckMode(2); }, kDone},
        {"special drive while initialising", LENS_ST_INIT, [] { return setSpecialDrvOn(nullptr); }, kDone},
        {"initialise while a direct focus runs", LENS_ST_FOCUS_DIRECT, setLensInit, kNotExec},
        {"initialise while a direct zoom runs", LENS_ST_ZOOM_DIRECT, setLensInit, kNotExec},
        {"initialise while a direct zoom-focus runs", LENS_ST_ZF_DIRECT, setLensInit, kNotExec},
        {"initialise while initialising", LENS_ST_INIT, setLensInit, kDone},
        {"zoom while a direct focus runs", LENS_ST_FOCUS_DIRECT, setZoomTeleStd, kDone},
        // Bits 21 to 25 do not count: with only those set the state reads as 0.
        {"zoom with bits 21-25 only", 0x03E00000, setZoomTeleStd, kDone},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // clr_flg keeps only the bits set in its pattern, so 0 clears them all. set_flg only adds
        // bits, and without the clear a state left from before would be mixed into this case.
        clr_flg(FLGID_LENS_STATE, 0);
        set_flg(FLGID_LENS_STATE, c.state);
        EXPECT_EQ(c.call(), c.result);
        clr_flg(FLGID_LENS_STATE, 0);
        const auto got = posted();
        // The two logs are summed because the commands go to different tasks: flicker reaches the
        // driver, the others the lens. An accepted command must give exactly one packet in total
        // and a refused one none.
        EXPECT_EQ(got.first.size() + got.second.size(), c.result == kDone ? 1U : 0U);
    }
}

TEST_F(LensCommands, NdFilterSendsOnlyAChange) {
    struct Step {
        VX_INT32 value;
        VX_INT32 result;
        Packets drv_none_lens;
    };
    // Off, whatever an earlier test left.
    setNdFilter(2);
    // The remembered value outlives a single test, so the steps need a known start: after this
    // line it is 3, and the first step, 3 again, must send nothing. How many packets the setup
    // itself posts depends on the value it found, hence the posted() that discards them.
    setNdFilter(3);
    posted();
    // Each step is compared with the value remembered from the one before. 0x102 counts as 2 by
    // its low byte and is sent after 3. The refused 5 replaces the remembered 3, which is why the
    // next 3 counts as a change.
    const Step steps[] = {
        {3, kDone, {}},
        {2, kDone, {pkt({0xF5, 0x02})}},
        {2, kDone, {}},
        {5, kSyntax, {}},
        {3, kDone, {pkt({0xF5, 0x03})}},
        {0x102, kDone, {pkt({0xF5, 0x02})}},
        // An invalid value is kept: the same 3 as before it is sent again.
        {3, kDone, {pkt({0xF5, 0x03})}},
        {5, kSyntax, {}},
        {3, kDone, {pkt({0xF5, 0x03})}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.value);
        EXPECT_EQ(setNdFilter(s.value), s.result);
        EXPECT_EQ(posted().first, s.drv_none_lens);
    }
}

// A value whose post was refused is not taken as set: asking again sends it.
TEST_F(LensCommands, NdFilterRefusedPostIsSentAgain) {
    setNdFilter(2);
    setNdFilter(3);
    posted();
    {
        // Holds all 16 blocks of the camera pool until the end of this scope, so the command finds
        // none for its packet. The value must differ from the 3 set before, or the call would
        // return without needing a block.
        PoolHold camera(MPFID_CAMERA, 16);
        EXPECT_EQ(setNdFilter(2), kNotExec);
    }
    // The same value once more, with blocks free again. Had the refused call remembered 2, this
    // one would see no change and the packet list below would be empty.
    EXPECT_EQ(setNdFilter(2), kDone);
    EXPECT_EQ(posted().first, Packets{pkt({0xF5, 0x02})});
}

TEST_F(LensCommands, MemoryZoomSendsTheRecordItSets) {
    // 0x5000 lies above the 0x4000 limit, to show that the stored record is cut and not only the
    // answer to the inquiry: both packets below end in 0 0 0 4, which is 0x4000 low nibble first.
    // Switching off clears the enable byte but keeps the position.
    set_zoom(0x5000);
    EXPECT_EQ(setMemZoomOn(), kDone);
    VX_UINT32 mem[2] = {};
    inqMemZoom(mem);
    EXPECT_EQ(mem[0], 1U);
    EXPECT_EQ(mem[1], 0x4000U);  // limited to the optical end
    EXPECT_EQ(setMemZoomOff(), kDone);
    EXPECT_EQ(posted().second, (Packets{pkt({0xB4, 0x32, 0x01, 0, 0, 0, 4}), pkt({0xB4, 0x32, 0x00, 0, 0, 0, 4})}));

    // Below the limit the position is kept as it is, 0x1234 going out as 4 3 2 1. Unlike
    // setMemZoomOff, resetMemZoom also wipes the position, so its packet and the later inquiry are
    // all zero.
    set_zoom(0x1234);
    EXPECT_EQ(setMemZoomOn(), kDone);
    EXPECT_EQ(resetMemZoom(0x100), kDone);  // low byte 0: disabled
    EXPECT_EQ(posted().second, (Packets{pkt({0xB4, 0x32, 0x01, 4, 3, 2, 1}), pkt({0xB4, 0x32, 0x00, 0, 0, 0, 0})}));
    VX_UINT32 info = 0;
    inqLensInfo(&info);
    EXPECT_EQ(info, LENS_ST_SUSPEND);
    inqMemZoom(mem);
    EXPECT_EQ(mem[0], 0U);
    EXPECT_EQ(mem[1], 0U);
}

TEST_F(LensCommands, MicroscopeMarksTheLensState) {
    setMicroScopeOn();
    VX_UINT32 info = 0;
    // Read straight after the call, without waiting in posted(). The state bit must therefore be
    // set by the command itself, not later by the camera task when it handles the packets.
    inqLensInfo(&info);
    EXPECT_EQ(info, LENS_ST_MICROSCOPE);
    setMicroScopeOff();
    inqLensInfo(&info);
    EXPECT_EQ(info, 0U);
    // Collects the zoom and focus packets of setMicroScopeOn, so the camera task has dealt with
    // them before TearDown.
    posted();
}

TEST_F(LensCommands, StepDriveRecordLearnsTheGroupPosition) {
    ASSERT_EQ(post_to_camera(lens_info({{24, 0x40}})), E_OK);  // 4G ideal position 0x40
    posted();
    // Word 0 goes in as the direction and comes back as the group position, 0x40. The packet still
    // carries direction 1, so the command has to read the word before it overwrites it. A caller
    // that reuses the record must set word 0 again. The distance 100 is 0x64, sent as 4 6 and six
    // zeros.
    VX_UINT32 rec[2] = {0x01, 100};
    EXPECT_EQ(set4gStepDrv(rec), kDone);
    EXPECT_EQ(rec[0], 0x40U);
    EXPECT_EQ(posted().first, (Packets{pkt({0xB0, 0x0B, 0x28, 0x01, 4, 6, 0, 0, 0, 0, 0, 0})}));
}

// ---- without the camera task ----

using LensCommandQueue = LensCore;

TEST_F(LensCommandQueue, SeventeenthCommandWaitingIsRefused) {
    // No task reads the camera mailbox here, so each accepted command keeps its pool block.
    // Sixteen calls use up the pool and the next one fails at once instead of waiting for a block.
    for (int i = 0; i < 16; ++i) ASSERT_EQ(setZoomStop(), kDone);
    VX_INT32 r = 0;
    EXPECT_EQ(stdout_of([&] { r = setZoomStop(); }),
              "[kova]get_mpf[MPFID_CAMERA] : cnt error!!!!!! cnt[16] curcnt[16]\n");
    EXPECT_EQ(r, kNotExec);
    // Exactly 16 packets: the refused call left nothing behind. Draining also frees the blocks,
    // which the next call relies on.
    EXPECT_EQ(drain(MBXID_CAMERA), Packets(16, pkt({0x07, 0x00})));
    // Room again: the packet goes out whole, and says so.
    EXPECT_EQ(stdout_of([] { setZoomDirect(0x1234); }),
              "[kova]sndCmdMsgToCam 0x47 0x01 ********************************************************\n");
    EXPECT_EQ(drain(MBXID_CAMERA), Packets{pkt({0x47, 1, 2, 3, 4})});
}

// Several callers at once: the shared parameter buffer never mixes their
// packets. A stand-in takes the camera mailbox, so every packet posted arrives.
TEST_F(LensCommandQueue, ConcurrentCallersPostWholePackets) {
    // Each value encodes its sender: caller 2, call 35 sends 0x0223, whose nibbles 0 2 2 3 arrive
    // in p[4] to p[7]. That leaves one nibble for the caller and two for the call, so these
    // constants may not exceed 16 and 256.
    constexpr int kCallers = 4, kCalls = 40;
    StandIn camera(MBXID_CAMERA, 0);
    std::atomic<int> sent{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < kCallers; ++t)
        callers.emplace_back([&, t] {
            // A refusal is allowed, since the callers can outrun the receiver and empty the pool.
            // Only accepted calls are counted, and the count is final once the threads are joined,
            // before the wait compares the log with it.
            for (int i = 0; i < kCalls; ++i)
                if (setZoomDirect(static_cast<VX_UINT16>(t << 8 | i)) == kDone) ++sent;
        });
    for (auto &c : callers) c.join();
    ASSERT_TRUE(camera.wait([&](const Packets &log) { return log.size() == static_cast<size_t>(sent); }));
    // Posted after all the callers have finished, so it is the last entry in the log, and pop_back
    // removes it before the packets are checked.
    ASSERT_EQ(post_to_camera(kQuit), E_OK);
    camera.join();
    Packets got = camera.take();
    got.pop_back();
    int next[kCallers] = {};
    for (const Packet &p : got) {
        ASSERT_EQ(p.size(), 9U);
        EXPECT_EQ(p[3], 0x47);
        EXPECT_EQ(p[4], 0);
        const int caller = p[5], call = p[6] << 4 | p[7];
        ASSERT_LT(caller, kCallers);
        // At least, not equal, because a refused call leaves a gap in the numbers. As next is
        // always one past the last number seen, a duplicate or a packet out of order still fails.
        EXPECT_GE(call, next[caller]);  // each caller's packets in its own order
        next[caller] = call + 1;
    }
}

TEST_F(LensCommandQueue, InquiriesAnswerFromTheMirrorFlagsAndRecords) {
    // Handles the notify directly on the test's thread, so the mirror is up to date when the call
    // returns and no camera task is needed.
    auto mirror = [](uint8_t focus_mode, uint8_t af_mode) {
        const LensMsgBlock blk = make_block(lens_info({{14, focus_mode}, {15, af_mode}}));
        procCamCmdMsg(&blk);
    };
    struct Mode {
        uint8_t stored, focus, af;
    };
    // Stored modes 0 to 3 are translated, differently for focus and autofocus: stored 2 reads as
    // focus 1 and autofocus 4. A value outside them, here 7, is passed through unchanged.
    const Mode modes[] = {{0, 0, 1}, {1, 1, 3}, {2, 1, 4}, {3, 0, 2}, {7, 7, 7}};
    for (const Mode &m : modes) {
        SCOPED_TRACE(int(m.stored));
        mirror(m.stored, m.stored);
        // No expected answer is 0xEE, so an inquiry that returns success without writing its
        // result is caught.
        VX_UINT8 focus = 0xEE, af = 0xEE;
        EXPECT_EQ(inqFocusMode(&focus), kDone);
        EXPECT_EQ(inqAfMode(&af), kDone);
        EXPECT_EQ(focus, m.focus);
        EXPECT_EQ(af, m.af);
    }

    VX_UINT8 byte = 0;
    set_flg(FLGID_LENS_STATE, LENS_ST_DZOOM_ON);
    inqDzoomState(&byte);
    EXPECT_EQ(byte, 1);
    // Bit 31 is set to show that the 16-bit answer takes only the low half of the flag.
    set_flg(FLGID_ADJUST, 0x80000006);
    VX_UINT16 adjust = 0;
    inqLensAdjustInfo(&adjust);
    EXPECT_EQ(adjust, 0x0006);

    struct Motion {
        FLGPTN drv_comm;
        uint8_t state;
    };
    // The answer is bits 2 to 4 moved down: 0x1C >> 2 is 7 and 0x10 >> 2 is 4. Bits 0, 1 and 25
    // must not show through.
    const Motion motions[] = {{0x1C, 7}, {0x04, 1}, {0x10, 4}, {0x03, 0}, {0x02000000, 0}};
    for (const Motion &m : motions) {
        SCOPED_TRACE(m.drv_comm);
        clr_flg(FLGID_DRV_COMM, 0);
        set_flg(FLGID_DRV_COMM, m.drv_comm);
        inqMotorState(&byte);
        EXPECT_EQ(byte, m.state);
    }

    lens_bf_mem.offset_wide = -5;
    lens_bf_mem.offset_tele = 7;
    lens_bf_mem.bf_valid = 1;
    VX_UINT32 org = 6000;
    EXPECT_EQ(setOrgAdjVal(&org), kDone);
    // Refused for its range, and without effect: inqMemory below still reports 6000 as its first
    // word.
    org = 6209;
    EXPECT_EQ(setOrgAdjVal(&org), kSyntax);
    // Word 0 selects the record by its low byte, 0x0B, and is then overwritten by the answer, so
    // the selector is set anew before the next call. The answer fills five words, and the signed
    // offset -5 is widened to 0xFFFFFFFB.
    VX_UINT32 mem[5] = {0x10B};
    EXPECT_EQ(inqMemory(mem), kDone);
    EXPECT_EQ(std::vector<VX_UINT32>(mem, mem + 5), (std::vector<VX_UINT32>{6000, 1216, 12928, 0xFFFFFFFB, 7}));
    mem[0] = 0x0C;
    EXPECT_EQ(inqMemory(mem), kSyntax);
    inqBFAdjustState(&byte);
    EXPECT_EQ(byte, 1);

    stSpInfo.det_3g = 10;
    VX_UINT32 pos[3] = {9};
    EXPECT_EQ(inqLensPos(pos), kDone);
    EXPECT_EQ(pos[1], 160U);  // reported times 16

    EXPECT_EQ(inqZoomPos(nullptr), kSyntax);
    EXPECT_EQ(inqLensInfo(nullptr), kSyntax);
    // A single null among the four outputs is enough for a refusal.
    EXPECT_EQ(inq4gTiltPos(&adjust, &adjust, nullptr, &adjust), kSyntax);
}

TEST_F(LensCommandQueue, TenPointPresetsKeepTheFocusGroupPosition) {
    const LensMsgBlock blk = make_block(lens_info({{24, 0x34}, {25, 0x12}, {26, 0x05}}));  // 4G 0x51234
    procCamCmdMsg(&blk);
    // With a low byte of 0 the same commands post a packet instead. Here they take the position
    // from the mirror, 0x51234, and the 16-bit fields keep its low half, 0x1234.
    VX_UINT32 keep = 0x101;  // low byte 1: store, do not post
    EXPECT_EQ(setBf10Bf1Inf(&keep), kDone);
    EXPECT_EQ(setBf10Bf4Stg(&keep), kDone);
    EXPECT_TRUE(drain(MBXID_CAMERA).empty());
    EXPECT_EQ(stBF10Mem.astPoint[4].u16Inf, 0x1234);  // point 1 is the last pair
    EXPECT_EQ(stBF10Mem.astPoint[1].u16Stg, 0x1234);  // point 4 the second

    // Each word holds two fields, the low half for u16Inf and the high half for u16Stg: 0x000A0009
    // gives 9 and 10. Words follow the array index, while point n sits at index 5 - n. The zero
    // words in the middle overwrite what the preset calls stored for point 4.
    VX_UINT32 values[5] = {0x00020001, 0, 0, 0, 0x000A0009};
    EXPECT_EQ(setBfVal(values), kDone);
    EXPECT_EQ(stBF10Mem.astPoint[0].u16Inf, 1);  // word 0 to point 5
    EXPECT_EQ(stBF10Mem.astPoint[0].u16Stg, 2);
    EXPECT_EQ(stBF10Mem.astPoint[4].u16Inf, 9);
    EXPECT_EQ(stBF10Mem.astPoint[4].u16Stg, 10);
}

TEST(LensCommandHelpers, SmallConversions) {
    vxsim::Sandbox sandbox;
    // The offset of 0x8000 wraps within 16 bits: 0x8001 + 0x8000 is 0x10001, which leaves 1.
    EXPECT_EQ(convUH(0), 0x8000);
    EXPECT_EQ(convUH(0x8001), 1);
    EXPECT_EQ(chkSpDrvParam(0, 255, 0), LENS_RES_ACK);
    EXPECT_EQ(chkSpDrvParam(0, 0x10000, 0), LENS_RES_ACK);  // the low 16 bits count
    EXPECT_EQ(chkSpDrvParam(0, 256, 0), LENS_RES_SYNTAX_ERROR);
    // The version text takes 13 characters and its terminating zero, so it fits well within the 32
    // bytes.
    VX_INT8 buf[32];
    EXPECT_STREQ(get_version(buf), "liblens 0.7.0");
}

}  // namespace

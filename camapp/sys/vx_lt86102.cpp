/*
 * Runs a splitter chip through small state machines that share one pass counter and step only when
 * their delay has run out. vdChip_Init resets the chip and loads its registers, then asks the
 * others to restart through g_Startstage_clr. vStart_work follows the sink plug bits and raises
 * the receiver hot-plug line; CLK_det judges the input clock and publishes Flag_ClkStable;
 * vdClk_Stable_Config uses that flag to calibrate the PLLs, pick an equaliser level and switch the
 * transmitter on. Plain flags without a lock carry these requests, so the steps belong on one
 * thread. A lost register read raises s_bReadLost, which makes a step repeat instead of deciding
 * on a guess.
 */
#include "vx_lt86102.h"

#include <stdio.h>

#include "vx_gpio.h"

std::atomic<VX_UINT32> g_ulCurrentTime{0};
std::atomic<VX_INT32> g_Flag_Init_Finished{0};
// Kept equal to the number of bits set in uOldTxPlugStatus; vdChip_Init clears both together, and
// clearing just one would make the next edges miscount.
VX_UINT8 g_ucTxPlugNumber = 0;
VX_INT32 g_bFlagRxPllLock[3] = {0, 0, 0};
VX_UINT8 RX_OFFSET_VAL[3] = {0, 0, 0};

namespace {

constexpr VX_UINT8 kAddr = 0x70;
constexpr VX_INT32 kResetGpio = 265;
// 24576 kHz. Two readings up to this far apart count as stable in bTmdsClkStableDet, while
// bTmdsClkChangeDet already reports a change at exactly this distance.
constexpr VX_UINT32 kClkTolerance = 0x6000;

// The order of entries in these tables matters: vdAutoEq picks the middle of the passing
// positions, not the middle of the values.
const VX_UINT8 l_1080EQ_level[] = {0x14, 0x18, 0x28, 0x08};
const VX_UINT8 l_4K30EQ_level[] = {0x04, 0x18, 0x28, 0x48, 0x08, 0x30};
const VX_UINT8 l_4K60EQ_level[] = {0x78, 0x38, 0x18, 0x68, 0x28, 0x48};

VX_UINT8 uOldTxPlugStatus = 0;
// One-shot request: bTxHpdDetect sets it when the plug count leaves zero, and vStart_work clears
// it as it starts the hot-plug sequence.
VX_INT32 FlagStartWork = 0;
VX_UINT8 g_ucRxHdmi5vStatus = 0;
// Restart requests: slot 0 sends vStart_work back to its stage 0, slot 1 does the same for
// vdClk_Stable_Config. The machine that takes a request clears it.
VX_INT32 g_Startstage_clr[3] = {0, 0, 0};
VX_INT32 g_Systerm_start[3] = {0, 0, 0};
VX_INT32 Flag_ClkStable = 0;
VX_INT32 g_bFlagHdmi20True = 0;
// The first byte is compared with offset 0x20, the second holds the value whose bit 1 selects HDMI
// 2.0 and which vdTxScdcWriteHandle passes on to the sinks.
VX_UINT8 data_received[2] = {0, 0};

// A polled machine: it steps when the pass counter has reached its last step
// plus its delay. Not cleared by vdInitialGlobal; 0 at program load.
struct Machine {
    VX_UINT8 u8Stage;
    VX_UINT32 ulLastTime;
    VX_UINT16 usDelayTime;

    // Unsigned subtraction keeps this right when the counter wraps: last step 0xFFFFFFFE and now 3
    // gives 5 passes. When vdInitialGlobal sets the counter back to 0, a last step of 500 gives a
    // huge difference, so the machine is due at once rather than stuck.
    bool due() const { return g_ulCurrentTime - ulLastTime >= usDelayTime; }
    // The delay counts from the pass that makes the step. A delay of 0 leaves the machine due
    // immediately, so the next call runs the new stage.
    void step(VX_UINT8 u8Next, VX_UINT16 usDelay) {
        u8Stage = u8Next;
        ulLastTime = g_ulCurrentTime;
        usDelayTime = usDelay;
    }
};

Machine s_stInit;
Machine s_stWork;
Machine s_stClk;
// The delay of 200 holds the first report back until the counter reaches 200.
Machine s_stError = {0, 0, 200};
VX_UINT32 s_ulPrevClk = 0;
VX_UINT8 s_u8LockChecks = 0;
VX_UINT8 s_u8RxHpd = 0;  // the level last driven on the receiver hot-plug line
// Set when a read a decision rests on failed. A lost read must not decide:
// taken as 0xFF it would plug all four ports, lock the PLL and pass every
// equaliser level. The pass that lost it keeps what it knew and tries again.
bool s_bReadLost = false;

// For printed values and reads whose result is dropped; a failed read looks like 0xFF here, so
// branches use rd_ok instead.
VX_UINT8 rd(VX_UINT8 u8Reg) { return VX_UINT8(HDMI_ReadI2C_Byte(u8Reg)); }
// A read a decision rests on; false (printed with what is done instead) when it failed.
bool rd_ok(VX_UINT8 u8Reg, VX_UINT8& u8Value, const char* pszInstead) {
    const VX_INT32 s32Value = HDMI_ReadI2C_Checked(u8Reg, pszInstead);
    if (s32Value < 0) {
        s_bReadLost = true;
        return false;
    }
    u8Value = VX_UINT8(s32Value);
    return true;
}
void wr(VX_UINT8 u8Reg, VX_UINT8 u8Value) { HDMI_WriteI2C_Byte(u8Reg, u8Value); }
void wr3(VX_UINT8 u8Value) {  // the three data channels' equaliser
    wr(0xD5, u8Value);
    wr(0xD6, u8Value);
    wr(0xD7, u8Value);
}
// Distance without unsigned underflow, whichever argument is larger.
VX_UINT32 diff(VX_UINT32 a, VX_UINT32 b) { return a > b ? a - b : b - a; }

// u8To = what u8From reads; nothing is written when that read fails.
void copy_reg(VX_UINT8 u8To, VX_UINT8 u8From) {
    const VX_INT32 s32Value = HDMI_ReadI2C_Checked(u8From);
    if (s32Value >= 0) wr(u8To, VX_UINT8(s32Value));
}

VX_VOID vdReset_Chip(VX_INT32 s32Flag) { VX_Gpio_Set(kResetGpio, s32Flag ? 0 : 1); }

// Input clock in kHz, latched around the read of F2-F4; false when a read of it was lost.
bool ulFreqIndicate(VX_UINT32& u32Khz, const char* pszInstead = "configuring again") {
    const VX_INT32 a = HDMI_ReadI2C_Checked(0x06);
    // Bit 5 of 06 is low while the three bytes are read and is set again afterwards, so they
    // belong to one measurement. If 06 itself can't be read, both writes are skipped, because its
    // other bits would be guesses.
    if (a >= 0) wr(0x06, VX_UINT8(a & 0xDF));
    VX_UINT8 au8[3] = {0, 0, 0};
    bool bOk = true;
    for (int i = 0; i < 3 && bOk; ++i) bOk = rd_ok(VX_UINT8(0xF2 + i), au8[i], pszInstead);
    if (a >= 0) wr(0x06, VX_UINT8(a | 0x20));
    // A 19-bit value: 0x02, 0x44, 0x14 gives 0x24414, which is 148500 kHz. After a lost byte the
    // missing parts are zero, so the number means nothing when false is returned.
    u32Khz = (VX_UINT32(au8[0] & 0x07) << 16) | (VX_UINT32(au8[1]) << 8) | au8[2];
    return bOk;
}

// The clock for a configuration step; a lost read leaves s_bReadLost set.
VX_UINT32 clk() {
    VX_UINT32 f = 0;
    ulFreqIndicate(f);
    return f;
}

// Stable input clock; with a read lost the answer is open (s_bReadLost).
bool bTmdsClkStableDet() {
    I2CADR = kAddr;
    const char* const pszKept = "clock state kept";
    VX_UINT8 u8F0 = 0;
    VX_UINT32 f1 = 0, f2 = 0;
    bool bOk = rd_ok(0xF0, u8F0, pszKept);
    // The call stands to the left of && so that it runs even after an earlier loss; swapped, a
    // failed read of F0 would skip the measurement.
    bOk = ulFreqIndicate(f1, pszKept) && bOk;
    Delay_ms(3);  // also with a lost read: the pass keeps its pace
    bOk = ulFreqIndicate(f2, pszKept) && bOk;
    // Needs bit 5 of F0 and two readings taken 3 ms apart that agree: 148500 and 150000 differ by
    // 1500 and pass.
    return bOk && (u8F0 & 0x20) && diff(f1, f2) <= kClkTolerance;
}

// A lost reading reports no change and keeps the previous clock.
bool bTmdsClkChangeDet() {
    // A new start forgets the previous clock, so the first reading of 24576 kHz or more counts as
    // a change and triggers a configuration even if the source never changed its mode.
    if (g_Systerm_start[0] == 1) {
        s_ulPrevClk = 0;
        g_Systerm_start[0] = 0;
    }
    VX_UINT32 f = 0;
    // Readings below 16384 kHz are ignored and leave the previous clock alone.
    if (!ulFreqIndicate(f, "previous clock kept") || f < 0x4000) return false;
    const bool bChanged = diff(f, s_ulPrevClk) >= kClkTolerance;
    // Each accepted reading becomes the new reference, so a change is reported once and a second
    // call on a steady clock returns false. Stage 2 of vdClk_Stable_Config relies on this to wait
    // until the clock has settled.
    s_ulPrevClk = f;
    return bChanged;
}

bool bHdmiVerChangeDet() {
    const bool bHdmi20 = data_received[0] == 0x20 && (data_received[1] & 0x02);
    const bool bChanged = g_bFlagHdmi20True ? !bHdmi20 : bHdmi20;
    if (bChanged) printf("\r\n HdmiVerChangeDet=TRUE");
    return bChanged;
}

void vdHdmiVerStatusDet() {
    g_bFlagHdmi20True = (data_received[1] & 0x02) ? 1 : 0;
    printf(g_bFlagHdmi20True ? "\r\nHDMI2.0!" : "\r\nHDMI1.4!");
}

// Compares the low four bits of F5, one per port, with the last known ones and counts edges. From
// 0x01 to 0x06, port 0 takes the count from 1 to 0, port 1 raises it to 1 and requests a start,
// and port 2 makes it 2. Swapping the only sink for others therefore also restarts work.
bool bTxHpdDetect() {
    VX_UINT8 u8F5 = 0;
    if (!rd_ok(0xF5, u8F5, "TX hot-plug state kept")) return false;
    const VX_UINT8 s = u8F5 & 0x0F;
    if (s == uOldTxPlugStatus) return false;
    for (int n = 0; n < 4; ++n) {
        const VX_UINT8 bit = VX_UINT8(1 << n);
        if ((s ^ uOldTxPlugStatus) & bit) {
            if (s & bit) {
                if (g_ucTxPlugNumber++ == 0) {
                    printf("FlagStartWork = TRUE............\r");
                    FlagStartWork = 1;
                }
            } else {
                --g_ucTxPlugNumber;
            }
        }
    }
    // With the last sink gone the source is told so through the hot-plug line, and clearing
    // g_Flag_Init_Finished hands control back to the chip-init machine.
    if (g_ucTxPlugNumber == 0) {
        printf("g_ucTxPlugNumber\r");
        FlagStartWork = 0;
        vdSet_RX_HPD(0);
        g_Flag_Init_Finished = 0;
    } else {
        printf("TX_Changed\r");
    }
    uOldTxPlugStatus = s;
    return true;
}

bool bRxHdmi5vStatusDet() {
    g_ucRxHdmi5vStatus = 1;  // the chip's 5 V status is not read
    return true;
}

void vdTx_Drive_Config(bool bOn) {
    if (!bOn) {
        wr(0xA6, 0x10);
    } else if (uOldTxPlugStatus & 0x01) {
        // Keeps bit 4 of A6 and replaces the rest. Only the plug bit of port 0 decides between on
        // and off here.
        HDMI_UpdateI2C_Byte(0xA6, 0x10, 0xA0);
        printf("TX0 ON\r");
    } else {
        HDMI_UpdateI2C_Byte(0xA6, 0x10, 0x00);
        printf("TX0 OFF\r");
    }
}

// For each of the three channels, pulses EA, selects the channel through C3, waits 15 ms and
// fetches the result. A lost read keeps that channel's earlier offset and goes on with the next.
void LT86104UX_RXOffsetCalibration() {
    static const VX_UINT8 kSelect[3] = {0x18, 0x14, 0x12};
    static const VX_UINT8 kResult[3] = {0xFB, 0xFC, 0xFD};
    wr(0xC3, 0x10);
    for (int i = 0; i < 3; ++i) {
        wr(0xEA, 0x04);
        wr(0xEA, 0x14);
        wr(0xC3, kSelect[i]);
        Delay_ms(15);
        VX_UINT8 u8Status = 0, v = 0;
        if (!rd_ok(0xFE, u8Status, "offset kept")) continue;
        // A status bit that stays clear means no result for this channel, and its offset becomes
        // 0.
        if (!(u8Status & (1 << i))) {
            RX_OFFSET_VAL[i] = 0;
        } else if (rd_ok(kResult[i], v, "offset kept")) {
            // Limits either half by replacing the whole byte: 0xB3 becomes 0xA0, 0x5C becomes
            // 0x0A, and 0x47 stays as it is.
            RX_OFFSET_VAL[i] = (v & 0xF0) >= 0xA0 ? 0xA0 : (v & 0x0F) >= 0x0A ? 0x0A : v;
        }
    }
    wr(0xC3, 0x10);
    wr(0xEA, 0x20);
}

void LT86104UX_SetRXOfsVal() {
    for (int i = 0; i < 3; ++i) {
        wr(VX_UINT8(0xDA + i), RX_OFFSET_VAL[i]);
        printf("\r\nD%d:RX_OFFSET_VAL =%x ", i, RX_OFFSET_VAL[i]);
    }
}

void vdRxTermCalibration() {
    wr(0xC9, 0x04);
    wr(0xC9, 0x14);
    Delay_ms(5);
    const VX_INT32 t = HDMI_ReadI2C_Checked(0xF1);
    // Written before the failure check, so the calibration is ended even when its result was lost;
    // C7 then keeps its value.
    wr(0xC9, 0x1C);
    if (t < 0) return;
    // For example, a reading of 0x15 becomes 0x95 with the top bit set, and 0xC5 after the
    // addition.
    const VX_UINT8 u8Rterm = VX_UINT8((t | 0x80) + 0x30);
    printf("\r\nRterm =%x", u8Rterm);
    wr(0xC7, u8Rterm);
}

void vdInitLT86102UX() {
    static const VX_UINT8 kInit[][2] = {{0xCB, 0x00}, {0xCD, 0x00}, {0xA1, 0x40}, {0xC1, 0x00},
                                        {0xB8, 0x00}, {0xAF, 0x00}, {0xA6, 0x00}, {0x81, 0xCC},
                                        {0x82, 0xCC}, {0xE7, 0x48}, {0xD1, 0x70}, {0xA7, 0xF7}};
    I2CADR = kAddr;
    for (const auto& r : kInit) wr(r[0], r[1]);
    // Measures the offsets first; the next call loads them into DA to DC.
    LT86104UX_RXOffsetCalibration();
    LT86104UX_SetRXOfsVal();
    wr(0xC4, 0xA0);
    vdRxTermCalibration();
    wr(0xA0, 0x50);
    wr(0x9F, 0x4A);
    wr(0x9F, 0x4B);
}

// Puts the reading taken during PLL calibration on the scale of the clock read before it. The
// result moves in steps of 32 kHz: for 148500 the nearest values are 148480 and 148512, so an
// exact match can't be counted on.
VX_UINT32 clk32() { return clk() * 32; }

// Loads the PLL settings that must be in place before vdRxPllCalibration searches for a level.
// HDMI 2.0 takes one fixed set; otherwise two separate splits of the clock apply, so 200000 kHz is
// in the top band of the first and the middle band of the second.
void vdRxPllStepSet() {
    if (g_bFlagHdmi20True) {
        wr(0x86, 0x14);
        wr(0x87, 0x50);
        wr(0x8F, 0x14);
        wr(0x90, 0x50);
        HDMI_UpdateI2C_Byte(0xC4, 0xF8, 0x00);
        HDMI_UpdateI2C_Byte(0xCC, 0xF8, 0x04);
        HDMI_UpdateI2C_Byte(0xC5, 0x80, 0x07);
        HDMI_UpdateI2C_Byte(0xC6, 0xFC, 0x00);
        wr(0xDD, 0x02);
        HDMI_UpdateI2C_Byte(0x88, 0xF3, 0x00);
        HDMI_UpdateI2C_Byte(0x91, 0xF3, 0x00);
        HDMI_UpdateI2C_Byte(0x9A, 0xF3, 0x00);
        wr(0xCE, 0x01);
        return;
    }
    wr(0x86, 0x18);
    wr(0x87, 0x34);
    wr(0x8F, 0x11);
    wr(0x90, 0x50);
    wr(0xC5, 0x7F);
    wr(0xDD, 0x0A);
    HDMI_UpdateI2C_Byte(0x85, 0xFF, 0x20);
    const VX_INT32 v = HDMI_ReadI2C_Checked(0x88);
    const VX_UINT32 f = clk();
    // Bits 2 and 3 of 88, 91 and 9A by the clock band.
    VX_UINT8 u8And = 0xFF, u8Or = 0x00;
    // At 148500 kHz the pair becomes 0x08 and a register holding 0xFF ends as 0xFB. At or below
    // 16600 kHz the masks stay neutral and both bits keep their value.
    if (f > 192000) {
        u8And = 0xF3;
    } else if (f > 96000) {
        u8And = 0xF3;
        u8Or = 0x08;
    } else if (f > 16600) {
        u8Or = 0x0C;
    }
    if (v >= 0) wr(0x88, VX_UINT8((v & u8And) | u8Or));
    HDMI_UpdateI2C_Byte(0x8E, 0xFF, 0x20);
    HDMI_UpdateI2C_Byte(0x97, 0xFF, 0x20);
    rd(0x91);
    rd(0x9A);
    HDMI_UpdateI2C_Byte(0x91, u8And, u8Or);
    HDMI_UpdateI2C_Byte(0x9A, u8And, u8Or);
    if (f > 210000) {
        HDMI_UpdateI2C_Byte(0xC4, 0xF8, 0x01);
        HDMI_UpdateI2C_Byte(0xCC, 0xF8, 0x02);
        HDMI_UpdateI2C_Byte(0xC5, 0x80, 0x0B);
        HDMI_UpdateI2C_Byte(0xC6, 0xFC, 0x01);
    } else if (f <= 106000) {
        HDMI_UpdateI2C_Byte(0xC4, 0xF8, 0x03);
        HDMI_UpdateI2C_Byte(0xCC, 0xF8, 0x00);
        HDMI_UpdateI2C_Byte(0xC5, 0x80, 0x08);
        // The AND mask differs from the other bands, but the OR sets both low bits, so the result
        // is the same as with 0xFC.
        HDMI_UpdateI2C_Byte(0xC6, 0xFF, 0x03);
    } else {
        HDMI_UpdateI2C_Byte(0xC4, 0xF8, 0x02);
        HDMI_UpdateI2C_Byte(0xCC, 0xF8, 0x00);
        HDMI_UpdateI2C_Byte(0xC5, 0x80, 0x09);
        HDMI_UpdateI2C_Byte(0xC6, 0xFC, 0x02);
    }
    wr(0xCE, 0x03);
}

// Finds the level in register 89 at which the scaled measurement m meets the reference r. It walks
// in steps of 0x10 until m crosses r, then halves that interval. This assumes that m rises with
// the level; u8Low stands for the side below r and u8High for the side at or above it.
void vdRxPllCalibration(VX_UINT8 u8Addr, int s32Slot) {
    I2CADR = u8Addr;
    const VX_UINT8 u8Step = 0x10;
    wr(0x89, g_bFlagHdmi20True ? 0x70 : 0x10);
    static const VX_UINT8 kTest[][2] = {{0xA6, 0x00}, {0xCB, 0x00}, {0x84, 0xC1}, {0x8B, 0x48},
                                        {0x83, 0x00}, {0x03, 0xEF}, {0x03, 0xFF}};
    for (const auto& r : kTest) wr(r[0], r[1]);
    const VX_INT32 s32Reg88 = HDMI_ReadI2C_Checked(0x88);
    if (s32Reg88 >= 0) {
        wr(0x88, VX_UINT8(s32Reg88 | 0x01));
        wr(0x88, VX_UINT8(s32Reg88 & ~0x01));
    }
    // The reference has to be read before the next table is written, since later readings are
    // multiplied by 32 to compare with it.
    const VX_UINT32 r = clk();
    static const VX_UINT8 kCal[][2] = {{0x37, 0x1B}, {0x03, 0xEF}, {0x03, 0xFF}, {0x85, 0x64},
                                       {0x8A, 0x4A}, {0xCA, 0x01}, {0xCB, 0x06}};
    for (const auto& c : kCal) wr(c[0], (c[0] == 0x85 && g_bFlagHdmi20True) ? 0x66 : c[1]);
    Delay_ms(3);
    VX_UINT32 m = clk32();
    VX_UINT8 u8Level = 0;
    VX_UINT8 u8Reg89 = 0;  // a lost read of it ends the search: the pass configures again
    if (m == r) {
        rd_ok(0x89, u8Reg89, "configuring again");
        u8Level = u8Reg89 & 0xF0;
    } else {
        VX_UINT8 u8High, u8Low;
        if (m < r) {
            while (m < r && rd_ok(0x89, u8Reg89, "configuring again")) {
                u8Level = VX_UINT8((u8Reg89 & 0xF0) + u8Step);
                // 0xF0 plus one step wraps to 0, so the top of the range is reached. The interval
                // becomes 0xEF to 0xFF, and the loop is bounded even if m never gets to r.
                if (u8Level == 0) {
                    u8Level = 0xFF;
                    break;
                }
                wr(0x89, u8Level);
                Delay_ms(3);
                m = clk32();
            }
            u8High = u8Level;
            u8Low = VX_UINT8(u8Level - u8Step);
        } else {
            while (m > r && rd_ok(0x89, u8Reg89, "configuring again")) {
                u8Level = VX_UINT8((u8Reg89 & 0xF0) - u8Step);
                wr(0x89, u8Level);
                // Stepping down from 0x00 wraps to 0xF0, which means the bottom is reached. The
                // interval becomes 0x00 to 0x10, and the first midpoint replaces the wrapped value
                // just written.
                if (u8Level == 0xF0) {
                    u8Level = 0;
                    break;
                }
                Delay_ms(3);
                m = clk32();
            }
            u8Low = u8Level;
            u8High = VX_UINT8(u8Level + u8Step);
        }
        // The width at which halving stops. From 0x30 to 0x40 with a limit of 4, it tries 0x38
        // and, if that is too low, 0x3C, then ends; with a limit of 1 it goes on for up to four
        // tries.
        const int s32Close = g_bFlagHdmi20True ? 1 : 4;
        do {
            u8Level = VX_UINT8((u8High + u8Low) / 2);
            wr(0x89, u8Level);
            Delay_ms(5);
            m = clk32();
            if (m < r)
                u8Low = u8Level;
            else
                u8High = u8Level;
        } while (u8High - u8Low > s32Close && m != r);
    }
    wr(0x89, u8Level);
    // The search drives only 89; its result is copied to the two sibling registers.
    wr(0x92, u8Level);
    wr(0x9B, u8Level);
    printf("\r\nPLL level=%x", u8Level);
    wr(0x37, 0x0B);
    HDMI_UpdateI2C_Byte(0xCB, 0xFB, 0x00);
    Delay_ms(10);
    VX_UINT8 u8Lock = 0;
    // The flag stays as it was, but s_bReadLost is now set, so stage 2 repeats the whole
    // configuration.
    if (!rd_ok(0x5C, u8Lock, "lock flag kept")) return;
    g_bFlagRxPllLock[s32Slot] = u8Lock & 0x01;
    if (g_bFlagRxPllLock[s32Slot]) wr(0x8A, 0x08);
}

// Runs the same sequence on two register groups, each first given the value of register 30. The
// tables are replayed in order; the closing writes pulse bit 4 of register 04 for the first group
// and bit 5 for the second.
void vdTxPllCalibration() {
    HDMI_UpdateI2C_Byte(0x8E, 0xFF, 0x24);
    copy_reg(0x33, 0x30);
    static const VX_UINT8 kTxA[][2] = {{0x8C, 0xC0}, {0x8D, 0x41}, {0x94, 0x08}, {0x8D, 0xC1},
                                       {0x8C, 0x40}, {0x8C, 0x00}, {0x04, 0xEF}, {0x04, 0xFF}};
    for (const auto& w : kTxA) wr(w[0], w[1]);
    HDMI_UpdateI2C_Byte(0x97, 0xFF, 0x24);
    copy_reg(0x35, 0x30);
    static const VX_UINT8 kTxB[][2] = {{0x95, 0xC0}, {0x96, 0x41}, {0x9D, 0x08}, {0x96, 0xC1},
                                       {0x95, 0x40}, {0x95, 0x00}, {0x04, 0xDF}, {0x04, 0xFF}};
    for (const auto& w : kTxB) wr(w[0], w[1]);
}

// Tries each level of the table and settles on the middle one of those that
// decode without errors.
template <size_t N>
void vdAutoEq(const VX_UINT8 (&au8Level)[N]) {
    wr(0x02, 0xFE);  // receiver reset
    wr(0x02, 0xFF);
    wr(0x04, 0xF0);  // phase interpolator reset
    wr(0x04, 0xFF);
    HDMI_UpdateI2C_Byte(0x23, 0xFF, 0x02);
    size_t auPass[N];
    size_t k = 0;
    for (size_t i = 0; i < N; ++i) {
        wr3(au8Level[i]);
        // Pulses bit 5 of 03, as Error_Counter does after its reads, and then gives this level 10
        // ms before it is judged.
        wr(0x03, 0xDF);
        wr(0x03, 0xFF);
        Delay_ms(10);
        VX_UINT32 u32Errors = 0xFFFF;  // failed, also when a read of it was lost
        VX_UINT8 u8Status = 0, u8High = 0, u8Low = 0;
        if (rd_ok(0x5E, u8Status, "configuring again") && (u8Status & 0x07) &&
            rd_ok(0x67, u8High, "configuring again") && rd_ok(0x66, u8Low, "configuring again"))
            u32Errors = (VX_UINT32(u8High) << 8) + u8Low;
        // Stores positions, not levels, so the passing ones stay in table order.
        if (u32Errors == 0) auPass[k++] = i;
    }
    // With positions 0, 2, 3 and 5 passing, k is 4 and entry 2 is taken, position 3: an even count
    // picks the upper of the two middle ones. If none passes, 0x18 is used.
    wr3(k == 0 ? 0x18 : au8Level[auPass[(k % 2) ? (k - 1) / 2 : k / 2]]);
    printf("\r\nd0 eq=%.2x", rd(0xD5));
    printf("\r\nd1 eq=%.2x", rd(0xD6));
    printf("\r\nd2 eq=%.2x", rd(0xD7));
}

// Picks the level table by clock, and each level tried costs at least 10 ms of the pass. At or
// below 96000 kHz a fixed level is used without a search.
void Chip_Resolution_Det() {
    const VX_UINT32 f = clk();
    if (g_bFlagHdmi20True) {
        vdAutoEq(l_4K60EQ_level);
    } else if (f > 192000) {
        vdAutoEq(l_4K30EQ_level);
        printf("\nAuto_EQ_4k30\n");
    } else if (f <= 96000) {
        wr3(0x28);
    } else {
        vdAutoEq(l_1080EQ_level);
        printf("\nAuto_EQ_1080P\n");
    }
}

// Nothing is set when the clock's read is lost: the lock check comes again.
void vdTxStatusSet() {
    VX_UINT32 f = 0;
    if (!ulFreqIndicate(f, "lock checked again")) return;
    VX_UINT8 u8Swing;
    if (g_bFlagHdmi20True) {
        wr(0xE4, 0x5F);
        wr(0xE5, 0x08);
        u8Swing = 0xC8;
    } else if (f >= 200000) {
        wr(0xE4, 0x48);
        wr(0xE5, 0x08);
        u8Swing = 0x43;
    } else {
        wr(0xE4, 0x40);
        wr(0xE5, 0x00);
        u8Swing = 0x00;
    }
    // The top two bits survive unless the value sets them: 0x95 with 0x43 gives 0xC3.
    HDMI_UpdateI2C_Byte(0xA2, 0xC0, u8Swing);
    HDMI_UpdateI2C_Byte(0xA4, 0xC0, u8Swing);
    HDMI_UpdateI2C_Byte(0xA5, 0xC0, u8Swing);
    // vdRxPllCalibration wrote 0 to A6; the output comes back here, once stage 3 has seen the PLL
    // lock.
    wr(0xA6, g_bFlagHdmi20True ? 0xB0 : 0xA0);
    wr(0x02, 0xE0);
    Delay_ms(1);
    wr(0x02, 0xFF);
    Delay_ms(10);
    wr(0x04, 0xF0);
    // Alternates bit 7 of 04 every 10 ms. With the waits above, the function holds up its caller
    // for at least 91 ms.
    for (int i = 0; i < 8; ++i) {
        Delay_ms(10);
        wr(0x04, (i % 2) ? 0x7F : 0xFF);
    }
}

void Error_Counter() {
    VX_UINT32 au32Count[3];
    for (int i = 0; i < 3; ++i) {
        const VX_UINT32 u32High = rd(VX_UINT8(0x67 + 2 * i));
        au32Count[i] = u32High * 256 + rd(VX_UINT8(0x66 + 2 * i));
    }
    // The pulse comes after all six reads, so it can't disturb the counts being printed. Lost
    // reads show up as 65535 at worst and influence nothing else.
    wr(0x03, 0xDF);
    Delay_ms(10);
    wr(0x03, 0xFF);
    for (int i = 0; i < 3; ++i) printf("\r\nD%d:ERROR_COUNT =%x ", i, au32Count[i]);
}

}  // namespace

VX_VOID vdSet_RX_HPD(VX_UINT8 u8Level) {
    // Remembered so that Vx_Lt86101_RX_HPD can still answer when its register read fails.
    s_u8RxHpd = u8Level ? 1 : 0;
    wr(0xE7, u8Level ? 0x08 : 0x48);
    printf(u8Level ? "Set RX HPD HIGH\r" : "Set RX HPD LOW\r");
    // Runs on the caller's thread at each call, also when the level is unchanged.
    if (pVx86101_HPD) pVx86101_HPD(u8Level ? 1 : 0);
}

VX_INT32 Vx_Lt86101_RX_HPD(VX_VOID) {
    VX_UINT8 u8E7 = 0;
    if (!rd_ok(0xE7, u8E7, "last level driven")) return s_u8RxHpd;
    // Only the exact value written for high counts as high.
    return u8E7 == 0x08 ? 1 : 0;
}

VX_VOID vdInitialGlobal(VX_VOID) {
    g_ulCurrentTime = 0;
    g_Flag_Init_Finished = 0;
    FlagStartWork = 0;
    g_ucTxPlugNumber = 0;
    g_ucRxHdmi5vStatus = 0;
    g_bFlagHdmi20True = 0;
    Flag_ClkStable = 0;
    g_Systerm_start[0] = 0;
    for (VX_UINT8& u8Val : RX_OFFSET_VAL) u8Val = 0;
    g_bFlagRxPllLock[0] = 0;
    data_received[0] = data_received[1] = 0;
}

// Steps through reset, release and register setup, at least ten passes apart, and ends at stage 0
// so that a later request begins with a reset again.
VX_VOID vdChip_Init(VX_VOID) {
    if (!s_stInit.due()) return;
    switch (s_stInit.u8Stage) {
    case 0:
        vdReset_Chip(0);
        printf("CHIP RESET\r");
        s_stInit.step(1, 10);
        break;
    case 1:
        vdReset_Chip(1);
        printf("CHIP RESET DONE\r");
        s_stInit.step(2, 10);
        break;
    case 2:
        I2CADR = kAddr;
        // The line goes low before the registers are rewritten, so the source doesn't take the
        // splitter for ready during setup.
        vdSet_RX_HPD(0);
        vdInitLT86102UX();
        printf("LT86102UX Init OK\r");
        vdTx_Drive_Config(false);
        data_received[0] = data_received[1] = 0;
        g_Flag_Init_Finished = 1;
        // Forgetting the plug state makes sinks that are already connected look newly plugged to
        // the next bTxHpdDetect, which starts the work without anyone touching a cable.
        uOldTxPlugStatus = 0;
        g_ucTxPlugNumber = 0;
        g_bFlagHdmi20True = 0;
        g_ucRxHdmi5vStatus = 0;
        g_Startstage_clr[0] = g_Startstage_clr[1] = g_Startstage_clr[2] = 1;
        s_stInit.step(0, 10);
        break;
    default:
        s_stInit.step(0, s_stInit.usDelayTime);
        break;
    }
}

VX_VOID vStart_work(VX_VOID) {
    // Taken before the due check, so the request isn't lost while a delay runs; the delay itself
    // still applies.
    if (g_Startstage_clr[0]) {
        s_stWork.u8Stage = 0;
        g_Startstage_clr[0] = 0;
    }
    if (!s_stWork.due()) return;
    I2CADR = kAddr;
    switch (s_stWork.u8Stage) {
    case 0:
        bTxHpdDetect();
        bRxHdmi5vStatusDet();
        if (FlagStartWork && g_ucRxHdmi5vStatus) {
            // Consumed here, so the hot-plug line is raised once per start and not again when
            // further sinks join. The 50 passes keep it low for a while first.
            FlagStartWork = 0;
            g_Systerm_start[0] = 1;
            s_stWork.step(1, 50);
        } else {
            s_stWork.step(0, 10);
        }
        break;
    case 1:
        vdSet_RX_HPD(1);
        s_stWork.step(2, 0);
        break;
    case 2:
        s_stWork.step(0, 10);
        break;
    default:
        s_stWork.step(0, 0);
        break;
    }
}

VX_VOID CLK_det(VX_VOID) {
    s_bReadLost = false;
    const bool bStable = bTmdsClkStableDet();
    if (s_bReadLost) return;  // the clock state and the transmitter as they were
    if (bStable && g_ucRxHdmi5vStatus) {
        // A version change skips the clock comparison, leaving the previous clock for stage 2 to
        // compare. Either change restarts the configuration from stage 0.
        if (bHdmiVerChangeDet() || bTmdsClkChangeDet()) g_Startstage_clr[1] = 1;
        Flag_ClkStable = 1;
    } else {
        // Without a stable clock the output is switched off again on each such pass. This also
        // holds after an init until vStart_work has set the 5 V status.
        vdTx_Drive_Config(false);
        Flag_ClkStable = 0;
    }
}

VX_VOID vdClk_Stable_Config(VX_VOID) {
    // Returns without a step, so the machine stays due and starts at stage 0 as soon as the clock
    // is stable. A pending restart request is kept until then.
    if (s_stClk.due() && !Flag_ClkStable) {
        s_stClk.u8Stage = 0;
        return;
    }
    if (g_Startstage_clr[1]) {
        s_stClk.u8Stage = 0;
        g_Startstage_clr[1] = 0;
    }
    if (!s_stClk.due()) return;
    I2CADR = kAddr;
    switch (s_stClk.u8Stage) {
    case 0:
        vdTx_Drive_Config(true);
        vdHdmiVerStatusDet();
        s_stClk.step(1, 0);
        break;
    case 1:
        wr(0x8E, g_bFlagHdmi20True ? 0x66 : 0x64);
        wr(0x97, g_bFlagHdmi20True ? 0x66 : 0x64);
        wr(0xE1, g_bFlagHdmi20True ? 0xF0 : 0xB0);
        s_stClk.step(2, 0);
        break;
    case 2:
        s_bReadLost = false;
        if (bTmdsClkChangeDet() || s_bReadLost) break;  // the next due pass retries
        // The order matters: the PLL settings come before the search for its level, and the
        // equaliser trial needs a running receiver to count errors.
        vdRxPllStepSet();
        vdRxPllCalibration(kAddr, 0);
        vdTxPllCalibration();
        Chip_Resolution_Det();
        // Settings picked from a lost read may not fit the signal: the next pass does them again.
        s_stClk.step(s_bReadLost ? 2 : 3, 0);
        break;
    case 3: {
        VX_UINT8 u8Lock = 0;
        s_bReadLost = false;
        if (!rd_ok(0x5C, u8Lock, "lock checked again")) {
            s_stClk.step(3, 2);  // not counted as a failed check
            break;
        }
        if (u8Lock & 0x01) {
            wr(0x8A, 0x08);
            vdTxStatusSet();
            if (s_bReadLost) {
                s_stClk.step(3, 2);
                break;
            }
            wr(0x19, 0x03);
            wr(0x19, 0x00);
            printf("\r\n LT86101UXE PLL LOCK");
            g_bFlagRxPllLock[0] = 0;
            s_stClk.step(4, 1);
        } else if (++s_u8LockChecks < 20) {
            s_stClk.step(3, 2);
        } else {
            // Without lock there is no picture: say so rather than rest quietly.
            s_u8LockChecks = 0;
            printf("\r\n LT86101UXE PLL NOT LOCKED, giving up until the clock changes");
            s_stClk.step(4, 1);
        }
        break;
    }
    case 4:
        // Rests here; a restart request or an unstable clock sends the machine back to stage 0.
        s_stClk.step(4, 2);
        break;
    default:
        s_stClk.step(0, 0);
        break;
    }
}

VX_VOID vdPrintError(VX_VOID) {
    if (!s_stError.due()) return;
    // Stepped before the work, so a lost read below waits for the next report, 200 passes later.
    s_stError.step(0, 200);
    I2CADR = kAddr;
    if (g_bFlagHdmi20True) {
        printf("\r\nCHIP A");
        Error_Counter();
    }
    VX_UINT8 u8Int = 0;
    if (rd_ok(0x54, u8Int, "clock interrupt left for the next report") && (u8Int & 0x03) == 0x03) {
        wr(0x19, 0x03);
        wr(0x19, 0x00);
        printf("\r\nCLK INT ");
    }
}

VX_VOID vdConfigRxScdcStatus(VX_UINT8 u8A, VX_UINT8 u8B) {
    wr(0x21, u8A);
    wr(0x61, u8B);
}

VX_VOID vdWriteScdcToSink(VX_UINT8 u8Offset, VX_UINT8 u8Value) {
    static const VX_UINT8 kTail[][2] = {{0x48, 0x01}, {0x49, 0x00}, {0x44, 0x20}, {0x44, 0x70}};
    // Value, bus address and offset are in place before the table's closing writes to 44.
    wr(0x43, u8Value);
    wr(0x45, 0xA8);  // the sink's SCDC bus address
    wr(0x47, u8Offset);
    for (const auto& w : kTail) wr(w[0], w[1]);
}

VX_VOID vdTxScdcWriteHandle(VX_UINT8 u8Ports) {
    VX_UINT8 u8Bits = 0;
    for (int n = 0; n < 4; ++n)
        if (u8Ports & (1 << n)) u8Bits |= VX_UINT8(0x10 << n);
    HDMI_UpdateI2C_Byte(0x05, 0x0F, u8Bits);
    // SCDC offset 0x02 is the source version and 0x20 the TMDS configuration. Both are written
    // repeatedly with short pauses, and no result is checked.
    vdWriteScdcToSink(0x02, 0x01);
    Delay_ms(1);
    vdWriteScdcToSink(0x02, 0x01);
    for (int i = 0; i < 3; ++i) {
        if (i) Delay_ms(2);
        vdWriteScdcToSink(0x20, data_received[1]);
    }
}

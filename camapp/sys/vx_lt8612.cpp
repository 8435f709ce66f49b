/*
 * Sets up an HDMI to VGA and audio converter by writing fixed register sequences to its two I2C
 * addresses, and switches its outputs on and off afterwards. LT8612_init resets the chip and opens
 * the bus, so it comes before anything that writes registers; HDMI_VGA_Mode then resets again and
 * runs the whole setup in order. HDMI_SetEdid_Data changes only a copy in memory, which reaches
 * the chip when the shadow is next written. The functions share the bus handle and a current slave
 * address under one recursive mutex, because the larger sequences call the smaller ones while
 * holding it.
 */
#include "vx_lt8612.h"

#include <stdio.h>
#include <string.h>

#include <array>
#include <mutex>

#include "port_clock.h"
#include "vx_gpio.h"
#include "vx_i2c.h"

const VX_UINT8 g_au8DefaultEdid[LT8612_EDID_SIZE] = {
    0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x4C, 0x2D, 0x48, 0x06, 0x37, 0x47, 0x44, 0x59, 0x05, 0x14, 0x01,
    0x03, 0x80, 0x10, 0x09, 0x78, 0x0A, 0x12, 0xF1, 0xA7, 0x55, 0x4A, 0x9B, 0x25, 0x15, 0x50, 0x54, 0xBF, 0xEF, 0x80,
    0x71, 0x4F, 0x81, 0x00, 0x81, 0x40, 0x81, 0x80, 0x95, 0x00, 0x95, 0x0F, 0xA9, 0x40, 0xB3, 0x00, 0x02, 0x3A, 0x80,
    0x18, 0x71, 0x38, 0x2D, 0x40, 0x58, 0x2C, 0x45, 0x00, 0xA0, 0x5A, 0x00, 0x00, 0x00, 0x1E, 0x01, 0x1D, 0x00, 0x72,
    0x51, 0xD0, 0x1E, 0x20, 0x6E, 0x28, 0x55, 0x00, 0xA0, 0x5A, 0x00, 0x00, 0x00, 0x1E, 0x00, 0x00, 0x00, 0xFD, 0x00,
    0x38, 0x4B, 0x1E, 0x51, 0x11, 0x00, 0x0A, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x00, 0x00, 0x00, 0xFC, 0x00, 0x53,
    0x4D, 0x42, 0x32, 0x32, 0x33, 0x30, 0x48, 0x0A, 0x20, 0x20, 0x20, 0x20, 0x01, 0x25, 0x02, 0x03, 0x1C, 0xF1, 0x48,
    0x90, 0x04, 0x1F, 0x05, 0x14, 0x13, 0x12, 0x03, 0x23, 0x09, 0x07, 0x07, 0x83, 0x01, 0x00, 0x00, 0x66, 0x03, 0x0C,
    0x00, 0x10, 0x00, 0x80, 0x01, 0x1D, 0x80, 0xD0, 0x72, 0x1C, 0x16, 0x20, 0x10, 0x2C, 0x25, 0x80, 0xA0, 0x5A, 0x00,
    0x00, 0x00, 0x9E, 0x01, 0x1D, 0x80, 0x18, 0x71, 0x1C, 0x16, 0x20, 0x58, 0x2C, 0x25, 0x00, 0xA0, 0x5A, 0x00, 0x00,
    0x00, 0x9E, 0x01, 0x1D, 0x00, 0xBC, 0x52, 0xD0, 0x1E, 0x20, 0xB8, 0x28, 0x55, 0x40, 0xA0, 0x5A, 0x00, 0x00, 0x00,
    0x1E, 0x8C, 0x0A, 0xD0, 0x90, 0x20, 0x40, 0x31, 0x20, 0x0C, 0x40, 0x55, 0x00, 0xA0, 0x5A, 0x00, 0x00, 0x00, 0x18,
    0x8C, 0x0A, 0xD0, 0x8A, 0x20, 0xE0, 0x2D, 0x10, 0x10, 0x3E, 0x96, 0x00, 0xA0, 0x5A, 0x00, 0x00, 0x00, 0x18, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46,
};

namespace {

// The two addresses lead to separate register sets, so a register number means nothing without
// knowing which address is selected.
constexpr VX_UINT8 kMain = 0x78;
constexpr VX_UINT8 kSecond = 0x7C;
constexpr VX_INT32 kResetGpio = 229;
constexpr int kDecisionReads = 3;  // tries of a read that a branch rests on

// The main thread's timers, the UVC event thread and the GUI command reader
// all reach the chip; its sequences must not interleave.
std::recursive_mutex s_mutex;
VX_INT32 s_s32Fd = -1;
// Stays at whatever the last sequence selected. Code that uses the HDMI_ helpers must select its
// address first, under s_mutex.
VX_UINT8 s_u8SlaveAddr = kMain;
// What the chip's EDID shadow is loaded with: the default until a sink's
// EDID overwrites its first bytes.
std::array<VX_UINT8, LT8612_EDID_SIZE> Sink_EDID_Dat = [] {
    std::array<VX_UINT8, LT8612_EDID_SIZE> a;
    // The default table is a constant filled before dynamic initialisation runs, so copying it
    // during program start is well defined.
    memcpy(a.data(), g_au8DefaultEdid, a.size());
    return a;
}();

using Lock = std::lock_guard<std::recursive_mutex>;

struct RegVal {
    VX_UINT8 u8Reg;
    VX_UINT8 u8Value;
};

VX_INT32 VX_I2C_Init(void) { return vx_i2c_open(&s_s32Fd); }
VX_INT32 VX_I2C_Exit(void) { return vx_i2c_close(&s_s32Fd); }
VX_INT32 VX_I2C_ReadByte(VX_UINT8 u8Addr, VX_UINT8 u8Reg) { return vx_i2c_read_byte(s_s32Fd, u8Addr, u8Reg); }

VX_INT32 HDMI_WriteI2C_Byte(VX_UINT8 u8Reg, VX_UINT8 u8Value) {
    return vx_i2c_write_byte(s_s32Fd, s_u8SlaveAddr, u8Reg, u8Value);
}

// A failed read becomes 0xFF, which can't be told from real data. It serves only the printout in
// read_back; branches use the raw read, which is negative on failure.
VX_INT32 HDMI_ReadI2C_Byte(VX_UINT8 u8Reg) {
    VX_INT32 s32Value = vx_i2c_read_byte(s_s32Fd, s_u8SlaveAddr, u8Reg);
    return s32Value < 0 ? 0xFF : s32Value & 0xFF;
}

VX_INT32 HDMI_UpdateI2C_Byte(VX_UINT8 u8Reg, VX_UINT8 u8And, VX_UINT8 u8Or) {
    return vx_i2c_update_byte(s_s32Fd, s_u8SlaveAddr, u8Reg, u8And, u8Or);
}

template <size_t N>
VX_INT32 write_set(VX_UINT8 u8Addr, const RegVal (&astSet)[N]) {
    // The address remains selected after the call, and callers such as LT8612SX_Audio_Init depend
    // on that for their following writes.
    s_u8SlaveAddr = u8Addr;
    VX_INT32 s32Ret = VX_SUCCESS;
    // The result is that of the last write; earlier ones in the set don't show in it.
    for (const RegVal& st : astSet) s32Ret = HDMI_WriteI2C_Byte(st.u8Reg, st.u8Value);
    return s32Ret;
}

void read_back(VX_UINT8 u8Reg, VX_UINT8 u8Expect) {
    // Prints the expected value next to the one read; a difference is visible in the log and
    // doesn't stop the setup.
    printf("Reg: 0x%02X => 0x%02X   0x%02x\n", u8Reg, u8Expect, HDMI_ReadI2C_Byte(u8Reg));
}

}  // namespace

// Lets a caller hold the chip across several calls. The mutex is recursive, so the same thread can
// still use the functions here, but it must unlock as often as it locked.
void LT8612_Lock(void) { s_mutex.lock(); }
void LT8612_Unlock(void) { s_mutex.unlock(); }

VX_INT32 LT8612_HDrst(void) {
    Lock lk(s_mutex);
    VX_Gpio_Set(kResetGpio, 0);
    port_usleep(100 * 1000);
    VX_Gpio_Set(kResetGpio, 1);
    return VX_SUCCESS;
}

VX_INT32 LT8612_init(void) {
    Lock lk(s_mutex);
    // The chip gets 100 ms after its reset is released before the first access on the bus.
    LT8612_HDrst();
    port_usleep(100 * 1000);
    VX_I2C_Init();
    // Two identification bytes from registers 0x00 and 0x01, shown for comparison by eye; the
    // return value doesn't depend on them.
    printf("I2C read 0x00 -> 0x%02x, must 0x78\n", VX_I2C_ReadByte(kMain, 0x00));
    printf("I2C read 0x00 -> 0x%02x, must 0x12\n", VX_I2C_ReadByte(kMain, 0x01));
    return VX_SUCCESS;
}

VX_INT32 LT8612_exit(void) {
    Lock lk(s_mutex);
    return VX_I2C_Exit();
}

VX_INT32 HDMI_SetEdid_Data(const VX_UINT8* pu8Data, VX_INT32 s32Len) {
    if (pu8Data == VX_NULL || s32Len <= 0) return VX_FAILURE;
    Lock lk(s_mutex);
    // Longer data is cut to the buffer size. Shorter data replaces just the beginning: 128 bytes
    // leave the rest as the default or an earlier call put it.
    memcpy(Sink_EDID_Dat.data(), pu8Data, s32Len < LT8612_EDID_SIZE ? size_t(s32Len) : Sink_EDID_Dat.size());
    return VX_SUCCESS;
}

VX_INT32 EDIDDat_WriteTo_EDIDshadow(void) {
    Lock lk(s_mutex);
    s_u8SlaveAddr = kMain;
    HDMI_WriteI2C_Byte(0x4D, 0x80);
    HDMI_WriteI2C_Byte(0x4C, 0x00);
    // All bytes go to the same register, so their order alone gives the position. The surrounding
    // writes to 4D open and close the transfer, and another access in between would break it,
    // hence the lock.
    for (VX_UINT8 u8Byte : Sink_EDID_Dat) HDMI_WriteI2C_Byte(0x60, u8Byte);
    return HDMI_WriteI2C_Byte(0x4D, 0x00);
}

VX_INT32 Normal_setting(void) {
    static const RegVal kSet[] = {{0x09, 0x2B}, {0x0A, 0xDF}, {0x0B, 0xF9}, {0x0D, 0x5B}};
    Lock lk(s_mutex);
    return write_set(kMain, kSet);
}

VX_INT32 k4_setting(void) {
    static const RegVal kSet[] = {{0x09, 0x23}, {0x0A, 0x9F}, {0x0B, 0x28}, {0x0C, 0x01}, {0x0D, 0x1B}};
    Lock lk(s_mutex);
    return write_set(kMain, kSet);
}

VX_INT32 EQ_INIT(void) {
    static const VX_UINT8 kTable[12] = {0x02, 0xF4, 0xD8, 0x48, 0x30, 0x90, 0xE0, 0x60, 0xC0, 0x20, 0x40, 0x80};
    static const RegVal kTail[] = {{0x68, 0x01}, {0x69, 0x02}, {0x6A, 0x02}, {0x6B, 0x02}};
    Lock lk(s_mutex);
    s_u8SlaveAddr = kSecond;
    HDMI_WriteI2C_Byte(0x54, 0x40);
    for (VX_UINT8 i = 0; i < 12; ++i) {
        // The value goes in before its index: for i = 3, 0x48 is written to 01 and then 3 to 04.
        HDMI_WriteI2C_Byte(0x01, kTable[i]);
        HDMI_WriteI2C_Byte(0x04, i);
    }
    return write_set(kSecond, kTail);
}

VX_INT32 RxPllSetting(void) {
    static const RegVal kSet[] = {{0x4F, 0x40}, {0xB8, 0x30}, {0xB9, 0x20}, {0xBB, 0x74}, {0xBD, 0x20}, {0xBE, 0x32},
                                  {0x4B, 0x9C}, {0x52, 0x1A}, {0xB4, 0x80}, {0x84, 0xB3}, {0xC4, 0xFF}};
    Lock lk(s_mutex);
    return write_set(kMain, kSet);
}

VX_INT32 AC_Mode_VccInt(void) {
    static const RegVal kSet[] = {{0x95, 0xA7}, {0x96, 0xD8}, {0x97, 0x38}, {0x99, 0xDA},
                                  {0x9B, 0xC2}, {0x9C, 0x5A}, {0x9D, 0x5A}, {0x9E, 0x40}};
    Lock lk(s_mutex);
    return write_set(kMain, kSet);
}

VX_INT32 LT8612SX_Audio_Init(void) {
    static const RegVal kSet[] = {{0x8D, 0xFF}, {0x8E, 0xFF}, {0x8F, 0xFF}, {0x90, 0x20}, {0x91, 0xFF},
                                  {0xB5, 0x07}, {0x93, 0x58}, {0xC5, 0x40}, {0x0E, 0x1C}};
    Lock lk(s_mutex);
    write_set(kMain, kSet);
    // The branch rests on register 72: a lost read of it is read again, and
    // while it stays lost neither branch is taken (a guess could stop the
    // audio clock), D7 and 06 keep what they hold.
    VX_INT32 s32Reg72 = VX_I2C_ReadByte(kMain, 0x72);
    // Counts the read above as the first try, so at most three reads are made in total.
    for (int i = 1; s32Reg72 < 0 && i < kDecisionReads; ++i) {
        printf("Reg: 0x72@0x78 read failed, read again\r\n");
        s32Reg72 = VX_I2C_ReadByte(kMain, 0x72);
    }
    if (s32Reg72 < 0) {
        printf("Reg: 0x72@0x78 read failed %d times, audio branch not taken\r\n", kDecisionReads);
    } else if (s32Reg72 & 0x7F) {
        HDMI_UpdateI2C_Byte(0xD7, 0xFF, 0x32);
    } else {
        HDMI_UpdateI2C_Byte(0xD7, VX_UINT8(~0x32), 0x00);
        VX_INT32 s32Reg06 = VX_I2C_ReadByte(kMain, 0x06);
        if (s32Reg06 < 0) {
            printf("Reg: 0x06@0x78 read failed, not written\r\n");
        } else {
            // Pulses bit 6 low for 50 ms and leaves the other bits alone: 0x5F becomes 0x1F and
            // then 0x5F again. Both values come from one read, so a second read can't fail halfway
            // and leave the bit low.
            HDMI_WriteI2C_Byte(0x06, VX_UINT8(s32Reg06 & ~0x40));
            port_usleep(50 * 1000);
            HDMI_WriteI2C_Byte(0x06, VX_UINT8(s32Reg06 | 0x40));
        }
    }
    return HDMI_WriteI2C_Byte(0xD7, 0xCE);
}

// Runs the full setup from a reset. The order counts because later steps overwrite earlier values:
// B8 gets 0xB0 here and 0x30 in RxPllSetting, 4F goes from 0x00 to 0x40, and 8D from 0xF0 to 0xFF
// in the audio setup.
VX_INT32 HDMI_VGA_Mode(void) {
    static const RegVal kOutput[] = {{0xAC, 0x00}, {0xAD, 0x00}, {0xB4, 0x80}, {0x52, 0x1A},
                                     {0xB8, 0xB0}, {0xBB, 0x74}, {0x4F, 0x00}, {0x4D, 0x10},
                                     {0xA8, 0x08}, {0x8D, 0xF0}, {0x91, 0xF0}, {0x43, 0x00}};
    static const RegVal kSecondTail[] = {{0x19, 0x7E}, {0x49, 0x00}};
    Lock lk(s_mutex);
    LT8612_HDrst();
    s_u8SlaveAddr = kMain;
    HDMI_WriteI2C_Byte(0x5C, 0x1D);
    read_back(0x5C, 0x1D);
    HDMI_WriteI2C_Byte(0x92, 0x30);
    read_back(0x92, 0x30);
    EDIDDat_WriteTo_EDIDshadow();
    Normal_setting();
    // Comes after the EDID load, which ends by writing 0 to 4D; this set then gives 4D the value
    // 0x10.
    write_set(kMain, kOutput);
    s_u8SlaveAddr = kSecond;
    HDMI_WriteI2C_Byte(0x55, 0xEA);
    HDMI_WriteI2C_Byte(0x56, 0x54);
    HDMI_WriteI2C_Byte(0x24, 0x33);
    read_back(0x24, 0x33);
    write_set(kSecond, kSecondTail);
    // Needed because write_set left the second address selected. Bit 0 of 92 is raised only now,
    // after the output registers at both addresses have been written.
    s_u8SlaveAddr = kMain;
    HDMI_WriteI2C_Byte(0x92, 0x31);
    EQ_INIT();
    RxPllSetting();
    AC_Mode_VccInt();
    return LT8612SX_Audio_Init();
}

// Chooses the PLL band from the measured input clock. All three bytes must be read before anything
// is written, so a failure leaves B7 and BA untouched.
VX_INT32 PLL_step(void) {
    Lock lk(s_mutex);
    VX_INT32 as32Clk[3];
    const VX_UINT8 au8Reg[3] = {0xF5, 0xF6, 0xF7};
    for (int i = 0; i < 3; ++i) {
        as32Clk[i] = vx_i2c_read_byte(s_s32Fd, s_u8SlaveAddr, au8Reg[i]);
        if (as32Clk[i] < 0) {
            // A band picked from a failed read would be a guess.
            printf("Reg: 0x%02x@0x%02x read failed, PLL band not written\r\n", au8Reg[i], s_u8SlaveAddr);
            return VX_FAILURE;
        }
    }
    // A 19-bit number in kHz: 0x02, 0x44, 0x14 gives 148500.
    const VX_UINT32 u32Khz =
        (VX_UINT32(as32Clk[0] & 0x07) << 16) | (VX_UINT32(as32Clk[1]) << 8) | VX_UINT32(as32Clk[2]);
    VX_UINT8 u8Band = 0x00;
    // Each limit belongs to the higher band. 148500 stays below 150000 and gets 0x00, 165000 gets
    // 0x0C and 297000 gets 0xFF.
    if (u32Khz >= 250000)
        u8Band = 0xFF;
    else if (u32Khz >= 200000)
        u8Band = 0x30;
    else if (u32Khz >= 150000)
        u8Band = 0x0C;
    s_u8SlaveAddr = kMain;
    HDMI_WriteI2C_Byte(0xB7, 0x34);
    return HDMI_WriteI2C_Byte(0xBA, u8Band);
}

// Rewrites 96 and 97, which Close_HDMI_Out changed. B7, also changed there, gets its working value
// from PLL_step.
VX_INT32 Open_HDMI_Out(void) { return AC_Mode_VccInt(); }

VX_INT32 Close_HDMI_Out(void) {
    static const RegVal kSet[] = {{0xB7, 0x24}, {0x97, 0x18}, {0x96, 0x50}};
    Lock lk(s_mutex);
    return write_set(kMain, kSet);
}

VX_INT32 Open_VGA_Out(void) {
    static const RegVal kSecondSet[] = {{0x55, 0xEA}, {0x56, 0x54}};
    Lock lk(s_mutex);
    s_u8SlaveAddr = kMain;
    // Register 8D is shared: the high half belongs to VGA, the low half to audio. Updating only
    // one half lets either be switched without the other, so 0x0F with audio on becomes 0xFF.
    HDMI_UpdateI2C_Byte(0x8D, 0x0F, 0xF0);
    HDMI_UpdateI2C_Byte(0x91, 0x0F, 0xF0);
    HDMI_WriteI2C_Byte(0x43, 0x00);
    return write_set(kSecond, kSecondSet);
}

VX_INT32 Close_VGA_Out(void) {
    static const RegVal kSecondSet[] = {{0x55, 0xAA}, {0x56, 0xD4}};
    Lock lk(s_mutex);
    s_u8SlaveAddr = kMain;
    // Clears the high half only, so audio that is on keeps running.
    HDMI_UpdateI2C_Byte(0x8D, 0x0F, 0x00);
    HDMI_UpdateI2C_Byte(0x91, 0x0F, 0x00);
    return write_set(kSecond, kSecondSet);
}

VX_INT32 Open_Audio(void) {
    Lock lk(s_mutex);
    s_u8SlaveAddr = kMain;
    // Sets the low half and keeps the VGA bits: 0xF0 becomes 0xFF.
    return HDMI_UpdateI2C_Byte(0x8D, 0xFF, 0x0F);
}

VX_INT32 Close_Audio(void) {
    Lock lk(s_mutex);
    s_u8SlaveAddr = kMain;
    // The reverse of Open_Audio: 0xFF becomes 0xF0, with VGA unaffected.
    return HDMI_UpdateI2C_Byte(0x8D, 0xF0, 0x00);
}

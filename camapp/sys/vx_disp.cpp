/*
 * Reads the attached monitor's state and EDID, and drives the display output and the HDMI/VGA
 * converter. EDID users go through read_edid, which keeps only blocks whose checksum holds;
 * parsing it also updates the DVI flag, which other threads may read. Output switching goes
 * through shell writes to debugfs, so vx_disp_init has to mount that first. Sequences that end in
 * PLL_step hold the converter's lock throughout, as do the display switches.
 */
#include "vx_disp.h"

#include <stdio.h>
#include <string.h>

#include <atomic>

#include "port_shell.h"
#include "sys_os.h"
#include "vx_lt8612.h"

namespace {

constexpr VX_INT32 kBlock = 128;

// Written by the output monitor, read by whoever asks.
std::atomic<VX_INT32> g_DVIFlg{1};

// Converter and display switch share the converter's lock.
struct DispLock {
    DispLock() { LT8612_Lock(); }
    ~DispLock() { LT8612_Unlock(); }
    DispLock(const DispLock&) = delete;
    DispLock& operator=(const DispLock&) = delete;
};

VX_INT32 hdmi_get_edid(VX_UINT8* pu8Buf) { return read_data(VX_DISP_EDID_PATH, pu8Buf); }

// The 128 bytes of a block, its checksum byte included, must add up to 0 modulo 256; the 8-bit sum
// wraps to give that.
bool block_ok(const VX_UINT8* pu8Block) {
    VX_UINT8 u8Sum = 0;
    for (VX_INT32 i = 0; i < kBlock; ++i) u8Sum = VX_UINT8(u8Sum + pu8Block[i]);
    return u8Sum == 0;
}

// The monitor's EDID, cut to what is usable; 0 when there is none.
VX_INT32 read_edid(VX_UINT8* pu8Buf) {
    VX_INT32 s32Read = hdmi_get_edid(pu8Buf);
    VX_INT32 s32Len = vx_disp_edid_length(pu8Buf, s32Read);
    // Reports only a loss that leaves fewer than two blocks: 256 bytes read with a bad extension
    // prints 128 usable, while 384 bytes cut to 256 stays silent.
    if (s32Read > 0 && s32Len < s32Read && s32Len < 2 * kBlock)
        printf("EDID: %d bytes read, %d usable\n", s32Read, s32Len);
    return s32Len;
}

// Walks the first extension's data blocks; 0 for an HDMI sink, 1 for DVI.
VX_INT32 sink_is_dvi(const VX_UINT8* b, VX_INT32 n) {
    VX_INT32 i = 0;
    for (;;) {
        if (132 + i >= n) return 1;
        const VX_UINT8 h = b[132 + i];
        if ((h >> 5) == 3) break;
        if (h == 0 || i > 124) return 1;
        i += (h & 0x1F) + 1;
    }
    if (135 + i >= n) return 1;
    return (b[133 + i] == 0x03 && b[134 + i] == 0x0C && b[135 + i] == 0x00) ? 0 : 1;
}

}  // namespace

VX_INT32 vx_disp_edid_length(const VX_UINT8* pu8Edid, VX_INT32 s32Len) {
    if (pu8Edid == VX_NULL || s32Len < kBlock || !block_ok(pu8Edid)) return 0;
    if (s32Len < 2 * kBlock || !block_ok(pu8Edid + kBlock)) return kBlock;
    return 2 * kBlock;
}

VX_INT32 vx_disp_init(void) {
    port_system("mount -t debugfs none /sys/kernel/debug >> /dev/null");
    LT8612_init();
    return VX_SUCCESS;
}

VX_INT32 vx_disp_exit(void) {
    LT8612_exit();
    port_system("umount /sys/kernel/debug >> /dev/null");
    return VX_SUCCESS;
}

VX_INT32 vx_disp_on(VX_INT32 s32Mode) {
    VX_INT8 as8Cmd[1024];
    snprintf(as8Cmd, sizeof as8Cmd,
             "cd /sys/kernel/debug/dispdbg && echo disp0 > name;echo switch > command;echo 4 %d > param;echo 1 > start",
             s32Mode);
    DispLock lk;
    return port_system(as8Cmd);
}

VX_INT32 vx_disp_off(void) {
    DispLock lk;
    return port_system(
        "cd /sys/kernel/debug/dispdbg && echo disp0 > name;echo switch > command;echo 0 0 > param;echo 1 > start");
}

VX_INT32 vx_disp_get_hdmi_state(void) {
    VX_INT8 as8Buf[SYS_OS_READ_MAX];
    VX_INT32 n = read_data(VX_DISP_HPD_PATH, as8Buf);
    return (n >= 6 && memcmp(as8Buf, "HDMI=1", 6) == 0) ? 1 : 0;
}

VX_INT32 vx_disp_get_resolution(VX_INT32* ps32Res) {
    VX_UINT8 b[SYS_OS_READ_MAX];
    VX_INT32 n = read_edid(b);
    ps32Res[0] = 0;
    ps32Res[1] = 0;
    if (n < 1) return VX_FAILURE;
    if (!(b[0x18] & 0x02)) return VX_SUCCESS;
    // A zero pixel clock means this descriptor holds no timing, so the size stays 0, 0. Otherwise
    // the upper nibble supplies bits 8 to 11: 0x80 and 0x70 give 128 + 7 * 256 = 1920.
    if (b[54] != 0 || b[55] != 0) {
        ps32Res[0] = b[56] + (b[58] >> 4) * 256;
        ps32Res[1] = b[59] + (b[61] >> 4) * 256;
    }
    g_DVIFlg = n == kBlock ? 1 : sink_is_dvi(b, n);
    return VX_SUCCESS;
}

VX_INT32 vx_disp_get_dvi_flag(void) { return g_DVIFlg; }

VX_INT32 vx_disp_set_edid(void) {
    VX_UINT8 au8Buf[SYS_OS_READ_MAX];
    // The EDID is read before the lock is taken, so converter users don't wait for it.
    VX_INT32 n = read_edid(au8Buf);
    DispLock lk;
    VX_INT32 s32Ret = HDMI_SetEdid_Data(au8Buf, n);
    if (s32Ret == VX_SUCCESS) {
        HDMI_VGA_Mode();
        PLL_step();
    }
    return s32Ret;
}

VX_INT32 vx_disp_set_hdmi_open(void) {
    DispLock lk;
    Open_HDMI_Out();
    PLL_step();
    return VX_SUCCESS;
}

VX_INT32 vx_disp_set_hdmi_close(void) {
    Close_HDMI_Out();
    return VX_SUCCESS;
}

VX_INT32 vx_disp_set_vga_open(void) {
    Open_VGA_Out();
    return VX_SUCCESS;
}

VX_INT32 vx_disp_set_vga_close(void) {
    Close_VGA_Out();
    return VX_SUCCESS;
}

VX_INT32 vx_disp_set_audio_open(void) {
    Open_Audio();
    return VX_SUCCESS;
}

VX_INT32 vx_disp_set_audio_close(void) {
    Close_Audio();
    return VX_SUCCESS;
}

VX_INT32 vx_disp_set_normal_output(void) {
    DispLock lk;
    Normal_setting();
    PLL_step();
    return VX_SUCCESS;
}

VX_INT32 vx_disp_set_4k_output(void) {
    DispLock lk;
    k4_setting();
    PLL_step();
    return VX_SUCCESS;
}

// Stored lens data: the 30-byte adjustment block (back-focus record and MCU
// bytes), read-modify-written whole under mutex_mcu, and the 6-byte
// zoom-position record; what the driver task reads at start and the driver
// commands that write them.
#include <pthread.h>

#include <cstdio>
#include <cstring>

#include "lens_ctl.h"

namespace {

// Keeps lens settings across restarts and reports them to the lens task. Byte ranges of the
// 30-byte block go through eeprom_read and eeprom_write, while the zoom position goes through
// file_read and file_write. At start the driver task calls sendBfAdj, getHallAdj and
// getMemZoomData in that order. They share rx_data_drv, so each call sees or replaces what the one
// before left there. Later commands arrive through drv_cmd_lens_memory and procDrvMemCmd.
constexpr VX_UINT32 kBlockSize = 30;
constexpr VX_UINT32 kBfSize = 22;
constexpr VX_UINT32 kZoomSize = 6;
constexpr VX_UINT8 kGuard = 0xAA;

pthread_mutex_t mutex_mcu = PTHREAD_MUTEX_INITIALIZER;

// Driver buffers (driver task only).
VX_UINT8 rx_data_drv[32];
VX_UINT32 rx_data_num;
VX_UINT8 tx_data_drv[32];

void mcu_lock(const char *who) {
    if (pthread_mutex_lock(&mutex_mcu) != 0) printf("[kova]%s : pthread_mutex_lock() failed.\n", who);
}

void mcu_unlock(const char *who) {
    if (pthread_mutex_unlock(&mutex_mcu) != 0) printf("[kova]%s : pthread_mutex_unlock() failed.\n", who);
}

// Testing the offset first keeps the unsigned subtraction from wrapping. Offset 22 with length 8
// just fits, since 30 - 22 = 8; offset 31 fails before the subtraction.
bool in_block(VX_UINT32 offset, VX_UINT32 len) { return offset <= kBlockSize && len <= kBlockSize - offset; }

// Checks the layout drv_cmd_lens_memory builds: each group's last byte must equal its copy, and
// byte 20 must be the guard. Byte 21 is not looked at.
bool bf_record_valid(const VX_UINT8 *b) {
    return b[3] == b[4] && b[8] == b[9] && b[13] == b[14] && b[18] == b[19] && b[20] == kGuard;
}

}  // namespace

// Sums from byte 1 up to, but not including, the checksum's own index, so the guard in byte 0 is
// left out. Bytes 01 34 12 with checksum_at 4 give 0x47.
VX_UINT8 calcCheckSum(const VX_UINT8 *record, VX_UINT32 checksum_at) {
    VX_UINT32 sum = 0;
    for (VX_UINT32 i = 1; i < checksum_at; ++i) sum += record[i];
    return static_cast<VX_UINT8>(sum & 0xFF);
}

VX_INT32 eeprom_read(VX_UINT32 offset, VX_UINT8 *dst, VX_UINT32 len) {
    if (!dst || !in_block(offset, len)) return -1;
    VX_UINT8 block[kBlockSize];
    mcu_lock("eeprom_read");
    const int r = Vx_GetMotordata(kBlockSize, block);
    if (r != -1)
        memcpy(dst, block + offset, len);
    else
        printf("[kova]Vx_GetMotordata[eeprom read] failed !!!!!!!!\n");
    mcu_unlock("eeprom_read");
    return r;
}

VX_INT32 eeprom_write(VX_UINT32 offset, const VX_UINT8 *src, VX_UINT32 len) {
    if (!src || !in_block(offset, len)) return -1;
    VX_UINT8 block[kBlockSize];
    // The lock spans the read, the change and the write. Otherwise two writers of different ranges
    // could each put back the other's old bytes.
    mcu_lock("eeprom_write");
    int r = Vx_GetMotordata(kBlockSize, block);
    if (r == -1) {
        // A block that cannot be read is never overwritten.
        printf("[kova]Vx_GetMotordata[eeprom read] failed !!!!!!!!\n");
    } else {
        memcpy(block + offset, src, len);
        r = Vx_SetMotordata(kBlockSize, block);
        if (r == -1) printf("[kova]Vx_SetMotordata[eeprom write] failed !!!!!!!!\n");
    }
    mcu_unlock("eeprom_write");
    return r;
}

ER drv_post_notify(ID mbxid, ID mpfid, VX_UINT8 code, const VX_UINT8 *payload, VX_UINT32 len) {
    VX_UINT8 pkt[LENS_MSG_COPY_SIZE];
    // Four header bytes and the end byte surround the payload, so a 17-byte payload makes a
    // 22-byte packet.
    if (len + 5 > sizeof pkt) return E_ERR;
    pkt[0] = LENS_ADDR_CMD;
    pkt[1] = LENS_MSG_NFY;
    pkt[2] = LENS_CAT_NORMAL;
    pkt[3] = code;
    if (len) memcpy(pkt + 4, payload, len);
    pkt[4 + len] = LENS_PKT_END;
    return lens_msg_post(mbxid, mpfid, pkt, len + 5);
}

VX_VOID sendBfAdj(bool at_start) {
    rx_data_num = kBfSize;
    // After a failed read the buffer holds zeros rather than bytes of an earlier record.
    memset(rx_data_drv, 0, sizeof rx_data_drv);
    VX_INT32 r = eeprom_read(0, rx_data_drv, kBfSize);
    if (at_start) {
        // The start path makes up to ten reads, with a wait of tslp_tsk(10) after each failed one;
        // attempt 9 waits, prints and gives up. The clear command passes false and reads once, so
        // it does not hold up the driver task.
        for (int attempt = 0; r != 0; ++attempt) {
            tslp_tsk(10);
            printf("[kova]eeprom_read retry... %d\n", attempt);
            if (attempt == 9) break;
            r = eeprom_read(0, rx_data_drv, kBfSize);
        }
    }
    VX_UINT8 payload[kBfSize - 2];  // flag, then bytes 0-3, 5-8, 10-13, 15-18
    // The flag needs both a good read and a valid record. The sixteen data bytes follow in either
    // case, without the copies and guards, so the receiver must look at the flag first.
    payload[0] = r == 0 && bf_record_valid(rx_data_drv) ? 1 : 0;
    memcpy(payload + 1, rx_data_drv, 4);
    memcpy(payload + 5, rx_data_drv + 5, 4);
    memcpy(payload + 9, rx_data_drv + 10, 4);
    memcpy(payload + 13, rx_data_drv + 15, 4);
    drv_post_notify(g_mbxid_lens, g_mpfid_lens, 0x94, payload, 17);
}

// Does no read of its own: it examines what sendBfAdj left in rx_data_drv, so it must run before
// getMemZoomData refills the buffer. A stored byte becomes the high byte of the result, 0x97
// giving 0x9700, the same scale as the defaults.
VX_VOID getHallAdj(VX_VOID) {
    const VX_UINT8 *b = rx_data_drv;
    if (b[0] == b[1] && b[2] == kGuard && b[4] == b[5] && b[6] == kGuard) {
        drv_info.au16Hall[0] = static_cast<VX_UINT16>(b[0] * 256);
        drv_info.au16Hall[1] = static_cast<VX_UINT16>(b[4] * 256);
    } else {
        drv_info.au16Hall[0] = 0x9700;
        drv_info.au16Hall[1] = 0xF500;
    }
}

VX_VOID getMemZoomData(VX_VOID) {
    rx_data_num = kZoomSize;
    if (file_read(0, rx_data_drv, kZoomSize) == -1) {
        // Nothing is saved after a failed load: the stored position stays.
        printf("[kova]File load error\n");
        return;
    }
    const VX_UINT8 *z = rx_data_drv;
    // The first payload byte tells the two answers apart: the guard is followed by the enable byte
    // and the position, low byte first, while 0x55 comes alone.
    if (z[0] == kGuard && z[4] == calcCheckSum(z, 4)) {
        const VX_UINT8 payload[] = {kGuard, z[1], z[2], z[3]};
        drv_post_notify(g_mbxid_lens, g_mpfid_lens, 0xFF, payload, sizeof payload);
    } else {
        const VX_UINT8 invalid = 0x55;
        drv_post_notify(g_mbxid_lens, g_mpfid_lens, 0xFF, &invalid, 1);
    }
}

VX_VOID drv_cmd_lens_memory(const VX_UINT8 *param) {
    // Four groups of four bytes, each followed by a copy of its last byte.
    VX_UINT8 rec[kBfSize];
    for (int g = 0; g < 4; ++g) {
        memcpy(rec + 5 * g, param + 4 * g, 4);
        rec[5 * g + 4] = param[4 * g + 3];
    }
    rec[20] = kGuard;
    rec[21] = kGuard;
    eeprom_write(0, rec, kBfSize);
}

VX_INT32 procDrvMemCmd(const VX_UINT8 *param) {
    switch (param[0]) {
    case 0x1E: {  // back-focus clear
        VX_UINT8 cleared[kBfSize];
        // With every byte 0xFF the copies still match, but byte 20 is no longer the guard. The
        // sendBfAdj below therefore reports the record as invalid.
        memset(cleared, 0xFF, sizeof cleared);
        const VX_INT32 r = eeprom_write(0, cleared, kBfSize);
        sendBfAdj(false);
        return r == -1 ? LENS_RES_NOT_EXECUTABLE : LENS_RES_COMPLETION;
    }
    case 0x32: {  // memory zoom: enable, position as four nibbles
        VX_UINT8 rec[kZoomSize];
        const VX_UINT16 pos = static_cast<VX_UINT16>(lens_get_nibbles(param + 2, 4));
        rec[0] = kGuard;
        rec[1] = param[1];
        // Low byte first: position 0x1234 is stored as 34 12. The checksum covers bytes 1 to 3,
        // which is what getMemZoomData verifies.
        rec[2] = static_cast<VX_UINT8>(pos & 0xFF);
        rec[3] = static_cast<VX_UINT8>(pos >> 8);
        rec[4] = calcCheckSum(rec, 4);
        rec[5] = kGuard;
        file_write(0, rec, kZoomSize);
        return LENS_RES_COMPLETION;
    }
    case 0x0A:  // built, stored nowhere: the store's slot is the zoom record's
        tx_data_drv[0] = kGuard;
        lens_put_le32(tx_data_drv + 1, lens_get_nibbles(param + 1, 8));
        tx_data_drv[5] = calcCheckSum(tx_data_drv, 5);
        tx_data_drv[6] = kGuard;
        return LENS_RES_NOT_EXECUTABLE;
    case 0x0B:
        tx_data_drv[0] = kGuard;
        // Ten 16-bit values fill bytes 1 to 20, low byte first, which puts the checksum at 21 and
        // the guard at 22.
        for (int i = 0; i < 10; ++i) {
            const VX_UINT32 v = lens_get_nibbles(param + 1 + 4 * i, 4);
            tx_data_drv[1 + 2 * i] = static_cast<VX_UINT8>(v & 0xFF);
            tx_data_drv[2 + 2 * i] = static_cast<VX_UINT8>(v >> 8);
        }
        tx_data_drv[21] = calcCheckSum(tx_data_drv, 21);
        tx_data_drv[22] = kGuard;
        return LENS_RES_NOT_EXECUTABLE;
    default:
        return LENS_RES_SYNTAX_ERROR;
    }
}

/*
 * Performs single-register reads and writes over Linux i2c-dev, on a descriptor the caller owns.
 * Each access first passes through select_slave, which rejects a closed descriptor, and then
 * issues one I2C_RDWR transfer. No lock is taken here, so callers sharing a chip must order their
 * own accesses.
 */
#include "vx_i2c.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <stdio.h>

#include "port_dev.h"

VX_INT32 vx_i2c_open(VX_INT32* ps32Fd) {
    VX_INT32 s32Fd = port_open(VX_I2C_DEV, O_RDWR);
    if (s32Fd < 0) {
        printf("Open %s error!\r\n", VX_I2C_DEV);
        return VX_FAILURE;
    }
    *ps32Fd = s32Fd;
    return VX_SUCCESS;
}

// Storing -1 makes a second close harmless and lets later accesses fail in select_slave.
VX_INT32 vx_i2c_close(VX_INT32* ps32Fd) {
    if (*ps32Fd >= 0) port_close(*ps32Fd);
    *ps32Fd = -1;
    return VX_SUCCESS;
}

namespace {

VX_INT32 select_slave(VX_INT32 s32Fd, VX_UINT8 u8Addr) {
    if (s32Fd < 0) {
        printf("Error: open %s first\r\n", VX_I2C_DEV);
        return VX_FAILURE;
    }
    // The low bit of the 8-bit address is the read/write bit, so 0x70 selects slave 0x38.
    if (port_ioctl(s32Fd, I2C_SLAVE, static_cast<unsigned long>((u8Addr >> 1) & 0x7F)) < 0) {
        printf("CMD_SET_I2C_SLAVE error!\r");
        return VX_FAILURE;
    }
    return VX_SUCCESS;
}

}  // namespace

VX_INT32 vx_i2c_write_byte(VX_INT32 s32Fd, VX_UINT8 u8Addr, VX_UINT8 u8Reg, VX_UINT8 u8Value) {
    if (select_slave(s32Fd, u8Addr) != VX_SUCCESS) return VX_FAILURE;
    VX_UINT8 au8Buf[2] = {u8Reg, u8Value};
    struct i2c_msg stMsg = {static_cast<__u16>((u8Addr >> 1) & 0x7F), 0, 2, au8Buf};
    struct i2c_rdwr_ioctl_data stData = {&stMsg, 1};
    // I2C_RDWR returns the number of messages completed, hence 1 here and 2 for a read.
    if (port_ioctl(s32Fd, I2C_RDWR, &stData) != 1) {
        printf("CMD_I2C_WRITE error!\r");
        return VX_FAILURE;
    }
    return VX_SUCCESS;
}

VX_INT32 vx_i2c_read_byte(VX_INT32 s32Fd, VX_UINT8 u8Addr, VX_UINT8 u8Reg) {
    if (select_slave(s32Fd, u8Addr) != VX_SUCCESS) return VX_FAILURE;
    VX_UINT8 u8Value = 0;
    const __u16 u16Slave = static_cast<__u16>((u8Addr >> 1) & 0x7F);
    // Sending the register number and reading the value in one transfer keeps other bus traffic
    // from coming between them.
    struct i2c_msg astMsg[2] = {{u16Slave, 0, 1, &u8Reg}, {u16Slave, I2C_M_RD, 1, &u8Value}};
    struct i2c_rdwr_ioctl_data stData = {astMsg, 2};
    if (port_ioctl(s32Fd, I2C_RDWR, &stData) != 2) {
        printf("CMD_I2C_READ error!\r");
        return VX_FAILURE;
    }
    return u8Value;
}

// For example, 0x5A with u8And 0xF0 and u8Or 0x03 becomes 0x53. The read and write are separate
// transfers, so another writer could change the register in between.
VX_INT32 vx_i2c_update_byte(VX_INT32 s32Fd, VX_UINT8 u8Addr, VX_UINT8 u8Reg, VX_UINT8 u8And, VX_UINT8 u8Or) {
    VX_INT32 s32Value = vx_i2c_read_byte(s32Fd, u8Addr, u8Reg);
    if (s32Value < 0) {
        printf("Reg: 0x%02x@0x%02x read failed, not written\r\n", u8Reg, u8Addr);
        return VX_FAILURE;
    }
    return vx_i2c_write_byte(s32Fd, u8Addr, u8Reg, static_cast<VX_UINT8>((s32Value & u8And) | u8Or));
}

/* Register access on the board's I2C bus "/dev/i2c-3" for the chips behind
 * it (HDMI/VGA converter, HDMI splitter). Each driver keeps its own
 * descriptor; every access selects the slave and does one combined transfer. */
#ifndef VX_I2C_H
#define VX_I2C_H

#include "vx_type.h"

#define VX_I2C_DEV "/dev/i2c-3"

/* Opens the bus read-write into *ps32Fd; 0, or -1 (printed). */
VX_INT32 vx_i2c_open(VX_INT32 *ps32Fd);
/* Closes an open descriptor and marks it closed (-1). */
VX_INT32 vx_i2c_close(VX_INT32 *ps32Fd);
/* u8Addr is the 8-bit bus address (the slave is u8Addr >> 1). 0, or -1 (printed). */
VX_INT32 vx_i2c_write_byte(VX_INT32 s32Fd, VX_UINT8 u8Addr, VX_UINT8 u8Reg, VX_UINT8 u8Value);
/* The byte 0..255, or -1 (printed). */
VX_INT32 vx_i2c_read_byte(VX_INT32 s32Fd, VX_UINT8 u8Addr, VX_UINT8 u8Reg);
/* Read-modify-write: reg = (reg AND u8And) OR u8Or. A failed read writes
 * nothing (a value made from a failed read would be garbage) and is printed;
 * returns the write's result or -1. */
VX_INT32 vx_i2c_update_byte(VX_INT32 s32Fd, VX_UINT8 u8Addr, VX_UINT8 u8Reg, VX_UINT8 u8And, VX_UINT8 u8Or);

#endif

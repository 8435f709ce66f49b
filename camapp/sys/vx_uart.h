// Serial ports (the infrared receiver's UART "/dev/ttyS3"): open in raw mode
// with a speed from the table and a line format, plain reads and writes.
#ifndef VX_UART_H
#define VX_UART_H

#include <stddef.h>

#include "vx_type.h"

#define VX_UART_SPEEDS 5

// Index 0..4 of the speed table: 9600, 19200, 38400, 57600, 115200 bit/s.
VX_INT32 VX_Init_Uart(const VX_INT8* ps8Path, VX_INT32 s32Index);
void set_speed(VX_INT32 fd, VX_INT32 speed);
VX_INT32 set_Parity(VX_INT32 fd, VX_INT32 databits, VX_INT32 stopbits, VX_INT32 parity);
VX_INT32 Read_Uart(VX_INT32 fd, VX_VOID* buf, VX_INT32 size);
VX_INT32 Write_Uart(VX_INT32 fd, const VX_VOID* buf, VX_INT32 size);
VX_INT32 VX_Uart_Send(VX_INT32 fd, const VX_VOID* buf, VX_INT32 size);
// Waits up to 100 ms for data: 0 on time-out, -1 on a failed wait, else the read's result.
VX_INT32 VX_Uart_Recv(VX_INT32 fd, VX_VOID* buf, VX_INT32 size);
// Closes fd (unless 0) and opens the port again; 0 or -1. The new descriptor
// goes to *ps32NewFd; without that pointer it is closed again, as nothing could use it.
VX_INT32 VX_Uart_SetSpeed(VX_INT32 fd, const VX_INT8* ps8Path, VX_INT32 s32Index, VX_INT32* ps32NewFd = NULL);
VX_VOID VX_Unit_Uart(VX_INT32 fd);

#endif

// Client of the board's GPIO driver "/dev/vx_gpio": the request record, the
// board's GPIO map registered at start-up, the status LEDs and the LED mode,
// and the lens motor driver lines.
#ifndef VX_GPIO_H
#define VX_GPIO_H

#include "vx_type.h"

// One request to the driver; its layout is what the driver reads.
typedef struct {
    VX_INT32 s32Gpio;   // port * 32 + pin
    VX_INT32 s32Dir;    // 1 output, 0 input
    VX_INT32 s32Value;  // level 0 or 1; the read request returns the level here
} VX_GPIO_DATA_S;
static_assert(sizeof(VX_GPIO_DATA_S) == 12, "GPIO request record is 12 bytes on the board");

#define VX_GPIO_DEV "/dev/vx_gpio"

// ioctl type 'm', size 12.
#define VX_GPIO_REGISTER 0x400C6DC8UL
#define VX_GPIO_DESTROY  0x400C6DC9UL
#define VX_GPIO_SET      0x400C6DCAUL
#define VX_GPIO_GET      0xC00C6DCBUL
#define VX_GPIO_SET_DIR  0x400C6DCCUL

#define VX_GPIO_DIR_IN  0
#define VX_GPIO_DIR_OUT 1

VX_INT32 VX_Gpio_Init(void);
VX_INT32 VX_Gpio_Exit(void);
VX_INT32 VX_Gpio_Register(VX_INT32 s32Gpio, VX_INT32 s32Dir, VX_INT32 s32Value);
VX_INT32 VX_Gpio_Destroy(VX_INT32 s32Gpio);
VX_INT32 VX_Gpio_Set_Dir(VX_INT32 s32Gpio, VX_INT32 s32Dir, VX_INT32 s32Value);
VX_INT32 VX_Gpio_Set(VX_INT32 s32Gpio, VX_INT32 s32Value);
VX_INT32 VX_Gpio_Get(VX_INT32 s32Gpio);

// Status LEDs from the LED flag byte (bit set = lit; the LEDs are active low).
VX_INT32 Vx_Led_System_State(VX_UINT8 u8Flags);
// The 3-bit LED mode on GPIOs 267, 269, 272.
VX_INT32 Vx_Led_Mode(VX_INT32 s32Mode);

// Lens motor driver lines; the level is the inverse of the name.
extern "C" VX_INT32 Vx_RSTB_High(void);
extern "C" VX_INT32 Vx_RSTB_Low(void);
VX_INT32 Vx_VD_High(void);
VX_INT32 Vx_VD_Low(void);

#endif

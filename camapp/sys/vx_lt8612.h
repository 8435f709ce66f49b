/* HDMI/VGA output converter on "/dev/i2c-3" (8-bit addresses 0x78 and 0x7C):
 * reset, full initialisation with the EDID shadow load, receiver PLL clock
 * band and the HDMI, VGA and audio output switches. The register sequences
 * return the result of their last register write. Calls from different
 * threads are serialised by one lock that the display control shares. */
#ifndef VX_LT8612_H
#define VX_LT8612_H

#include "vx_type.h"

#define LT8612_EDID_SIZE 256

VX_INT32 LT8612_init(void);
VX_INT32 LT8612_exit(void);
VX_INT32 LT8612_HDrst(void);
/* Copies min(length, 256) bytes into the shadow buffer; -1 for no data or a length <= 0. */
VX_INT32 HDMI_SetEdid_Data(const VX_UINT8 *pu8Data, VX_INT32 s32Len);
VX_INT32 HDMI_VGA_Mode(void);
VX_INT32 PLL_step(void);
VX_INT32 EDIDDat_WriteTo_EDIDshadow(void);
VX_INT32 Open_HDMI_Out(void);
VX_INT32 Close_HDMI_Out(void);
VX_INT32 Open_VGA_Out(void);
VX_INT32 Close_VGA_Out(void);
VX_INT32 Open_Audio(void);
VX_INT32 Close_Audio(void);
VX_INT32 Normal_setting(void);
VX_INT32 k4_setting(void);
VX_INT32 EQ_INIT(void);
VX_INT32 RxPllSetting(void);
VX_INT32 AC_Mode_VccInt(void);
VX_INT32 LT8612SX_Audio_Init(void);

/* The built-in default EDID the shadow buffer starts with. */
extern const VX_UINT8 g_au8DefaultEdid[LT8612_EDID_SIZE];

/* The converter's and display control's one lock (recursive). */
void LT8612_Lock(void);
void LT8612_Unlock(void);

#endif

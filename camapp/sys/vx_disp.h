/* Display control: the monitor's hot-plug state and EDID from the SoC's HDMI
 * driver, the display output switch through the display driver's debugfs
 * commands, and the HDMI/VGA converter's output switches. */
#ifndef VX_DISP_H
#define VX_DISP_H

#include "vx_type.h"

#define VX_DISP_EDID_PATH "/sys/class/hdmi/hdmi/attr/edid"
#define VX_DISP_HPD_PATH  "/sys/class/switch/hdmi/state"

VX_INT32 vx_disp_init(void);
VX_INT32 vx_disp_exit(void);
/* The shell's status. */
VX_INT32 vx_disp_on(VX_INT32 s32Mode);
VX_INT32 vx_disp_off(void);
/* 1 when a monitor is connected. */
VX_INT32 vx_disp_get_hdmi_state(void);
/* Width and height of the monitor's preferred timing (0, 0 unknown); 0, or -1
 * when no usable EDID was read. Records whether the sink is DVI. */
VX_INT32 vx_disp_get_resolution(VX_INT32 *ps32Res);
/* Loads the monitor's EDID into the converter and reinitialises it; 0, or -1
 * when no usable EDID was read (the converter is left alone). */
VX_INT32 vx_disp_set_edid(void);
VX_INT32 vx_disp_set_hdmi_open(void);
VX_INT32 vx_disp_set_hdmi_close(void);
VX_INT32 vx_disp_set_vga_open(void);
VX_INT32 vx_disp_set_vga_close(void);
VX_INT32 vx_disp_set_audio_open(void);
VX_INT32 vx_disp_set_audio_close(void);
VX_INT32 vx_disp_set_normal_output(void);
VX_INT32 vx_disp_set_4k_output(void);

/* 1 for a DVI sink, 0 for HDMI, as the last EDID parse found. */
VX_INT32 vx_disp_get_dvi_flag(void);

/* The usable length of an EDID read: 0 when block 0 is shorter than 128
 * bytes or fails its checksum; 128 when the extension is cut short or fails
 * its checksum; else 256. */
VX_INT32 vx_disp_edid_length(const VX_UINT8 *pu8Edid, VX_INT32 s32Len);

#endif

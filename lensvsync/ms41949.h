/* Motor driver chip on SPI: 3-byte register frames, writes verified by
 * reading the register back, every access retried up to 10 times. */
#ifndef MS41949_H
#define MS41949_H

#include <linux/types.h>

#define MS41949_SPI_BUS		1
#define MS41949_SPI_CS		0
#define MS41949_RSTB_GPIO	266	/* "Motor_RSTB": high holds the chip in reset */

#define MS41949_REG_MAX		0x3F
#define MS41949_REG_TIMING_A	0x00
#define MS41949_REG_TIMING_B	0x20
#define MS41949_REG_COMP_STEP	0x24	/* compensator step count and direction */
#define MS41949_REG_VARI_STEP	0x09	/* variator */
#define MS41949_REG_3G_STEP	0x29	/* third group */
#define MS41949_REG_ND		0x2C

#define MS41949_STOP_WORD	0x0400	/* step-count word without pulses */
#define MS41949_ND_IN		5
#define MS41949_ND_OUT		6
#define MS41949_ND_RELEASE	7

int vx_spi_init(u16 bus, u8 chip_select);
int vx_spi_read_write(u8 addr, u16 data, u16 *value);
int vx_spi_exit(void);

int vx_ms41949_get_value(u8 reg, u16 *value);
int vx_ms41949_set_value(u8 reg, u16 value);
int vx_ms41949_reset(void);
int vx_ms41949_init_kova(void);
int vx_ms41949_set15fps_kova(void);
int vx_ms41949_set30fps_kova(void);

#endif /* MS41949_H */

// SPDX-License-Identifier: GPL-2.0
/* Motor driver chip layer of lensvsync: the SPI device, the register frame,
 * verified register writes, the reset pulse and the register sets. */
#include <linux/kernel.h>
#include <linux/device.h>
#include <linux/delay.h>
#include <linux/errno.h>
#include <linux/gpio.h>
#include <linux/mutex.h>
#include <linux/spi/spi.h>
#include <linux/version.h>

#include "ms41949.h"

// Drives one motor driver chip over SPI. vx_ms41949_init_kova() attaches the controller and device
// through vx_spi_init(), then loads a register table; register reads and writes go through
// vx_spi_read_write(), which refuses to run until a device is attached. stSpiState holds that
// device and the single pair of frame buffers, locked for one frame at a time. The timing calls
// rewrite two of the table's registers, and vx_spi_exit() drops the references and ends access.
#define MS41949_SPI_HZ		3000000
/* SPI mode 3, chip select active high, least significant bit first: 0x0F */
#define MS41949_SPI_MODE	(SPI_CPHA | SPI_CPOL | SPI_CS_HIGH | SPI_LSB_FIRST)
#define MS41949_FRAME_LEN	3
// Registers end at 0x3F, so bit 6 is free to mark a read: register 0x24 is read at address 0x64.
#define MS41949_READ_BIT	0x40
#define MS41949_TRIES		10
#define MS41949_RESET_MS	100

#define MS41949_TIMING_30FPS	0x1532
#define MS41949_TIMING_15FPS	0x1576

typedef struct {
	struct spi_master *master;
	struct spi_device *device;
	u8 tx_buf[4];
	u8 rx_buf[4];
} VX_SPI_DEV_S;

static VX_SPI_DEV_S stSpiState;
/* tx_buf and rx_buf are shared by every caller: one transfer at a time. */
static DEFINE_MUTEX(spi_xfer_mutex);

// Written from top to bottom. The step registers 0x24, 0x29 and 0x09 get MS41949_STOP_WORD, so
// loading the set requests no pulses from them, and 0x20 and 0x00 get the 30 fps timing.
static const struct {
	u8 reg;
	u16 value;
} ms41949_kova_set[] = {
	{ 0x2C, 0x0007 }, { 0x0B, 0x0200 }, { 0x20, 0x1532 }, { 0x21, 0x0000 },
	{ 0x00, 0x1532 }, { 0x01, 0x0000 }, { 0x22, 0x0004 }, { 0x23, 0x9696 },
	{ 0x24, 0x0400 }, { 0x25, 0x0000 }, { 0x27, 0x0004 }, { 0x28, 0x9696 },
	{ 0x29, 0x0400 }, { 0x2A, 0x0000 }, { 0x02, 0x0004 }, { 0x03, 0x9696 },
	{ 0x04, 0x0400 }, { 0x05, 0x0000 }, { 0x07, 0x0004 }, { 0x08, 0x9696 },
	{ 0x09, 0x0400 }, { 0x0A, 0x0000 },
};

#if LINUX_VERSION_CODE < KERNEL_VERSION(5, 3, 0)
static struct spi_master *vx_spi_find_master(u16 bus)
{
	return spi_busnum_to_master(bus);
}
#else
/* Newer kernels dropped spi_busnum_to_master(): find the controller through
 * a device on its bus. */
static int vx_spi_on_bus(struct device *dev, const void *data)
{
	return to_spi_device(dev)->controller->bus_num == *(const u16 *)data;
}

// Finds a controller only if at least one device sits on its bus. As in the older variant, the
// caller owns a reference to the result.
static struct spi_master *vx_spi_find_master(u16 bus)
{
	struct device *dev = bus_find_device(&spi_bus_type, NULL, &bus, vx_spi_on_bus);
	struct spi_master *master;

	if (!dev)
		return NULL;
	// Take the controller reference before dropping the device, which until then keeps the
	// controller alive.
	master = spi_master_get(to_spi_device(dev)->controller);
	put_device(dev);
	return master;
}
#endif

int vx_spi_init(u16 bus, u8 chip_select)
{
	char name[48];
	struct device *dev;

	stSpiState.master = vx_spi_find_master(bus);
	if (!stSpiState.master) {
		printk(KERN_ERR "spi_busnum_to_master() error!\n");
		return -ENXIO;
	}
	// SPI devices are named controller.chipselect, such as "spi1.0"; a name that does not fit
	// counts as not found.
	if (snprintf(name, sizeof(name), "%s.%u", dev_name(&stSpiState.master->dev),
		     chip_select) >= (int)sizeof(name))
		dev = NULL;
	else
		dev = bus_find_device_by_name(&spi_bus_type, NULL, name);
	if (!dev) {
		printk(KERN_ERR "chipselect %d has not been used\n", chip_select);
		spi_master_put(stSpiState.master);
		stSpiState.master = NULL;
		return -ENXIO;
	}
	// The reference taken by the name lookup is kept here until vx_spi_exit().
	stSpiState.device = to_spi_device(dev);
	return 0;
}

// Sends address, low byte, high byte: 0x0200 for register 0x0B goes out as 0B 00 02. The reply has
// the same layout, and *value is written only on success.
int vx_spi_read_write(u8 addr, u16 data, u16 *value)
{
	struct spi_transfer xfer = {
		.tx_buf = stSpiState.tx_buf,
		.rx_buf = stSpiState.rx_buf,
		.len = MS41949_FRAME_LEN,
		.cs_change = 1,
		.bits_per_word = 8,
		.speed_hz = MS41949_SPI_HZ,
	};
	int ret;

	/* Without the chip (reported at load) there is nothing to talk to. */
	if (!stSpiState.device)
		return -1;

	mutex_lock(&spi_xfer_mutex);
	stSpiState.tx_buf[0] = addr;
	stSpiState.tx_buf[1] = data & 0xFF;
	stSpiState.tx_buf[2] = data >> 8;
	stSpiState.device->mode = MS41949_SPI_MODE;
	ret = spi_sync_transfer(stSpiState.device, &xfer, 1);
	if (!ret)
		*value = stSpiState.rx_buf[1] | (stSpiState.rx_buf[2] << 8);
	mutex_unlock(&spi_xfer_mutex);

	if (ret) {
		printk(KERN_ERR "\n DriverError ==> %s %d: ", __func__, __LINE__);
		printk(KERN_CONT "vx_spi_read_write ==> spi_sync failed!\r\n");
		return -1;
	}
	return 0;
}

// The null checks allow a call after a failed init or a second call.
int vx_spi_exit(void)
{
	if (stSpiState.device)
		spi_dev_put(stSpiState.device);
	if (stSpiState.master)
		spi_master_put(stSpiState.master);
	stSpiState.device = NULL;
	stSpiState.master = NULL;
	return 0;
}

int vx_ms41949_get_value(u8 reg, u16 *value)
{
	int i;

	if (reg > MS41949_REG_MAX)
		return -1;
	for (i = 0; i < MS41949_TRIES; i++)
		if (!vx_spi_read_write(reg | MS41949_READ_BIT, 0, value))
			return 0;
	return -1;
}

// Succeeds only when the read-back equals the value; a failed transfer or a mismatch repeats the
// whole write and read pair.
int vx_ms41949_set_value(u8 reg, u16 value)
{
	u16 back;
	int i;

	if (reg > MS41949_REG_MAX)
		return -1;
	for (i = 0; i < MS41949_TRIES; i++) {
		if (vx_spi_read_write(reg, value, &back))
			continue;
		if (vx_spi_read_write(reg | MS41949_READ_BIT, 0, &back))
			continue;
		if (back == value)
			return 0;
	}
	return -1;
}

int vx_ms41949_reset(void)
{
	int i;

	gpio_set_value(MS41949_RSTB_GPIO, 1);
	// Busy-waits about 100 ms without sleeping, in 1 ms pieces because long mdelay() arguments can
	// overflow on some architectures.
	for (i = 0; i < MS41949_RESET_MS; i++)
		mdelay(1);
	gpio_set_value(MS41949_RSTB_GPIO, 0);
	return 0;
}

// A register failure returns -1 but leaves the device attached, so vx_spi_exit() is still needed.
int vx_ms41949_init_kova(void)
{
	size_t i;
	int ret = 0;

	if (vx_spi_init(MS41949_SPI_BUS, MS41949_SPI_CS)) {
		printk(KERN_ERR "\n DriverDebug ==> %s  %d: ", __func__, __LINE__);
		printk(KERN_CONT "vx_ms419494_init_kova ==> vx_spi_init failed!\r\n");
		return -1;
	}
	/* Every register is written, even after one failed. */
	for (i = 0; i < ARRAY_SIZE(ms41949_kova_set); i++)
		ret |= vx_ms41949_set_value(ms41949_kova_set[i].reg, ms41949_kova_set[i].value);
	return ret;
}

static int vx_ms41949_set_timing(u16 value)
{
	int ret = vx_ms41949_set_value(MS41949_REG_TIMING_B, value);

	ret |= vx_ms41949_set_value(MS41949_REG_TIMING_A, value);
	return ret ? -1 : 0;
}

int vx_ms41949_set15fps_kova(void)
{
	return vx_ms41949_set_timing(MS41949_TIMING_15FPS);
}

int vx_ms41949_set30fps_kova(void)
{
	return vx_ms41949_set_timing(MS41949_TIMING_30FPS);
}

/* SPI core (board kernel interface). Devices are the chip models attached
 * with vxkernel::spi_attach; their names follow the kernel's "spi<bus>.<cs>". */
#ifndef VXK_LINUX_SPI_SPI_H
#define VXK_LINUX_SPI_SPI_H

#include <linux/device.h>
#include <linux/kernel.h>
#include <linux/types.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SPI_CPHA 0x01
#define SPI_CPOL 0x02
#define SPI_MODE_0 0
#define SPI_MODE_1 SPI_CPHA
#define SPI_MODE_2 SPI_CPOL
/* The mode number is polarity times 2 plus phase, so mode 3 sets both bits: 0x02 | 0x01 = 0x03. */
#define SPI_MODE_3 (SPI_CPOL | SPI_CPHA)
#define SPI_CS_HIGH 0x04
#define SPI_LSB_FIRST 0x08
#define SPI_3WIRE 0x10
#define SPI_LOOP 0x20
#define SPI_NO_CS 0x40
#define SPI_READY 0x80

extern struct bus_type spi_bus_type;

struct spi_master {
    struct device dev;
    s16 bus_num;
};

struct spi_device {
    struct device dev;
    struct spi_master *master;
    u32 max_speed_hz;
    u8 chip_select;
    u8 bits_per_word;
    u16 mode;
};

/* One stretch of a message. The bus sends and receives at once, so both buffers, where given, hold
   len bytes. */
struct spi_transfer {
    const void *tx_buf;
    void *rx_buf;
    unsigned len;
    unsigned cs_change : 1;
    u8 bits_per_word;
    u16 delay_usecs;
    u32 speed_hz;
};

/* Turns the result of a bus lookup into the SPI device around it. The null test keeps a failed
   lookup null wherever dev lies in the struct. */
static inline struct spi_device *to_spi_device(struct device *dev)
{
    return dev ? container_of(dev, struct spi_device, dev) : NULL;
}

/* The master comes with a reference that the caller gives back through spi_master_put. */
struct spi_master *spi_busnum_to_master(u16 bus_num);
static inline void spi_master_put(struct spi_master *master)
{
    if (master)
        put_device(&master->dev);
}
/* Gives back the reference taken by a lookup; null is accepted, so an error path can call it
   without a test. */
static inline void spi_dev_put(struct spi_device *spi)
{
    if (spi)
        put_device(&spi->dev);
}
int spi_sync_transfer(struct spi_device *spi, struct spi_transfer *xfers, unsigned int num_xfers);

#ifdef __cplusplus
}
#endif

#endif

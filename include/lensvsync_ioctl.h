/* Requests and records of the lens motor device "/dev/lensvsync".
 * Shared by the kernel module and the lens library; usable from C, C++ and
 * the kernel build. Records keep the board's byte layout (little-endian,
 * 32-bit ARM): the sizes are part of the request words. */
#ifndef LENSVSYNC_IOCTL_H
#define LENSVSYNC_IOCTL_H

#include <linux/ioctl.h>
#include <linux/types.h>

#ifdef __cplusplus
extern "C" {
#define VX_LV_STATIC_ASSERT(c, msg) static_assert(c, msg)
#else
#define VX_LV_STATIC_ASSERT(c, msg) _Static_assert(c, msg)
#endif

/* One chip register write (or read: data filled by the module). */
typedef struct {
    __u8 adr;   /* chip register 0x00..0x3F */
    __u8 pad;   /* not used, 0 */
    __u16 data; /* register value */
} VX_SPI_DATA_S;

/* Drive record of one lens tick: three photo-interrupter stop rules, then the
 * register writes in the order compensator, variator, third group
 * (step count, step period each). */
typedef struct {
    __u8 vari_pi_detect_flg;
    __u8 comp_pi_detect_flg;
    __u8 vr3g_pi_detect_flg;
    __u8 vari_pi_detect_value;
    __u8 comp_pi_detect_value;
    __u8 vr3g_pi_detect_value;
    VX_SPI_DATA_S spi[6];
} VX_VSYNC_SPI_DATA_S;

/* Photo-interrupter states: pi[0] compensator, pi[1] third group, pi[2] not
 * used, pi[3] variator. */
typedef struct {
    __u8 pi[4];
} VX_PI_STATE_S;

typedef struct {
    __u8 data; /* 1 ND filter in, 0 out */
} VX_ND_SET_S;

typedef struct {
    __u8 flg_60Hz; /* 1 video at 60 frames per second, 0 at 30 */
} VX_VSYNC_FREQ_SET_S;

typedef struct {
    __u8 data; /* 0 lens control at 30 per second, 1 at 15 */
} VX_LENS_CTRL_FREQ_SET_S;

/* Belongs to the reserved requests VX_ADJUST_DATA_WRITE/READ; not used. */
typedef struct {
    __u8 data[22];
} VX_ADJUST_DATA_S;

#define VX_MOTOR_IOC_MAGIC 'm'

enum {
    VX_UPDATE_PI_STATE = 77,
    VX_MS41949_WRITE = 78,
    VX_MS41949_READ = 79,
    VX_PI_GET = 80,
    VX_ADJUST_DATA_WRITE = 81,
    VX_ADJUST_DATA_READ = 82,
    VX_MS41949_WRITE_VSYNC = 83,
    VX_ND_SET = 84,
    VX_INIT_TIMER_DEL = 85,
    VX_VSYNC_FREQ_SET = 86,
    VX_LENS_CTRL_FREQ_SET = 87
};

#define VX_MOTOR_UPDATE_PI_STATE     _IOW(VX_MOTOR_IOC_MAGIC, VX_UPDATE_PI_STATE, VX_PI_STATE_S)
#define VX_MOTOR_MS41949_WRITE       _IOW(VX_MOTOR_IOC_MAGIC, VX_MS41949_WRITE, VX_SPI_DATA_S)
#define VX_MOTOR_MS41949_READ        _IOWR(VX_MOTOR_IOC_MAGIC, VX_MS41949_READ, VX_SPI_DATA_S)
#define VX_MOTOR_PI_GET              _IOR(VX_MOTOR_IOC_MAGIC, VX_PI_GET, VX_PI_STATE_S)
#define VX_MOTOR_MS41949_WRITE_VSYNC _IOW(VX_MOTOR_IOC_MAGIC, VX_MS41949_WRITE_VSYNC, VX_VSYNC_SPI_DATA_S)
#define VX_MOTOR_ND_SET              _IOW(VX_MOTOR_IOC_MAGIC, VX_ND_SET, VX_ND_SET_S)
#define VX_MOTOR_INIT_TIMER_DEL      _IO(VX_MOTOR_IOC_MAGIC, VX_INIT_TIMER_DEL)
#define VX_MOTOR_VSYNC_FREQ_SET      _IOW(VX_MOTOR_IOC_MAGIC, VX_VSYNC_FREQ_SET, VX_VSYNC_FREQ_SET_S)
#define VX_MOTOR_LENS_CTRL_FREQ_SET  _IOW(VX_MOTOR_IOC_MAGIC, VX_LENS_CTRL_FREQ_SET, VX_LENS_CTRL_FREQ_SET_S)

VX_LV_STATIC_ASSERT(sizeof(VX_SPI_DATA_S) == 4, "VX_SPI_DATA_S layout");
VX_LV_STATIC_ASSERT(__builtin_offsetof(VX_SPI_DATA_S, data) == 2, "VX_SPI_DATA_S layout");
VX_LV_STATIC_ASSERT(sizeof(VX_VSYNC_SPI_DATA_S) == 30, "VX_VSYNC_SPI_DATA_S layout");
VX_LV_STATIC_ASSERT(__builtin_offsetof(VX_VSYNC_SPI_DATA_S, spi) == 6, "VX_VSYNC_SPI_DATA_S layout");
VX_LV_STATIC_ASSERT(sizeof(VX_PI_STATE_S) == 4, "VX_PI_STATE_S layout");
VX_LV_STATIC_ASSERT(sizeof(VX_ND_SET_S) == 1 && sizeof(VX_VSYNC_FREQ_SET_S) == 1 &&
                        sizeof(VX_LENS_CTRL_FREQ_SET_S) == 1,
                    "one-byte set records");
VX_LV_STATIC_ASSERT(sizeof(VX_ADJUST_DATA_S) == 22, "VX_ADJUST_DATA_S layout");

/* The words the library and the module agree on, whole. */
VX_LV_STATIC_ASSERT(VX_MOTOR_UPDATE_PI_STATE == 0x40046D4DU, "request word");
VX_LV_STATIC_ASSERT(VX_MOTOR_MS41949_WRITE == 0x40046D4EU, "request word");
VX_LV_STATIC_ASSERT(VX_MOTOR_MS41949_READ == 0xC0046D4FU, "request word");
VX_LV_STATIC_ASSERT(VX_MOTOR_PI_GET == 0x80046D50U, "request word");
VX_LV_STATIC_ASSERT(VX_MOTOR_MS41949_WRITE_VSYNC == 0x401E6D53U, "request word");
VX_LV_STATIC_ASSERT(VX_MOTOR_ND_SET == 0x40016D54U, "request word");
VX_LV_STATIC_ASSERT(VX_MOTOR_INIT_TIMER_DEL == 0x00006D55U, "request word");
VX_LV_STATIC_ASSERT(VX_MOTOR_VSYNC_FREQ_SET == 0x40016D56U, "request word");
VX_LV_STATIC_ASSERT(VX_MOTOR_LENS_CTRL_FREQ_SET == 0x40016D57U, "request word");

#undef VX_LV_STATIC_ASSERT

#ifdef __cplusplus
}
#endif

#endif /* LENSVSYNC_IOCTL_H */

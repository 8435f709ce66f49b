/* The 2D blitter's device "/dev/g2d": request numbers and records, and the
 * platform's conversion from its pixel formats to the blitter's. */
#ifndef G2D_DEV_H
#define G2D_DEV_H

#include <stdint.h>

#include "mpi_common.h"

#ifdef __cplusplus
extern "C" {
#endif

#define G2D_CMD_BITBLT  0x50 /* arg: g2d_blt */
#define G2D_CMD_SCALE_H 0x55 /* arg: g2d_blt_h */

/* Formats and pixel orders of the plain blit. */
#define G2D_FMT_2BPP_RAW   16 /* any plane seen as 2 bytes a pixel */
#define G2D_FMT_PYUV420UVC 24 /* semi-planar 4:2:0, U before V */
#define G2D_SEQ_NORMAL     3
#define G2D_SEQ_P10        13 /* raw 2-byte pixels in memory order */

/* Blit flags. */
#define G2D_BLT_NONE      0x000
#define G2D_BLT_ROTATE90  0x080
#define G2D_BLT_ROTATE180 0x100
#define G2D_BLT_ROTATE270 0x200
#define G2D_BLT_FLIP_H    0x400
#define G2D_BLT_FLIP_V    0x800

typedef struct {
    uint32_t addr[3]; /* physical plane addresses */
    uint32_t w;
    uint32_t h;
    uint32_t format;
    uint32_t pixel_seq;
} g2d_image;

typedef struct {
    int32_t x;
    int32_t y;
    uint32_t w;
    uint32_t h;
} g2d_rect;

typedef struct {
    uint32_t flag;
    g2d_image src_image;
    g2d_rect src_rect;
    g2d_image dst_image;
    int32_t dst_x;
    int32_t dst_y;
    uint32_t color;
    uint32_t alpha;
} g2d_blt;

/* Formats of the scaling blit. */
#define G2D_FORMAT_YUV422UVC_SP 0x26
#define G2D_FORMAT_YUV420UVC_SP 0x2A

typedef struct {
    int32_t bbuff;
    uint32_t color;
    uint32_t format;
    uint32_t laddr[3];
    uint32_t haddr[3];
    uint32_t width;
    uint32_t height;
    uint32_t align[3];
    g2d_rect clip_rect;
    uint32_t color_space;
    uint32_t premultiplied;
    uint32_t alpha;
    uint32_t alpha_mode;
    int32_t fd;
    uint32_t use_phy_addr;
} g2d_image_enh;

typedef struct {
    uint32_t flag_h;
    g2d_image_enh src_image_h;
    g2d_image_enh dst_image_h;
} g2d_blt_h;

/* 0 and the blitter's format in *pG2dFmt, or -1 for a format it cannot take. */
int convert_PIXEL_FORMAT_E_to_g2d_fmt_enh(PIXEL_FORMAT_E fmt, int *pG2dFmt);

#ifdef __cplusplus
}
#endif

#endif

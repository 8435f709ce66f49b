/* The display driver's layer requests on "/dev/disp", as the front-end uses
 * them: read and write one layer's configuration. Every request takes an
 * array of argument words: the screen, a pointer to the records, their count. */
#ifndef VX_DISP_LAYER_H
#define VX_DISP_LAYER_H

#include <stdint.h>

#define DISP_LAYER_SET_CONFIG 0x47
#define DISP_LAYER_GET_CONFIG 0x48

enum disp_layer_mode { LAYER_MODE_BUFFER = 0, LAYER_MODE_COLOR = 1 };

/* 0: each pixel's own alpha; 1: one alpha for the layer; 2: both multiplied. */
enum disp_alpha_mode { DISP_ALPHA_PIXEL = 0, DISP_ALPHA_GLOBAL = 1, DISP_ALPHA_MIXED = 2 };

struct disp_rect64 {
    long long x;
    long long y;
    long long width;
    long long height;
};

struct disp_fb_info {
    unsigned long long addr[3];
    unsigned int size[3][2]; /* width, height per plane */
    unsigned int align[3];
    unsigned int format;
    struct disp_rect64 crop;
};

struct disp_rect {
    int x;
    int y;
    unsigned int width;
    unsigned int height;
};

struct disp_layer_info {
    unsigned int mode; /* enum disp_layer_mode */
    unsigned char zorder;
    unsigned char alpha_mode; /* enum disp_alpha_mode */
    unsigned char alpha_value;
    struct disp_rect screen_win;
    unsigned int color;
    struct disp_fb_info fb;
};

struct disp_layer_config {
    struct disp_layer_info info;
    unsigned int enable;
    unsigned int channel;
    unsigned int layer_id;
};

#endif /* VX_DISP_LAYER_H */

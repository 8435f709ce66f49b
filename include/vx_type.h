/* Base types shared by every deliverable (board: ARMv7, 32-bit, unsigned char). */
#ifndef VX_TYPE_H
#define VX_TYPE_H

#include <stdint.h>

/* VX_INT8 is plain char: strings are VX_INT8 arrays, and char is unsigned on the
 * target (built with -funsigned-char everywhere, so the PC behaves the same). */
typedef char     VX_INT8;
typedef int16_t  VX_INT16;
typedef int32_t  VX_INT32;
typedef int64_t  VX_INT64;
typedef uint8_t  VX_UINT8;
typedef uint16_t VX_UINT16;
typedef uint32_t VX_UINT32;
typedef uint64_t VX_UINT64;
typedef float    VX_FLOAT;
typedef double   VX_DOUBLE;
typedef void     VX_VOID;

typedef enum {
    VX_FALSE = 0,
    VX_TRUE  = 1,
} VX_BOOL;

#define VX_SUCCESS 0
#define VX_FAILURE (-1)

#ifndef VX_NULL
#define VX_NULL 0
#endif

#endif /* VX_TYPE_H */

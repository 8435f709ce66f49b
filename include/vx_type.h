/* Base types shared by every deliverable (board: ARMv7, 32-bit, unsigned char). */
#ifndef VX_TYPE_H
#define VX_TYPE_H

#include <stdint.h>

/* VX_INT8 is plain char: strings are VX_INT8 arrays, and char is unsigned on the
 * target (built with -funsigned-char everywhere, so the PC behaves the same). */
typedef char VX_INT8;
typedef int16_t VX_INT16;
typedef int32_t VX_INT32;
typedef int64_t VX_INT64;
typedef uint8_t VX_UINT8;
typedef uint16_t VX_UINT16;
typedef uint32_t VX_UINT32;
typedef uint64_t VX_UINT64;
typedef float VX_FLOAT;
typedef double VX_DOUBLE;
typedef void VX_VOID;

/* A flag: one 32-bit word in every record that holds it. VX_FALSE and VX_TRUE
 * are what the program writes, but a flag loaded from a file keeps the word the
 * file gave ("af_mode": 2 stays 2), so any word is a valid flag: test it for
 * zero or non-zero. */
typedef uint32_t VX_BOOL;
enum { VX_FALSE = 0, VX_TRUE = 1 };

#define VX_SUCCESS 0
#define VX_FAILURE (-1)

#ifndef VX_NULL
#define VX_NULL 0
#endif

#endif /* VX_TYPE_H */

/* Kernel base types for the user-space kernel layer, over the uapi ones. */
#ifndef VXK_LINUX_TYPES_H
#define VXK_LINUX_TYPES_H

#include_next <linux/types.h>

#include <stddef.h>
#include <sys/types.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

typedef __u8 u8;
typedef __s8 s8;
typedef __u16 u16;
typedef __s16 s16;
typedef __u32 u32;
typedef __s32 s32;
typedef __u64 u64;
typedef __s64 s64;
typedef unsigned short umode_t;

#define __user

#endif

/*
 * Packs a negative error number into a returned pointer and gets it back.
 */
#ifndef VXK_LINUX_ERR_H
#define VXK_LINUX_ERR_H

#include <linux/types.h>

#define MAX_ERRNO 4095
/* True for -4095 to -1; 0, and so NULL, does not count as an error. */
#define IS_ERR_VALUE(x) ((unsigned long)(x) >= (unsigned long)-MAX_ERRNO)

static inline void *ERR_PTR(long error) { return (void *)error; }
static inline long PTR_ERR(const void *ptr) { return (long)ptr; }
static inline bool IS_ERR(const void *ptr) { return IS_ERR_VALUE((unsigned long)ptr); }

#endif

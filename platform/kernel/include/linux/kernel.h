/*
 * Gathers the basic kernel headers and adds helpers for an array's length and for getting from a
 * member back to its struct.
 */
#ifndef VXK_LINUX_KERNEL_H
#define VXK_LINUX_KERNEL_H

#include <stdio.h>

#include <linux/compiler.h>
#include <linux/printk.h>
#include <linux/types.h>

/* Needs a real array: for a pointer the division gives a wrong count. */
#define ARRAY_SIZE(a) (sizeof(a) / sizeof((a)[0]))
#define container_of(ptr, type, member) ((type *)((char *)(ptr) - offsetof(type, member)))

#endif

/*
 * Maps xchg onto the compiler's sequentially consistent exchange, which stores v and returns the
 * old value in one indivisible step.
 */
#ifndef VXK_LINUX_ATOMIC_H
#define VXK_LINUX_ATOMIC_H

#include <linux/compiler.h>

#define xchg(ptr, v) __atomic_exchange_n((ptr), (v), __ATOMIC_SEQ_CST)

#endif

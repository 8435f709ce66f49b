/*
 * Gives kernel code its marked accesses and branch hints through compiler builtins; the relaxed
 * loads and stores are atomic but put no order on other memory.
 */
#ifndef VXK_LINUX_COMPILER_H
#define VXK_LINUX_COMPILER_H

/* Whole-word accesses shared between contexts. */
#define READ_ONCE(x) __atomic_load_n(&(x), __ATOMIC_RELAXED)
#define WRITE_ONCE(x, v) __atomic_store_n(&(x), (v), __ATOMIC_RELAXED)

#define __always_unused __attribute__((unused))
#define __maybe_unused __attribute__((unused))
/* The !! turns any nonzero value, a pointer included, into the 1 that the hint expects. */
#define likely(x) __builtin_expect(!!(x), 1)
#define unlikely(x) __builtin_expect(!!(x), 0)

#endif

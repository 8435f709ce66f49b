// Counts every malloc-family call of the benchmark's process, for the
// "allocations per frame" rows. Include it in exactly one source of a
// benchmark program: it defines the allocator entry points. A program that
// sets g_board_code counts the calls made while it answers true apart
// (board_allocs): the simulated board's own code, not the firmware's.
// Sanitizer builds bring their own allocator; there the count stays 0 and
// the rows say so.
#ifndef BENCH_ALLOCS_H
#define BENCH_ALLOCS_H

#include <atomic>
#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VX_BENCH_COUNTS_ALLOCS 0
#else
#define VX_BENCH_COUNTS_ALLOCS 1
#endif

namespace vxbench {
inline std::atomic<long> g_allocs{0};
inline std::atomic<long> g_board_allocs{0};
inline bool (*g_board_code)() = nullptr;
// Set on a thread whose allocations are not the measured code's (a test
// host's thread, say).
inline thread_local bool t_uncounted = false;
inline long allocs() { return g_allocs.load(); }
inline long board_allocs() { return g_board_allocs.load(); }
inline void count_alloc() {
    if (t_uncounted) return;
    (g_board_code && g_board_code() ? g_board_allocs : g_allocs).fetch_add(1, std::memory_order_relaxed);
}
}  // namespace vxbench

#if VX_BENCH_COUNTS_ALLOCS
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* malloc(size_t n) {
    vxbench::count_alloc();
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t m) {
    vxbench::count_alloc();
    return __libc_calloc(n, m);
}
void* realloc(void* p, size_t n) {
    vxbench::count_alloc();
    return __libc_realloc(p, n);
}
void* aligned_alloc(size_t a, size_t n) {
    vxbench::count_alloc();
    return __libc_memalign(a, n);
}
int posix_memalign(void** out, size_t a, size_t n) {
    vxbench::count_alloc();
    *out = __libc_memalign(a, n);
    return *out ? 0 : ENOMEM;
}
}
#endif

#endif

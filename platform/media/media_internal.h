// Inside the simulated media platform: what its modules share.
#ifndef VXMEDIA_INTERNAL_H
#define VXMEDIA_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "mpi_common.h"

namespace vxmedia {
namespace detail {

// ION pool: buffers with 32-bit physical-address stand-ins.
void* ion_alloc(size_t size, uint32_t* phys);
void ion_free(void* virt);
// The process address of a physical address inside a live buffer, with the
// bytes left in that buffer from there; nullptr when none holds it.
uint8_t* ion_virt(uint32_t phys, size_t* room);

// Board time in microseconds (the board clock, real or virtual).
uint64_t now_us();
// Sleeps on the board clock.
void sleep_us(uint64_t us);

// What the ISP applies to the picture cheaply: brightness offset on luma and
// a generation that changes with any of it.
struct IspLook {
    int brightness = 0;
    uint32_t generation = 0;
};
IspLook isp_look(int dev);

void sys_reset();
void vi_reset();
void isp_reset();
void venc_reset();
void vo_reset();

}  // namespace detail
}  // namespace vxmedia

#endif

// Inside the simulated media platform: what its modules share.
#ifndef VXMEDIA_INTERNAL_H
#define VXMEDIA_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "mpi_common.h"
#include "scene.h"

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
// a generation that changes with any of it; whether it runs, and since when.
struct IspLook {
    int brightness = 0;
    uint32_t generation = 0;
    bool running = false;
    uint64_t since_us = 0;
};
IspLook isp_look(int dev);

// The page in front of the lens (document or blank), drawn into pic, and a
// generation that changes with the page.
void render_scene(const vxscene::Picture& pic, const vxscene::Look& look);
uint32_t scene_generation();
// The lens's blur of each cell of the 8 x 8 grid in a frame exposed from
// `from_us` to `to_us`, as the diameter in pixels of a picture `width` wide;
// false while no focus source is installed (the picture is as drawn).
bool lens_blur(int width, uint64_t from_us, uint64_t to_us, float (&diameter)[8][8]);
// The size of the frames capture device `dev` delivers (its channel's, else
// its attributes'); false while it has none.
bool vi_frame_size(int dev, int* width, int* height);
// Blurs the luma plane src into dst (both w x h, rows `stride` apart), each
// cell of the 8 x 8 grid by its own diameter. Keeps its scratch memory
// between calls, per thread.
void blur_cells(const uint8_t* src, uint8_t* dst, int w, int h, int stride, const float (&diameter)[8][8]);

void sys_reset();
void vi_reset();
void isp_reset();
void venc_reset();
void vo_reset();
void af_reset();

}  // namespace detail
}  // namespace vxmedia

#endif

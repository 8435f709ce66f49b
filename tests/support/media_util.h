// Helpers for tests over the simulated media platform: a capture channel set
// up in one call, the coded picture of an encoder stream as one buffer, and a
// display rectangle that compares and prints.
#ifndef VX_TEST_MEDIA_UTIL_H
#define VX_TEST_MEDIA_UTIL_H

#include <cstdint>
#include <ostream>
#include <vector>

#include "mpi_venc.h"
#include "mpi_vi.h"
#include "mpi_vo.h"

namespace vxtest {

// Creates, sizes and enables capture channel dev with virtual channel chn.
// The sensor's channels show the normal picture: the upside-down sensor
// mirrored and flipped back, as the firmware's default roll asks.
inline void start_capture(VI_DEV dev, VI_CHN chn, uint32_t w, uint32_t h, uint32_t fps = 30,
                          PIXEL_FORMAT_E fmt = PIXEL_FORMAT_YUV_SEMIPLANAR_420) {
    VI_ATTR_S a{};
    a.mBufType = 9;
    a.mMemType = 1;
    a.mWidth = w;
    a.mHeight = h;
    a.mPixelFormat = map_PIXEL_FORMAT_E_to_V4L2_PIX_FMT(fmt);
    a.mField = 1;
    a.mBufNum = 5;
    a.mPlaneNum = 2;
    a.mFrameRate = fps;
    AW_MPI_VI_CreateVipp(dev);
    if (dev != 4 && dev != 5) {  // not the HDMI input's
        AW_MPI_VI_SetVippMirror(dev, 1);
        AW_MPI_VI_SetVippFlip(dev, 1);
    }
    AW_MPI_VI_SetVippAttr(dev, &a);
    AW_MPI_VI_EnableVipp(dev);
    AW_MPI_VI_CreateVirChn(dev, chn, nullptr);
    AW_MPI_VI_EnableVirChn(dev, chn);
}

inline void stop_capture(VI_DEV dev, VI_CHN chn) {
    AW_MPI_VI_DisableVirChn(dev, chn);
    AW_MPI_VI_DestroyVirChn(dev, chn);
    AW_MPI_VI_DisableVipp(dev);
    AW_MPI_VI_DestroyVipp(dev);
}

// Both segments of the stream's first pack, in order.
inline std::vector<uint8_t> joined(const VENC_STREAM_S& s) {
    const VENC_PACK_S& p = s.mpPack[0];
    std::vector<uint8_t> v(p.mpAddr0, p.mpAddr0 + p.mLen0);
    if (p.mLen1) v.insert(v.end(), p.mpAddr1, p.mpAddr1 + p.mLen1);
    return v;
}

struct Rect {
    int x, y, w, h;
    bool operator==(const Rect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
inline std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}";
}
inline Rect rect_of(const RECT_S& r) { return Rect{r.X, r.Y, int(r.Width), int(r.Height)}; }

}  // namespace vxtest

#endif

// Overlay regions: per region its size, the channels it is attached to with
// their attributes, and its last bitmap. Capture blends the regions attached
// to a capture channel into the frames it hands out; an encoder blends those
// attached to it into a copy of each picture it codes (the sender's frame
// stays as it was). A second attach to the same channel and a detach from a
// channel the region is not on are refused and kept in the fault list.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include "media_internal.h"
#include "media_sim.h"
#include "mpi_region.h"

namespace vxmedia {
namespace {

// Handles run from 0 to 63. Only creation checks the range; the other calls look the handle up, so
// one out of range simply isn't found.
constexpr int kMaxRgn = 64;
constexpr int kModRgn = 6;  // the module number in the region's error codes
constexpr uint32_t kMaxSide = 4096;

ERRORTYPE err(int code) { return MPP_ERR_CODE(kModRgn, code); }

struct Attach {
    MPP_CHN_S chn{};
    RGN_CHN_ATTR_S attr{};
};

// From creation on, pix holds exactly w x h pixels, row after row without padding. The blend and
// the PNG writer index it without checking, so the size must not change on its own.
struct Region {
    int w = 0, h = 0;
    std::vector<Attach> on;
    std::vector<uint16_t> pix;  // w x h, ARGB1555; transparent until a bitmap comes
    int bitmaps = 0;
};

// Guards the regions, the fault list and the watch. It is not recursive: code that holds it must
// not call a function here that takes it.
std::mutex g_mu;
std::map<int, Region> g_rgn;
std::vector<std::string> g_faults;
RegionWatch g_watch;

// Encoders take any device number; a capture channel is its device and channel.
bool same_chn(const MPP_CHN_S& a, const MPP_CHN_S& b) {
    // Device 0 channel 2 and device 1 channel 2 are one channel for an encoder but two for
    // capture.
    return a.mModId == b.mModId && a.mChnId == b.mChnId && (a.mModId == MOD_ID_VENC || a.mDevId == b.mDevId);
}

std::string chn_text(const MPP_CHN_S& c) {
    return std::to_string(int(c.mModId)) + "/" + std::to_string(c.mDevId) + "/" + std::to_string(c.mChnId);
}

bool takes(const MPP_CHN_S& c) { return c.mModId == MOD_ID_VIU || c.mModId == MOD_ID_VENC; }

// Call it with g_mu held, and drop the pointer before unlocking: a destroy or reset on another
// thread frees the region.
Region* find(RGN_HANDLE h) {
    auto it = g_rgn.find(h);
    return it == g_rgn.end() ? nullptr : &it->second;
}

// Repeats the top bits in the low ones so that the full range is reached: 31 gives 255 and 16
// gives 132, where a plain shift would end at 248.
uint8_t expand5(unsigned v) { return uint8_t(v << 3 | v >> 2); }

struct Yuv {
    uint8_t y, u, v;
};

// Integer conversion to limited-range YUV; bit 15 is ignored. White gives y = (220 * 255 + 128 >>
// 8) + 16 = 235 and black 16. The chroma weights sum to zero, so greys land on 128.
Yuv yuv_of(uint16_t p) {
    const int r = expand5(p >> 10 & 31), g = expand5(p >> 5 & 31), b = expand5(p & 31);
    return {uint8_t(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16),
            uint8_t(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128),
            uint8_t(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128)};
}

// Every 15-bit colour's YUV, made once: the blend runs on every frame.
const Yuv* yuv_table() {
    // A local static is initialised once even when several threads arrive together; later calls
    // only fetch the pointer.
    static const std::vector<Yuv> table = [] {
        std::vector<Yuv> t(32768);
        for (uint32_t c = 0; c < t.size(); ++c) t[c] = yuv_of(uint16_t(c));
        return t;
    }();
    return table.data();
}

// One region into the view (vw x vh at y/uv, rows `stride` apart), its
// position and size given in a picture pw x ph that the view is scaled to.
void blend_one(const Region& r, const OVERLAY_CHN_ATTR_S& a, uint8_t* y, uint8_t* uv, int vw, int vh, int stride,
               bool full_chroma, bool vu, int pw, int ph) {
    // View columns and rows whose picture coordinate falls inside the region.
    const int64_t x0 = (int64_t(a.stPoint.X) * vw + pw - 1) / pw, x1 = (int64_t(a.stPoint.X + r.w) * vw + pw - 1) / pw;
    // Both bounds round up, giving a half-open range. With Y = 10, r.h = 20, ph = 100 and vh = 50,
    // y0 is 5 and y1 is 15: view rows 5 to 14 read picture rows 10 to 28. The 64-bit products keep
    // large positions from overflowing.
    const int64_t y0 = (int64_t(a.stPoint.Y) * vh + ph - 1) / ph, y1 = (int64_t(a.stPoint.Y + r.h) * vh + ph - 1) / ph;
    // Clipping to the view lets a region lie partly or wholly outside the picture; its attach
    // position is not checked.
    const int cx0 = int(std::max<int64_t>(0, x0)), cx1 = int(std::min<int64_t>(vw, x1));
    const int cy0 = int(std::max<int64_t>(0, y0)), cy1 = int(std::min<int64_t>(vh, y1));
    if (cx0 >= cx1 || cy0 >= cy1) return;
    // The region column of each view column inside it (-1: none).
    std::vector<int> cols(size_t(cx1 - cx0));
    for (int sx = cx0; sx < cx1; ++sx) {
        // Nearest sample, worked out once per column so that the pixel loop needs no division.
        // With pw = 100 and vw = 50, view column 5 shows picture column 10.
        const int rx = int(int64_t(sx) * pw / vw) - a.stPoint.X;
        cols[size_t(sx - cx0)] = rx >= 0 && rx < r.w ? rx : -1;
    }
    const Yuv* lut = yuv_table();
    for (int sy = cy0; sy < cy1; ++sy) {
        const int ry = int(int64_t(sy) * ph / vh) - a.stPoint.Y;
        if (ry < 0 || ry >= r.h) continue;
        const uint16_t* src = r.pix.data() + size_t(ry) * size_t(r.w);
        uint8_t* yrow = y + size_t(sy) * size_t(stride);
        // Without full chroma two luma rows share one chroma row, and the even one sets it; odd
        // rows change luma only.
        const bool chroma_row = full_chroma || (sy & 1) == 0;
        uint8_t* crow = uv + size_t(full_chroma ? sy : sy / 2) * size_t(stride);
        for (int sx = cx0; sx < cx1; ++sx) {
            const int rx = cols[size_t(sx - cx0)];
            if (rx < 0) continue;
            const uint16_t p = src[rx];
            // The top bit is the whole alpha: clear leaves the frame's pixel alone, set replaces
            // it.
            if (!(p & 0x8000)) continue;
            const Yuv c = lut[p & 0x7FFF];
            yrow[sx] = c.y;
            // Two columns share a chroma pair, which the even column sets. The last test keeps the
            // second byte inside the view when its width is odd.
            if (chroma_row && (sx & 1) == 0 && sx + 1 < vw) {
                crow[sx] = vu ? c.v : c.u;
                crow[sx + 1] = vu ? c.u : c.v;
            }
        }
    }
}

}  // namespace

namespace detail {

// Uses the same test as region_blend, so a region attached with bShow off does not count.
bool region_attached(const MPP_CHN_S& chn) {
    std::lock_guard<std::mutex> lk(g_mu);
    for (const auto& [h, r] : g_rgn)
        for (const Attach& a : r.on)
            if (same_chn(a.chn, chn) && a.attr.bShow) return true;
    return false;
}

void region_reset() {
    std::lock_guard<std::mutex> lk(g_mu);
    g_rgn.clear();
    g_faults.clear();
    g_watch = nullptr;
}

}  // namespace detail

void region_blend(const MPP_CHN_S& chn, VIDEO_FRAME_S& f, int pw, int ph) {
    const int vx = f.mOffsetLeft, vy = f.mOffsetTop;
    // A right edge not beyond the left means no valid area is given, and the full width is used;
    // the height follows the same rule.
    const int vw = f.mOffsetRight > f.mOffsetLeft ? f.mOffsetRight - f.mOffsetLeft : int(f.mWidth);
    const int vh = f.mOffsetBottom > f.mOffsetTop ? f.mOffsetBottom - f.mOffsetTop : int(f.mHeight);
    // Besides missing planes and empty views this rejects a zero pw or ph, which blend_one divides
    // by.
    if (!f.mpVirAddr[0] || !f.mpVirAddr[1] || vw <= 0 || vh <= 0 || pw <= 0 || ph <= 0) return;
    const bool full = f.mPixelFormat == PIXEL_FORMAT_YUV_SEMIPLANAR_422;
    const int stride = int(f.mWidth);
    uint8_t* y = static_cast<uint8_t*>(f.mpVirAddr[0]) + size_t(vy) * size_t(stride) + size_t(vx);
    // Clearing the low bit starts the chroma on a whole pair: a view at column 5 begins at byte 4.
    // Interleaved chroma has as many bytes per row as luma, so one stride serves both planes.
    uint8_t* uv = static_cast<uint8_t*>(f.mpVirAddr[1]) + size_t(full ? vy : vy / 2) * size_t(stride) + size_t(vx & ~1);
    // Held until the last region is drawn, because the list below points into g_rgn.
    std::lock_guard<std::mutex> lk(g_mu);
    std::vector<std::pair<const Region*, const OVERLAY_CHN_ATTR_S*>> on;
    for (const auto& [h, r] : g_rgn)
        for (const Attach& a : r.on)
            if (same_chn(a.chn, chn) && a.attr.bShow) on.emplace_back(&r, &a.attr.unChnAttr.stOverlayChn);
    // Lower layers are drawn first, so higher ones cover them. Equal layers keep the map's order,
    // where the larger handle ends on top.
    std::stable_sort(on.begin(), on.end(),
                     [](const auto& a, const auto& b) { return a.second->mLayer < b.second->mLayer; });
    // The format decides both flags: 4:2:2 frames get chroma on every row with V first, the others
    // on every second row with U first.
    for (const auto& [r, a] : on) blend_one(*r, *a, y, uv, vw, vh, stride, full, full, pw, ph);
}

// Returns a copy taken under the lock, so the caller may read it while regions change. An unknown
// handle gives the defaults, with exists false.
RegionInfo region_info(int handle) {
    std::lock_guard<std::mutex> lk(g_mu);
    RegionInfo info;
    const Region* r = find(handle);
    if (!r) return info;
    info.exists = true;
    info.width = r->w;
    info.height = r->h;
    info.pixels = r->pix;
    info.bitmaps = r->bitmaps;
    for (const Attach& a : r->on) {
        const OVERLAY_CHN_ATTR_S& o = a.attr.unChnAttr.stOverlayChn;
        info.attached.push_back(
            RegionAttach{a.chn, o.stPoint.X, o.stPoint.Y, int(o.mFgAlpha), int(o.mLayer), a.attr.bShow != 0});
    }
    return info;
}

void region_watch(RegionWatch watch) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_watch = std::move(watch);
}

std::vector<std::string> region_faults() {
    std::lock_guard<std::mutex> lk(g_mu);
    return g_faults;
}

bool region_save_png(int handle, const std::string& path) {
    // Working on a copy keeps the lock free while the file is encoded and written.
    const RegionInfo info = region_info(handle);
    if (!info.exists) return false;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, info.width, info.height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return false;
    for (int y = 0; y < info.height; ++y) {
        // Rows are stepped by the surface's pitch, which may be more than four bytes per pixel
        // times the width.
        uint8_t* row = static_cast<uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch);
        for (int x = 0; x < info.width; ++x) {
            const uint16_t p = info.pixels[size_t(y) * size_t(info.width) + size_t(x)];
            row[4 * x] = expand5(p >> 10 & 31);
            row[4 * x + 1] = expand5(p >> 5 & 31);
            row[4 * x + 2] = expand5(p & 31);
            row[4 * x + 3] = p & 0x8000 ? 255 : 0;
        }
    }
    const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace vxmedia

using vxmedia::Attach;
using vxmedia::err;
using vxmedia::g_faults;
using vxmedia::g_mu;
using vxmedia::g_rgn;
using vxmedia::Region;

extern "C" {

uint32_t BITMAP_S_GetdataSize(const BITMAP_S* pBitmap) {
    if (!pBitmap || pBitmap->mPixelFormat != PIXEL_FORMAT_RGB_1555) return 0;
    return pBitmap->mWidth * pBitmap->mHeight * 2;
}

ERRORTYPE AW_MPI_RGN_Create(RGN_HANDLE Handle, const RGN_ATTR_S* pstRegion) {
    if (!pstRegion) return err(EN_ERR_NULL_PTR);
    if (Handle < 0 || Handle >= vxmedia::kMaxRgn) return err(EN_ERR_INVALID_CHNID);
    const OVERLAY_ATTR_S& o = pstRegion->unAttr.stOverlay;
    // The sizes are checked while still unsigned, so the later casts to int and the pixel count
    // cannot overflow.
    if (pstRegion->enType != OVERLAY_RGN || o.mPixelFmt != PIXEL_FORMAT_RGB_1555 || o.mSize.Width == 0 ||
        o.mSize.Height == 0 || o.mSize.Width > vxmedia::kMaxSide || o.mSize.Height > vxmedia::kMaxSide)
        return err(EN_ERR_ILLEGAL_PARAM);
    std::lock_guard<std::mutex> lk(g_mu);
    if (g_rgn.count(Handle)) return err(EN_ERR_EXIST);
    Region& r = g_rgn[Handle];
    r.w = int(o.mSize.Width);
    r.h = int(o.mSize.Height);
    r.pix.assign(size_t(r.w) * size_t(r.h), 0);
    return SUCCESS;
}

// The attachments live in the region and go with it, so no detach is needed first.
ERRORTYPE AW_MPI_RGN_Destroy(RGN_HANDLE Handle) {
    std::lock_guard<std::mutex> lk(g_mu);
    return g_rgn.erase(Handle) ? SUCCESS : err(EN_ERR_UNEXIST);
}

ERRORTYPE AW_MPI_RGN_AttachToChn(RGN_HANDLE Handle, const MPP_CHN_S* pstChn, const RGN_CHN_ATTR_S* pstChnAttr) {
    if (!pstChn || !pstChnAttr) return err(EN_ERR_NULL_PTR);
    if (!vxmedia::takes(*pstChn) || pstChnAttr->enType != OVERLAY_RGN) return err(EN_ERR_ILLEGAL_PARAM);
    std::lock_guard<std::mutex> lk(g_mu);
    Region* r = vxmedia::find(Handle);
    if (!r) return err(EN_ERR_UNEXIST);
    for (const Attach& a : r->on)
        if (vxmedia::same_chn(a.chn, *pstChn)) {
            g_faults.push_back("attach " + std::to_string(Handle) + " to " + vxmedia::chn_text(*pstChn) +
                               ": already attached");
            return err(EN_ERR_EXIST);
        }
    // Both records are stored by value; changing the caller's structures afterwards has no effect
    // on the region.
    r->on.push_back(Attach{*pstChn, *pstChnAttr});
    return SUCCESS;
}

ERRORTYPE AW_MPI_RGN_DetachFromChn(RGN_HANDLE Handle, const MPP_CHN_S* pstChn) {
    if (!pstChn) return err(EN_ERR_NULL_PTR);
    std::lock_guard<std::mutex> lk(g_mu);
    Region* r = vxmedia::find(Handle);
    if (!r) return err(EN_ERR_UNEXIST);
    for (auto it = r->on.begin(); it != r->on.end(); ++it)
        if (vxmedia::same_chn(it->chn, *pstChn)) {
            // Erasing invalidates the iterator, so the loop must end here. Attaching admits no
            // duplicates, so there is no second match to look for.
            r->on.erase(it);
            return SUCCESS;
        }
    std::string on;
    for (const Attach& a : r->on) on += " " + vxmedia::chn_text(a.chn);
    g_faults.push_back("detach " + std::to_string(Handle) + " from " + vxmedia::chn_text(*pstChn) +
                       ": not attached there (on:" + (on.empty() ? std::string(" none") : on) + ")");
    return err(EN_ERR_UNEXIST);
}

ERRORTYPE AW_MPI_RGN_SetBitMap(RGN_HANDLE Handle, const BITMAP_S* pBitmap) {
    if (!pBitmap || !pBitmap->mpData) return err(EN_ERR_NULL_PTR);
    if (pBitmap->mPixelFormat != PIXEL_FORMAT_RGB_1555) return err(EN_ERR_ILLEGAL_PARAM);
    std::lock_guard<std::mutex> lk(g_mu);
    Region* r = vxmedia::find(Handle);
    if (!r) return err(EN_ERR_UNEXIST);
    const int w = int(pBitmap->mWidth), h = int(pBitmap->mHeight);
    if (w <= 0 || h <= 0 || w > r->w || h > r->h) return err(EN_ERR_ILLEGAL_PARAM);
    const uint16_t* src = static_cast<const uint16_t*>(pBitmap->mpData);
    // A bitmap may be smaller than the region. It goes to the top left corner, and clearing first
    // keeps the previous one from showing around it.
    std::fill(r->pix.begin(), r->pix.end(), uint16_t(0));
    // Copied by rows because the widths can differ: for a 100-wide bitmap in a 128-wide region,
    // row 2 goes from source pixel 200 to region pixel 256. Source rows must be packed without
    // padding.
    for (int y = 0; y < h; ++y)
        std::memcpy(r->pix.data() + size_t(y) * size_t(r->w), src + size_t(y) * size_t(w), size_t(w) * 2);
    ++r->bitmaps;
    // The watch gets the whole region as it now stands, cleared margin included, not just the
    // bitmap passed in.
    if (vxmedia::g_watch) vxmedia::g_watch(Handle, r->pix);
    return SUCCESS;
}

}  // extern "C"

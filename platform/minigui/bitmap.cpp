// Pictures: read from their files, scaled into their boxes.
#include <SDL2/SDL_image.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>

#include "minigui_impl.h"
#include "sim.h"

using namespace vxminigui;
using namespace vxminigui::impl;

namespace {

// Loads picture files as 32-bit ARGB pixels, draws them scaled into a context's box and releases
// them. LoadBitmapFromFile points bmBits into a surface that g.bitmaps owns under that same
// address; FillBoxWithBitmap borrows those pixels, and UnloadBitmap drops the entry, which frees
// them. Decoding and scaling run before the lock is taken, so other threads wait only for the
// table update or the final blit.
int64_t real_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Adds the real time of its scope to the pictures' account.
struct PictureTime {
    int64_t t0 = real_ns();
    PictureTime() = default;
    ~PictureTime() { g_picture_ns += real_ns() - t0; }
    PictureTime(const PictureTime&) = delete;
    PictureTime& operator=(const PictureTime&) = delete;
};

}  // namespace

extern "C" {

// Pictures are read from the file at every call: nothing is cached.
int LoadBitmapFromFile(HDC, PBITMAP pBitmap, const char* spFileName) {
    if (!pBitmap || !spFileName) return ERR_BMP_CANT_READ;
    // Cleared before the file is tried, so a load that fails after this leaves bmBits null, and
    // drawing or unloading that bitmap does nothing.
    memset(pBitmap, 0, sizeof *pBitmap);
    const std::string host = vxsim::host_path(spFileName);
    if (access(host.c_str(), R_OK) != 0) return ERR_BMP_CANT_READ;
    ErrorTextScope scope;
    PictureTime timed;
    SurfacePtr loaded(IMG_Load(host.c_str()), SDL_FreeSurface);
    if (!loaded) return ERR_BMP_UNKNOWN_TYPE;
    // A palette format has no alpha bits of its own, yet its entries or colour key can be
    // transparent, so such pictures are scanned after conversion too.
    const bool has_alpha = SDL_ISPIXELFORMAT_ALPHA(loaded->format->format) || loaded->format->palette;
    SurfacePtr argb(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0), SDL_FreeSurface);
    if (!argb) return ERR_BMP_MEM;
    // A picture whose pixels are all opaque is copied, not blended.
    bool translucent = false;
    for (int y = 0; has_alpha && !translucent && y < argb->h; ++y) {
        const uint32_t* row =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) + size_t(y) * argb->pitch);
        for (int x = 0; x < argb->w; ++x)
            if ((row[x] >> 24) != 0xFF) {
                translucent = true;
                break;
            }
    }
    pBitmap->bmType = translucent ? 1 : 0;
    pBitmap->bmBitsPerPixel = 32;
    pBitmap->bmBytesPerPixel = 4;
    pBitmap->bmAlpha = 255;
    pBitmap->bmWidth = uint32_t(argb->w);
    pBitmap->bmHeight = uint32_t(argb->h);
    pBitmap->bmPitch = uint32_t(argb->pitch);
    pBitmap->bmBits = static_cast<uint8_t*>(argb->pixels);
    Lock lk;
    // Read before argb is moved into the table; the move passes on the surface but leaves its
    // pixels in place, so bmBits stays valid until the entry goes.
    const void* key = argb->pixels;
    g.bitmaps.erase(key);
    g.bitmaps.emplace(key, State::Loaded{spFileName, std::move(argb)});
    return ERR_BMP_OK;
}

// Scales the picture into the box (a zero width or height takes the
// picture's own); a picture with an alpha channel is laid over what is there.
BOOL FillBoxWithBitmap(HDC hdc, int x, int y, int w, int h, const BITMAP* pBitmap) {
    if (!pBitmap || !pBitmap->bmBits) return FALSE;
    PictureTime timed;
    if (w <= 0) w = int(pBitmap->bmWidth);
    if (h <= 0) h = int(pBitmap->bmHeight);
    SurfacePtr pic(SDL_CreateRGBSurfaceWithFormatFrom(pBitmap->bmBits, int(pBitmap->bmWidth), int(pBitmap->bmHeight),
                                                      32, int(pBitmap->bmPitch), SDL_PIXELFORMAT_ARGB8888),
                   SDL_FreeSurface);
    if (!pic) return FALSE;
    // Blending here would multiply colour by alpha while scaling and again in the final blit: 200
    // at alpha 128 would land on black as about 50, not 100.
    SDL_SetSurfaceBlendMode(pic.get(), SDL_BLENDMODE_NONE);
    SurfacePtr scaled{nullptr, SDL_FreeSurface};
    if (w != int(pBitmap->bmWidth) || h != int(pBitmap->bmHeight)) {
        scaled = make_surface(w, h);
        if (!scaled) return FALSE;
        SDL_BlitScaled(pic.get(), nullptr, scaled.get(), nullptr);
    }
    SDL_Surface* from = scaled ? scaled.get() : pic.get();
    SDL_SetSurfaceBlendMode(from, pBitmap->bmType ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    Lock lk;
    Dc* dc = find_dc(hdc);
    if (!dc) return FALSE;
    const SDL_Rect box{x, y, w, h};
    auto it = g.bitmaps.find(pBitmap->bmBits);
    log_op(Op::Picture, *dc, it == g.bitmaps.end() ? "" : it->second.path, box, 0);
    each_clip(*dc, [&] {
        // SDL_BlitSurface writes the clipped rectangle back, so each clip starts from a fresh copy
        // of the box.
        SDL_Rect to = box;
        SDL_BlitSurface(from, nullptr, dc->surf, &to);
    });
    return TRUE;
}

void UnloadBitmap(PBITMAP pBitmap) {
    if (!pBitmap || !pBitmap->bmBits) return;
    Lock lk;
    // Other copies of this BITMAP dangle after the erase; the null below makes a second unload of
    // this one harmless.
    g.bitmaps.erase(pBitmap->bmBits);
    pBitmap->bmBits = nullptr;
}

}  // extern "C"

// A picture the board saved ("save monitor" PNG), read back for pixel probes:
// what a person at the monitor would see at a place.
#ifndef VX_TEST_SAVED_PICTURE_H
#define VX_TEST_SAVED_PICTURE_H

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace vxtest {

struct SavedPicture {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;  // 0xAARRGGBB, row after row

    bool ok() const { return width > 0 && height > 0; }
    // The pixel at (x, y); 0 outside the picture.
    uint32_t at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        return argb[size_t(y) * size_t(width) + size_t(x)];
    }
    // Pixels of the box (x, y, w, h) that differ from `other`'s by more than
    // tol in any colour.
    int differing(const SavedPicture& other, int x, int y, int w, int h, int tol = 24) const;
};

// Each colour of a and b within tol of the other's.
inline bool near_colour(uint32_t a, uint32_t b, int tol = 24) {
    for (int s = 0; s < 24; s += 8)
        if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > tol) return false;
    return true;
}

inline int SavedPicture::differing(const SavedPicture& other, int x, int y, int w, int h, int tol) const {
    int n = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) n += !near_colour(at(i, j), other.at(i, j), tol);
    return n;
}

// The picture of a PNG file; !ok() when it cannot be read.
inline SavedPicture load_picture(const std::string& path) {
    SavedPicture p;
    SDL_Surface* s = IMG_Load(path.c_str());
    if (!s) return p;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    if (!argb) return p;
    p.width = argb->w;
    p.height = argb->h;
    p.argb.resize(size_t(p.width) * size_t(p.height));
    for (int y = 0; y < p.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) +
                                                            size_t(y) * size_t(argb->pitch));
        std::copy(row, row + p.width, p.argb.begin() + ptrdiff_t(size_t(y) * size_t(p.width)));
    }
    SDL_FreeSurface(argb);
    return p;
}

}  // namespace vxtest

#endif

// The document scene: all positions are fractions of the picture size, so
// every capture size shows the same page.
#include "scene.h"

#include "media_sim.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vxscene {
namespace {

constexpr int kCounterBits = 16;
// The counter row: a black start block, 16 bit blocks, a white stop block.
constexpr int kCounterCells = kCounterBits + 2;

struct Rect {
    int x, y, w, h;
};

uint8_t clamp8(int v) { return static_cast<uint8_t>(std::min(255, std::max(0, v))); }

Rect place(const Picture& p, const Look& look, Rect r) {
    if (look.mirror) r.x = p.width - r.x - r.w;
    if (look.flip) r.y = p.height - r.y - r.h;
    return r;
}

void fill_luma(const Picture& p, Rect r, uint8_t v) {
    const int x0 = std::max(0, r.x), x1 = std::min(p.width, r.x + r.w);
    const int y0 = std::max(0, r.y), y1 = std::min(p.height, r.y + r.h);
    if (x1 <= x0) return;
    for (int y = y0; y < y1; ++y) std::memset(p.y + size_t(y) * p.y_stride + x0, v, size_t(x1 - x0));
}

void fill_chroma(const Picture& p, Rect r, uint8_t u, uint8_t v) {
    const int x0 = std::max(0, r.x) / 2, x1 = std::min(p.width, r.x + r.w) / 2;
    int y0 = std::max(0, r.y), y1 = std::min(p.height, r.y + r.h);
    if (!p.chroma_full_height) {
        y0 /= 2;
        y1 /= 2;
    }
    for (int y = y0; y < y1; ++y) {
        uint8_t* row = p.uv + size_t(y) * p.uv_stride;
        for (int x = x0; x < x1; ++x) {
            row[2 * x] = p.chroma_vu ? v : u;
            row[2 * x + 1] = p.chroma_vu ? u : v;
        }
    }
}

// Counter cell: a row centred near the top of the page, each cell a
// fortieth of the width, its edges at fractions of the width so that a
// picture scaled to another size still reads (no cell narrower than 8).
Rect counter_cell(const Picture& p, int i) {
    const int y0 = p.height / 20;
    if (p.width < 8 * 40) {
        const int x0 = (p.width - kCounterCells * 8) / 2;
        return Rect{x0 + i * 8, y0, 8, 8};
    }
    const int first = (40 - kCounterCells) / 2;
    const int x = p.width * (first + i) / 40, x1 = p.width * (first + i + 1) / 40;
    return Rect{x, y0, x1 - x, p.width / 40};
}

}  // namespace

void render_page(const Picture& pic, const Look& look) {
    const int W = pic.width, H = pic.height;
    const int off = look.luma_offset;
    // The page is laid out at the picture's size and drawn as large as the
    // lens magnifies it, its middle on the picture's: every edge as sharp at
    // the tele end as at the wide end.
    const double zoom = std::max(1.0, look.zoom);
    auto sx = [&](double x) { return int(std::lround((x - W / 2.0) * zoom + W / 2.0)); };
    auto sy = [&](double y) { return int(std::lround((y - H / 2.0) * zoom + H / 2.0)); };
    auto ink = [&](double x0, double y0, double x1, double y1, int v) {
        const Rect r{sx(x0), sy(y0), sx(x1) - sx(x0), sy(y1) - sy(y0)};
        fill_luma(pic, place(pic, look, r), clamp8(v + off));
    };
    auto luma = [&](Rect r, int v) { ink(r.x, r.y, r.x + r.w, r.y + r.h, v); };
    // Paper and neutral chroma.
    for (int y = 0; y < H; ++y) std::memset(pic.y + size_t(y) * pic.y_stride, clamp8(kPaper + off), size_t(W));
    const int ch = pic.chroma_full_height ? H : H / 2;
    for (int y = 0; y < ch; ++y) std::memset(pic.uv + size_t(y) * pic.uv_stride, 128, size_t(W & ~1));

    // Text lines: words of pseudo-random widths (fixed seed) in the middle band.
    uint32_t seed = 12345;
    auto rnd = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % uint32_t(n));
    };
    // A word's letters show once the lens magnifies them to a few pixels:
    // stems and bars of a sixth of a letter, in four shapes.
    auto word_of_letters = [&](Rect r, uint32_t id) {
        const int n = std::max(1, int(r.w / (r.h * 0.8)));
        const double pitch = double(r.w) / n, s = r.h / 6.0;
        for (int j = 0; j < n; ++j) {
            const double x0 = r.x + j * pitch, x1 = x0 + pitch - 1.5 * s, y0 = r.y, y1 = r.y + r.h;
            const uint32_t shape = ((id * 2654435761u + uint32_t(j) * 40503u) >> 13) % 4;
            ink(x0, y0, x0 + s, y1, kInk);                                            // every letter's stem
            if (shape == 1 || shape == 2) ink(x1 - s, y0, x1, y1, kInk);              // a second stem
            if (shape != 0) ink(x0, y0, x1, y0 + s, kInk);                            // a top bar
            if (shape >= 2) ink(x0, y1 - s, x1, y1, kInk);                            // a bottom bar
            if (shape == 3) ink(x0, (y0 + y1 - s) / 2, x1, (y0 + y1 + s) / 2, kInk);  // a middle bar
        }
    };
    const int line_h = std::max(4, H / 36);
    const int left = W / 10, right = W - W / 10;
    uint32_t words = 0;
    for (int line = 0; line < 12; ++line) {
        const int y = H / 6 + line * line_h * 3 / 2;
        int x = left;
        while (x < right) {
            const int word = std::max(2, W / 60 + rnd(std::max(1, W / 25)));
            const Rect r{x, y, std::min(word, right - x), line_h * 2 / 3};
            if (zoom >= 2)
                word_of_letters(r, ++words);
            else
                luma(r, kInk);
            x += word + std::max(2, W / 120);
        }
    }
    // Fine edges: one-pixel lines, vertical and horizontal, lower left.
    const Rect fine{W / 10, H * 7 / 10, W / 5, H / 8};
    for (int x = 0; x < fine.w; x += 2) luma(Rect{fine.x + x, fine.y, 1, fine.h / 2}, kInk);
    for (int y = fine.h / 2; y < fine.h; y += 2) luma(Rect{fine.x, fine.y + y, fine.w, 1}, kInk);
    // Coarse edges: a checkerboard of large squares, lower middle.
    const int sq = std::max(4, W / 32);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c)
            if ((r + c) % 2 == 0) luma(Rect{W * 4 / 10 + c * sq, H * 7 / 10 + r * sq, sq, sq}, kInk);
    // Grey scale: eight steps along the bottom.
    const int step_w = (W * 8 / 10) / 8;
    for (int i = 0; i < 8; ++i) luma(Rect{W / 10 + i * step_w, H * 9 / 10, step_w, H / 20}, 16 + i * 30);
    // A red stamp, upper right, so colour survives the path too.
    const Rect stamp = place(
        pic, look,
        Rect{sx(W * 8 / 10), sy(H / 6), sx(W * 8 / 10 + W / 12) - sx(W * 8 / 10), sy(H / 6 + H / 12) - sy(H / 6)});
    fill_luma(pic, stamp, clamp8(82 + off));
    fill_chroma(pic, stamp, 90, 240);
}

void draw_counter(const Picture& pic, const Look& look, uint32_t count) {
    for (int i = 0; i < kCounterCells; ++i) {
        bool dark;
        if (i == 0)
            dark = true;
        else if (i == kCounterCells - 1)
            dark = false;
        else
            dark = (count >> (kCounterBits - i)) & 1u;
        fill_luma(pic, place(pic, look, counter_cell(pic, i)), dark ? 16 : 235);
    }
}

int read_counter(const uint8_t* y, int width, int height, int stride) {
    Picture p{const_cast<uint8_t*>(y), nullptr, width, height, stride, 0, false};
    auto level = [&](int i) {
        const Rect r = counter_cell(p, i);
        int sum = 0, n = 0;
        for (int dy = r.h / 4; dy < r.h * 3 / 4; ++dy)
            for (int dx = r.w / 4; dx < r.w * 3 / 4; ++dx) {
                sum += y[size_t(r.y + dy) * stride + r.x + dx];
                ++n;
            }
        return n ? sum / n : 0;
    };
    const Rect first = counter_cell(p, 0), last = counter_cell(p, kCounterCells - 1);
    if (first.x < 0 || last.x + last.w > width || first.y + first.h > height) return -1;  // too small to hold it
    if (level(0) > 80 || level(kCounterCells - 1) < 170) return -1;
    int v = 0;
    for (int i = 1; i <= kCounterBits; ++i) v = (v << 1) | (level(i) < 128 ? 1 : 0);
    return v;
}

namespace {

// Seven segments of a digit box (w x h): top, upper right, lower right,
// bottom, lower left, upper left, middle; and the segments each digit lights.
constexpr uint8_t kDigitSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

Rect segment(int x, int y, int w, int h, int s) {
    const int t = std::max(1, h / 7), half = h / 2;
    switch (s) {
    case 0:
        return Rect{x, y, w, t};
    case 1:
        return Rect{x + w - t, y, t, half};
    case 2:
        return Rect{x + w - t, y + half, t, h - half};
    case 3:
        return Rect{x, y + h - t, w, t};
    case 4:
        return Rect{x, y + half, t, h - half};
    case 5:
        return Rect{x, y, t, half};
    default:
        return Rect{x, y + half - t / 2, w, t};
    }
}

// The clock's glyphs: eight digits, colons between hours, minutes and
// seconds and a point before the hundredths; each a box of the counter
// cell's height.
struct ClockLayout {
    int h, digit_w, sep_w, gap;
    int width() const { return 8 * (digit_w + gap) + 3 * (sep_w + gap) + gap; }
};

ClockLayout clock_layout(const Picture& p) {
    const int h = counter_cell(p, 0).h;
    return ClockLayout{h, std::max(2, h * 3 / 5), std::max(1, h / 4), std::max(1, h / 5)};
}

Rect clock_rect(const Picture& p) {
    const ClockLayout l = clock_layout(p);
    const Rect first = counter_cell(p, 0);
    return Rect{std::max(0, first.x - l.h - l.width()), first.y, l.width(), l.h};
}

// A square the size of a counter cell, two cells right of the counter.
Rect marker_rect(const Picture& p) {
    const Rect last = counter_cell(p, kCounterCells - 1);
    return Rect{std::min(p.width - last.w, last.x + 2 * last.w), last.y, last.w, last.h};
}

}  // namespace

void draw_clock(const Picture& pic, const Look& look, uint64_t board_us) {
    const ClockLayout l = clock_layout(pic);
    const Rect box = clock_rect(pic);
    fill_luma(pic, place(pic, look, box), 16);
    const uint64_t s = board_us / 1000000;
    const int hours = int(s / 3600 % 24), minutes = int(s / 60 % 60), seconds = int(s % 60);
    const int hundredths = int(board_us / 10000 % 100);
    const int digits[8] = {hours / 10,   hours % 10,   minutes / 10,    minutes % 10,
                           seconds / 10, seconds % 10, hundredths / 10, hundredths % 10};
    int x = box.x + l.gap;
    for (int i = 0; i < 8; ++i) {
        for (int k = 0; k < 7; ++k)
            if ((kDigitSegments[digits[i]] >> k) & 1)
                fill_luma(pic, place(pic, look, segment(x, box.y, l.digit_w, l.h, k)), 235);
        x += l.digit_w + l.gap;
        if (i % 2 == 1 && i < 7) {
            const int dot = std::max(1, l.h / 7);
            const int cx = x + (l.sep_w - dot) / 2;
            if (i == 5) {
                fill_luma(pic, place(pic, look, Rect{cx, box.y + l.h - dot, dot, dot}), 235);
            } else {
                fill_luma(pic, place(pic, look, Rect{cx, box.y + l.h / 3 - dot / 2, dot, dot}), 235);
                fill_luma(pic, place(pic, look, Rect{cx, box.y + l.h * 2 / 3 - dot / 2, dot, dot}), 235);
            }
            x += l.sep_w + l.gap;
        }
    }
}

void draw_marker(const Picture& pic, const Look& look, bool lit) {
    fill_luma(pic, place(pic, look, marker_rect(pic)), lit ? 235 : 16);
}

Box clock_box(int width, int height) {
    const Rect r = clock_rect(Picture{nullptr, nullptr, width, height, width, 0, false});
    return Box{r.x, r.y, r.w, r.h};
}

Box marker_box(int width, int height) {
    const Rect r = marker_rect(Picture{nullptr, nullptr, width, height, width, 0, false});
    return Box{r.x, r.y, r.w, r.h};
}

void render_desktop(const Picture& pic) {
    const int W = pic.width, H = pic.height;
    auto fill = [&](Rect r, uint8_t y, uint8_t u, uint8_t v) {
        fill_luma(pic, r, y);
        fill_chroma(pic, r, u, v);
    };
    fill(Rect{0, 0, W, H}, 96, 150, 90);                 // the background
    fill(Rect{0, H - H / 24, W, H / 24}, 40, 128, 128);  // the task bar
    // Two windows, the second over the first: title bar, close box, body
    // with lines of text.
    const Rect windows[2] = {{W / 12, H / 8, W / 2, H / 2}, {W * 5 / 12, H * 3 / 10, W / 2, H / 2}};
    for (const Rect& w : windows) {
        const int bar = std::max(4, H / 30);
        fill(w, 235, 128, 128);
        fill(Rect{w.x, w.y, w.w, bar}, 60, 170, 110);
        fill(Rect{w.x + w.w - bar, w.y, bar, bar}, 80, 100, 220);
        const int line = std::max(2, H / 60);
        for (int y = w.y + 2 * bar; y + line < w.y + w.h - bar; y += 2 * line)
            fill_luma(pic, Rect{w.x + bar, y, (w.w - 2 * bar) * (3 + (y / line) % 5) / 8, line}, 40);
    }
}

void draw_desktop_clock(const Picture& pic, uint64_t board_us) {
    const int h = std::max(6, pic.height / 36), dw = std::max(3, h * 3 / 5), gap = std::max(1, h / 5);
    const uint64_t s = board_us / 1000000;
    const int v[3] = {int(s / 3600 % 24), int(s / 60 % 60), int(s % 60)};
    int x = pic.width - 6 * (dw + gap) - 4 * gap - 2 * h;
    const int y = pic.height - pic.height / 24 + (pic.height / 24 - h) / 2;
    fill_luma(pic, Rect{x - gap, y - gap, pic.width - x, h + 2 * gap}, 40);
    for (int i = 0; i < 6; ++i) {
        const int d = i % 2 ? v[i / 2] % 10 : v[i / 2] / 10;
        for (int k = 0; k < 7; ++k)
            if ((kDigitSegments[d] >> k) & 1) fill_luma(pic, segment(x, y, dw, h, k), 220);
        x += dw + gap + (i % 2 ? 2 * gap : 0);
    }
}

bool read_marker(const uint8_t* y, int width, int height, int stride) {
    const Rect r = marker_rect(Picture{const_cast<uint8_t*>(y), nullptr, width, height, stride, 0, false});
    if (r.x < 0 || r.y + r.h > height) return false;
    int sum = 0, n = 0;
    for (int dy = r.h / 4; dy < r.h * 3 / 4; ++dy)
        for (int dx = r.w / 4; dx < r.w * 3 / 4; ++dx, ++n) sum += y[size_t(r.y + dy) * stride + r.x + dx];
    return n > 0 && sum / n >= 128;
}

}  // namespace vxscene

namespace vxmedia {

int read_frame_counter(const uint8_t* luma, int width, int height, int stride) {
    return vxscene::read_counter(luma, width, height, stride);
}

SceneBox scene_clock_box(int width, int height) {
    const vxscene::Box b = vxscene::clock_box(width, height);
    return SceneBox{b.x, b.y, b.w, b.h};
}

SceneBox scene_marker_box(int width, int height) {
    const vxscene::Box b = vxscene::marker_box(width, height);
    return SceneBox{b.x, b.y, b.w, b.h};
}

bool read_scene_marker(const uint8_t* luma, int width, int height, int stride) {
    return vxscene::read_marker(luma, width, height, stride);
}

}  // namespace vxmedia

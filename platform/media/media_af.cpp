// The lens in front of the sensor and the ISP's autofocus statistics.
//
// The focus source says per cell how far the picture of a frame stands from
// sharp while it was exposed; a cell is blurred by a tent as wide as that
// many thousandths of the picture's width (continuous in the width, so the
// focus value has no steps). Capture blurs its frames the same way
// (media_vi.cpp).
//
// The sensor delivers a frame every 1/30 s from the ISP's run; the ISP
// measures a frame once it is complete, at the first request after it, so a
// request describes the frame before the one being exposed (where the lens
// stood a frame ago). The frame measured is the picture capture delivers: the
// page drawn at capture channel 0's size (kAfSensorWidth x kAfSensorHeight
// while there is none) with the brightness capture shows, turned by the
// sensor's mounting and the channel's mirror and flip, blurred by the lens
// at that size with its cells placed the same way. Capture's frame counter is
// not measured: the board stamps it after the lens, so it carries no blur. The statistics path averages it down by a whole factor
// to at most kAfStatsWidth pixels wide, adds the sensor's seeded noise
// (grown by the gain a dim page needs), and per cell sums the squares of a
// high-band filter (-1, 2, -1) and a low-band filter (-1, -1, 0, 1, 1), along
// the rows (h) and, on one line in nine, along the columns (v), scaled to the
// range of the board's ISP: a sharp page gives focus values of a few
// thousand after the plug-in's and the lens library's scaling, a blank page a
// few dozen. At the edge of the depth of field the blur spans 0.77 pixels of
// the measured copy, so the high band falls off gradually over several
// depths of field and the low band far beyond, as a real contrast curve.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "isp_stats.h"
#include "media_internal.h"
#include "media_sim.h"

namespace vxmedia {
namespace {

constexpr int kMaxIsp = 2;
constexpr uint64_t kFramePeriodUs = 1000000 / 30;
constexpr uint64_t kRequestUs = 1000;
constexpr int kVerticalEvery = 9;               // a cell's rows give a few lines
constexpr double kBlurPerDefocus = 1.0 / 1000;  // diameter in picture widths per depth of field
constexpr int kNoiseSize = 1 << 16;
constexpr int kSub = 16;  // the measured copy carries luma in 1/16 levels, for the noise
// Sums of squares (in luma levels) to the ISP's units, per band, for a copy
// of kRefPixels pixels (other sizes scale by their share of it).
constexpr double kHighGain = 0.016;
constexpr double kLowGain = 0.0025;
constexpr double kRefPixels = 384.0 * 216.0;

struct Cache {
    int64_t frame = -1;  // the frame measured, -1 none
    isp_af_stats_s stats{};
};

// The page's look beyond what the scene draws.
struct PageLook {
    Page page = Page::kDocument;
    double contrast = 1, light = 1;
};

std::mutex g_mu;
std::shared_ptr<const FocusSource> g_source;
PageLook g_look;
uint32_t g_scene_gen = 0;
double g_sigma = 2.0;
uint32_t g_seed = 1;
std::vector<int16_t> g_noise;  // kNoiseSize samples in 1/16 levels, empty until needed
AfStatsCounts g_counts;
int g_fail = 0;
Cache g_cache[kMaxIsp];
// The page as the sensor frame shows it (NV12), for a size and brightness.
std::vector<uint8_t> g_frame_page;
uint32_t g_frame_gen = ~0u;
int g_frame_w = 0, g_frame_h = 0, g_frame_bright = 0;
bool g_frame_mirror = false, g_frame_flip = false;
float g_frame_zoom = 1;
// The frame as the lens blurred it, and the blur it was made with: redone only
// when the blur or the page changes (as capture does), so a standing lens
// costs the filters alone.
std::vector<uint8_t> g_blurred;
float g_blurred_with[8][8];
uint32_t g_blurred_gen = ~0u;
std::vector<int32_t> g_luma;

uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

void make_noise() {
    g_noise.assign(kNoiseSize, 0);
    if (g_sigma <= 0) return;
    uint32_t s = g_seed;
    auto uniform = [&s] {
        s = mix(s + 0x9e3779b9U);
        return (double(s) + 0.5) / 4294967296.0;
    };
    const double sigma = g_sigma / std::max(0.01, g_look.light);
    for (int i = 0; i < kNoiseSize; i += 2) {
        const double r = std::sqrt(-2.0 * std::log(uniform())) * sigma * kSub;
        const double a = 2.0 * M_PI * uniform();
        g_noise[size_t(i)] = int16_t(std::lround(std::clamp(r * std::cos(a), -32000.0, 32000.0)));
        g_noise[size_t(i) + 1] = int16_t(std::lround(std::clamp(r * std::sin(a), -32000.0, 32000.0)));
    }
}

// The blur of the cells of a frame exposed from..to, for a picture `width`
// wide, from the source given; the page's cells placed as `look` places the
// page.
bool blur_of(const std::shared_ptr<const FocusSource>& src, int width, uint64_t from, uint64_t to,
             const vxscene::Look& look, float (&diameter)[8][8], float* zoom) {
    *zoom = 1;
    if (!src || !*src) return false;
    Defocus d{};
    (*src)(from, to, d);
    *zoom = std::max(1.0f, d.magnification);
    const float cap = float(width) / 6;
    for (int c = 0; c < kAfGrid; ++c)
        for (int r = 0; r < kAfGrid; ++r)
            diameter[look.mirror ? kAfGrid - 1 - c : c][look.flip ? kAfGrid - 1 - r : r] =
                std::min(cap, std::fabs(d.cell[c][r]) * float(width * kBlurPerDefocus));
    return true;
}

// One box per cell: n whole neighbours on each side and a share f of the next.
struct Box {
    int n;
    float f, inv;
};
Box box_of(float diameter) {
    const int n = int(diameter / 2);
    return Box{n, (diameter - 2 * n) / 2, 1.0f / (1.0f + diameter)};
}

void draw_scene(const vxscene::Picture& pic, const vxscene::Look& look, const PageLook& page) {
    const int paper = std::min(255, std::max(0, vxscene::kPaper + look.luma_offset));
    if (page.page == Page::kDocument) {
        vxscene::render_page(pic, look);
    } else {
        for (int y = 0; y < pic.height; ++y) std::memset(pic.y + size_t(y) * pic.y_stride, paper, size_t(pic.width));
        const int rows = pic.chroma_full_height ? pic.height : pic.height / 2;
        for (int y = 0; y < rows; ++y) std::memset(pic.uv + size_t(y) * pic.uv_stride, 128, size_t(pic.width & ~1));
        if (page.page == Page::kEdge) {
            // Dark on the left half as the page lies; the look's mirror moves it.
            const uint8_t ink = uint8_t(std::min(255, std::max(0, vxscene::kInk + look.luma_offset)));
            const int half = pic.width / 2;
            for (int y = 0; y < pic.height; ++y)
                std::memset(pic.y + size_t(y) * pic.y_stride + (look.mirror ? pic.width - half : 0), ink, size_t(half));
        }
    }
    if (page.contrast == 1.0) return;
    // A faint page: every level drawn nearer the paper's.
    uint8_t map[256];
    for (int v = 0; v < 256; ++v)
        map[v] = uint8_t(std::clamp(std::lround(paper + (v - paper) * page.contrast), 0L, 255L));
    for (int y = 0; y < pic.height; ++y) {
        uint8_t* row = pic.y + size_t(y) * pic.y_stride;
        for (int x = 0; x < pic.width; ++x) row[x] = map[row[x]];
    }
}

// The blur's sample loops stand in for optics, as the codecs beside them stand
// in for the board's hardware. They work on buffers sized here and are left
// out of the sanitizers' checks, which made every stepped frame several times
// slower and checked none of the firmware's own accesses.
#define VX_OPTICS_LOOP __attribute__((no_sanitize("address", "undefined")))

VX_OPTICS_LOOP uint8_t to8(float v) {
    v += 0.5f;  // by hand: a library helper would be checked again
    return v <= 0.0f ? 0 : v >= 255.0f ? 255 : uint8_t(v);
}

// Measures frame `frame`, exposed from..to, as capture delivers it at w x h
// with its brightness, mirror and flip (`look`).
void measure(Cache& out, int64_t frame, uint64_t from, uint64_t to, int w, int h, vxscene::Look look,
             const std::shared_ptr<const FocusSource>& src) {
    float diameter[8][8];
    float zoom = 1;
    const bool blurred = blur_of(src, w, from, to, look, diameter, &zoom);
    look.zoom = zoom;
    if (g_frame_gen != g_scene_gen || g_frame_w != w || g_frame_h != h || g_frame_bright != look.luma_offset ||
        g_frame_mirror != look.mirror || g_frame_flip != look.flip || g_frame_zoom != zoom) {
        g_blurred_gen = ~0u;
        g_frame_page.resize(size_t(w) * h * 3 / 2);
        vxscene::Picture pic{g_frame_page.data(), g_frame_page.data() + size_t(w) * h, w, h, w, w, false};
        draw_scene(pic, look, g_look);
        g_frame_gen = g_scene_gen;
        g_frame_w = w;
        g_frame_h = h;
        g_frame_bright = look.luma_offset;
        g_frame_mirror = look.mirror;
        g_frame_flip = look.flip;
        g_frame_zoom = zoom;
    }
    const uint8_t* frame_luma = g_frame_page.data();
    if (blurred) {
        if (g_blurred_gen != g_scene_gen || std::memcmp(diameter, g_blurred_with, sizeof diameter) != 0) {
            g_blurred.resize(size_t(w) * h);
            detail::blur_cells(frame_luma, g_blurred.data(), w, h, w, diameter);
            std::memcpy(g_blurred_with, diameter, sizeof diameter);
            g_blurred_gen = g_scene_gen;
        }
        frame_luma = g_blurred.data();
    }
    // The statistics path's copy: whole-factor averages of the frame.
    const int f = (w + kAfStatsWidth - 1) / kAfStatsWidth;
    const int kW = w / f, kH = h / f;
    if (g_noise.empty()) make_noise();
    // Each frame reads the noise table from its own start with its own odd stride.
    const uint32_t hash = mix(g_seed ^ mix(uint32_t(frame) * 2654435761U));
    uint32_t k = hash & (kNoiseSize - 1);
    const uint32_t stride = (mix(hash) | 1) & (kNoiseSize - 1);
    g_luma.resize(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            int sum = 0;
            for (int dy = 0; dy < f; ++dy) {
                const uint8_t* p = frame_luma + size_t(y * f + dy) * w + size_t(x) * f;
                for (int dx = 0; dx < f; ++dx) sum += p[dx];
            }
            g_luma[size_t(y) * kW + x] = sum * kSub / (f * f) + g_noise[k];
            k = (k + stride) & (kNoiseSize - 1);
        }

    int64_t hd1[8][8] = {}, hd2[8][8] = {}, vd1[8][8] = {}, vd2[8][8] = {};
    const int cw = kW / 8, ch = kH / 8;
    for (int y = 0; y < ch * 8; ++y) {
        const int32_t* p = g_luma.data() + size_t(y) * kW;
        const int r = y / ch;
        // The vertical filters run on one line in kVerticalEvery (the ISP keeps
        // few line buffers), the middle one of each group, inside the picture.
        const bool vertical = y % kVerticalEvery == kVerticalEvery / 2 && y >= 2 && y < kH - 2;
        for (int c = 0; c < 8; ++c) {
            int64_t h1 = 0, h2 = 0, v1 = 0, v2 = 0;
            for (int x = std::max(2, c * cw); x < std::min(kW - 2, (c + 1) * cw); ++x) {
                const int64_t f1 = 2 * p[x] - p[x - 1] - p[x + 1];
                const int64_t f2 = p[x + 1] + p[x + 2] - p[x - 1] - p[x - 2];
                h1 += f1 * f1;
                h2 += f2 * f2;
            }
            if (vertical) {
                for (int x = c * cw; x < (c + 1) * cw; ++x) {
                    const int64_t f1 = 2 * p[x] - p[x - kW] - p[x + kW];
                    const int64_t f2 = p[x + kW] + p[x + 2 * kW] - p[x - kW] - p[x - 2 * kW];
                    v1 += f1 * f1;
                    v2 += f2 * f2;
                }
            }
            hd1[c][r] += h1;
            hd2[c][r] += h2;
            vd1[c][r] += v1;
            vd2[c][r] += v2;
        }
    }
    const double units = kRefPixels / (double(kW) * kH) / (kSub * kSub);
    for (int c = 0; c < 8; ++c)
        for (int r = 0; r < 8; ++r) {
            out.stats.af_h_d1[c][r] = HW_U64(double(hd1[c][r]) * units * kHighGain);
            out.stats.af_h_d2[c][r] = HW_U64(double(hd2[c][r]) * units * kLowGain);
            out.stats.af_v_d1[c][r] = HW_U64(double(vd1[c][r]) * units * kHighGain);
            out.stats.af_v_d2[c][r] = HW_U64(double(vd2[c][r]) * units * kLowGain);
        }
    out.stats.af_count = HW_U64(frame);
    out.frame = frame;
}

}  // namespace

namespace detail {

void render_scene(const vxscene::Picture& pic, const vxscene::Look& look) {
    PageLook page;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        page = g_look;
    }
    draw_scene(pic, look, page);
}

uint32_t scene_generation() {
    std::lock_guard<std::mutex> lk(g_mu);
    return g_scene_gen;
}

bool lens_blur(int width, uint64_t from_us, uint64_t to_us, const vxscene::Look& look, float (&diameter)[8][8],
               float* zoom) {
    std::shared_ptr<const FocusSource> src;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        src = g_source;
    }
    return blur_of(src, width, from_us, to_us, look, diameter, zoom);
}

}  // namespace detail

namespace {

VX_OPTICS_LOOP void box_cells(const uint8_t* src, uint8_t* dst, int w, int h, int stride,
                              const float (&diameter)[8][8]) {
    thread_local std::vector<int32_t> prefix;   // one row's
    thread_local std::vector<int32_t> columns;  // running sums by columns, the rows a box reaches
    thread_local std::vector<uint8_t> tmp;
    tmp.resize(size_t(w) * h);
    Box box[8][8];
    for (int c = 0; c < 8; ++c)
        for (int r = 0; r < 8; ++r) box[c][r] = box_of(diameter[c][r]);
    // Along the rows, each row padded with copies of its end samples so that
    // no box needs clamping.
    int pad = 1;
    for (const auto& col : box)
        for (const Box& b : col) pad = std::max(pad, b.n + 1);
    thread_local std::vector<int32_t> line;
    line.resize(size_t(w) + 2 * pad);
    prefix.resize(line.size() + 1);
    for (int y = 0; y < h; ++y) {
        const uint8_t* p = src + size_t(y) * stride;
        uint8_t* o = tmp.data() + size_t(y) * w;
        const int r = y * 8 / h;
        int32_t* q = line.data() + pad;  // q[-pad .. w + pad - 1]
        for (int x = -pad; x < 0; ++x) q[x] = p[0];
        for (int x = 0; x < w; ++x) q[x] = p[x];
        for (int x = w; x < w + pad; ++x) q[x] = p[w - 1];
        int32_t* sum = prefix.data() + pad;  // sum[x] = q[-pad] + .. + q[x - 1]
        sum[-pad] = 0;
        for (int x = -pad; x < w + pad; ++x) sum[x + 1] = sum[x] + q[x];
        for (int c = 0; c < 8; ++c) {
            const Box b = box[c][r];
            const int x0 = c * w / 8, x1 = (c + 1) * w / 8;
            if (b.n == 0 && b.f < 1.0f / 512) {
                std::memcpy(o + x0, p + x0, size_t(x1 - x0));
                continue;
            }
            for (int x = x0; x < x1; ++x) {
                const float s = float(sum[x + b.n + 1] - sum[x - b.n]) + b.f * float(q[x - b.n - 1] + q[x + b.n + 1]);
                o[x] = to8(s * b.inv);
            }
        }
    }
    // Along the columns, from running sums of whole rows (row order keeps it
    // cache friendly). Sum k covers rows 0..k-1; row y's boxes read sums
    // y - pad + 1 .. y + pad only, so a ring of them is kept and not the
    // whole picture's (tens of megabytes a thread at the largest captures).
    const int ring = std::min(h + 1, 2 * pad + 2);
    columns.resize(size_t(w) * ring);
    auto sums = [&](int k) { return columns.data() + size_t(k % ring) * w; };
    std::fill(sums(0), sums(0) + w, 0);
    int made = 0;  // sums 0..made are ready
    auto row = [&](int y) { return tmp.data() + size_t(std::min(h - 1, std::max(0, y))) * w; };
    for (int y = 0; y < h; ++y) {
        for (const int need = std::min(h, y + pad); made < need; ++made) {
            const int32_t* a = sums(made);
            int32_t* n = sums(made + 1);
            const uint8_t* t = tmp.data() + size_t(made) * w;
            for (int x = 0; x < w; ++x) n[x] = a[x] + t[x];
        }
        uint8_t* o = dst + size_t(y) * stride;
        const int r = y * 8 / h;
        for (int c = 0; c < 8; ++c) {
            const Box b = box[c][r];
            const int x0 = c * w / 8, x1 = (c + 1) * w / 8;
            if (b.n == 0 && b.f < 1.0f / 512) {
                std::memcpy(o + x0, row(y) + x0, size_t(x1 - x0));
                continue;
            }
            const int lo = std::max(0, y - b.n), hi = std::min(h - 1, y + b.n);
            const float below = float(lo - (y - b.n)), above = float((y + b.n) - hi);
            const int32_t* top = sums(lo);
            const int32_t* bottom = sums(hi + 1);
            const uint8_t *first = row(0), *last = row(h - 1);
            const uint8_t *before = row(y - b.n - 1), *after = row(y + b.n + 1);
            for (int x = x0; x < x1; ++x) {
                float s = float(bottom[x] - top[x]) + below * first[x] + above * last[x];
                s += b.f * float(before[x] + after[x]);
                o[x] = to8(s * b.inv);
            }
        }
    }
}

}  // namespace

namespace detail {

// Two boxes, each 0.7 of the diameter: a tent, whose response never turns
// negative, so more blur never brings fine detail back.
void blur_cells(const uint8_t* src, uint8_t* dst, int w, int h, int stride, const float (&diameter)[8][8]) {
    float d[8][8];
    for (int c = 0; c < 8; ++c)
        for (int r = 0; r < 8; ++r) d[c][r] = diameter[c][r] * 0.7f;
    box_cells(src, dst, w, h, stride, d);
    box_cells(dst, dst, w, h, stride, d);
}

void af_reset() {
    std::lock_guard<std::mutex> lk(g_mu);
    g_source.reset();
    g_look = PageLook{};
    ++g_scene_gen;
    g_sigma = 2.0;
    g_seed = 1;
    g_noise.clear();
    g_counts = AfStatsCounts{};
    g_fail = 0;
    for (Cache& c : g_cache) c = Cache{};
}

}  // namespace detail

void set_focus_source(FocusSource source) {
    auto src = source ? std::make_shared<const FocusSource>(std::move(source)) : nullptr;
    std::lock_guard<std::mutex> lk(g_mu);
    g_source = std::move(src);
    for (Cache& c : g_cache) c.frame = -1;
}

void set_page(Page page) {
    std::lock_guard<std::mutex> lk(g_mu);
    if (page == g_look.page) return;
    g_look.page = page;
    ++g_scene_gen;
    for (Cache& c : g_cache) c.frame = -1;
}

void set_page_look(double contrast, double light) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_look.contrast = std::clamp(contrast, 0.0, 1.0);
    g_look.light = std::clamp(light, 0.01, 1.0);
    ++g_scene_gen;
    g_noise.clear();
    for (Cache& c : g_cache) c.frame = -1;
}

void set_sensor_noise(double sigma, uint32_t seed) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_sigma = sigma;
    g_seed = seed;
    g_noise.clear();
    for (Cache& c : g_cache) c.frame = -1;
}

AfStatsCounts af_stats_counts() {
    std::lock_guard<std::mutex> lk(g_mu);
    return g_counts;
}

void fail_stats_reqs(int count) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_fail = count;
}

}  // namespace vxmedia

using namespace vxmedia;

extern "C" int isp_stats_req(int dev, struct isp_stats_context* context) {
    // The request copies the whole statistics record from the ISP driver,
    // which takes its time on the board; meanwhile the caller's other threads
    // run on (on the virtual clock, to the end of the instant the request
    // began in, so what they see of the statistics does not depend on how
    // the host schedules them).
    detail::sleep_us(kRequestUs);
    const detail::IspLook look = detail::isp_look(dev);
    int width = kAfSensorWidth, height = kAfSensorHeight;
    vxscene::Look frame_look;
    // The sensor's frames are capture's (a size too small to measure: the default).
    if (!detail::vi_frame_size(0, &width, &height, &frame_look) || width < 64 || height < 64) {
        width = kAfSensorWidth;
        height = kAfSensorHeight;
    }
    const uint64_t now = detail::now_us();
    std::lock_guard<std::mutex> lk(g_mu);
    ++g_counts.requests;
    if (!context || dev < 0 || dev >= kMaxIsp || !look.running || now < look.since_us || g_fail > 0) {
        if (g_fail > 0) --g_fail;
        ++g_counts.failed;
        return -1;
    }
    // Frames are counted from the run; the last complete one is measured,
    // once: requests within one frame share it.
    const int64_t frame = int64_t((now - look.since_us) / kFramePeriodUs) - 1;
    if (frame < 0) {
        ++g_counts.failed;  // the first frame is still being exposed
        return -1;
    }
    Cache& cache = g_cache[dev];
    if (frame != cache.frame) {
        const uint64_t from = look.since_us + uint64_t(frame) * kFramePeriodUs;
        frame_look.luma_offset = look.brightness / 2;
        measure(cache, frame, from, from + kFramePeriodUs, width, height, frame_look, g_source);
        ++g_counts.measured;
    }
    context->stats.af_stats = cache.stats;
    return 0;
}

// The lens in front of the sensor and the ISP's autofocus statistics.
//
// The focus source says per cell how far the picture stands from sharp; a
// cell is blurred by a tent as wide as that many thousandths of the picture's
// width (continuous in the width, so the focus value has no steps). Capture
// blurs its frames the same way (media_vi.cpp).
//
// The statistics of a frame are measured once, at the first request after the
// frame began (the sensor runs at 30 frames a second from the ISP's run), on a
// reduced copy of kAfStatsWidth x kAfStatsHeight: the page drawn at that size,
// blurred per cell (see kStatsBlur), plus seeded sensor noise. A cell is
// 48 x 27 pixels there, text strokes keep edges of a few pixels, and the blur
// at the edge of the depth of field (1.15 pixels) takes a clear share off the
// high band, so the focus value peaks within the depth of field; a frame costs
// a few milliseconds, a tenth of its period. Per cell the ISP sums the squares
// of a high-band filter (-1, 2, -1) and of a low-band filter
// (-1, -1, 0, 1, 1), along the rows (h) and, on one line in nine, along the
// columns (v), scaled to the range of the board's ISP: a sharp page gives
// focus values of a few thousand after the plug-in's and the lens library's
// scaling, a blank page a few dozen.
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

constexpr int kW = kAfStatsWidth;
constexpr int kH = kAfStatsHeight;
constexpr int kMaxIsp = 2;
constexpr uint64_t kFramePeriodUs = 1000000 / 30;
constexpr uint64_t kRequestUs = 1000;
constexpr int kVerticalEvery = 9;  // a cell's 27 rows give three lines
// The ISP filters the sensor's full resolution, ten times the copy's: there
// the blur at the edge of the depth of field spans pixels, in the copy a
// fraction of one. The copy takes the blur three times as wide for its size,
// so that its high band falls off within a few depths of field as the
// sensor's does and its low band still slopes far from focus.
constexpr int kStatsBlur = 3;
constexpr double kBlurPerDefocus = 1.0 / 1000;  // diameter in picture widths per depth of field
constexpr int kNoiseSize = 1 << 16;
constexpr int kSub = 16;  // the measured copy carries luma in 1/16 levels, for the noise
// Sums of squares (in luma levels) to the ISP's units, per band.
constexpr double kHighGain = 0.016;
constexpr double kLowGain = 0.0025;

struct Cache {
    int64_t frame = -1;  // the frame measured, -1 none
    isp_af_stats_s stats{};
};

std::mutex g_mu;
std::shared_ptr<const FocusSource> g_source;
Page g_page = Page::kDocument;
uint32_t g_scene_gen = 0;
double g_sigma = 2.0;
uint32_t g_seed = 1;
std::vector<int16_t> g_noise;  // kNoiseSize samples in 1/16 levels, empty until needed
AfStatsCounts g_counts;
int g_fail = 0;
Cache g_cache[kMaxIsp];
std::vector<uint8_t> g_page_small;  // the page at kW x kH, NV12
uint32_t g_page_small_gen = ~0u;
std::vector<uint8_t> g_blurred(size_t(kW) * kH);
std::vector<int32_t> g_luma(size_t(kW) * kH);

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
    for (int i = 0; i < kNoiseSize; i += 2) {
        const double r = std::sqrt(-2.0 * std::log(uniform())) * g_sigma * kSub;
        const double a = 2.0 * M_PI * uniform();
        g_noise[size_t(i)] = int16_t(std::lround(std::clamp(r * std::cos(a), -32000.0, 32000.0)));
        g_noise[size_t(i) + 1] = int16_t(std::lround(std::clamp(r * std::sin(a), -32000.0, 32000.0)));
    }
}

// The blur of the cells now for a picture `width` wide, from the source given.
bool blur_of(const std::shared_ptr<const FocusSource>& src, int width, float (&diameter)[8][8]) {
    if (!src || !*src) return false;
    Defocus d{};
    (*src)(d);
    const float cap = float(width) / 6;
    for (int c = 0; c < kAfGrid; ++c)
        for (int r = 0; r < kAfGrid; ++r)
            diameter[c][r] = std::min(cap, std::fabs(d.cell[c][r]) * float(width * kBlurPerDefocus));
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

void draw_scene(const vxscene::Picture& pic, const vxscene::Look& look, Page page) {
    if (page == Page::kDocument) return vxscene::render_page(pic, look);
    const uint8_t paper = uint8_t(std::min(255, std::max(0, vxscene::kPaper + look.luma_offset)));
    for (int y = 0; y < pic.height; ++y) std::memset(pic.y + size_t(y) * pic.y_stride, paper, size_t(pic.width));
    const int rows = pic.chroma_full_height ? pic.height : pic.height / 2;
    for (int y = 0; y < rows; ++y) std::memset(pic.uv + size_t(y) * pic.uv_stride, 128, size_t(pic.width & ~1));
}

uint8_t to8(float v) { return uint8_t(std::min(255.0f, std::max(0.0f, v + 0.5f))); }

void measure(Cache& out, int64_t frame, const std::shared_ptr<const FocusSource>& src) {
    if (g_page_small_gen != g_scene_gen) {
        g_page_small.resize(size_t(kW) * kH * 3 / 2);
        vxscene::Picture pic{g_page_small.data(), g_page_small.data() + size_t(kW) * kH, kW, kH, kW, kW, false};
        draw_scene(pic, vxscene::Look{}, g_page);
        g_page_small_gen = g_scene_gen;
    }
    float diameter[8][8];
    const uint8_t* luma = g_page_small.data();
    if (blur_of(src, kW * kStatsBlur, diameter)) {
        detail::blur_cells(luma, g_blurred.data(), kW, kH, kW, diameter);
        luma = g_blurred.data();
    }
    if (g_noise.empty()) make_noise();
    // Each frame reads the noise table from its own start with its own odd stride.
    const uint32_t h = mix(g_seed ^ mix(uint32_t(frame) * 2654435761U));
    uint32_t k = h & (kNoiseSize - 1);
    const uint32_t stride = (mix(h) | 1) & (kNoiseSize - 1);
    for (size_t i = 0; i < g_luma.size(); ++i) {
        g_luma[i] = luma[i] * kSub + g_noise[k];
        k = (k + stride) & (kNoiseSize - 1);
    }

    int64_t hd1[8][8] = {}, hd2[8][8] = {}, vd1[8][8] = {}, vd2[8][8] = {};
    constexpr int cw = kW / 8, ch = kH / 8;
    for (int y = 0; y < kH; ++y) {
        const int32_t* p = g_luma.data() + size_t(y) * kW;
        const int r = y / ch;
        // The vertical filters run on one line in kVerticalEvery (the ISP keeps
        // few line buffers), the middle one of each group.
        const bool vertical = y % kVerticalEvery == kVerticalEvery / 2;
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
    constexpr double kUnits = 1.0 / (kSub * kSub);
    for (int c = 0; c < 8; ++c)
        for (int r = 0; r < 8; ++r) {
            out.stats.af_h_d1[c][r] = HW_U64(double(hd1[c][r]) * kUnits * kHighGain);
            out.stats.af_h_d2[c][r] = HW_U64(double(hd2[c][r]) * kUnits * kLowGain);
            out.stats.af_v_d1[c][r] = HW_U64(double(vd1[c][r]) * kUnits * kHighGain);
            out.stats.af_v_d2[c][r] = HW_U64(double(vd2[c][r]) * kUnits * kLowGain);
        }
    out.stats.af_count = HW_U64(frame);
    out.frame = frame;
}

}  // namespace

namespace detail {

void render_scene(const vxscene::Picture& pic, const vxscene::Look& look) {
    Page page;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        page = g_page;
    }
    draw_scene(pic, look, page);
}

uint32_t scene_generation() {
    std::lock_guard<std::mutex> lk(g_mu);
    return g_scene_gen;
}

bool lens_blur(int width, float (&diameter)[8][8]) {
    std::shared_ptr<const FocusSource> src;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        src = g_source;
    }
    return blur_of(src, width, diameter);
}

}  // namespace detail

namespace {

void box_cells(const uint8_t* src, uint8_t* dst, int w, int h, int stride, const float (&diameter)[8][8]) {
    thread_local std::vector<int32_t> prefix;  // one row's, then the whole picture's by columns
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
    // Along the columns, from running sums of whole rows (row order keeps it cache friendly).
    prefix.resize(size_t(w) * (h + 1));
    std::fill(prefix.begin(), prefix.begin() + w, 0);
    for (int y = 0; y < h; ++y) {
        const int32_t* a = prefix.data() + size_t(y) * w;
        int32_t* n = prefix.data() + size_t(y + 1) * w;
        const uint8_t* t = tmp.data() + size_t(y) * w;
        for (int x = 0; x < w; ++x) n[x] = a[x] + t[x];
    }
    auto row = [&](int y) { return tmp.data() + size_t(std::min(h - 1, std::max(0, y))) * w; };
    for (int y = 0; y < h; ++y) {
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
            const int32_t* top = prefix.data() + size_t(lo) * w;
            const int32_t* bottom = prefix.data() + size_t(hi + 1) * w;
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
    g_page = Page::kDocument;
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
    if (page == g_page) return;
    g_page = page;
    ++g_scene_gen;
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
    const uint64_t now = detail::now_us();
    std::lock_guard<std::mutex> lk(g_mu);
    ++g_counts.requests;
    if (!context || dev < 0 || dev >= kMaxIsp || !look.running || now < look.since_us || g_fail > 0) {
        if (g_fail > 0) --g_fail;
        ++g_counts.failed;
        return -1;
    }
    // Frames are counted from the run; requests within one frame share it.
    const int64_t frame = int64_t((now - look.since_us) / kFramePeriodUs);
    Cache& cache = g_cache[dev];
    if (frame != cache.frame) {
        measure(cache, frame, g_source);
        ++g_counts.measured;
    }
    context->stats.af_stats = cache.stats;
    return 0;
}

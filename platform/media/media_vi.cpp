// Capture: capture channels (VIPPs) producing frames of the document scene at
// their output size and frame rate on the board clock. A virtual channel owns
// a few ION buffers; a frame handed out holds its buffer until released.
//
// The camera's sensor is mounted upside down (turned half a turn), as on the
// board: its channels show the page upright only while mirror and flip are
// both on, the picture the firmware's default roll asks for. The HDMI input's
// channels show their source as it comes.
#include <linux/videodev2.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "media_internal.h"
#include "media_sim.h"
#include "mpi_vi.h"
#include "scene.h"
#include "sim.h"

namespace vxmedia {
namespace {

constexpr int kMaxVipp = 8;
constexpr int kMaxVirChn = 4;
constexpr uint32_t kDefaultBufs = 5;
constexpr int kFirstHdmiInVipp = 4;  // 4 and 5 take the HDMI input, the others the sensor

struct Buffer {
    uint8_t* mem = nullptr;
    uint32_t phys = 0;
    bool held = false;
};

struct VirChn {
    bool enabled = false;
    int64_t next = 0;       // index of the next frame this channel may hand out
    uint32_t w = 0, h = 0;  // size of the buffers
    PIXEL_FORMAT_E fmt = PIXEL_FORMAT_YUV_SEMIPLANAR_420;
    std::vector<Buffer> bufs;
    ViStats stats;
};

struct Vipp {
    bool created = false;
    bool enabled = false;
    bool have_attr = false;
    VI_ATTR_S attr{};
    std::vector<VI_ATTR_S> attr_log;
    int mirror = 0, flip = 0;
    uint64_t t0 = 0;  // board time of enable
    std::map<int, VirChn> chns;
    // The page as last rendered, reused while size and look stay.
    std::vector<uint8_t> page;
    uint32_t page_w = 0, page_h = 0;
    PIXEL_FORMAT_E page_fmt = PIXEL_FORMAT_YUV_SEMIPLANAR_420;
    uint32_t page_gen = 0, page_scene = 0;
    int page_mirror = -1, page_flip = -1;
    float page_zoom = 1;
    // The page as the lens blurs it, while a focus source is installed, and
    // the blur it was made with: redone only when the blur changes.
    std::vector<uint8_t> blurred;
    float blur[8][8] = {};
};

std::mutex g_mu;
Vipp g_vipp[kMaxVipp];
int g_fail_get = 0;
int g_fail_create = 0;
int g_lost = 0;                          // frames whose channel was destroyed while they were held
bool g_clock = true;                     // the board clock and the second's marker over the page
int g_input_w = 1920, g_input_h = 1080;  // the picture the HDMI input's source sends

ERRORTYPE err(int code) { return MPP_ERR_CODE(MOD_ID_VIU, code); }

bool valid(VI_DEV dev) { return dev >= 0 && dev < kMaxVipp; }

// Mirror and flip as the picture comes out: the channel's settings on the
// sensor's mounting.
vxscene::Look look_of(const Vipp& v) {
    const bool sensor = &v - g_vipp < kFirstHdmiInVipp;
    vxscene::Look lk;
    lk.mirror = (v.mirror != 0) != sensor;
    lk.flip = (v.flip != 0) != sensor;
    return lk;
}

PIXEL_FORMAT_E fmt_of(uint32_t fourcc) {
    return fourcc == V4L2_PIX_FMT_NV61 ? PIXEL_FORMAT_YUV_SEMIPLANAR_422 : PIXEL_FORMAT_YUV_SEMIPLANAR_420;
}

size_t frame_bytes(uint32_t w, uint32_t h, PIXEL_FORMAT_E f) {
    const size_t luma = size_t(w) * h;
    return f == PIXEL_FORMAT_YUV_SEMIPLANAR_422 ? luma * 2 : luma * 3 / 2;
}

uint64_t period_us(const Vipp& v) {
    const uint32_t fps = v.attr.mFrameRate ? v.attr.mFrameRate : 30;
    return 1000000u / fps;
}

// Frames completed since enable.
int64_t completed(const Vipp& v, uint64_t now) { return now < v.t0 ? 0 : int64_t((now - v.t0) / period_us(v)); }

void free_bufs(VirChn& c) {
    for (Buffer& b : c.bufs) {
        if (b.held) ++g_lost;
        detail::ion_free(b.mem);
    }
    c.bufs.clear();
}

// The ISP's contrast spreads the luma around mid-grey (half to one and a
// half times at the ends of its range).
void apply_contrast(uint8_t* y, size_t n, int contrast) {
    if (contrast == 0) return;
    for (size_t i = 0; i < n; ++i) y[i] = uint8_t(std::clamp(128 + (int(y[i]) - 128) * (120 + contrast) / 120, 0, 255));
}

bool hdmi_in(const Vipp& v) { return &v - g_vipp >= kFirstHdmiInVipp; }

// The HDMI input's desktop as its source sends it, scaled (nearest sample)
// into the channel's picture.
void render_input(const vxscene::Picture& out) {
    const int sw = g_input_w, sh = g_input_h;
    std::vector<uint8_t> src(size_t(sw) * sh * 3 / 2);
    vxscene::render_desktop(vxscene::Picture{src.data(), src.data() + size_t(sw) * sh, sw, sh, sw, sw, false});
    for (int y = 0; y < out.height; ++y) {
        const uint8_t* in = src.data() + size_t(y * sh / out.height) * sw;
        uint8_t* o = out.y + size_t(y) * out.y_stride;
        for (int x = 0; x < out.width; ++x) o[x] = in[x * sw / out.width];
    }
    const int ch = out.chroma_full_height ? out.height : out.height / 2;
    for (int y = 0; y < ch; ++y) {
        const int sy = (out.chroma_full_height ? y : 2 * y) * sh / out.height / 2;
        const uint8_t* in = src.data() + size_t(sw) * sh + size_t(sy) * sw;
        uint8_t* o = out.uv + size_t(y) * out.uv_stride;
        for (int x = 0; x < out.width / 2; ++x) {
            const int sx = x * sw / out.width;
            o[2 * x] = in[2 * sx + (out.chroma_vu ? 1 : 0)];
            o[2 * x + 1] = in[2 * sx + (out.chroma_vu ? 0 : 1)];
        }
    }
}

// Renders the page for the channel's size, the current look and the lens's
// magnification when one of them changed.
void refresh_page(Vipp& v, const VirChn& c, float zoom) {
    const detail::IspLook look = detail::isp_look(0);  // one ISP serves every capture channel
    const uint32_t scene = detail::scene_generation();
    if (!v.page.empty() && v.page_w == c.w && v.page_h == c.h && v.page_fmt == c.fmt && v.page_gen == look.generation &&
        v.page_scene == scene && v.page_mirror == v.mirror && v.page_flip == v.flip && v.page_zoom == zoom)
        return;
    v.page.resize(frame_bytes(c.w, c.h, c.fmt));
    const bool full = c.fmt == PIXEL_FORMAT_YUV_SEMIPLANAR_422;  // and V before U, as the board's 4:2:2
    vxscene::Picture pic{v.page.data(), v.page.data() + size_t(c.w) * c.h, int(c.w), int(c.h), int(c.w), int(c.w), full,
                         full};
    if (hdmi_in(v)) {
        render_input(pic);
    } else {
        vxscene::Look lk = look_of(v);
        lk.luma_offset = look.brightness / 2;
        lk.zoom = zoom;
        detail::render_scene(pic, lk);
        apply_contrast(v.page.data(), size_t(c.w) * c.h, look.contrast);
    }
    v.blurred.clear();
    v.page_scene = scene;
    v.page_w = c.w;
    v.page_h = c.h;
    v.page_fmt = c.fmt;
    v.page_gen = look.generation;
    v.page_mirror = v.mirror;
    v.page_flip = v.flip;
    v.page_zoom = zoom;
}

// The page as the lens showed it while frame `index` was exposed; the lens's
// cells as the mounting and the channel's mirror and flip place them.
const std::vector<uint8_t>& seen_page(Vipp& v, const VirChn& c, int64_t index) {
    float blur[8][8];
    float zoom = 1;
    const uint64_t from = v.t0 + uint64_t(index) * period_us(v);
    if (hdmi_in(v)) {  // not seen through the lens
        refresh_page(v, c, zoom);
        return v.page;
    }
    const bool lens = detail::lens_blur(int(c.w), from, from + period_us(v), look_of(v), blur, &zoom);
    refresh_page(v, c, zoom);
    if (!lens) return v.page;
    if (v.blurred.size() != v.page.size()) {
        v.blurred = v.page;  // chroma as drawn; luma follows
    } else if (std::memcmp(blur, v.blur, sizeof blur) == 0) {
        return v.blurred;
    }
    detail::blur_cells(v.page.data(), v.blurred.data(), int(c.w), int(c.h), int(c.w), blur);
    std::memcpy(v.blur, blur, sizeof blur);
    return v.blurred;
}

// One board time for every channel: the clock shows when the frame's
// exposure began, the marker lights in the frame exposed over a whole second.
void draw_board_time(const vxscene::Picture& pic, const vxscene::Look& look, uint64_t from_us, uint64_t period) {
    vxscene::draw_clock(pic, look, from_us);
    const uint64_t second = (from_us + 999999) / 1000000 * 1000000;
    vxscene::draw_marker(pic, look, second < from_us + period);
}

void fill_frame(Vipp& v, VirChn& c, int slot, int64_t index, VIDEO_FRAME_INFO_S* f) {
    Buffer& b = c.bufs[size_t(slot)];
    const std::vector<uint8_t>& page = seen_page(v, c, index);
    std::memcpy(b.mem, page.data(), page.size());
    vxscene::Picture pic{b.mem,
                         b.mem + size_t(c.w) * c.h,
                         int(c.w),
                         int(c.h),
                         int(c.w),
                         int(c.w),
                         c.fmt == PIXEL_FORMAT_YUV_SEMIPLANAR_422,
                         c.fmt == PIXEL_FORMAT_YUV_SEMIPLANAR_422};
    vxscene::draw_counter(pic, look_of(v), uint32_t(index));
    const uint64_t from = v.t0 + uint64_t(index) * period_us(v);
    if (hdmi_in(v))
        vxscene::draw_desktop_clock(pic, from);
    else if (g_clock)
        draw_board_time(pic, look_of(v), from, period_us(v));
    b.held = true;
    std::memset(f, 0, sizeof(*f));
    VIDEO_FRAME_S& vf = f->VFrame;
    vf.mWidth = c.w;
    vf.mHeight = c.h;
    vf.mField = 1;
    vf.mPixelFormat = c.fmt;
    vf.mPhyAddr[0] = b.phys;
    vf.mPhyAddr[1] = b.phys + c.w * c.h;
    vf.mpVirAddr[0] = b.mem;
    vf.mpVirAddr[1] = b.mem + size_t(c.w) * c.h;
    vf.mOffsetTop = 0;
    vf.mOffsetBottom = int16_t(c.h);
    vf.mOffsetLeft = 0;
    vf.mOffsetRight = int16_t(c.w);
    vf.mpts = v.t0 + uint64_t(index + 1) * period_us(v);
    vf.mFrameCnt = uint32_t(index);
    f->mId = uint32_t(slot);
    ++c.stats.delivered;
}

int free_slot(const VirChn& c) {
    for (size_t i = 0; i < c.bufs.size(); ++i)
        if (!c.bufs[i].held) return int(i);
    return -1;
}

VirChn* find_chn(VI_DEV dev, VI_CHN chn) {
    if (!valid(dev)) return nullptr;
    auto it = g_vipp[dev].chns.find(chn);
    return it == g_vipp[dev].chns.end() ? nullptr : &it->second;
}

}  // namespace

namespace detail {

void vi_reset() {
    std::lock_guard<std::mutex> lk(g_mu);
    for (Vipp& v : g_vipp) {
        for (auto& [n, c] : v.chns) {
            for (Buffer& b : c.bufs) detail::ion_free(b.mem);
            c.bufs.clear();
        }
        v = Vipp{};
    }
    g_fail_get = 0;
    g_fail_create = 0;
    g_lost = 0;
    g_clock = true;
    g_input_w = 1920;
    g_input_h = 1080;
}

bool vi_frame_size(int dev, int* width, int* height, vxscene::Look* look) {
    std::lock_guard<std::mutex> lk(g_mu);
    if (!valid(dev)) return false;
    *look = look_of(g_vipp[dev]);
    if (!g_vipp[dev].created || !g_vipp[dev].have_attr) return false;
    *width = int(g_vipp[dev].attr.mWidth);
    *height = int(g_vipp[dev].attr.mHeight);
    return true;
}

}  // namespace detail

int outstanding_frames() {
    std::lock_guard<std::mutex> lk(g_mu);
    int n = g_lost;
    for (const Vipp& v : g_vipp)
        for (const auto& [id, c] : v.chns)
            for (const Buffer& b : c.bufs) n += b.held ? 1 : 0;
    return n;
}

ViStats vi_stats(int dev, int chn) {
    std::lock_guard<std::mutex> lk(g_mu);
    VirChn* c = find_chn(dev, chn);
    return c ? c->stats : ViStats{};
}

std::vector<VI_ATTR_S> vi_attr_log(int dev) {
    std::lock_guard<std::mutex> lk(g_mu);
    return valid(dev) ? g_vipp[dev].attr_log : std::vector<VI_ATTR_S>{};
}

void fail_get_frames(int count) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_fail_get = count;
}

void set_hdmi_in_size(int width, int height) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_input_w = width;
    g_input_h = height;
}

void set_scene_clock(bool on) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_clock = on;
}

void fail_create_vipp(int count) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_fail_create = count;
}

}  // namespace vxmedia

using namespace vxmedia;

extern "C" {

uint32_t map_PIXEL_FORMAT_E_to_V4L2_PIX_FMT(PIXEL_FORMAT_E fmt) {
    return fmt == PIXEL_FORMAT_YUV_SEMIPLANAR_422 ? V4L2_PIX_FMT_NV61 : V4L2_PIX_FMT_NV12;
}

ERRORTYPE AW_MPI_VI_CreateVipp(VI_DEV dev) {
    std::lock_guard<std::mutex> lk(g_mu);
    if (!valid(dev)) return err(EN_ERR_INVALID_DEVID);
    if (g_fail_create > 0) {
        --g_fail_create;
        return err(EN_ERR_BUSY);
    }
    if (g_vipp[dev].created) return err(EN_ERR_EXIST);
    g_vipp[dev] = Vipp{};
    g_vipp[dev].created = true;
    return SUCCESS;
}

ERRORTYPE AW_MPI_VI_DestroyVipp(VI_DEV dev) {
    std::lock_guard<std::mutex> lk(g_mu);
    if (!valid(dev) || !g_vipp[dev].created) return err(EN_ERR_UNEXIST);
    if (g_vipp[dev].enabled) return err(EN_ERR_NOT_PERM);
    for (auto& [n, c] : g_vipp[dev].chns) free_bufs(c);
    g_vipp[dev] = Vipp{};
    return SUCCESS;
}

ERRORTYPE AW_MPI_VI_SetVippAttr(VI_DEV dev, const VI_ATTR_S* pAttr) {
    if (!pAttr) return err(EN_ERR_NULL_PTR);
    std::lock_guard<std::mutex> lk(g_mu);
    if (!valid(dev) || !g_vipp[dev].created) return err(EN_ERR_UNEXIST);
    if (pAttr->mWidth == 0 || pAttr->mHeight == 0 || pAttr->mWidth % 2 || pAttr->mHeight % 2 || pAttr->mWidth > 8192 ||
        pAttr->mHeight > 8192)
        return err(EN_ERR_ILLEGAL_PARAM);
    g_vipp[dev].attr = *pAttr;
    g_vipp[dev].attr_log.push_back(*pAttr);
    g_vipp[dev].have_attr = true;
    return SUCCESS;
}

ERRORTYPE AW_MPI_VI_GetVippAttr(VI_DEV dev, VI_ATTR_S* pAttr) {
    if (!pAttr) return err(EN_ERR_NULL_PTR);
    std::lock_guard<std::mutex> lk(g_mu);
    if (!valid(dev) || !g_vipp[dev].created) return err(EN_ERR_UNEXIST);
    if (!g_vipp[dev].have_attr) return err(EN_ERR_NOT_CONFIG);
    *pAttr = g_vipp[dev].attr;
    return SUCCESS;
}

ERRORTYPE AW_MPI_VI_EnableVipp(VI_DEV dev) {
    std::lock_guard<std::mutex> lk(g_mu);
    if (!valid(dev) || !g_vipp[dev].created) return err(EN_ERR_UNEXIST);
    if (!g_vipp[dev].have_attr) return err(EN_ERR_NOT_CONFIG);
    g_vipp[dev].enabled = true;
    g_vipp[dev].t0 = detail::now_us();
    return SUCCESS;
}

ERRORTYPE AW_MPI_VI_DisableVipp(VI_DEV dev) {
    std::lock_guard<std::mutex> lk(g_mu);
    if (!valid(dev) || !g_vipp[dev].created) return err(EN_ERR_UNEXIST);
    g_vipp[dev].enabled = false;
    return SUCCESS;
}

static ERRORTYPE set_flag(VI_DEV dev, int Vipp::*field, int32_t on) {
    std::lock_guard<std::mutex> lk(g_mu);
    if (!valid(dev) || !g_vipp[dev].created) return err(EN_ERR_UNEXIST);
    g_vipp[dev].*field = on ? 1 : 0;
    return SUCCESS;
}

static ERRORTYPE get_flag(VI_DEV dev, int Vipp::*field, int32_t* pOn) {
    if (!pOn) return err(EN_ERR_NULL_PTR);
    std::lock_guard<std::mutex> lk(g_mu);
    if (!valid(dev) || !g_vipp[dev].created) return err(EN_ERR_UNEXIST);
    *pOn = g_vipp[dev].*field;
    return SUCCESS;
}

ERRORTYPE AW_MPI_VI_SetVippMirror(VI_DEV dev, int32_t on) { return set_flag(dev, &Vipp::mirror, on); }
ERRORTYPE AW_MPI_VI_SetVippFlip(VI_DEV dev, int32_t on) { return set_flag(dev, &Vipp::flip, on); }
ERRORTYPE AW_MPI_VI_GetVippMirror(VI_DEV dev, int32_t* pOn) { return get_flag(dev, &Vipp::mirror, pOn); }
ERRORTYPE AW_MPI_VI_GetVippFlip(VI_DEV dev, int32_t* pOn) { return get_flag(dev, &Vipp::flip, pOn); }

ERRORTYPE AW_MPI_VI_CreateVirChn(VI_DEV dev, VI_CHN chn, void* pAttr) {
    (void)pAttr;
    std::lock_guard<std::mutex> lk(g_mu);
    if (!valid(dev) || !g_vipp[dev].created) return err(EN_ERR_UNEXIST);
    if (chn < 0 || chn >= kMaxVirChn) return err(EN_ERR_INVALID_CHNID);
    if (g_vipp[dev].chns.count(chn)) return err(EN_ERR_EXIST);
    g_vipp[dev].chns[chn] = VirChn{};
    return SUCCESS;
}

ERRORTYPE AW_MPI_VI_DestroyVirChn(VI_DEV dev, VI_CHN chn) {
    std::lock_guard<std::mutex> lk(g_mu);
    VirChn* c = find_chn(dev, chn);
    if (!c) return err(EN_ERR_UNEXIST);
    free_bufs(*c);
    g_vipp[dev].chns.erase(chn);
    return SUCCESS;
}

ERRORTYPE AW_MPI_VI_EnableVirChn(VI_DEV dev, VI_CHN chn) {
    std::lock_guard<std::mutex> lk(g_mu);
    VirChn* c = find_chn(dev, chn);
    if (!c) return err(EN_ERR_UNEXIST);
    Vipp& v = g_vipp[dev];
    if (!v.have_attr) return err(EN_ERR_NOT_CONFIG);
    const PIXEL_FORMAT_E fmt = fmt_of(v.attr.mPixelFormat);
    if (c->bufs.empty() || c->w != v.attr.mWidth || c->h != v.attr.mHeight || c->fmt != fmt) {
        free_bufs(*c);
        c->w = v.attr.mWidth;
        c->h = v.attr.mHeight;
        c->fmt = fmt;
        const uint32_t n = v.attr.mBufNum ? v.attr.mBufNum : kDefaultBufs;
        for (uint32_t i = 0; i < n; ++i) {
            Buffer b;
            b.mem = static_cast<uint8_t*>(detail::ion_alloc(frame_bytes(c->w, c->h, fmt), &b.phys));
            if (!b.mem) {
                free_bufs(*c);
                return err(EN_ERR_NOMEM);
            }
            c->bufs.push_back(b);
        }
    }
    c->enabled = true;
    c->next = completed(v, detail::now_us());
    return SUCCESS;
}

ERRORTYPE AW_MPI_VI_DisableVirChn(VI_DEV dev, VI_CHN chn) {
    std::lock_guard<std::mutex> lk(g_mu);
    VirChn* c = find_chn(dev, chn);
    if (!c) return err(EN_ERR_UNEXIST);
    c->enabled = false;
    return SUCCESS;
}

ERRORTYPE AW_MPI_VI_GetFrame(VI_DEV dev, VI_CHN chn, VIDEO_FRAME_INFO_S* pFrame, int32_t timeout_ms) {
    vxsim::BoardCode board;  // drawing the frame is the sensor's work
    if (!pFrame) return err(EN_ERR_NULL_PTR);
    const uint64_t deadline = detail::now_us() + uint64_t(std::max(0, timeout_ms)) * 1000u;
    for (;;) {
        uint64_t wake;
        bool need_buffer = false;
        {
            std::lock_guard<std::mutex> lk(g_mu);
            VirChn* c = find_chn(dev, chn);
            if (!c) return err(EN_ERR_UNEXIST);
            if (g_fail_get > 0) {
                --g_fail_get;
                ++c->stats.timeouts;
                return err(EN_ERR_TIMEOUT);
            }
            Vipp& v = g_vipp[dev];
            if (!v.enabled || !c->enabled) return err(EN_ERR_NOT_PERM);
            const uint64_t now = detail::now_us();
            const int64_t done = completed(v, now);
            const int slot = free_slot(*c);
            if (done > c->next && slot >= 0) {
                // The newest complete frame; older ones the reader missed are gone.
                const int64_t index = done - 1;
                c->stats.dropped += int(index - c->next);
                c->next = index + 1;
                fill_frame(v, *c, slot, index, pFrame);
                region_blend(MPP_CHN_S{MOD_ID_VIU, dev, chn}, pFrame->VFrame, int(c->w), int(c->h));
                return SUCCESS;
            }
            if (now >= deadline) {
                ++c->stats.timeouts;
                return err(EN_ERR_TIMEOUT);
            }
            need_buffer = done > c->next;
            wake = std::min(deadline, v.t0 + uint64_t(c->next + 1) * period_us(v));
        }
        if (need_buffer) {
            // Every buffer is held: wait for a release, not for the clock.
            const uint64_t now = detail::now_us();
            const int64_t left_ns = deadline > now ? int64_t(deadline - now) * 1000 : 0;
            vxsim::clock_wait_for(left_ns, [dev, chn] {
                std::lock_guard<std::mutex> lk(g_mu);
                VirChn* c = find_chn(dev, chn);
                return !c || free_slot(*c) >= 0;
            });
        } else {
            const uint64_t now = detail::now_us();
            if (wake > now) detail::sleep_us(wake - now);
        }
    }
}

ERRORTYPE AW_MPI_VI_ReleaseFrame(VI_DEV dev, VI_CHN chn, VIDEO_FRAME_INFO_S* pFrame) {
    if (!pFrame) return err(EN_ERR_NULL_PTR);
    std::lock_guard<std::mutex> lk(g_mu);
    VirChn* c = find_chn(dev, chn);
    if (!c) return err(EN_ERR_UNEXIST);
    if (pFrame->mId >= c->bufs.size() || !c->bufs[pFrame->mId].held ||
        c->bufs[pFrame->mId].phys != pFrame->VFrame.mPhyAddr[0])
        return err(EN_ERR_ILLEGAL_PARAM);  // not handed out, or given back twice
    c->bufs[pFrame->mId].held = false;
    ++c->stats.released;
    return SUCCESS;
}

}  // extern "C"

// Video output: display devices, their layers and channels, and the monitor's
// picture composed from them. A channel keeps a copy of the frame it shows
// and holds the frame itself until the next one replaces it or the channel
// stops; a channel that is the destination of a bind from capture takes the
// newest frame of its source whenever the picture is composed.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "media_internal.h"
#include "media_sim.h"
#include "mpi_vi.h"
#include "mpi_vo.h"
#include "ui_framebuffer.h"

namespace vxmedia {
namespace {

// Lives in its layer's map from AW_MPI_VO_CreateChn until it is destroyed or its layer is
// disabled. Stopping clears started and paused but keeps pic and the counters, so a restarted
// channel draws its old picture until a new frame arrives.
struct Chn {
    bool started = false;
    bool paused = false;
    MPPCallbackInfo cb{};
    uint32_t buf_num = 0;
    RECT_S region{};
    // Set only by AW_MPI_VO_SendFrame and cleared by take_held. Decoded and captured frames are
    // copied into pic without being held, so no release event follows for them.
    bool holding = false;
    VIDEO_FRAME_INFO_S held{};
    // The picture shown: luma, then chroma of chroma_rows rows (interleaved U,V;
    // V,U for the full-height 4:2:2 format and NV21).
    std::vector<uint8_t> pic;
    // Rows in pic are w bytes long with no padding, so chroma starts at byte w * h. A 1920x1080
    // 4:2:0 picture has 2073600 luma bytes followed by 540 chroma rows, 1036800 bytes more.
    uint32_t w = 0, h = 0, chroma_rows = 0;
    bool vu = false;
    VoChnStats stats;
    // Playback: the end mark, and whether its event went out.
    bool eof = false, eof_sent = false;
    std::vector<VoShownFrame> shown_log;
};

struct Layer {
    bool enabled = false;
    // Excludes enabled: both the add and the enable call refuse a layer that has either flag set.
    // An outside layer has a place and a priority but cannot own channels.
    bool outside = false;
    VO_VIDEO_LAYER_ATTR_S attr{};
    VO_VIDEO_LAYER_ALPHA_S alpha{};
    uint32_t priority = 0;
    std::map<VO_CHN, Chn> chns;
};

// Where the display last placed the front-end's layer. The layer belongs to
// the display driver, not to the media platform: ending the platform's hold
// on it (removing it as an outside layer) leaves it on the screen where it
// was, so the front-end's screens stay visible while no display device runs.
struct UiPlace {
    bool placed = false;
    RECT_S rect{};
    uint32_t priority = 0;
};

// Guards the display state below, up to g_read_counters. It is not recursive and client callbacks
// may call back into this API, so callbacks run after it is released.
std::mutex g_mu;
bool g_dev[VO_MAX_DEV_NUM];
Layer g_layer[VO_MAX_LAYER_NUM];
UiPlace g_ui_place[VO_MAX_LAYER_NUM];
// The three g_fail counters hold how many coming calls are to be failed on purpose; each such
// failure takes one off.
int g_fail_enable = 0;
int g_fail_create = 0;
int g_fail_send = 0;
bool g_read_counters = true;
// The front-end's framebuffer; its own lock, so that a copy of its screen
// holds no display call up.
std::mutex g_fb_mu;
vxsim::UiFramebuffer g_fb;

ERRORTYPE err(int code) { return MPP_ERR_CODE(MOD_ID_VOU, code); }

bool valid_dev(VO_DEV d) { return d >= 0 && d < VO_MAX_DEV_NUM; }
bool valid_layer(VO_LAYER l) { return l >= 0 && l < VO_MAX_LAYER_NUM; }
// Attribute, alpha and priority calls accept enabled and outside layers alike; channel calls go
// through stricter checks that require an enabled layer.
bool usable(VO_LAYER l) { return valid_layer(l) && (g_layer[l].enabled || g_layer[l].outside); }

// Call with g_mu held and use the pointer only under that same lock, because destroying the
// channel or disabling its layer removes the map entry it points to.
Chn* find_chn(VO_LAYER l, VO_CHN c) {
    if (!valid_layer(l) || !g_layer[l].enabled) return nullptr;
    auto it = g_layer[l].chns.find(c);
    return it == g_layer[l].chns.end() ? nullptr : &it->second;
}

// A frame the display is done with, to hand back outside the lock.
struct Release {
    MPPCallbackInfo cb;
    MPP_CHN_S who;
    VIDEO_FRAME_INFO_S frame;
};

// Moves the held frame into the caller's list while g_mu is held; hand_back delivers it later. The
// callback and the frame are copied, so the channel may be erased in between. The release is
// counted even when no callback is registered and no event will go out.
void take_held(Chn& c, VO_LAYER l, VO_CHN n, std::vector<Release>& out) {
    if (!c.holding) return;
    c.holding = false;
    ++c.stats.released;
    if (c.cb.callback) out.push_back(Release{c.cb, MPP_CHN_S{MOD_ID_VOU, l, n}, c.held});
}

// Must run without g_mu, since a callback that calls a display function would otherwise deadlock.
// Each entry is copied because the callback takes non-const pointers to the channel and the frame.
void hand_back(const std::vector<Release>& rs) {
    for (Release r : rs) r.cb.callback(r.cb.cookie, &r.who, MPP_EVENT_RELEASE_VIDEO_BUFFER, &r.frame);
}

// Both planes must be non-null and at least as large as the sizes computed here;
// AW_MPI_VO_SendFrame tests the pointers, the other callers rely on their source. Any format other
// than 4:2:0 semi-planar is treated as V before U, and resize reuses the buffer while the picture
// size stays the same.
void copy_picture(Chn& c, const VIDEO_FRAME_S& f) {
    c.w = f.mWidth;
    c.h = f.mHeight;
    c.chroma_rows = f.mPixelFormat == PIXEL_FORMAT_YUV_SEMIPLANAR_422 ? f.mHeight : f.mHeight / 2;
    c.vu = f.mPixelFormat != PIXEL_FORMAT_YUV_SEMIPLANAR_420;
    const size_t luma = size_t(c.w) * c.h, chroma = size_t(c.w) * c.chroma_rows;
    c.pic.resize(luma + chroma);
    std::memcpy(c.pic.data(), f.mpVirAddr[0], luma);
    std::memcpy(c.pic.data() + luma, f.mpVirAddr[1], chroma);
}

// A bound channel shows the newest frame of its capture source, if one came.
void pull_bound(VO_LAYER l, VO_CHN n, Chn& c) {
    // Runs under g_mu during composition. A bind matches when its destination device is this
    // layer's number and its channel is this channel; the first match from capture decides and
    // later ones are not looked at.
    for (const Bind& b : binds()) {
        if (b.dst.mModId != MOD_ID_VOU || b.dst.mDevId != l || b.dst.mChnId != n || b.src.mModId != MOD_ID_VIU)
            continue;
        VIDEO_FRAME_INFO_S f;
        // The timeout of 0 keeps composition from waiting for capture. When no frame is handed
        // over, pic is left alone and the previous picture is drawn again.
        if (AW_MPI_VI_GetFrame(b.src.mDevId, b.src.mChnId, &f, 0) != SUCCESS) return;
        copy_picture(c, f.VFrame);
        ++c.stats.shown;
        // The pixels are already copied, so the frame goes straight back to capture instead of
        // staying tied up until the next composition.
        AW_MPI_VI_ReleaseFrame(b.src.mDevId, b.src.mChnId, &f);
        return;
    }
}

// Draws the channel's picture, cropped to its region, into the rectangle
// (nearest sample), clipped to the output.
void draw(VoPicture& out, const Chn& c, const RECT_S& r) {
    // pic is empty until the first frame. Past this test w and h are both at least 1, which the
    // clamps below need for a valid upper bound.
    if (c.pic.empty() || r.Width == 0 || r.Height == 0) return;
    RECT_S src = c.region;
    // A region with no width or height, as a new channel has, means the whole picture.
    if (src.Width == 0 || src.Height == 0) src = RECT_S{0, 0, c.w, c.h};
    src.X = std::clamp<int32_t>(src.X, 0, int32_t(c.w) - 1);
    src.Y = std::clamp<int32_t>(src.Y, 0, int32_t(c.h) - 1);
    // Cuts the region at the picture's edge. For a picture 1920 wide, X 1900 with Width 100 leaves
    // 20 columns.
    src.Width = std::min<uint32_t>(src.Width, c.w - uint32_t(src.X));
    src.Height = std::min<uint32_t>(src.Height, c.h - uint32_t(src.Y));
    const uint8_t* luma = c.pic.data();
    const uint8_t* chroma = luma + size_t(c.w) * c.h;
    // The sums are done in 64 bits because a large unsigned size added to the position could
    // overflow an int.
    const int y0 = std::max(0, r.Y), y1 = std::min<int64_t>(out.height, int64_t(r.Y) + r.Height);
    const int x0 = std::max(0, r.X), x1 = std::min<int64_t>(out.width, int64_t(r.X) + r.Width);
    for (int y = y0; y < y1; ++y) {
        // Offsets count from the rectangle's own top, not from the clipped start, so a rectangle
        // partly off the output is cut rather than shifted or squeezed. With 1080 source rows
        // shown on 540, offset 100 reads source row 200.
        const uint32_t sy = uint32_t(src.Y) + uint32_t(uint64_t(y - r.Y) * src.Height / r.Height);
        const uint32_t cy = c.chroma_rows == c.h ? sy : sy / 2;
        for (int x = x0; x < x1; ++x) {
            const uint32_t sx = uint32_t(src.X) + uint32_t(uint64_t(x - r.X) * src.Width / r.Width);
            const size_t o = size_t(y) * out.width + x;
            out.y[o] = luma[size_t(sy) * c.w + sx];
            // Two neighbouring pixels share one chroma pair, so the column is rounded down to
            // even: sx 6 and 7 both use bytes 6 and 7 of the row, and vu tells which of the two is
            // U.
            const size_t co = size_t(cy) * c.w + (sx & ~1u);
            out.u[o] = chroma[co + (c.vu ? 1 : 0)];
            out.v[o] = chroma[co + (c.vu ? 0 : 1)];
        }
    }
}

// Lays the front-end's screen (fw x fh ARGB) over the rectangle, scaled
// (nearest sample), with the layer's alpha.
void draw_ui(VoPicture& out, const std::vector<uint32_t>& screen, int fw, int fh, const RECT_S& r,
             const vxsim::UiFramebuffer::Layer& layer) {
    if (screen.empty() || r.Width == 0 || r.Height == 0) return;
    const int y0 = std::max(0, r.Y), y1 = std::min<int64_t>(out.height, int64_t(r.Y) + r.Height);
    const int x0 = std::max(0, r.X), x1 = std::min<int64_t>(out.width, int64_t(r.X) + r.Width);
    // Mode 0 uses the pixel's alpha alone, mode 1 the layer's value alone, and any other mode
    // multiplies the two. Pixel alpha 128 with layer value 128 gives 128 * 128 / 255 = 64.
    const int global = layer.alpha_mode == 0 ? 255 : layer.alpha_value;
    const bool pixel_alpha = layer.alpha_mode != 1;
    for (int y = y0; y < y1; ++y) {
        const size_t sy = size_t(uint64_t(y - r.Y) * uint64_t(fh) / r.Height);
        for (int x = x0; x < x1; ++x) {
            const uint32_t p = screen[sy * size_t(fw) + size_t(uint64_t(x - r.X) * uint64_t(fw) / r.Width)];
            const int a = (pixel_alpha ? int(p >> 24) : 255) * global / 255;
            if (a == 0) continue;
            const int R = (p >> 16) & 0xFF, G = (p >> 8) & 0xFF, B = p & 0xFF;
            // Full-range BT.601, the inverse of the PNG writer's conversion.
            const int Y = (77 * R + 150 * G + 29 * B + 128) >> 8;
            // The three weights add up to zero, so any grey gives exactly 128, the neutral value.
            // Pure blue gives 256, one too many for a byte, which is why mix clamps its input.
            const int U = ((-43 * R - 85 * G + 128 * B + 128) >> 8) + 128;
            const int V = ((128 * R - 107 * G - 21 * B + 128) >> 8) + 128;
            const size_t o = size_t(y) * out.width + x;
            // Weighted mean of the new and the underlying sample; adding 127 before dividing by
            // 255 rounds to the nearest value. An alpha of 255 replaces the sample completely.
            const auto mix = [a](uint8_t under, int over) {
                return uint8_t((std::clamp(over, 0, 255) * a + under * (255 - a) + 127) / 255);
            };
            out.y[o] = mix(out.y[o], Y);
            out.u[o] = mix(out.u[o], U);
            out.v[o] = mix(out.v[o], V);
        }
    }
}

}  // namespace

namespace detail {

// Copies the decoder's frame without holding it. A result with taken false means the channel is
// absent, stopped or paused and the frame was not used. The callback and the first-frame flag are
// returned rather than acted on, because g_mu is held here.
VoTake vo_take_decoded(VO_LAYER layer, VO_CHN chn, const VIDEO_FRAME_S& f) {
    VoTake t;
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = find_chn(layer, chn);
    if (!c) return t;
    // Tested before the failure counter, so a stopped or paused channel does not use up a
    // requested failure. AW_MPI_VO_SendFrame tests these in the opposite order.
    if (!c->started || c->paused) {
        ++c->stats.refused;
        return t;
    }
    if (g_fail_send > 0) {
        --g_fail_send;
        ++c->stats.refused;
        t.taken = true;  // lost on the way: the decoder does not offer it again
        return t;
    }
    copy_picture(*c, f);
    t.taken = true;
    // The count before the increment is zero only for the channel's first picture. Stopping does
    // not reset it, so a restart does not report a first frame again.
    t.first = c->stats.shown++ == 0;
    t.cb = c->cb;
    VoShownFrame s{f.mpts, -1};
    // Rows in pic are packed, so the width is also the stride. The counter stays -1 when reading
    // is switched off.
    if (g_read_counters) s.counter = read_frame_counter(c->pic.data(), int(c->w), int(c->h), int(c->w));
    c->shown_log.push_back(s);
    return t;
}

// Claims the end-of-stream event for the caller to deliver outside the lock. Marking it sent
// before returning makes it go out once per mark, even if this is polled repeatedly. With no
// callback registered the event still counts as sent and the result is false.
bool vo_take_eof(VO_LAYER layer, VO_CHN chn, MPPCallbackInfo* cb) {
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = find_chn(layer, chn);
    if (!c || !c->eof || c->eof_sent || !c->started || c->paused) return false;
    c->eof_sent = true;
    *cb = c->cb;
    return cb->callback != nullptr;
}

void vo_outstanding(std::vector<std::string>& out) {
    std::lock_guard<std::mutex> lk(g_mu);
    for (int d = 0; d < VO_MAX_DEV_NUM; ++d)
        if (g_dev[d]) out.push_back("display device " + std::to_string(d));
    for (int l = 0; l < VO_MAX_LAYER_NUM; ++l) {
        if (g_layer[l].enabled) out.push_back("video layer " + std::to_string(l));
        // Channels need no test of enabled here, since disabling a layer replaces it and drops its
        // channels with it.
        for (const auto& [n, c] : g_layer[l].chns)
            out.push_back("display channel " + std::to_string(l) + "/" + std::to_string(n));
    }
}

// Held frames are dropped without release events. The attached framebuffer is not touched; it is
// under g_fb_mu and changes through vo_attach_ui_framebuffer.
void vo_reset() {
    std::lock_guard<std::mutex> lk(g_mu);
    for (bool& d : g_dev) d = false;
    for (Layer& l : g_layer) l = Layer{};
    for (UiPlace& p : g_ui_place) p = UiPlace{};
    g_fail_enable = g_fail_create = g_fail_send = 0;
    g_read_counters = true;
}

}  // namespace detail

bool vo_device_enabled(int dev) {
    std::lock_guard<std::mutex> lk(g_mu);
    return valid_dev(dev) && g_dev[dev];
}

VoLayerState vo_layer(int layer) {
    std::lock_guard<std::mutex> lk(g_mu);
    VoLayerState s;
    if (!valid_layer(layer)) return s;
    const Layer& l = g_layer[layer];
    s.enabled = l.enabled;
    s.outside = l.outside;
    s.rect = l.attr.stDispRect;
    s.priority = l.priority;
    s.alpha = l.alpha;
    return s;
}

VoChnStats vo_chn(int layer, int chn) {
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = find_chn(layer, chn);
    if (!c) return VoChnStats{};
    // Starts from the running counters and fills in the live settings; exists becomes true only
    // here, so a caller can tell a missing channel from an idle one.
    VoChnStats s = c->stats;
    s.exists = true;
    s.started = c->started;
    s.paused = c->paused;
    s.buf_num = c->buf_num;
    s.region = c->region;
    return s;
}

void set_vo_read_counters(bool on) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_read_counters = on;
}

std::vector<VoShownFrame> vo_shown_frames(int layer, int chn) {
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = find_chn(layer, chn);
    return c ? c->shown_log : std::vector<VoShownFrame>{};
}

VoPicture vo_compose(int width, int height) {
    VoPicture out;
    out.width = std::max(0, width);
    out.height = std::max(0, height);
    const size_t n = size_t(out.width) * out.height;
    // Luma 0 with chroma 128 is black, which remains wherever no layer draws.
    out.y.assign(n, 0);
    out.u.assign(n, 128);
    out.v.assign(n, 128);
    std::vector<uint32_t> screen;
    int fw = 0, fh = 0;
    vxsim::UiFramebuffer::Layer ui;
    {
        // The screen is copied under its own lock, which is released before g_mu is taken. The two
        // locks are not nested, so no lock order has to be kept between them.
        std::lock_guard<std::mutex> lk(g_fb_mu);
        ui = g_fb.layer();
        if (ui.enabled) {
            screen = g_fb.read_screen();
            fw = g_fb.width();
            fh = g_fb.height();
        }
    }
    std::lock_guard<std::mutex> lk(g_mu);
    // The front-end's layer: placed by its outside layer while the platform
    // holds it, else where the display last put it.
    const auto ui_at = [&](int i) {
        // Once the platform has let go of the layer, the remembered place counts only while the
        // same number is not enabled as a video layer, which then takes precedence.
        return ui.enabled && ui.number == i && (g_layer[i].outside || (g_ui_place[i].placed && !g_layer[i].enabled));
    };
    const auto priority = [&](int i) {
        return ui_at(i) && !g_layer[i].outside ? g_ui_place[i].priority : g_layer[i].priority;
    };
    std::vector<int> order;
    // Four layers belong to each device, so layer 5 needs device 1 to be on. The front-end's layer
    // is exempt from that test and shows with the devices off.
    for (int i = 0; i < VO_MAX_LAYER_NUM; ++i)
        if ((g_layer[i].enabled && g_dev[i / 4]) || ui_at(i)) order.push_back(i);
    // Lower priorities are drawn first and so end up underneath. The stable sort keeps equal
    // priorities in layer-number order, the higher number on top.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return priority(a) < priority(b); });
    for (int i : order) {
        if (ui_at(i)) {
            draw_ui(out, screen, fw, fh, g_layer[i].outside ? g_layer[i].attr.stDispRect : g_ui_place[i].rect, ui);
            continue;
        }
        // The map yields channels in ascending number and each fills the same layer rectangle, so
        // a higher channel covers a lower one. A paused channel skips the fetch and keeps its last
        // picture.
        for (auto& [n_chn, c] : g_layer[i].chns) {
            if (!c.started) continue;
            if (!c.paused) pull_bound(i, n_chn, c);
            draw(out, c, g_layer[i].attr.stDispRect);
        }
    }
    return out;
}

bool vo_attach_ui_framebuffer(const std::string& host_path) {
    std::lock_guard<std::mutex> lk(g_fb_mu);
    // An empty path means detach and counts as success.
    if (host_path.empty()) {
        g_fb.detach();
        return true;
    }
    return g_fb.attach(host_path);
}

bool vo_save_png(const VoPicture& pic, const std::string& path) {
    if (pic.width <= 0 || pic.height <= 0) return false;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, pic.width, pic.height, 24, SDL_PIXELFORMAT_RGB24);
    if (!s) return false;
    auto clip = [](int v) { return uint8_t(std::clamp(v, 0, 255)); };
    for (int y = 0; y < pic.height; ++y) {
        // Rows are stepped by the surface's pitch, which may be more than three bytes per pixel
        // times the width.
        uint8_t* row = static_cast<uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch);
        for (int x = 0; x < pic.width; ++x) {
            const size_t o = size_t(y) * pic.width + x;
            const int Y = pic.y[o], U = pic.u[o] - 128, V = pic.v[o] - 128;
            // The factors are scaled by 1024: 1436 stands for about 1.402. With Y 128 and V 100
            // above neutral the red sum is 128 + 140 = 268, which clip brings down to 255.
            row[3 * x] = clip(Y + (1436 * V >> 10));
            row[3 * x + 1] = clip(Y - ((352 * U + 731 * V) >> 10));
            row[3 * x + 2] = clip(Y + (1815 * U >> 10));
        }
    }
    const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

void fail_enable_layers(int count) {
    std::lock_guard<std::mutex> lk(g_mu);
    // Replaces what was left of an earlier count rather than adding to it; 0 cancels pending
    // failures.
    g_fail_enable = count;
}

void fail_create_vo_chns(int count) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_fail_create = count;
}

void fail_vo_send_frames(int count) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_fail_send = count;
}

}  // namespace vxmedia

using namespace vxmedia;

extern "C" {

ERRORTYPE AW_MPI_VO_Enable(VO_DEV dev) {
    std::lock_guard<std::mutex> lk(g_mu);
    if (!valid_dev(dev)) return err(EN_ERR_INVALID_DEVID);
    g_dev[dev] = true;
    return SUCCESS;
}

ERRORTYPE AW_MPI_VO_Disable(VO_DEV dev) {
    std::lock_guard<std::mutex> lk(g_mu);
    if (!valid_dev(dev)) return err(EN_ERR_INVALID_DEVID);
    // Device 1, for example, owns layers 4 to 7.
    for (int l = dev * 4; l < dev * 4 + 4; ++l)
        if (g_layer[l].enabled) return err(EN_ERR_NOT_PERM);  // its layers first
    g_dev[dev] = false;
    return SUCCESS;
}

ERRORTYPE AW_MPI_VO_AddOutsideVideoLayer(VO_LAYER layer) {
    std::lock_guard<std::mutex> lk(g_mu);
    if (!valid_layer(layer)) return err(EN_ERR_INVALID_DEVID);
    Layer& l = g_layer[layer];
    if (l.enabled || l.outside) return err(EN_ERR_EXIST);
    // Starts from defaults, so the rectangle and priority must be set after adding. The remembered
    // place is kept but has no effect while outside is set.
    l = Layer{};
    l.outside = true;
    return SUCCESS;
}

ERRORTYPE AW_MPI_VO_RemoveOutsideVideoLayer(VO_LAYER layer) {
    std::lock_guard<std::mutex> lk(g_mu);
    if (!valid_layer(layer) || !g_layer[layer].outside) return err(EN_ERR_UNEXIST);
    // The place must be saved before the next statement wipes the layer, or the front-end's screen
    // would lose its position and priority.
    g_ui_place[layer] = UiPlace{true, g_layer[layer].attr.stDispRect, g_layer[layer].priority};
    g_layer[layer] = Layer{};
    return SUCCESS;
}

ERRORTYPE AW_MPI_VO_EnableVideoLayer(VO_LAYER layer) {
    std::lock_guard<std::mutex> lk(g_mu);
    if (!valid_layer(layer)) return err(EN_ERR_INVALID_DEVID);
    // A requested failure comes before the state checks, so it is used up even by a call that
    // would have been refused anyway.
    if (g_fail_enable > 0) {
        --g_fail_enable;
        return err(EN_ERR_BUSY);
    }
    Layer& l = g_layer[layer];
    if (l.enabled || l.outside) return err(EN_ERR_EXIST);
    if (!g_dev[layer / 4]) return err(EN_ERR_NOT_PERM);
    l = Layer{};
    l.enabled = true;
    return SUCCESS;
}

ERRORTYPE AW_MPI_VO_DisableVideoLayer(VO_LAYER layer) {
    std::vector<Release> rs;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        if (!valid_layer(layer) || !g_layer[layer].enabled) return err(EN_ERR_UNEXIST);
        // The held frames have to be collected before the layer is reset, which destroys the
        // channels that hold them.
        for (auto& [n, c] : g_layer[layer].chns) take_held(c, layer, n, rs);
        g_layer[layer] = Layer{};
    }
    hand_back(rs);
    return SUCCESS;
}

ERRORTYPE AW_MPI_VO_GetVideoLayerAttr(VO_LAYER layer, VO_VIDEO_LAYER_ATTR_S* pAttr) {
    if (!pAttr) return err(EN_ERR_NULL_PTR);
    std::lock_guard<std::mutex> lk(g_mu);
    if (!usable(layer)) return err(EN_ERR_UNEXIST);
    *pAttr = g_layer[layer].attr;
    return SUCCESS;
}

ERRORTYPE AW_MPI_VO_SetVideoLayerAttr(VO_LAYER layer, const VO_VIDEO_LAYER_ATTR_S* pAttr) {
    if (!pAttr) return err(EN_ERR_NULL_PTR);
    std::lock_guard<std::mutex> lk(g_mu);
    if (!usable(layer)) return err(EN_ERR_UNEXIST);
    g_layer[layer].attr = *pAttr;
    return SUCCESS;
}

ERRORTYPE AW_MPI_VO_SetVideoLayerAlpha(VO_LAYER layer, const VO_VIDEO_LAYER_ALPHA_S* pAlpha) {
    if (!pAlpha) return err(EN_ERR_NULL_PTR);
    std::lock_guard<std::mutex> lk(g_mu);
    if (!usable(layer)) return err(EN_ERR_UNEXIST);
    if (pAlpha->mAlphaValue < 0 || pAlpha->mAlphaValue > 255) return err(EN_ERR_ILLEGAL_PARAM);
    g_layer[layer].alpha = *pAlpha;
    return SUCCESS;
}

ERRORTYPE AW_MPI_VO_SetVideoLayerPriority(VO_LAYER layer, uint32_t priority) {
    std::lock_guard<std::mutex> lk(g_mu);
    if (!usable(layer)) return err(EN_ERR_UNEXIST);
    g_layer[layer].priority = priority;
    return SUCCESS;
}

ERRORTYPE AW_MPI_VO_CreateChn(VO_LAYER layer, VO_CHN chn) {
    std::lock_guard<std::mutex> lk(g_mu);
    if (!valid_layer(layer) || !g_layer[layer].enabled) return err(EN_ERR_UNEXIST);
    if (chn < 0 || chn >= VO_MAX_CHN_NUM) return err(EN_ERR_INVALID_CHNID);
    if (g_layer[layer].chns.count(chn)) return err(EN_ERR_EXIST);
    // Reached only once the other checks have passed, so a requested failure is spent on a call
    // that would have succeeded.
    if (g_fail_create > 0) {
        --g_fail_create;
        return err(EN_ERR_NOMEM);
    }
    g_layer[layer].chns[chn] = Chn{};
    return SUCCESS;
}

ERRORTYPE AW_MPI_VO_DestroyChn(VO_LAYER layer, VO_CHN chn) {
    std::vector<Release> rs;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        Chn* c = find_chn(layer, chn);
        if (!c) return err(EN_ERR_UNEXIST);
        take_held(*c, layer, chn, rs);
        g_layer[layer].chns.erase(chn);
    }
    hand_back(rs);
    return SUCCESS;
}

ERRORTYPE AW_MPI_VO_RegisterCallback(VO_LAYER layer, VO_CHN chn, const MPPCallbackInfo* pCallback) {
    if (!pCallback) return err(EN_ERR_NULL_PTR);
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = find_chn(layer, chn);
    if (!c) return err(EN_ERR_UNEXIST);
    // Takes effect for a frame already held too, since take_held reads the callback at the moment
    // of release.
    c->cb = *pCallback;
    return SUCCESS;
}

ERRORTYPE AW_MPI_VO_SetChnDispBufNum(VO_LAYER layer, VO_CHN chn, uint32_t num) {
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = find_chn(layer, chn);
    if (!c) return err(EN_ERR_UNEXIST);
    if (num == 0) return err(EN_ERR_ILLEGAL_PARAM);
    c->buf_num = num;
    return SUCCESS;
}

ERRORTYPE AW_MPI_VO_StartChn(VO_LAYER layer, VO_CHN chn) {
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = find_chn(layer, chn);
    if (!c) return err(EN_ERR_UNEXIST);
    c->started = true;
    // Starting a channel that is already running also ends its pause.
    c->paused = false;
    return SUCCESS;
}

ERRORTYPE AW_MPI_VO_StopChn(VO_LAYER layer, VO_CHN chn) {
    std::vector<Release> rs;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        Chn* c = find_chn(layer, chn);
        if (!c) return err(EN_ERR_UNEXIST);
        c->started = false;
        c->paused = false;
        take_held(*c, layer, chn, rs);
    }
    hand_back(rs);
    return SUCCESS;
}

ERRORTYPE AW_MPI_VO_PauseChn(VO_LAYER layer, VO_CHN chn) {
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = find_chn(layer, chn);
    if (!c) return err(EN_ERR_UNEXIST);
    if (!c->started) return err(EN_ERR_NOT_PERM);
    c->paused = true;
    return SUCCESS;
}

ERRORTYPE AW_MPI_VO_ResumeChn(VO_LAYER layer, VO_CHN chn) {
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = find_chn(layer, chn);
    if (!c) return err(EN_ERR_UNEXIST);
    if (!c->started) return err(EN_ERR_NOT_PERM);
    c->paused = false;
    return SUCCESS;
}

// On success the display holds the frame until a release event hands it back; on any error it
// stays with the sender. The lock covers only the state change, and both kinds of event go out
// afterwards.
ERRORTYPE AW_MPI_VO_SendFrame(VO_LAYER layer, VO_CHN chn, VIDEO_FRAME_INFO_S* pFrame, int32_t timeout_ms) {
    (void)timeout_ms;  // the display takes a frame at once or refuses it
    if (!pFrame) return err(EN_ERR_NULL_PTR);
    std::vector<Release> rs;
    bool first = false;
    MPPCallbackInfo cb{};
    {
        std::lock_guard<std::mutex> lk(g_mu);
        Chn* c = find_chn(layer, chn);
        if (!c) return err(EN_ERR_UNEXIST);
        if (g_fail_send > 0) {
            --g_fail_send;
            ++c->stats.refused;
            return err(EN_ERR_TIMEOUT);
        }
        if (!c->started || c->paused || !pFrame->VFrame.mpVirAddr[0] || !pFrame->VFrame.mpVirAddr[1]) {
            ++c->stats.refused;
            return err(EN_ERR_NOT_PERM);  // not taken: the sender keeps the frame
        }
        copy_picture(*c, pFrame->VFrame);
        // Must come before held is overwritten, or the previous frame would be lost and its sender
        // would get no release event for it.
        take_held(*c, layer, chn, rs);
        c->held = *pFrame;
        c->holding = true;
        first = c->stats.shown++ == 0;
        // Copied because another thread may destroy the channel as soon as the lock is released.
        cb = c->cb;
    }
    hand_back(rs);
    if (first && cb.callback) {
        MPP_CHN_S who{MOD_ID_VOU, layer, chn};
        cb.callback(cb.cookie, &who, MPP_EVENT_RENDERING_START, nullptr);
    }
    return SUCCESS;
}

ERRORTYPE AW_MPI_VO_Seek(VO_LAYER layer, VO_CHN chn) {
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = find_chn(layer, chn);
    if (!c) return err(EN_ERR_UNEXIST);
    // Leaves the end mark itself in place, so if it is still set the event can go out once more
    // after the seek.
    c->eof_sent = false;
    return SUCCESS;
}

ERRORTYPE AW_MPI_VO_SetStreamEof(VO_LAYER layer, VO_CHN chn, int32_t bEofFlag) {
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = find_chn(layer, chn);
    if (!c) return err(EN_ERR_UNEXIST);
    c->eof = bEofFlag != 0;
    // Only clearing the mark makes the event possible again; setting it a second time while it is
    // already set does not repeat the event.
    if (!c->eof) c->eof_sent = false;
    return SUCCESS;
}

ERRORTYPE AW_MPI_VO_GetFrameDisplayRegion(VO_LAYER layer, VO_CHN chn, RECT_S* pRect) {
    if (!pRect) return err(EN_ERR_NULL_PTR);
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = find_chn(layer, chn);
    if (!c) return err(EN_ERR_UNEXIST);
    *pRect = c->region;
    return SUCCESS;
}

ERRORTYPE AW_MPI_VO_SetFrameDisplayRegion(VO_LAYER layer, VO_CHN chn, const RECT_S* pRect) {
    if (!pRect) return err(EN_ERR_NULL_PTR);
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = find_chn(layer, chn);
    if (!c) return err(EN_ERR_UNEXIST);
    // Only negative positions are refused. A size beyond the picture is stored as given and cut
    // when drawn, because the picture's size may change with any frame.
    if (pRect->X < 0 || pRect->Y < 0) return err(EN_ERR_ILLEGAL_PARAM);
    c->region = *pRect;
    ++c->stats.regions_set;
    return SUCCESS;
}

}  // extern "C"

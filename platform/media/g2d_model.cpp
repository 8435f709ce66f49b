// "/dev/g2d": the 2D blitter carried out on the CPU over ION memory. Plain
// blits copy or turn semi-planar 4:2:0 pictures (or copy raw 2-byte pictures);
// scaling blits crop a window and scale it (nearest sample) into another.
#include <cerrno>
#include <cstring>
#include <mutex>

#include "media_internal.h"
#include "media_sim.h"
#include "sim.h"

// Runs blit requests in software, one at a time. A request enters through Impl::ioctl, which
// copies the caller's record, then either uses up an injected failure or hands the record to
// do_blt or do_scale, and logs it with its result. Both blits check formats and rectangles first
// and resolve physical addresses through plane before they write a pixel, so a refused request
// leaves the destination untouched. One mutex covers the pixel work, the log and the failure
// settings. The sizes are pinned here because ioctl copies the records as raw bytes.
static_assert(sizeof(g2d_blt) == 23 * 4, "plain blit record is 23 words");
static_assert(sizeof(g2d_image_enh) == 24 * 4, "scaling image record is 24 words");
static_assert(sizeof(g2d_blt_h) == 196, "scaling blit record is 196 bytes");

namespace vxmedia {

constexpr size_t kLogMax = 4096;  // requests kept in the log

struct G2dModel::Impl : vxsim::Device {
    mutable std::mutex mu;
    std::vector<Request> log;
    int fail_err = 0;
    int fail_count = 0;
    // 0 lets the injected failure hit either command.
    unsigned long fail_cmd = 0;

    int ioctl(int fd, unsigned long req, void* arg) override;
};

namespace {

// Host pointer for a physical address, or null when it does not resolve or fewer than need bytes
// are left there; the blits turn null into -EFAULT.
uint8_t* plane(uint32_t phys, size_t need) {
    size_t room = 0;
    uint8_t* p = detail::ion_virt(phys, &room);
    return p && room >= need ? p : nullptr;
}

// The sums are 64-bit so a huge width cannot wrap past the check: x 16 with w 0xFFFFFFF8 would
// come to 8 in 32 bits. Empty rectangles are refused too, which do_scale relies on when it divides
// by the output size.
bool inside(const g2d_rect& r, uint32_t w, uint32_t h) {
    return r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && uint64_t(r.x) + r.w <= w && uint64_t(r.y) + r.h <= h;
}

// Plain blit: copy or quarter turns of NV12, or a raw 2-byte copy.
int do_blt(const g2d_blt& b) {
    const g2d_image& s = b.src_image;
    const g2d_image& d = b.dst_image;
    if (s.format != d.format || s.pixel_seq != d.pixel_seq) return -EINVAL;
    if (!inside(b.src_rect, s.w, s.h)) return -EINVAL;
    if (s.format == G2D_FMT_2BPP_RAW && s.pixel_seq == G2D_SEQ_P10) {
        if (b.flag != G2D_BLT_NONE || b.src_rect.x || b.src_rect.y || b.dst_x || b.dst_y) return -EINVAL;
        const size_t n = size_t(s.w) * s.h * 2;
        if (d.w * d.h < s.w * s.h) return -EINVAL;
        uint8_t* src = plane(s.addr[0], n);
        uint8_t* dst = plane(d.addr[0], n);
        if (!src || !dst) return -EFAULT;
        // Source and destination may overlap within one buffer, which memmove allows.
        std::memmove(dst, src, n);
        return 0;
    }
    if (s.format != G2D_FMT_PYUV420UVC || s.pixel_seq != G2D_SEQ_NORMAL) return -EINVAL;
    // One chroma pair covers 2 x 2 luma samples, so an odd edge would split a pair.
    if (b.src_rect.x % 2 || b.src_rect.y % 2 || b.src_rect.w % 2 || b.src_rect.h % 2) return -EINVAL;
    const uint32_t rw = b.src_rect.w, rh = b.src_rect.h;
    const bool quarter = b.flag == G2D_BLT_ROTATE90 || b.flag == G2D_BLT_ROTATE270;
    if (b.flag != G2D_BLT_NONE && !quarter && b.flag != G2D_BLT_ROTATE180) return -EINVAL;
    // A quarter turn swaps the sides: 640 x 480 comes out as 480 x 640, and that is the size which
    // must fit the destination.
    const uint32_t ow = quarter ? rh : rw, oh = quarter ? rw : rh;
    const g2d_rect out{b.dst_x, b.dst_y, ow, oh};
    if (!inside(out, d.w, d.h)) return -EINVAL;
    uint8_t* sy = plane(s.addr[0], size_t(s.w) * s.h);
    uint8_t* suv = plane(s.addr[1], size_t(s.w) * s.h / 2);
    uint8_t* dy = plane(d.addr[0], size_t(d.w) * d.h);
    uint8_t* duv = plane(d.addr[1], size_t(d.w) * d.h / 2);
    if (!sy || !suv || !dy || !duv) return -EFAULT;
    // Where source sample (x, y) of the rectangle lands, in a w x h output.
    auto to = [&](uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t& ox, uint32_t& oy) {
        // w and h are the source size before the turn. With a 4 x 2 source, sample (0, 0) lands at
        // (1, 0) for 90, the top right of the 2 x 4 output, at (3, 1) for 180 and at (0, 3) for
        // 270.
        switch (b.flag) {
        case G2D_BLT_ROTATE90:
            ox = h - 1 - y;
            oy = x;
            break;  // clockwise
        case G2D_BLT_ROTATE180:
            ox = w - 1 - x;
            oy = h - 1 - y;
            break;
        case G2D_BLT_ROTATE270:
            ox = y;
            oy = w - 1 - x;
            break;
        default:
            ox = x;
            oy = y;
            break;
        }
    };
    for (uint32_t y = 0; y < rh; ++y) {
        const uint8_t* row = sy + size_t(b.src_rect.y + y) * s.w + b.src_rect.x;
        if (b.flag == G2D_BLT_NONE) {
            std::memcpy(dy + size_t(b.dst_y + y) * d.w + b.dst_x, row, rw);
            continue;
        }
        for (uint32_t x = 0; x < rw; ++x) {
            uint32_t ox, oy;
            to(x, y, rw, rh, ox, oy);
            dy[size_t(b.dst_y + oy) * d.w + b.dst_x + ox] = row[x];
        }
    }
    // Chroma has half the rows but the same bytes per row, as each U/V pair takes two bytes.
    for (uint32_t y = 0; y < rh / 2; ++y) {
        const uint8_t* row = suv + size_t(b.src_rect.y / 2 + y) * s.w + (b.src_rect.x & ~1);
        if (b.flag == G2D_BLT_NONE) {
            std::memcpy(duv + size_t(b.dst_y / 2 + y) * d.w + (b.dst_x & ~1), row, rw);
            continue;
        }
        for (uint32_t x = 0; x < rw / 2; ++x) {
            uint32_t ox, oy;
            // Coordinates here count pairs, hence the halved sizes; both bytes of a pair move
            // together, so U stays ahead of V after a turn.
            to(x, y, rw / 2, rh / 2, ox, oy);
            uint8_t* o = duv + size_t(b.dst_y / 2 + oy) * d.w + (b.dst_x & ~1) + 2 * ox;
            o[0] = row[2 * x];
            o[1] = row[2 * x + 1];
        }
    }
    return 0;
}

// Scaling blit of semi-planar pictures, nearest sample, 16.16 steps.
int do_scale(const g2d_blt_h& b) {
    const g2d_image_enh& s = b.src_image_h;
    const g2d_image_enh& d = b.dst_image_h;
    if (s.format != d.format || (s.format != G2D_FORMAT_YUV420UVC_SP && s.format != G2D_FORMAT_YUV422UVC_SP))
        return -EINVAL;
    if (!s.use_phy_addr || !d.use_phy_addr) return -EINVAL;
    if (!inside(s.clip_rect, s.width, s.height) || !inside(d.clip_rect, d.width, d.height)) return -EINVAL;
    // 4:2:2 has a chroma row for each luma row, 4:2:0 one for every two.
    const bool full = s.format == G2D_FORMAT_YUV422UVC_SP;
    uint8_t* sy = plane(s.laddr[0], size_t(s.width) * s.height);
    uint8_t* suv = plane(s.laddr[1], size_t(s.width) * (full ? s.height : s.height / 2));
    uint8_t* dy = plane(d.laddr[0], size_t(d.width) * d.height);
    uint8_t* duv = plane(d.laddr[1], size_t(d.width) * (full ? d.height : d.height / 2));
    if (!sy || !suv || !dy || !duv) return -EFAULT;
    const g2d_rect& sr = s.clip_rect;
    const g2d_rect& dr = d.clip_rect;
    // Source samples per output sample, rounded down so the last index stays inside the crop: 640
    // to 480 gives 87381, and output 479 reads sample 638.
    const uint32_t xstep = uint32_t((uint64_t(sr.w) << 16) / dr.w);
    const uint32_t ystep = uint32_t((uint64_t(sr.h) << 16) / dr.h);
    for (uint32_t y = 0; y < dr.h; ++y) {
        const uint8_t* srow = sy + size_t(sr.y + ((y * uint64_t(ystep)) >> 16)) * s.width + sr.x;
        uint8_t* drow = dy + size_t(dr.y + y) * d.width + dr.x;
        uint32_t fx = 0;
        for (uint32_t x = 0; x < dr.w; ++x, fx += xstep) drow[x] = srow[fx >> 16];
    }
    const uint32_t crows = full ? dr.h : dr.h / 2;
    for (uint32_t y = 0; y < crows; ++y) {
        const uint32_t sy_c = uint32_t((y * uint64_t(ystep)) >> 16) + uint32_t(full ? sr.y : sr.y / 2);
        // Read as 16-bit units, one U/V pair each. Source and output widths are both halved in
        // pairs, so the luma step still fits: from 640 to 320, output pair 5 takes source pair 10.
        const uint16_t* srow = reinterpret_cast<const uint16_t*>(suv + size_t(sy_c) * s.width + (sr.x & ~1));
        uint16_t* drow =
            reinterpret_cast<uint16_t*>(duv + size_t(full ? dr.y + y : dr.y / 2 + y) * d.width + (dr.x & ~1));
        uint32_t fx = 0;
        for (uint32_t x = 0; x < dr.w / 2; ++x, fx += xstep) drow[x] = srow[fx >> 16];
    }
    return 0;
}

}  // namespace

// An unknown command returns before the lock, so it is neither logged nor counted against an
// injected failure.
int G2dModel::Impl::ioctl(int fd, unsigned long req, void* arg) {
    (void)fd;
    if (!arg) return -EFAULT;
    Request r{};
    r.cmd = req;
    if (req == G2D_CMD_BITBLT)
        std::memcpy(&r.blt, arg, sizeof(r.blt));
    else if (req == G2D_CMD_SCALE_H)
        std::memcpy(&r.blt_h, arg, sizeof(r.blt_h));
    else
        return -ENOTTY;
    std::lock_guard<std::mutex> lk(mu);
    // An injected failure replaces the blit, but is logged like a real result.
    if (fail_count > 0 && (fail_cmd == 0 || fail_cmd == req)) {
        --fail_count;
        r.result = -fail_err;
    } else {
        r.result = req == G2D_CMD_BITBLT ? do_blt(r.blt) : do_scale(r.blt_h);
    }
    // Once the log is full, later requests still run but leave no entry until clear_log.
    if (log.size() < kLogMax) log.push_back(r);  // reserved: no allocation per request
    return r.result;
}

G2dModel::G2dModel(const char* path) : path_(path), impl_(std::make_shared<Impl>()) {
    // Reserved before registration, since requests can arrive from then on.
    impl_->log.reserve(kLogMax);
    vxsim::dev_register(path_, impl_);
}

G2dModel::~G2dModel() { vxsim::dev_unregister(path_); }

std::vector<G2dModel::Request> G2dModel::log() const {
    std::lock_guard<std::mutex> lk(impl_->mu);
    return impl_->log;
}

void G2dModel::clear_log() {
    std::lock_guard<std::mutex> lk(impl_->mu);
    impl_->log.clear();
}

// Replaces earlier settings; err is positive and returned negated. With EIO, 2 and
// G2D_CMD_SCALE_H, the next two scaling blits return -EIO while plain blits run and leave the
// count alone. A count of 0 ends the failures.
void G2dModel::fail_requests(int err, int count, unsigned long cmd) {
    std::lock_guard<std::mutex> lk(impl_->mu);
    impl_->fail_err = err;
    impl_->fail_count = count;
    impl_->fail_cmd = cmd;
}

}  // namespace vxmedia

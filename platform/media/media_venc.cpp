// Encoders: real JPEG/MJPEG (libjpeg-turbo) and H.264 (libavcodec with
// libx264). A frame is encoded when it is sent, then given back through the
// channel's callback; the coded picture goes into the channel's stream ring
// and is handed out in one segment, or two when it wraps the ring's end, or
// to the mux group the channel is bound to. A JPEG channel given an EXIF
// record writes an EXIF block with a thumbnail; an H.264 channel in
// time-lapse takes one picture per interval and stamps them at its rate.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <jpeglib.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include "media_internal.h"
#include "media_sim.h"
#include "mpi_venc.h"
#include "sim.h"

namespace vxmedia {
namespace {

constexpr int kMaxVenc = 16;
constexpr size_t kMinRing = 1u << 20;
constexpr size_t kMaxPacks = 16;  // coded pictures waiting or handed out
constexpr int kDefaultQuality = 85;

ERRORTYPE err(int code) { return MPP_ERR_CODE(MOD_ID_VENC, code); }

struct JpegErr {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

struct Pack {
    size_t off = 0, len = 0;
    uint64_t pts = 0;
    bool key = false;
    size_t thumb_off = 0, thumb_len = 0;  // the EXIF thumbnail inside the pack (length 0: none)
};

// A semi-planar picture view: the frame's valid area.
struct Src {
    const uint8_t* y;
    const uint8_t* uv;
    int w, h, ystride, uvstride;
    bool full_chroma;
    bool vu;  // chroma pairs V before U (the 4:2:2 capture format)
};

struct Chn {
    std::mutex send_mu;  // one SendFrame at a time owns the coder and scratch
    int id = 0;
    VENC_CHN_ATTR_S attr{};
    VENC_FRAME_RATE_S rate{};
    MPPCallbackInfo cb{};
    bool receiving = false;
    bool idr = false;
    int quality = kDefaultQuality;
    uint32_t seq = 0;
    VencStats stats;
    // Time-lapse: the interval (0: off), the board time receiving began, and
    // the pictures taken since.
    int64_t lapse_us = 0;
    uint64_t lapse_base = 0;
    int lapse_taken = 0;
    std::vector<uint8_t> spspps;
    bool have_exif = false;
    VENC_EXIFINFO_S exif{};
    VENC_JPEG_THUMB_BUFFER_S thumb{};  // of the stream last handed out
    size_t split_next = 0;             // test face: first segment of the next stream
    // Stream ring; packs[first .. first + count) are waiting (the first
    // `out` of them handed out).
    std::vector<uint8_t> ring;
    size_t head = 0, used = 0;
    Pack packs[kMaxPacks];
    size_t first = 0, count = 0, out = 0;
    // Coders and scratch.
    std::vector<uint8_t> overlaid;  // the picture with the regions shown on the channel
    std::vector<uint8_t> coded;     // one coded picture
    std::vector<uint8_t> small;     // the EXIF thumbnail's JPEG
    size_t thumb_in_pack[2] = {};   // offset and length of the last one in its stream
    std::vector<uint8_t> strip;     // one row of blocks for libjpeg: luma rows, then U and V rows
    jpeg_compress_struct jpeg{};
    JpegErr jerr{};
    bool jpeg_ready = false;
    AVCodecContext* av = nullptr;
    AVFrame* avframe = nullptr;
    AVPacket* avpkt = nullptr;
};

std::mutex g_mu;
std::unique_ptr<Chn> g_chn[kMaxVenc];
int g_fail_send = 0;
int64_t g_thumb_shift = 0;
uint32_t g_thumb_extra = 0;
size_t g_split_pending[kMaxVenc] = {};  // test face: a split asked for before the channel exists

bool is_jpeg(PAYLOAD_TYPE_E t) { return t == PT_JPEG || t == PT_MJPEG; }

void free_coders(Chn& c) {
    if (c.jpeg_ready) jpeg_destroy_compress(&c.jpeg);
    c.jpeg_ready = false;
    avcodec_free_context(&c.av);
    av_frame_free(&c.avframe);
    av_packet_free(&c.avpkt);
}

Chn* chn_of(VENC_CHN chn) { return chn >= 0 && chn < kMaxVenc ? g_chn[chn].get() : nullptr; }

void jpeg_fail(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegErr*>(cinfo->err)->jump, 1); }
void jpeg_quiet(j_common_ptr, int) {}
void dest_init(j_compress_ptr) {}
boolean dest_full(j_compress_ptr cinfo) {
    cinfo->err->msg_code = 0;
    jpeg_fail(reinterpret_cast<j_common_ptr>(cinfo));  // the coded picture is larger than the scratch
    return FALSE;
}
void dest_term(j_compress_ptr) {}

// JPEG of src, scaled (nearest sample) to pw x ph strip by strip, into out
// (sized by the caller); its length, or 0 on failure.
size_t encode_jpeg(Chn& c, const Src& s, int pw, int ph, std::vector<uint8_t>& out, int quality) {
    jpeg_compress_struct& j = c.jpeg;
    jpeg_destination_mgr dest{};
    dest.init_destination = dest_init;
    dest.empty_output_buffer = dest_full;
    dest.term_destination = dest_term;
    dest.next_output_byte = out.data();
    dest.free_in_buffer = out.size();
    if (setjmp(c.jerr.jump)) {
        jpeg_abort_compress(&j);
        return 0;
    }
    j.dest = &dest;
    j.image_width = JDIMENSION(pw);
    j.image_height = JDIMENSION(ph);
    j.input_components = 3;
    j.in_color_space = JCS_YCbCr;
    jpeg_set_defaults(&j);
    jpeg_set_colorspace(&j, JCS_YCbCr);
    jpeg_set_quality(&j, quality, TRUE);
    j.raw_data_in = TRUE;
    j.dct_method = JDCT_IFAST;
    j.comp_info[0].h_samp_factor = 2;
    j.comp_info[0].v_samp_factor = s.full_chroma ? 1 : 2;
    for (int i = 1; i < 3; ++i) j.comp_info[i].h_samp_factor = j.comp_info[i].v_samp_factor = 1;
    jpeg_start_compress(&j, TRUE);
    const bool scaled = pw != s.w || ph != s.h;
    const uint32_t xs = uint32_t((uint64_t(s.w) << 16) / pw), ys = uint32_t((uint64_t(s.h) << 16) / ph);
    const int mcu_rows = s.full_chroma ? 8 : 16;
    const int crows = 8;
    const int cw = (pw + 1) / 2;
    uint8_t* ystrip = c.strip.data();
    uint8_t* ubase = ystrip + size_t(mcu_rows) * pw;
    uint8_t* vbase = ubase + size_t(crows) * cw;
    JSAMPROW yrows[16], urows[8], vrows[8];
    JSAMPARRAY planes[3] = {yrows, urows, vrows};
    const int chroma_h = s.full_chroma ? ph : (ph + 1) / 2;
    for (int y0 = 0; y0 < ph; y0 += mcu_rows) {
        const uint8_t* last_in = nullptr;
        for (int i = 0; i < mcu_rows; ++i) {
            const int r = std::min(y0 + i, ph - 1);
            const uint8_t* in = s.y + size_t(scaled ? (r * uint64_t(ys)) >> 16 : uint64_t(r)) * s.ystride;
            if (!scaled) {
                yrows[i] = const_cast<uint8_t*>(in);
                continue;
            }
            if (in == last_in) {  // scaled up: the row above already holds this source row
                yrows[i] = yrows[i - 1];
                continue;
            }
            last_in = in;
            uint8_t* o = ystrip + size_t(i) * pw;
            uint32_t fx = 0;
            for (int x = 0; x < pw; ++x, fx += xs) o[x] = in[fx >> 16];
            yrows[i] = o;
        }
        // Chroma sample x of output row cr comes from the source pair under
        // output luma (2x, 2cr), de-interleaved for libjpeg.
        const int cy0 = s.full_chroma ? y0 : y0 / 2;
        for (int i = 0; i < crows; ++i) {
            const int cr = std::min(cy0 + i, chroma_h - 1);
            const uint64_t luma_row = s.full_chroma ? uint64_t(cr) : uint64_t(2 * cr);
            const uint64_t src_row = (luma_row * ys) >> 16;
            const uint8_t* in = s.uv + size_t(s.full_chroma ? src_row : src_row / 2) * s.uvstride;
            uint8_t* u = ubase + size_t(i) * cw;
            uint8_t* v = vbase + size_t(i) * cw;
            uint32_t fx = 0;
            for (int x = 0; x < cw; ++x, fx += 2 * xs) {
                const uint32_t p = (fx >> 16) & ~1u;
                u[x] = in[p + (s.vu ? 1 : 0)];
                v[x] = in[p + (s.vu ? 0 : 1)];
            }
            urows[i] = u;
            vrows[i] = v;
        }
        jpeg_write_raw_data(&j, planes, JDIMENSION(mcu_rows));
    }
    jpeg_finish_compress(&j);
    return out.size() - dest.free_in_buffer;
}

bool open_h264(Chn& c, int w, int h) {
    av_log_set_level(AV_LOG_ERROR);  // the coder's statistics are noise in the board log
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) return false;
    c.av = avcodec_alloc_context3(codec);
    c.avframe = av_frame_alloc();
    c.avpkt = av_packet_alloc();
    if (!c.av || !c.avframe || !c.avpkt) return false;
    const VENC_RC_ATTR_S& rc = c.attr.RcAttr;
    const int fps = rc.mDstFrmRate ? int(rc.mDstFrmRate) : 30;
    c.av->width = w;
    c.av->height = h;
    c.av->pix_fmt = AV_PIX_FMT_NV12;
    // Capture's YUV is full range (as the JPEG encoder and the display take
    // it); the stream says so, or players would stretch its greys.
    c.av->color_range = AVCOL_RANGE_JPEG;
    c.av->time_base = AVRational{1, fps};
    c.av->framerate = AVRational{fps, 1};
    c.av->gop_size = int(c.attr.VeAttr.MaxKeyInterval ? c.attr.VeAttr.MaxKeyInterval : 30);
    c.av->max_b_frames = 0;
    c.av->bit_rate = rc.mBitRate ? int64_t(rc.mBitRate) : 4000000;
    c.av->thread_count = 1;
    av_opt_set(c.av->priv_data, "preset", "ultrafast", 0);
    av_opt_set(c.av->priv_data, "tune", "zerolatency", 0);
    av_opt_set_int(c.av->priv_data, "forced-idr", 1, 0);
    if (avcodec_open2(c.av, codec, nullptr) < 0) return false;
    c.avframe->format = AV_PIX_FMT_NV12;
    c.avframe->width = w;
    c.avframe->height = h;
    return av_frame_get_buffer(c.avframe, 32) >= 0;
}

void scale_into(const Src& s, uint8_t* y, uint8_t* uv, int w, int h, int ystride, int uvstride) {
    const uint32_t xs = uint32_t((uint64_t(s.w) << 16) / w), ys = uint32_t((uint64_t(s.h) << 16) / h);
    for (int r = 0; r < h; ++r) {
        const uint8_t* in = s.y + size_t((r * uint64_t(ys)) >> 16) * s.ystride;
        uint8_t* o = y + size_t(r) * ystride;
        uint32_t fx = 0;
        for (int x = 0; x < w; ++x, fx += xs) o[x] = in[fx >> 16];
    }
    // The coder's picture is 4:2:0: chroma row r lies under luma rows 2r and 2r + 1.
    for (int r = 0; r < h / 2; ++r) {
        const int sr = int(((s.full_chroma ? 2 * r : r) * uint64_t(ys)) >> 16);
        const uint16_t* in = reinterpret_cast<const uint16_t*>(s.uv + size_t(sr) * s.uvstride);
        uint16_t* o = reinterpret_cast<uint16_t*>(uv + size_t(r) * uvstride);
        uint32_t fx = 0;
        for (int x = 0; x < w / 2; ++x, fx += xs) {
            const uint16_t pair = in[fx >> 16];
            o[x] = s.vu ? uint16_t(pair << 8 | pair >> 8) : pair;  // the coder takes U before V
        }
    }
}

// Puts one coded picture into the ring; false when the ring has no room.
bool push_pack(Chn& c, const uint8_t* data, size_t len, uint64_t pts, bool key, size_t thumb_off = 0,
               size_t thumb_len = 0) {
    if (len == 0 || c.count == kMaxPacks || c.ring.size() - c.used < len) return false;
    if (c.used == 0 && c.split_next > 0 && c.split_next < len) c.head = c.ring.size() - c.split_next;
    c.split_next = 0;
    Pack& p = c.packs[(c.first + c.count) % kMaxPacks];
    p.thumb_off = thumb_off;
    p.thumb_len = thumb_len;
    p.off = c.head;
    p.len = len;
    p.pts = pts;
    p.key = key;
    const size_t first = std::min(len, c.ring.size() - c.head);
    std::memcpy(c.ring.data() + c.head, data, first);
    std::memcpy(c.ring.data(), data + first, len - first);
    c.head = (c.head + len) % c.ring.size();
    c.used += len;
    ++c.count;
    return true;
}

int fps_of(const Chn& c) {
    if (c.rate.DstFrmRate > 0) return c.rate.DstFrmRate;
    return c.attr.RcAttr.mDstFrmRate ? int(c.attr.RcAttr.mDstFrmRate) : 30;
}

// The JPEG in c.coded (n bytes) with the EXIF block in front of its data in
// place of its JFIF header; where the thumbnail lies goes to c.thumb_in_pack.
std::vector<uint8_t> with_exif(Chn& c, const Src& s, const VENC_EXIFINFO_S& exif, size_t n) {
    const int tw = int(exif.ThumbWidth) & ~1, th = int(exif.ThumbHeight) & ~1;
    size_t tn = 0;
    if (tw > 0 && th > 0 && tw <= 1024 && th <= 1024) {
        c.small.resize(size_t(tw) * th * 2 + 65536);
        const int q = exif.mThumbQuality >= 1 && exif.mThumbQuality <= 100 ? int(exif.mThumbQuality) : 60;
        tn = encode_jpeg(c, s, tw, th, c.small, q);
    }
    size_t thumb_at = 0;
    std::vector<uint8_t> app1 = detail::exif_app1(exif, c.small.data(), tn, &thumb_at);
    if (app1.empty()) {
        tn = 0;  // the thumbnail does not fit into the segment
        app1 = detail::exif_app1(exif, nullptr, 0, &thumb_at);
    }
    size_t body = 2;  // after the start of image, without the JFIF segment
    if (n > 6 && c.coded[2] == 0xFF && c.coded[3] == 0xE0) body = 4 + (size_t(c.coded[4]) << 8 | c.coded[5]);
    std::vector<uint8_t> out{0xFF, 0xD8};
    out.insert(out.end(), app1.begin(), app1.end());
    out.insert(out.end(), c.coded.begin() + long(std::min(body, n)), c.coded.begin() + long(n));
    c.thumb_in_pack[0] = tn ? 2 + thumb_at : 0;
    c.thumb_in_pack[1] = tn;
    return out;
}

// Encodes the frame; every coded picture goes into the ring, or to the mux
// group the channel is bound to. Send lock held.
ERRORTYPE encode(Chn& c, const VIDEO_FRAME_S& in) {
    VIDEO_FRAME_S f = in;
    if (detail::region_attached(MPP_CHN_S{MOD_ID_VENC, 0, c.id}) && in.mpVirAddr[0] && in.mpVirAddr[1]) {
        // The regions go into a copy: the sender's frame may feed other channels.
        const bool full = in.mPixelFormat == PIXEL_FORMAT_YUV_SEMIPLANAR_422;
        const size_t luma = size_t(in.mWidth) * in.mHeight, chroma = full ? luma : luma / 2;
        c.overlaid.resize(luma + chroma);
        std::memcpy(c.overlaid.data(), in.mpVirAddr[0], luma);
        std::memcpy(c.overlaid.data() + luma, in.mpVirAddr[1], chroma);
        f.mpVirAddr[0] = c.overlaid.data();
        f.mpVirAddr[1] = c.overlaid.data() + luma;
        int pw = int(c.attr.VeAttr.Codec.mPicWidth), ph = int(c.attr.VeAttr.Codec.mPicHeight);
        if (pw <= 0 || ph <= 0) {
            pw = f.mOffsetRight > f.mOffsetLeft ? f.mOffsetRight - f.mOffsetLeft : int(f.mWidth);
            ph = f.mOffsetBottom > f.mOffsetTop ? f.mOffsetBottom - f.mOffsetTop : int(f.mHeight);
        }
        region_blend(MPP_CHN_S{MOD_ID_VENC, 0, c.id}, f, pw, ph);
    }
    const int vx = f.mOffsetLeft, vy = f.mOffsetTop;
    const int vw = f.mOffsetRight > f.mOffsetLeft ? f.mOffsetRight - f.mOffsetLeft : int(f.mWidth);
    const int vh = f.mOffsetBottom > f.mOffsetTop ? f.mOffsetBottom - f.mOffsetTop : int(f.mHeight);
    const bool full = f.mPixelFormat == PIXEL_FORMAT_YUV_SEMIPLANAR_422;
    const int ys = int(f.mWidth), uvs = int(f.mWidth);
    if (!f.mpVirAddr[0] || !f.mpVirAddr[1] || vx < 0 || vy < 0 || vx + vw > int(f.mWidth) || vy + vh > int(f.mHeight))
        return err(EN_ERR_ILLEGAL_PARAM);
    Src s{static_cast<const uint8_t*>(f.mpVirAddr[0]) + size_t(vy) * ys + vx,
          static_cast<const uint8_t*>(f.mpVirAddr[1]) + size_t(full ? vy : vy / 2) * uvs + (vx & ~1),
          vw,
          vh,
          ys,
          uvs,
          full,
          full};
    int pw = int(c.attr.VeAttr.Codec.mPicWidth), ph = int(c.attr.VeAttr.Codec.mPicHeight);
    if (pw <= 0 || ph <= 0) {
        pw = vw;
        ph = vh;
    }
    pw &= ~1;
    ph &= ~1;

    if (is_jpeg(c.attr.VeAttr.Type)) {
        const size_t cap = size_t(pw) * ph * 2 + 65536;
        if (c.coded.size() < cap) c.coded.resize(cap);
        const size_t strip = size_t(std::max(pw, 288)) * 16 + size_t(std::max(pw, 288) + 2) * 8;
        if (c.strip.size() < strip) c.strip.resize(strip);
        const size_t n = encode_jpeg(c, s, pw, ph, c.coded, c.quality);
        if (n == 0) return err(EN_ERR_NOMEM);
        bool have_exif;
        VENC_EXIFINFO_S exif;
        {
            std::lock_guard<std::mutex> lk(g_mu);
            have_exif = c.have_exif && c.attr.VeAttr.Type == PT_JPEG;
            exif = c.exif;
        }
        if (!have_exif) {
            std::lock_guard<std::mutex> lk(g_mu);
            return push_pack(c, c.coded.data(), n, f.mpts, true) ? SUCCESS : err(EN_ERR_BUF_FULL);
        }
        const std::vector<uint8_t> jpeg = with_exif(c, s, exif, n);
        std::lock_guard<std::mutex> lk(g_mu);
        return push_pack(c, jpeg.data(), jpeg.size(), f.mpts, true, c.thumb_in_pack[0], c.thumb_in_pack[1])
                   ? SUCCESS
                   : err(EN_ERR_BUF_FULL);
    }

    if (full) return err(EN_ERR_NOT_SUPPORT);
    if (!c.av && !open_h264(c, pw, ph)) return err(EN_ERR_NOT_SUPPORT);
    if (av_frame_make_writable(c.avframe) < 0) return err(EN_ERR_NOMEM);
    scale_into(s, c.avframe->data[0], c.avframe->data[1], pw, ph, c.avframe->linesize[0], c.avframe->linesize[1]);
    c.avframe->pts = c.seq;
    bool idr;
    uint64_t pts = f.mpts;
    int fps;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        idr = c.idr;
        c.idr = false;
        fps = fps_of(c);
        if (c.lapse_us > 0) pts = c.lapse_base + uint64_t(c.lapse_taken - 1) * 1000000u / uint64_t(fps);
    }
    c.avframe->pict_type = idr ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(c.av, c.avframe) < 0) return err(EN_ERR_ILLEGAL_PARAM);
    MPP_CHN_S mux{};
    const bool to_mux = detail::bound_dst(MPP_CHN_S{MOD_ID_VENC, 0, c.id}, &mux) && mux.mModId == MOD_ID_MUX;
    ERRORTYPE r = SUCCESS;
    while (avcodec_receive_packet(c.av, c.avpkt) == 0) {
        const bool key = c.avpkt->flags & AV_PKT_FLAG_KEY;
        if (to_mux) {
            detail::MuxPacket m;
            m.video = true;
            m.data.assign(c.avpkt->data, c.avpkt->data + c.avpkt->size);
            m.pts_us = pts;
            m.key = key;
            m.width = pw;
            m.height = ph;
            m.fps = fps;
            m.src_chn = c.id;
            detail::mux_take(mux.mChnId, std::move(m));
        } else {
            std::lock_guard<std::mutex> lk(g_mu);
            if (!push_pack(c, c.avpkt->data, size_t(c.avpkt->size), pts, key)) r = err(EN_ERR_BUF_FULL);
        }
        av_packet_unref(c.avpkt);
    }
    return r;
}

// A frame sent by the program (its callback gets it back) or by a bind.
ERRORTYPE send(VENC_CHN chn, VIDEO_FRAME_INFO_S* pFrame, bool from_bind) {
    if (!pFrame) return err(EN_ERR_NULL_PTR);
    Chn* c;
    bool skip = false;  // time-lapse: not yet the next picture's turn
    {
        std::lock_guard<std::mutex> lk(g_mu);
        c = chn_of(chn);
        if (!c) return err(EN_ERR_UNEXIST);
        if (!from_bind && g_fail_send > 0) {
            --g_fail_send;
            ++c->stats.rejected;
            return err(EN_ERR_TIMEOUT);
        }
        if (!c->receiving) {
            ++c->stats.rejected;
            return err(EN_ERR_NOT_PERM);
        }
        if (c->lapse_us > 0) {
            const uint64_t due = c->lapse_base + uint64_t(c->lapse_taken + 1) * uint64_t(c->lapse_us);
            if (detail::now_us() < due)
                skip = true;
            else
                ++c->lapse_taken;
        }
    }
    if (!skip) {
        std::unique_lock<std::mutex> send(c->send_mu);
        const ERRORTYPE r = encode(*c, pFrame->VFrame);
        std::lock_guard<std::mutex> lk(g_mu);
        if (r != SUCCESS) {
            ++c->stats.rejected;
            return r;  // not taken: the sender keeps the frame
        }
        ++c->stats.frames_in;
        ++c->seq;
    }
    MPPCallbackInfo cb;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        cb = c->cb;
    }
    if (cb.callback && !from_bind) {
        MPP_CHN_S who{MOD_ID_VENC, 0, chn};
        cb.callback(cb.cookie, &who, MPP_EVENT_RELEASE_VIDEO_BUFFER, pFrame);
    }
    return SUCCESS;
}

// Parameter sets of the channel's H.264 stream: the SPS and PPS units of a
// first picture coded with the channel's settings (x264's are a function of them).
std::vector<uint8_t> make_spspps(const VENC_CHN_ATTR_S& attr) {
    const int w = int(attr.VeAttr.Codec.mPicWidth) & ~1, h = int(attr.VeAttr.Codec.mPicHeight) & ~1;
    Chn tmp;
    tmp.attr = attr;
    std::vector<uint8_t> out;
    if (w > 0 && h > 0 && open_h264(tmp, w, h)) {
        for (int p = 0; p < 2; ++p)
            for (int y = 0; y < (p ? h / 2 : h); ++y)
                std::memset(tmp.avframe->data[p] + size_t(y) * tmp.avframe->linesize[p], 128, size_t(w));
        tmp.avframe->pts = 0;
        avcodec_send_frame(tmp.av, tmp.avframe);
        avcodec_send_frame(tmp.av, nullptr);
        if (avcodec_receive_packet(tmp.av, tmp.avpkt) == 0)
            out = detail::h264_param_sets(tmp.avpkt->data, size_t(tmp.avpkt->size));
    }
    free_coders(tmp);
    return out;
}

}  // namespace

namespace detail {

std::vector<uint8_t> h264_param_sets(const uint8_t* d, size_t n) {
    std::vector<size_t> starts;  // first byte after each start code
    for (size_t i = 0; i + 3 <= n; ++i)
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            starts.push_back(i + 3);
            i += 2;
        }
    std::vector<uint8_t> out;
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t begin = starts[k];
        size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : n;
        while (end > begin && d[end - 1] == 0) --end;  // a unit never ends in a zero byte
        const int type = begin < end ? d[begin] & 0x1F : 0;
        if (type == 7 || type == 8) {
            out.insert(out.end(), {0, 0, 0, 1});
            out.insert(out.end(), d + begin, d + end);
        }
    }
    return out;
}

ERRORTYPE venc_take_bound(int chn, VIDEO_FRAME_INFO_S* frame) { return send(chn, frame, true); }

uint64_t venc_due_us(int chn) {
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = chn_of(chn);
    if (!c || !c->receiving) return UINT64_MAX;
    if (c->lapse_us <= 0) return 0;
    return c->lapse_base + uint64_t(c->lapse_taken + 1) * uint64_t(c->lapse_us);
}

void venc_request_idr(int chn) {
    std::lock_guard<std::mutex> lk(g_mu);
    if (Chn* c = chn_of(chn)) c->idr = true;
}

void venc_outstanding(std::vector<std::string>& out) {
    std::lock_guard<std::mutex> lk(g_mu);
    for (int i = 0; i < kMaxVenc; ++i)
        if (g_chn[i]) {
            out.push_back("video encoder channel " + std::to_string(i));
            if (g_chn[i]->out)
                out.push_back(std::to_string(g_chn[i]->out) + " streams of encoder " + std::to_string(i));
        }
}

void venc_reset() {
    std::lock_guard<std::mutex> lk(g_mu);
    for (auto& c : g_chn) {
        if (c) free_coders(*c);
        c.reset();
    }
    g_fail_send = 0;
    g_thumb_shift = 0;
    g_thumb_extra = 0;
    for (size_t& s : g_split_pending) s = 0;
}

}  // namespace detail

VencStats venc_stats(int chn) {
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = chn_of(chn);
    if (!c) return VencStats{};
    VencStats s = c->stats;
    s.outstanding = int(c->out);
    s.src_rate = c->rate.SrcFrmRate;
    s.dst_rate = c->rate.DstFrmRate;
    return s;
}

void fail_send_frames(int count) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_fail_send = count;
}

int venc_timelapse_taken(int chn) {
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = chn_of(chn);
    return c ? c->lapse_taken : 0;
}

void venc_split_next_stream(int chn, size_t first_len) {
    std::lock_guard<std::mutex> lk(g_mu);
    if (Chn* c = chn_of(chn))
        c->split_next = first_len;
    else if (chn >= 0 && chn < kMaxVenc)
        g_split_pending[chn] = first_len;
}

void venc_bad_thumb_next(int64_t shift, uint32_t extra) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_thumb_shift = shift;
    g_thumb_extra = extra;
}

}  // namespace vxmedia

using namespace vxmedia;

extern "C" {

ERRORTYPE AW_MPI_VENC_CreateChn(VENC_CHN chn, const VENC_CHN_ATTR_S* pAttr) {
    if (!pAttr) return err(EN_ERR_NULL_PTR);
    if (chn < 0 || chn >= kMaxVenc) return err(EN_ERR_INVALID_CHNID);
    const PAYLOAD_TYPE_E t = pAttr->VeAttr.Type;
    if (!is_jpeg(t) && t != PT_H264) return err(EN_ERR_NOT_SUPPORT);
    const ERRORTYPE refused = detail::create_refusal(Unit::kVenc, 0, chn, err(EN_ERR_CHN_EXIST), err(EN_ERR_NOMEM));
    if (refused != SUCCESS) return refused;
    auto c = std::make_unique<Chn>();
    c->id = chn;
    c->attr = *pAttr;
    c->ring.resize(std::max<size_t>(kMinRing, pAttr->VeAttr.Codec.mBufSize));
    if (is_jpeg(t)) {
        c->jpeg.err = jpeg_std_error(&c->jerr.mgr);
        c->jerr.mgr.error_exit = jpeg_fail;
        c->jerr.mgr.emit_message = jpeg_quiet;
        jpeg_create_compress(&c->jpeg);
        c->jpeg_ready = true;
    }
    std::lock_guard<std::mutex> lk(g_mu);
    if (g_chn[chn]) {
        free_coders(*c);
        return err(EN_ERR_CHN_EXIST);
    }
    c->split_next = g_split_pending[chn];
    g_split_pending[chn] = 0;
    g_chn[chn] = std::move(c);
    return SUCCESS;
}

ERRORTYPE AW_MPI_VENC_DestroyChn(VENC_CHN chn) {
    std::unique_ptr<Chn> c;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        if (!chn_of(chn)) return err(EN_ERR_UNEXIST);
        if (g_chn[chn]->receiving) return err(EN_ERR_NOT_PERM);
        if (detail::is_bound(MPP_CHN_S{MOD_ID_VENC, 0, chn})) return err(EN_ERR_BUSY);
        c = std::move(g_chn[chn]);
    }
    std::lock_guard<std::mutex> send(c->send_mu);
    free_coders(*c);
    return SUCCESS;
}

ERRORTYPE AW_MPI_VENC_ResetChn(VENC_CHN chn) {
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = chn_of(chn);
    if (!c) return err(EN_ERR_UNEXIST);
    if (c->receiving) return err(EN_ERR_NOT_PERM);
    c->head = c->used = c->first = c->count = c->out = 0;
    return SUCCESS;
}

ERRORTYPE AW_MPI_VENC_GetChnAttr(VENC_CHN chn, VENC_CHN_ATTR_S* pAttr) {
    if (!pAttr) return err(EN_ERR_NULL_PTR);
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = chn_of(chn);
    if (!c) return err(EN_ERR_UNEXIST);
    *pAttr = c->attr;
    return SUCCESS;
}

ERRORTYPE AW_MPI_VENC_SetFrameRate(VENC_CHN chn, const VENC_FRAME_RATE_S* pRate) {
    if (!pRate) return err(EN_ERR_NULL_PTR);
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = chn_of(chn);
    if (!c) return err(EN_ERR_UNEXIST);
    c->rate = *pRate;
    return SUCCESS;
}

ERRORTYPE AW_MPI_VENC_RegisterCallback(VENC_CHN chn, const MPPCallbackInfo* pCallback) {
    if (!pCallback) return err(EN_ERR_NULL_PTR);
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = chn_of(chn);
    if (!c) return err(EN_ERR_UNEXIST);
    c->cb = *pCallback;
    return SUCCESS;
}

static ERRORTYPE set_receiving(VENC_CHN chn, bool on) {
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = chn_of(chn);
    if (!c) return err(EN_ERR_UNEXIST);
    if (on && !c->receiving) {
        c->lapse_base = detail::now_us();
        c->lapse_taken = 0;
    }
    c->receiving = on;
    return SUCCESS;
}

// An H.264 channel of a known size has its coder ready once it receives, as
// the hardware has: the first picture costs no more than the others.
static void prepare_h264(VENC_CHN chn) {
    Chn* c;
    int w, h;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        c = chn_of(chn);
        if (!c || c->attr.VeAttr.Type != PT_H264) return;
        w = int(c->attr.VeAttr.Codec.mPicWidth) & ~1;
        h = int(c->attr.VeAttr.Codec.mPicHeight) & ~1;
    }
    if (w <= 0 || h <= 0) return;
    std::lock_guard<std::mutex> send(c->send_mu);
    vxsim::BoardCode board;
    if (c->av || open_h264(*c, w, h)) return;
    avcodec_free_context(&c->av);  // a coder half set up is set up again at the first picture
    av_frame_free(&c->avframe);
    av_packet_free(&c->avpkt);
}

ERRORTYPE AW_MPI_VENC_StartRecvPic(VENC_CHN chn) {
    prepare_h264(chn);
    return set_receiving(chn, true);
}
ERRORTYPE AW_MPI_VENC_StopRecvPic(VENC_CHN chn) { return set_receiving(chn, false); }

ERRORTYPE AW_MPI_VENC_SendFrame(VENC_CHN chn, VIDEO_FRAME_INFO_S* pFrame, int32_t timeout_ms) {
    vxsim::BoardCode board;  // the coder's own allocations are the board's
    (void)timeout_ms;
    return send(chn, pFrame, false);
}

ERRORTYPE AW_MPI_VENC_GetStream(VENC_CHN chn, VENC_STREAM_S* pStream, int32_t timeout_ms) {
    vxsim::BoardCode board;  // the coder's own allocations are the board's
    if (!pStream || !pStream->mpPack || pStream->mPackCount == 0) return err(EN_ERR_NULL_PTR);
    auto waiting = [chn] {
        std::lock_guard<std::mutex> lk(g_mu);
        Chn* c = chn_of(chn);
        return !c || c->count > c->out;
    };
    if (!waiting()) vxsim::clock_wait_for(int64_t(timeout_ms < 0 ? 0 : timeout_ms) * 1000000, waiting);
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = chn_of(chn);
    if (!c) return err(EN_ERR_UNEXIST);
    if (c->count <= c->out) return err(EN_ERR_BUF_EMPTY);
    const Pack& p = c->packs[(c->first + c->out) % kMaxPacks];
    VENC_PACK_S& o = pStream->mpPack[0];
    const size_t first = std::min(p.len, c->ring.size() - p.off);
    o.mpAddr0 = c->ring.data() + p.off;
    o.mLen0 = uint32_t(first);
    o.mpAddr1 = first < p.len ? c->ring.data() : nullptr;
    o.mLen1 = uint32_t(p.len - first);
    o.mPTS = p.pts;
    o.mbFrameEnd = 1;
    o.mbKeyFrame = p.key ? 1 : 0;
    pStream->mPackCount = 1;
    pStream->mSeq = uint32_t(c->stats.streams_out);
    c->thumb = VENC_JPEG_THUMB_BUFFER_S{};
    if (p.thumb_len && p.thumb_off + p.thumb_len <= p.len) {
        // A thumbnail the ring's end splits goes on at the ring's start, as the stream does.
        const size_t at = (p.off + p.thumb_off) % c->ring.size();
        c->thumb = VENC_JPEG_THUMB_BUFFER_S{c->ring.data() + at, uint32_t(p.thumb_len)};
    }
    ++c->out;
    ++c->stats.streams_out;
    return SUCCESS;
}

ERRORTYPE AW_MPI_VENC_ReleaseStream(VENC_CHN chn, VENC_STREAM_S* pStream) {
    if (!pStream || !pStream->mpPack) return err(EN_ERR_NULL_PTR);
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = chn_of(chn);
    if (!c) return err(EN_ERR_UNEXIST);
    const Pack& p = c->packs[c->first];
    // Streams go back in the order they came out.
    if (c->out == 0 || pStream->mpPack[0].mpAddr0 != c->ring.data() + p.off) return err(EN_ERR_ILLEGAL_PARAM);
    c->used -= p.len;
    c->first = (c->first + 1) % kMaxPacks;
    --c->count;
    --c->out;
    return SUCCESS;
}

ERRORTYPE AW_MPI_VENC_RequestIDR(VENC_CHN chn, int32_t bInstant) {
    (void)bInstant;
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = chn_of(chn);
    if (!c) return err(EN_ERR_UNEXIST);
    c->idr = true;
    ++c->stats.idr_requests;
    return SUCCESS;
}

ERRORTYPE AW_MPI_VENC_SetJpegQuality(VENC_CHN chn, int32_t quality) {
    if (quality < 1 || quality > 100) return err(EN_ERR_ILLEGAL_PARAM);
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = chn_of(chn);
    if (!c) return err(EN_ERR_UNEXIST);
    c->quality = quality;
    return SUCCESS;
}

}  // extern "C"

extern "C" {

ERRORTYPE AW_MPI_VENC_SetTimeLapse(VENC_CHN chn, int64_t timeLapseUs) {
    if (timeLapseUs < 0) return err(EN_ERR_ILLEGAL_PARAM);
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = chn_of(chn);
    if (!c) return err(EN_ERR_UNEXIST);
    if (c->attr.VeAttr.Type != PT_H264) return err(EN_ERR_NOT_SUPPORT);
    c->lapse_us = timeLapseUs;
    return SUCCESS;
}

ERRORTYPE AW_MPI_VENC_GetTimeLapse(VENC_CHN chn, int64_t* pTimeLapseUs) {
    if (!pTimeLapseUs) return err(EN_ERR_NULL_PTR);
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = chn_of(chn);
    if (!c) return err(EN_ERR_UNEXIST);
    *pTimeLapseUs = c->lapse_us;
    return SUCCESS;
}

ERRORTYPE AW_MPI_VENC_GetH264SpsPpsInfo(VENC_CHN chn, VencHeaderData* pInfo) {
    if (!pInfo) return err(EN_ERR_NULL_PTR);
    VENC_CHN_ATTR_S attr;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        Chn* c = chn_of(chn);
        if (!c) return err(EN_ERR_UNEXIST);
        if (c->attr.VeAttr.Type != PT_H264) return err(EN_ERR_NOT_SUPPORT);
        if (!c->spspps.empty()) {
            *pInfo = VencHeaderData{c->spspps.data(), uint32_t(c->spspps.size())};
            return SUCCESS;
        }
        attr = c->attr;
    }
    std::vector<uint8_t> sets = make_spspps(attr);
    if (sets.empty()) return err(EN_ERR_NOT_CONFIG);
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = chn_of(chn);
    if (!c) return err(EN_ERR_UNEXIST);
    if (c->spspps.empty()) c->spspps = std::move(sets);
    *pInfo = VencHeaderData{c->spspps.data(), uint32_t(c->spspps.size())};
    return SUCCESS;
}

ERRORTYPE AW_MPI_VENC_GetJpegExifInfo(VENC_CHN chn, VENC_EXIFINFO_S* pInfo) {
    if (!pInfo) return err(EN_ERR_NULL_PTR);
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = chn_of(chn);
    if (!c) return err(EN_ERR_UNEXIST);
    if (c->attr.VeAttr.Type != PT_JPEG) return err(EN_ERR_NOT_SUPPORT);
    *pInfo = c->exif;
    return SUCCESS;
}

ERRORTYPE AW_MPI_VENC_SetJpegExifInfo(VENC_CHN chn, const VENC_EXIFINFO_S* pInfo) {
    if (!pInfo) return err(EN_ERR_NULL_PTR);
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = chn_of(chn);
    if (!c) return err(EN_ERR_UNEXIST);
    if (c->attr.VeAttr.Type != PT_JPEG) return err(EN_ERR_NOT_SUPPORT);
    c->exif = *pInfo;
    c->have_exif = true;
    return SUCCESS;
}

ERRORTYPE AW_MPI_VENC_GetJpegThumbBuffer(VENC_CHN chn, VENC_JPEG_THUMB_BUFFER_S* pBuf) {
    if (!pBuf) return err(EN_ERR_NULL_PTR);
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = chn_of(chn);
    if (!c) return err(EN_ERR_UNEXIST);
    *pBuf = c->thumb;
    if (pBuf->ThumbAddrVir && (g_thumb_shift || g_thumb_extra)) {
        // An answer the caller must not trust; it is never dereferenced here.
        pBuf->ThumbAddrVir =
            reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(pBuf->ThumbAddrVir) + uintptr_t(g_thumb_shift));
        pBuf->ThumbLen += g_thumb_extra;
        g_thumb_shift = 0;
        g_thumb_extra = 0;
    }
    return SUCCESS;
}

}  // extern "C"

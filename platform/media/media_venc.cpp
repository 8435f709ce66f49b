// Encoders: real JPEG/MJPEG (libjpeg-turbo) and H.264 (libavcodec with
// libx264). A frame is encoded when it is sent, then given back through the
// channel's callback; the coded picture goes into the channel's stream ring
// and is handed out in one segment, or two when it wraps the ring's end.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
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
    VENC_CHN_ATTR_S attr{};
    VENC_FRAME_RATE_S rate{};
    MPPCallbackInfo cb{};
    bool receiving = false;
    bool idr = false;
    int quality = kDefaultQuality;
    uint32_t seq = 0;
    VencStats stats;
    // Stream ring; packs[first .. first + count) are waiting (the first
    // `out` of them handed out).
    std::vector<uint8_t> ring;
    size_t head = 0, used = 0;
    Pack packs[kMaxPacks];
    size_t first = 0, count = 0, out = 0;
    // Coders and scratch.
    std::vector<uint8_t> coded;  // one coded picture
    std::vector<uint8_t> strip;  // one row of blocks for libjpeg: luma rows, then U and V rows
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

// JPEG of src, scaled (nearest sample) to pw x ph strip by strip, into
// c.coded; its length, or 0 on failure.
size_t encode_jpeg(Chn& c, const Src& s, int pw, int ph) {
    jpeg_compress_struct& j = c.jpeg;
    jpeg_destination_mgr dest{};
    dest.init_destination = dest_init;
    dest.empty_output_buffer = dest_full;
    dest.term_destination = dest_term;
    dest.next_output_byte = c.coded.data();
    dest.free_in_buffer = c.coded.size();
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
    jpeg_set_quality(&j, c.quality, TRUE);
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
    return c.coded.size() - dest.free_in_buffer;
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
bool push_pack(Chn& c, const uint8_t* data, size_t len, uint64_t pts, bool key) {
    if (len == 0 || c.count == kMaxPacks || c.ring.size() - c.used < len) return false;
    Pack& p = c.packs[(c.first + c.count) % kMaxPacks];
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

// Encodes the frame; every coded picture goes into the ring. Send lock held.
ERRORTYPE encode(Chn& c, const VIDEO_FRAME_S& f) {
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
        const size_t strip = size_t(pw) * 16 + size_t(pw + 2) * 8;
        if (c.strip.size() < strip) c.strip.resize(strip);
        const size_t n = encode_jpeg(c, s, pw, ph);
        if (n == 0) return err(EN_ERR_NOMEM);
        std::lock_guard<std::mutex> lk(g_mu);
        return push_pack(c, c.coded.data(), n, f.mpts, true) ? SUCCESS : err(EN_ERR_BUF_FULL);
    }

    if (full) return err(EN_ERR_NOT_SUPPORT);
    if (!c.av && !open_h264(c, pw, ph)) return err(EN_ERR_NOT_SUPPORT);
    if (av_frame_make_writable(c.avframe) < 0) return err(EN_ERR_NOMEM);
    scale_into(s, c.avframe->data[0], c.avframe->data[1], pw, ph, c.avframe->linesize[0], c.avframe->linesize[1]);
    c.avframe->pts = c.seq;
    bool idr;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        idr = c.idr;
        c.idr = false;
    }
    c.avframe->pict_type = idr ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(c.av, c.avframe) < 0) return err(EN_ERR_ILLEGAL_PARAM);
    ERRORTYPE r = SUCCESS;
    while (avcodec_receive_packet(c.av, c.avpkt) == 0) {
        {
            std::lock_guard<std::mutex> lk(g_mu);
            if (!push_pack(c, c.avpkt->data, size_t(c.avpkt->size), f.mpts, c.avpkt->flags & AV_PKT_FLAG_KEY))
                r = err(EN_ERR_BUF_FULL);
        }
        av_packet_unref(c.avpkt);
    }
    return r;
}

}  // namespace

namespace detail {

void venc_reset() {
    std::lock_guard<std::mutex> lk(g_mu);
    for (auto& c : g_chn) {
        if (c) free_coders(*c);
        c.reset();
    }
    g_fail_send = 0;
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

}  // namespace vxmedia

using namespace vxmedia;

extern "C" {

ERRORTYPE AW_MPI_VENC_CreateChn(VENC_CHN chn, const VENC_CHN_ATTR_S* pAttr) {
    if (!pAttr) return err(EN_ERR_NULL_PTR);
    if (chn < 0 || chn >= kMaxVenc) return err(EN_ERR_INVALID_CHNID);
    const PAYLOAD_TYPE_E t = pAttr->VeAttr.Type;
    if (!is_jpeg(t) && t != PT_H264) return err(EN_ERR_NOT_SUPPORT);
    auto c = std::make_unique<Chn>();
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
        return err(EN_ERR_EXIST);
    }
    g_chn[chn] = std::move(c);
    return SUCCESS;
}

ERRORTYPE AW_MPI_VENC_DestroyChn(VENC_CHN chn) {
    std::unique_ptr<Chn> c;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        if (!chn_of(chn)) return err(EN_ERR_UNEXIST);
        if (g_chn[chn]->receiving) return err(EN_ERR_NOT_PERM);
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
    c->receiving = on;
    return SUCCESS;
}

ERRORTYPE AW_MPI_VENC_StartRecvPic(VENC_CHN chn) { return set_receiving(chn, true); }
ERRORTYPE AW_MPI_VENC_StopRecvPic(VENC_CHN chn) { return set_receiving(chn, false); }

ERRORTYPE AW_MPI_VENC_SendFrame(VENC_CHN chn, VIDEO_FRAME_INFO_S* pFrame, int32_t timeout_ms) {
    vxsim::BoardCode board;  // the coder's own allocations are the board's
    (void)timeout_ms;
    if (!pFrame) return err(EN_ERR_NULL_PTR);
    Chn* c;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        c = chn_of(chn);
        if (!c) return err(EN_ERR_UNEXIST);
        if (g_fail_send > 0) {
            --g_fail_send;
            ++c->stats.rejected;
            return err(EN_ERR_TIMEOUT);
        }
        if (!c->receiving) {
            ++c->stats.rejected;
            return err(EN_ERR_NOT_PERM);
        }
    }
    std::unique_lock<std::mutex> send(c->send_mu);
    const ERRORTYPE r = encode(*c, pFrame->VFrame);
    MPPCallbackInfo cb;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        if (r != SUCCESS) {
            ++c->stats.rejected;
            return r;  // not taken: the sender keeps the frame
        }
        ++c->stats.frames_in;
        ++c->seq;
        cb = c->cb;
    }
    send.unlock();
    if (cb.callback) {
        MPP_CHN_S who{MOD_ID_VENC, 0, chn};
        cb.callback(cb.cookie, &who, MPP_EVENT_RELEASE_VIDEO_BUFFER, pFrame);
    }
    return SUCCESS;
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

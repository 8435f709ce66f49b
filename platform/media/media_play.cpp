// Playback: demux channels reading MP4 through libavformat, the video and
// audio decoders (libavcodec) they feed, and the clock channels that pace
// them. Each demux channel has one thread on the board clock that reads the
// file a little ahead, decodes what its bound decoders take, hands each
// picture and sound on to the display or audio output bound to its decoder
// once the clock reaches its time, and sends the end-of-stream events.
//
// Nothing a file says is trusted: sizes, counts, indices and time stamps are
// checked against the file and against the records' room before use, and a
// file the MP4 reader cannot take makes no channel.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include <semaphore.h>

#include "clock_thread.h"
#include "media_internal.h"
#include "media_sim.h"
#include "mpi_adec.h"
#include "mpi_ao.h"
#include "mpi_clock.h"
#include "mpi_demux.h"
#include "mpi_vdec.h"
#include "mpi_vo.h"
#include "port_clock.h"
#include "sim.h"

namespace vxmedia {
namespace {

constexpr uint64_t kIdleUs = 10000;                // a pass while nothing is due
constexpr size_t kVideoAhead = 6;                  // decoded pictures waiting per decoder
constexpr size_t kAudioAhead = 64;                 // decoded sounds waiting per decoder
constexpr int kMaxPicture = 4096;                  // the decoder's largest picture side
constexpr int64_t kMaxDurationUs = 86400000000LL;  // a day: longer is not believed
constexpr int kIoBuf = 32768;
constexpr uint64_t kLateUs = 20000;  // a picture shown this long after its time is late

ERRORTYPE err(MOD_ID_E mod, int code) { return MPP_ERR_CODE(mod, code); }

// std::mutex is not recursive, so whatever runs under g_mu must not take it again: the *_locked
// helpers and the with_* callbacks rely on their caller's lock. The per-codec mu and per-demux io
// are not held together with g_mu here; each block drops one before taking the next, so slow
// decoding and file reads do not block the API calls that need g_mu.
std::mutex g_mu;  // every record below

// ---- clock ----
struct Clock {
    CLOCK_CHN_ATTR_S attr{};
    bool running = false;
    bool waiting = false;        // started, holding until the first picture is ready
    bool wait_on_start = false;  // the next start waits so
    // While the clock is stopped or waiting this is the media time itself, with nothing added to
    // it.
    int64_t media_us = 0;        // the media time at board time base_us (while running)
    uint64_t base_us = 0;
};
std::map<int, Clock> g_clock;

// A running clock stores a pair of times and adds what has passed since. With media_us 2000000 set
// at base_us 5000000, a call at board time 5040000 gives 2040000. A stopped or waiting clock gives
// media_us unchanged.
int64_t clock_now_locked(const Clock& c) {
    if (!c.running || c.waiting) return c.media_us;
    return c.media_us + int64_t(detail::now_us() - c.base_us);
}

// The current time has to be taken first, while running is still true; after that clock_now_locked
// would return the old media_us and the time run since the start would be lost. A clock frozen
// while it still waits for its picture gets wait_on_start back, so the next start waits again.
void clock_freeze_locked(Clock& c) {
    c.media_us = clock_now_locked(c);
    c.running = false;
    if (c.waiting) c.wait_on_start = true;
    c.waiting = false;
}

// ---- decoders ----
struct Codec {
    // The record is held by shared_ptr so that decode() can go on using it after the decoder
    // channel is destroyed; the context is freed with the last holder.
    std::mutex mu;  // decoding, and the flush of a seek
    AVCodecContext* ctx = nullptr;
    // Opening happens on the first packet, in open_codec(). Either flag settles the matter: an
    // opened codec is reused, and a failed one is not tried again for the life of this record.
    bool opened = false;
    bool failed = false;
    ~Codec() { avcodec_free_context(&ctx); }
};

struct Picture {
    // The frame's plane addresses point into this buffer, so it must not be resized once they are
    // set. Pictures move between queues as unique_ptr, which leaves the buffer where it is.
    std::vector<uint8_t> buf;  // NV21
    VIDEO_FRAME_S f{};
};
// The samples themselves are not kept: the audio output is given a frame count and a rate.
struct Sound {
    int frames = 0;
    int rate = 0;
    int64_t pts_us = 0;
};

struct Dec {
    bool video = false;
    int32_t type = 0;
    int width = 0, height = 0;
    MPPCallbackInfo cb{};
    // paused is set only on a receiving decoder, so the pair has three states: stopped, receiving,
    // and receiving but held.
    bool receiving = false, paused = false;
    // eof is the caller's mark from SetStreamEof; eof_sent records that the decoder's own end
    // event has been handled, and is cleared by a decoder seek or by taking the mark away.
    bool eof = false, eof_sent = false;
    std::shared_ptr<Codec> codec = std::make_shared<Codec>();
    std::deque<std::unique_ptr<Picture>> pictures;
    std::deque<Sound> sounds;
    uint64_t gen = 0;  // the demux generation its waiting output belongs to
    DecStats stats;
};
std::map<int, Dec> g_vdec, g_adec;

// ---- demux ----
struct Demux {
    DEMUX_CHN_ATTR_S attr{};
    MPPCallbackInfo cb{};
    DEMUX_MEDIA_INFO_S info{};
    int64_t duration_us = 0;
    AVFormatContext* fmt = nullptr;
    // Kept here because read_fd uses pread, which leaves the descriptor's own offset alone; other
    // users of the same descriptor do not disturb the reader.
    int64_t pos = 0;   // the reader's offset in the file
    int64_t size = 0;  // the file's size when opened
    int vstream = -1;  // stream of the chosen video track, -1 none or disabled
    int astream = -1;
    bool started = false, paused = false;
    // at_end is set once the reader has hit the end and the bound decoders have been drained, so
    // no more output will come. A demux seek clears both flags.
    bool at_end = false, eof_sent = false;
    // The thread notes the value before it reads a packet and compares it again before decoding
    // and before queueing the output. A difference means a seek came in between, and the work is
    // thrown away.
    uint64_t gen = 1;        // changes with every seek
    int64_t seek_us = 0;     // the last seek's time: nothing before it is shown
    uint64_t free_base = 0;  // board time of media 0 while no clock is bound
    std::mutex io;           // the reader (libavformat is not shared between threads)
    // Atomic because run() tests it without holding g_mu.
    std::atomic<bool> quit{false};
    // Posted when something changed that the thread must look at: on the
    // virtual clock a posted waiter runs at the instant it was posted, before
    // time moves on.
    sem_t kick;
    Demux() { sem_init(&kick, 0, 0); }
    ~Demux() { sem_destroy(&kick); }
    bool orphan = false;  // destroyed from its own thread's callback: the thread cleans up
    std::thread th;
};
std::map<int, std::unique_ptr<Demux>> g_demux;

// Guarded by g_mu, but copied out and called without the lock when a channel is created.
std::function<void(DEMUX_MEDIA_INFO_S&)> g_info_hook;

// Posts only when no post is pending, so a burst of changes wakes the thread about once. Losing
// the extra posts does no harm, since one wake makes the thread look at all its state again.
void kick(Demux& d) {
    int v = 0;
    if (sem_getvalue(&d.kick, &v) == 0 && v == 0) sem_post(&d.kick);
}

// A change to a decoder or a clock does not say which demux channel it is bound to, so each thread
// is woken and looks for itself. The caller holds g_mu, which keeps the table still.
void kick_all_locked() {
    for (auto& [n, d] : g_demux) kick(*d);
}

// The read callback for libavformat. It may return fewer bytes than asked for; the end of the file
// has to be reported as AVERROR_EOF, not as 0. A read broken off by a signal is tried again from
// the same offset.
int read_fd(void* opaque, uint8_t* buf, int size) {
    Demux* d = static_cast<Demux*>(opaque);
    for (;;) {
        const ssize_t n = ::pread(d->attr.mFd, buf, size_t(size), d->pos);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return AVERROR(EIO);
        if (n == 0) return AVERROR_EOF;
        d->pos += n;
        return int(n);
    }
}

// The seek callback for libavformat. AVSEEK_SIZE asks for the file size and must not move the
// position; AVSEEK_FORCE is only a hint and is masked off so that the comparisons below match.
// With size 1000, SEEK_END and -100 give 900. An unknown whence or a negative result is refused
// and leaves pos as it was; a position past the end is accepted, and the next read reports the
// end.
int64_t seek_fd(void* opaque, int64_t offset, int whence) {
    Demux* d = static_cast<Demux*>(opaque);
    if (whence & AVSEEK_SIZE) return d->size;
    whence &= ~AVSEEK_FORCE;
    int64_t at = whence == SEEK_SET   ? offset
                 : whence == SEEK_CUR ? d->pos + offset
                 : whence == SEEK_END ? d->size + offset
                                      : -1;
    if (at < 0) return AVERROR(EINVAL);
    d->pos = at;
    return at;
}

// avformat_close_input does not free a caller's own AVIOContext and sets fmt to null, so the
// pointer is saved first. The buffer is freed through io->buffer because libavformat may have
// replaced the one allocated in open_file. The null check makes a second call harmless. The
// descriptor stays open: it belongs to whoever created the channel.
void close_file(Demux& d) {
    if (!d.fmt) return;
    AVIOContext* io = d.fmt->pb;
    avformat_close_input(&d.fmt);
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
}

// A codec outside these four gives -1; its track is still listed in the media information, with -1
// as its type.
int32_t payload_of(AVCodecID id) {
    switch (id) {
    case AV_CODEC_ID_H264:
        return PT_H264;
    case AV_CODEC_ID_HEVC:
        return PT_H265;
    case AV_CODEC_ID_AAC:
        return PT_AAC;
    case AV_CODEC_ID_MP3:
        return PT_MP3;
    default:
        return -1;
    }
}

// Clamps in 64 bits before narrowing, so a large value cannot wrap. Both bounds must themselves
// fit in 32 bits.
int32_t clamp32(int64_t v, int64_t lo, int64_t hi) { return int32_t(std::clamp(v, lo, hi)); }

// Opens the MP4 on the descriptor and fills the media information; false when
// the file is no MP4 the reader takes.
bool open_file(Demux& d) {
    struct stat st;
    // The reader needs a regular file: it reads at offsets, seeks freely and must know the size
    // beforehand. A pipe, a device or an empty file is refused here.
    if (::fstat(d.attr.mFd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return false;
    d.size = st.st_size;
    // Must come from av_malloc, since libavformat may free or replace the buffer with its own
    // allocator.
    uint8_t* buf = static_cast<uint8_t*>(av_malloc(kIoBuf));
    if (!buf) return false;
    // The context keeps the address of d for its callbacks, so the Demux must stay at one address
    // while the file is open. The callers hold it on the heap and move only the unique_ptr.
    AVIOContext* io = avio_alloc_context(buf, kIoBuf, 0, &d, read_fd, nullptr, seek_fd);
    if (!io) {
        av_free(buf);
        return false;
    }
    d.fmt = avformat_alloc_context();
    if (!d.fmt) {
        av_freep(&io->buffer);
        avio_context_free(&io);
        return false;
    }
    d.fmt->pb = io;
    // Tells libavformat that pb is ours, so closing the input leaves it for close_file to free.
    d.fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    d.fmt->probesize = 1 << 20;
    d.fmt->max_analyze_duration = 0;  // the MP4 header says all we need
    if (avformat_open_input(&d.fmt, nullptr, av_find_input_format("mp4"), nullptr) < 0) {
        // avformat_open_input freed the context, not the reader
        av_freep(&io->buffer);
        avio_context_free(&io);
        d.fmt = nullptr;
        return false;
    }
    DEMUX_MEDIA_INFO_S& in = d.info;
    in = DEMUX_MEDIA_INFO_S{};
    in.mFileSizeKb = uint32_t(std::min<int64_t>(d.size / 1024, UINT32_MAX));
    // libavformat gives the duration in microseconds. An unknown or negative one becomes 0, and
    // the cap of a day keeps the value in milliseconds, at most 86400000, well inside an int32_t.
    int64_t dur = d.fmt->duration;
    if (dur == AV_NOPTS_VALUE || dur < 0) dur = 0;
    d.duration_us = std::min(dur, kMaxDurationUs);
    in.mDuration = int32_t(d.duration_us / 1000);
    const unsigned n = d.fmt->nb_streams;
    for (unsigned i = 0; i < n; ++i) {
        const AVStream* s = d.fmt->streams[i];
        const AVCodecParameters* p = s->codecpar;
        const bool dflt = s->disposition & AV_DISPOSITION_DEFAULT;
        // Cover art is stored as a video stream with the attached-picture flag; without this test
        // a music file's cover could be chosen as its video track.
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            // A track beyond the room in the array is neither listed nor counted nor chosen, which
            // keeps mVideoNum usable as an index.
            if (in.mVideoNum >= DEMUX_MAX_VIDEO_STREAM_NUM) continue;
            DEMUX_VIDEO_STREAM_INFO_S& v = in.mVideoStreamInfo[in.mVideoNum];
            v.mCodecType = payload_of(p->codec_id);
            v.mWidth = clamp32(p->width, 0, kMaxPicture);
            v.mHeight = clamp32(p->height, 0, kMaxPicture);
            const AVRational r = s->avg_frame_rate;
            // The rate is in thousandths of a frame per second: 30000/1001 gives 29970. The
            // product is formed in 64 bits, a zero or negative term gives 0, and the result is
            // capped at 240 frames a second.
            v.mFrameRate = r.num > 0 && r.den > 0 ? clamp32(int64_t(r.num) * 1000 / r.den, 0, 240000) : 0;
            // The first listed video track is taken to begin with, and one flagged as default
            // replaces it while the index still stands at 0. With track 0 unflagged and track 1
            // flagged, the index goes from 0 to 1. mVideoIndex counts listed video tracks, while
            // vstream is the stream number in the file; the two differ when other streams lie
            // between.
            if (d.vstream < 0 || (dflt && in.mVideoIndex == 0)) {
                if (dflt || d.vstream < 0) in.mVideoIndex = in.mVideoNum;
                d.vstream = int(i);
            }
            ++in.mVideoNum;
        } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
            if (in.mAudioNum >= DEMUX_MAX_AUDIO_STREAM_NUM) continue;
            DEMUX_AUDIO_STREAM_INFO_S& a = in.mAudioStreamInfo[in.mAudioNum];
            a.mCodecType = payload_of(p->codec_id);
            a.mChannelNum = clamp32(p->ch_layout.nb_channels, 0, 8);
            // A width outside 8 to 32 bits, including 0 when the file gives none, is reported as
            // 16.
            const int bits = p->bits_per_raw_sample ? p->bits_per_raw_sample : p->bits_per_coded_sample;
            a.mBitsPerSample = bits >= 8 && bits <= 32 ? bits : 16;
            a.mSampleRate = clamp32(p->sample_rate, 0, 192000);
            // Audio takes the first listed track and does not look at the default flag.
            if (d.astream < 0) {
                in.mAudioIndex = in.mAudioNum;
                d.astream = int(i);
            }
            ++in.mAudioNum;
        } else if (p->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            ++in.mSubtitleNum;
        }
    }
    // A disabled track stays in the media information. With the stream number at -1, feed() does
    // not look for a decoder and the track's packets are dropped.
    if (d.attr.mDemuxDisableTrack & DEMUX_DISABLE_VIDEO_TRACK) d.vstream = -1;
    if (d.attr.mDemuxDisableTrack & DEMUX_DISABLE_AUDIO_TRACK) d.astream = -1;
    return true;
}

// A time stamp of stream s in microseconds from the file's start, inside
// [0, duration]; `fallback` when the file gives none.
int64_t stamp_us(const Demux& d, const AVStream* s, int64_t ts, int64_t fallback) {
    // The fallback is returned without clamping, so decode() can pass -1 and still tell a missing
    // stamp from a real one, which is at least 0.
    if (ts == AV_NOPTS_VALUE) return fallback;
    // The stream's own start is taken off so that playback begins at 0. With a time base of
    // 1/90000 and a start of 9000, a stamp of 99000 becomes 90000 ticks, or 1000000 microseconds,
    // if the file is at least that long.
    int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
    if (start > 0 && ts >= start) ts -= start;  // else keep ts as it is (no overflow on hostile values)
    const int64_t us = av_rescale_q_rnd(ts, s->time_base, AVRational{1, 1000000},
                                        AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    return std::clamp<int64_t>(us, 0, std::max<int64_t>(d.duration_us, 0));
}

// The caller holds the codec's mu. Everything the decoder needs comes from the stream's
// parameters, so this can run no earlier than the first packet, when decoder and stream are known
// together. A context left by a failure is freed by ~Codec.
bool open_codec(Codec& c, const AVStream* s) {
    if (c.opened || c.failed) return c.opened;
    const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
    c.ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!c.ctx || avcodec_parameters_to_context(c.ctx, s->codecpar) < 0) {
        c.failed = true;
        return false;
    }
    c.ctx->thread_count = 1;  // a pool of decoding threads costs more to start than the first picture
    // This limits the area, 16777216 pixels, not the sides: a picture 8192 wide and 2048 high
    // would pass. to_picture() checks each side for that reason.
    c.ctx->max_pixels = int64_t(kMaxPicture) * kMaxPicture;
    if (avcodec_open2(c.ctx, codec, nullptr) < 0) {
        c.failed = true;
        return false;
    }
    c.opened = true;
    return true;
}

// A decoded picture in NV21, or null for a format or size it cannot carry.
std::unique_ptr<Picture> to_picture(const AVFrame* f, int64_t pts_us, uint32_t count) {
    if (f->width <= 0 || f->height <= 0 || f->width > kMaxPicture || f->height > kMaxPicture) return nullptr;
    // Both accepted formats are planar 8-bit 4:2:0, the layout the copy loops below assume; any
    // other would be read with wrong plane sizes.
    if (f->format != AV_PIX_FMT_YUV420P && f->format != AV_PIX_FMT_YUVJ420P) return nullptr;
    // Chroma is halved in both directions, so an odd last column or row is cut off: 1919x1081
    // becomes 1918x1080. A side of 1 becomes 0 and gives no picture.
    const int w = f->width & ~1, h = f->height & ~1;
    if (w == 0 || h == 0) return nullptr;
    auto p = std::make_unique<Picture>();
    // One byte of luma per pixel and half as much again for chroma: 1920x1080 takes 3110400 bytes.
    // The size is computed in size_t.
    p->buf.resize(size_t(w) * h * 3 / 2);
    uint8_t* y = p->buf.data();
    uint8_t* vu = y + size_t(w) * h;
    // Copied row by row because the decoder's rows may be padded: linesize is the step in the
    // source, w the step in our packed buffer.
    for (int r = 0; r < h; ++r) std::memcpy(y + size_t(r) * w, f->data[0] + size_t(r) * f->linesize[0], size_t(w));
    for (int r = 0; r < h / 2; ++r) {
        const uint8_t* u = f->data[1] + size_t(r) * f->linesize[1];
        const uint8_t* v = f->data[2] + size_t(r) * f->linesize[2];
        uint8_t* o = vu + size_t(r) * w;
        for (int x = 0; x < w / 2; ++x) {
            // NV21 puts V before U in each pair; swapping the two lines would exchange the
            // colours.
            o[2 * x] = v[x];
            o[2 * x + 1] = u[x];
        }
    }
    VIDEO_FRAME_S& vf = p->f;
    vf.mWidth = uint32_t(w);
    vf.mHeight = uint32_t(h);
    vf.mPixelFormat = PIXEL_FORMAT_YVU_SEMIPLANAR_420;
    vf.mpVirAddr[0] = y;
    vf.mpVirAddr[1] = vu;
    // A missing stamp, -1, becomes the largest uint64_t here; decode() looks for that value and
    // fills in a time before the picture is queued.
    vf.mpts = uint64_t(pts_us);
    vf.mFrameCnt = count;
    return p;
}

// ---- the pipeline thread ----
Clock* clock_of_locked(int dmx);

// Events are gathered while g_mu is held and their callbacks run after it is released, so a
// handler may call the API again. The callback is copied, so it stays usable if the record goes
// away meanwhile.
struct Fire {
    MPPCallbackInfo cb;
    MPP_CHN_S who;
    MPP_EVENT_TYPE event;
};

// The clock bound to the demux channel, or null.
Clock* clock_of_locked(int dmx) {
    // The caller holds g_mu, and the pointer is good only as long as it does. A bind whose clock
    // has no record is passed over, so the channel is then treated as having no clock.
    for (const MPP_CHN_S& s : detail::bound_srcs(MPP_CHN_S{MOD_ID_DEMUX, 0, dmx}))
        if (s.mModId == MOD_ID_CLOCK) {
            auto it = g_clock.find(s.mChnId);
            if (it != g_clock.end()) return &it->second;
        }
    return nullptr;
}

// The decoder of the kind bound to the demux channel: its number, or -1.
int dec_of(int dmx, MOD_ID_E kind) {
    // The number comes from the binds, not from the decoder tables, so it may name a decoder that
    // has no record; callers look it up before use.
    for (const MPP_CHN_S& s : detail::bound_dsts(MPP_CHN_S{MOD_ID_DEMUX, 0, dmx}))
        if (s.mModId == kind) return s.mChnId;
    return -1;
}

bool dst_of(MOD_ID_E kind, int chn, MPP_CHN_S* dst) { return detail::bound_dst(MPP_CHN_S{kind, 0, chn}, dst); }

// Decodes one packet of the stream into the decoder's waiting output.
void decode(Demux& d, bool video, int dec_no, AVPacket* pkt, uint64_t gen) {
    // Works in three steps: find the codec under g_mu, decode under the codec's own lock, then
    // queue the output under g_mu after checking that nothing changed. Holding the shared_ptr
    // keeps the codec alive through the middle step. A null packet drains the decoder at the end
    // of the file.
    std::shared_ptr<Codec> codec;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        auto& decs = video ? g_vdec : g_adec;
        auto it = decs.find(dec_no);
        if (it == decs.end() || d.gen != gen) return;
        codec = it->second.codec;
    }
    const AVStream* s = d.fmt->streams[video ? d.vstream : d.astream];
    std::vector<std::unique_ptr<Picture>> pics;
    std::vector<Sound> sounds;
    {
        vxsim::BoardCode board;
        std::lock_guard<std::mutex> ck(codec->mu);
        if (!open_codec(*codec, s)) return;
        // A packet the decoder rejects is dropped and playback goes on with the next. For a null
        // packet the result is not looked at, so whatever the decoder still holds is fetched. The
        // loop below empties the decoder after each packet, which leaves it room for the next one.
        if (avcodec_send_packet(codec->ctx, pkt) < 0 && pkt) return;
        AVFrame* f = av_frame_alloc();
        if (!f) return;
        while (avcodec_receive_frame(codec->ctx, f) == 0) {
            // -1 marks a frame without a stamp; its time is settled later, when the waiting queue
            // can be looked at under g_mu.
            const int64_t pts = stamp_us(d, s, f->best_effort_timestamp, -1);
            if (video) {
                auto p = to_picture(f, pts, 0);
                // A picture to_picture() cannot carry is left out silently and is not counted in
                // the statistics.
                if (p) pics.push_back(std::move(p));
            } else if (f->nb_samples > 0 && f->sample_rate > 0) {
                sounds.push_back(Sound{f->nb_samples, f->sample_rate, pts});
            }
            av_frame_unref(f);
        }
        av_frame_free(&f);
    }
    std::lock_guard<std::mutex> lk(g_mu);
    auto& decs = video ? g_vdec : g_adec;
    auto it = decs.find(dec_no);
    // While the lock was free the decoder may have been destroyed, made anew under the same number
    // (then its codec differs), or the demux may have been sought. In each case this output
    // belongs to the past and is discarded.
    if (it == decs.end() || d.gen != gen || it->second.codec != codec) return;
    Dec& dec = it->second;
    dec.gen = gen;
    for (auto& p : pics) {
        ++dec.stats.decoded;
        // A stamp-less picture follows the one before; pictures before the
        // seek's time only build up the decoder's references.
        int64_t pts = int64_t(p->f.mpts);
        // With nothing waiting there is no picture to follow, so the seek's time is used, which
        // also gets it past the test below.
        if (p->f.mpts == uint64_t(-1)) pts = dec.pictures.empty() ? d.seek_us : int64_t(dec.pictures.back()->f.mpts);
        p->f.mpts = uint64_t(pts);
        // After a seek to 5000000 the reader starts at an earlier key frame; a picture at 4960000
        // is counted as decoded and skipped but not queued, and the one at 5000000 is the first to
        // be shown.
        if (pts < d.seek_us) {
            ++dec.stats.skipped;
            continue;
        }
        // The number counts skipped pictures too, so the first one shown after a seek need not
        // follow directly on the last.
        p->f.mFrameCnt = uint32_t(dec.stats.decoded);
        dec.pictures.push_back(std::move(p));
    }
    for (Sound& so : sounds) {
        ++dec.stats.decoded;
        // Sounds follow the same rule as pictures: a missing stamp repeats the last waiting one,
        // or the seek's time if none waits.
        if (so.pts_us < 0) so.pts_us = dec.sounds.empty() ? d.seek_us : dec.sounds.back().pts_us;
        if (so.pts_us < d.seek_us) {
            ++dec.stats.skipped;
            continue;
        }
        dec.sounds.push_back(so);
    }
}

// Whether the decoder takes more input now: -1 it is not there (its packets
// are dropped), 0 not now (stopped, paused, or its output is full), 1 yes,
// 2 it has nothing waiting (the reader must go on even past a full one).
int wants(const std::map<int, Dec>& decs, int no, bool video) {
    // For video, with a limit of 6: an empty queue gives 2, one to five pictures give 1, six or
    // more give 0. A stopped or paused decoder gives 0 whatever its queue holds.
    auto it = decs.find(no);
    if (it == decs.end()) return -1;
    const Dec& dec = it->second;
    if (!dec.receiving || dec.paused) return 0;
    const size_t n = video ? dec.pictures.size() : dec.sounds.size();
    if (n == 0) return 2;
    return n < (video ? kVideoAhead : kAudioAhead);
}

// A full output holds the reader unless the other decoder starves; no output
// grows past four times its size.
bool hold_reader(int wv, int wa, const std::map<int, Dec>& vdecs, int vdec, const std::map<int, Dec>& adecs, int adec) {
    // The hard limit of 24 pictures or 256 sounds comes first and holds the reader even when the
    // other decoder is empty. Without it, a file with a long run of one kind could fill memory.
    auto over = [](const std::map<int, Dec>& decs, int no, bool video) {
        auto it = decs.find(no);
        if (it == decs.end()) return false;
        return (video ? it->second.pictures.size() : it->second.sounds.size()) >=
               4 * (video ? kVideoAhead : kAudioAhead);
    };
    if (over(vdecs, vdec, true) || over(adecs, adec, false)) return true;
    // Video full (0) and audio with some waiting (1) holds; video full and audio empty (2) reads
    // on, because the sound needed next may lie behind more pictures in the file. With neither
    // decoder there (-1, -1) nothing holds, and the file is read to its end with its packets
    // dropped.
    return (wv == 0 && wa != 2) || (wa == 0 && wv != 2);
}

// Whether the video decoder has a picture to show now (or the first one a
// waiting clock starts with).
bool picture_due_locked(int dmx, const Demux& d, int vdec) {
    auto it = g_vdec.find(vdec);
    if (it == g_vdec.end() || it->second.pictures.empty()) return false;
    const Clock* clk = clock_of_locked(dmx);
    if (clk && clk->waiting) return true;
    // Without a clock the demux paces itself: media time is the board time since free_base.
    const int64_t media = clk ? clock_now_locked(*clk) : int64_t(detail::now_us() - d.free_base);
    return int64_t(it->second.pictures.front()->f.mpts) <= media;
}

// Reads and decodes ahead while the decoders take more; true when it did work.
bool feed(int dmx, Demux& d) {
    bool worked = false;
    // At most 64 packets a pass, so that deliver() gets its turn even when the decoders would take
    // more.
    for (int guard = 0; guard < 64; ++guard) {
        int vdec, adec;
        uint64_t gen;
        {
            std::lock_guard<std::mutex> lk(g_mu);
            if (!d.started || d.paused || d.at_end || !d.fmt) return worked;
            vdec = d.vstream >= 0 ? dec_of(dmx, MOD_ID_VDEC) : -1;
            adec = d.astream >= 0 ? dec_of(dmx, MOD_ID_ADEC) : -1;
            const int wv = wants(g_vdec, vdec, true), wa = wants(g_adec, adec, false);
            if (hold_reader(wv, wa, g_vdec, vdec, g_adec, adec)) return worked;
            // The test on worked makes sure a pass reads at least one packet, so a picture that is
            // due cannot stop the reading altogether.
            if (worked && picture_due_locked(dmx, d, vdec)) return worked;  // show it first, read on after
            gen = d.gen;
        }
        AVPacket* pkt = av_packet_alloc();
        if (!pkt) return worked;
        int r;
        {
            // Keeps AW_MPI_DEMUX_Seek from moving the reader in the middle of a read. g_mu is not
            // held, so a slow file does not block the other calls.
            std::lock_guard<std::mutex> io(d.io);
            vxsim::BoardCode board;
            r = av_read_frame(d.fmt, pkt);
        }
        worked = true;
        if (r < 0) {  // the end, or a file that ends in rubbish: the end as well
            av_packet_free(&pkt);
            // The decoders are drained before at_end is set. The other way round, deliver() could
            // find an empty queue with at_end set and end the stream before the last pictures
            // arrived.
            if (vdec >= 0) decode(d, true, vdec, nullptr, gen);
            if (adec >= 0) decode(d, false, adec, nullptr, gen);
            std::lock_guard<std::mutex> lk(g_mu);
            // If a seek came during the read or the drain, the end belongs to the old position and
            // must not stop the reading from the new one.
            if (d.gen == gen) d.at_end = true;
            return worked;
        }
        // Packets of other streams, and those whose decoder is not bound, match neither test and
        // are freed unread.
        if (pkt->stream_index == d.vstream && vdec >= 0)
            decode(d, true, vdec, pkt, gen);
        else if (pkt->stream_index == d.astream && adec >= 0)
            decode(d, false, adec, pkt, gen);
        av_packet_free(&pkt);
    }
    return worked;
}

// Hands on what is due and collects the events; the board time of the next
// picture or sound due (UINT64_MAX: none).
uint64_t deliver(int dmx, Demux& d, std::vector<Fire>& fires) {
    // Declared before the lock guard, so it is destroyed after it: locals go in reverse order, and
    // the large picture buffers are freed once g_mu is released.
    std::vector<std::unique_ptr<Picture>> shown;  // freed outside the lock
    uint64_t next = UINT64_MAX;
    std::lock_guard<std::mutex> lk(g_mu);
    Clock* clk = clock_of_locked(dmx);
    const int vdec = dec_of(dmx, MOD_ID_VDEC), adec = dec_of(dmx, MOD_ID_ADEC);
    auto vit = g_vdec.find(vdec);
    auto ait = g_adec.find(adec);
    Dec* vd = vit == g_vdec.end() ? nullptr : &vit->second;
    Dec* ad = ait == g_adec.end() ? nullptr : &ait->second;
    // The clock is also let go when no first picture can come: no video decoder, no video track,
    // or the file is at its end. Otherwise a file with sound only would wait for ever.
    if (clk && clk->waiting && (!vd || d.vstream < 0 || !vd->pictures.empty() || d.at_end)) {
        clk->waiting = false;  // the first picture is ready: time runs from now
        // Setting the base anew leaves out the time spent waiting. Kept from the start, it would
        // make the first pictures late by as long as the decoder took.
        clk->base_us = detail::now_us();
    }
    const uint64_t now = detail::now_us();
    const int64_t media = clk ? clock_now_locked(*clk) : d.started && !d.paused ? int64_t(now - d.free_base) : 0;
    const bool runs = clk ? clk->running && !clk->waiting : d.started && !d.paused;
    // Turns a media time into the board time at which it falls due. With now 9000000 and media
    // 1000000, a stamp of 1040000 gives 9040000; a stamp already past gives now.
    auto board_time = [&](int64_t pts) { return now + uint64_t(std::max<int64_t>(pts - media, 0)); };

    MPP_CHN_S vo{};
    if (vd && vd->receiving && !vd->paused && dst_of(MOD_ID_VDEC, vdec, &vo) && vo.mModId == MOD_ID_VOU) {
        while (!vd->pictures.empty() && int64_t(vd->pictures.front()->f.mpts) <= media && runs) {
            Picture& p = *vd->pictures.front();
            const detail::VoTake t = detail::vo_take_decoded(vo.mDevId, vo.mChnId, p.f);
            // A picture the output does not take stays at the head of the queue, so order is kept
            // and it is offered again on a later pass.
            if (!t.taken) break;
            ++vd->stats.shown;
            // The loop has made sure that media is not below the stamp, so the difference is not
            // negative before the cast. At media 1025000, a picture stamped 1000000 is 25000
            // behind and counts as late.
            if (uint64_t(media - int64_t(p.f.mpts)) > kLateUs) ++vd->stats.late;
            if (t.first && t.cb.callback) fires.push_back(Fire{t.cb, vo, MPP_EVENT_RENDERING_START});
            // Moved to shown, not freed here; p refers to the same picture and must not be used
            // after the pop if this move is ever changed.
            shown.push_back(std::move(vd->pictures.front()));
            vd->pictures.pop_front();
        }
        if (!vd->pictures.empty() && runs) next = std::min(next, board_time(int64_t(vd->pictures.front()->f.mpts)));
    } else if (vd && vd->receiving && !vd->paused && !dst_of(MOD_ID_VDEC, vdec, &vo)) {
        // With no output bound the queue is emptied at once, whatever the clock says. Left full,
        // it would hold the reader and the stream would not reach its end.
        vd->stats.dropped += int(vd->pictures.size());  // nowhere to show them
        for (auto& p : vd->pictures) shown.push_back(std::move(p));
        vd->pictures.clear();
    }
    MPP_CHN_S ao{};
    if (ad && ad->receiving && !ad->paused && dst_of(MOD_ID_ADEC, adec, &ao) && ao.mModId == MOD_ID_AO) {
        // The same pacing as for pictures: in order, when due, and only while time runs. A sound
        // the output refuses stays at the head.
        while (!ad->sounds.empty() && ad->sounds.front().pts_us <= media && runs) {
            const Sound& so = ad->sounds.front();
            if (!detail::ao_take_sound(ao.mDevId, ao.mChnId, so.frames, so.rate)) break;
            ++ad->stats.shown;
            ad->sounds.pop_front();
        }
        if (!ad->sounds.empty() && runs) next = std::min(next, board_time(ad->sounds.front().pts_us));
    } else if (ad && ad->receiving && !ad->paused && !dst_of(MOD_ID_ADEC, adec, &ao)) {
        ad->stats.dropped += int(ad->sounds.size());
        ad->sounds.clear();
    }

    // The end: each stage passes it on only after its own upstream mark.
    if (d.at_end && !d.eof_sent && d.started) {
        // Set even when no callback is registered, so a callback registered later does not get an
        // event for an end already passed.
        d.eof_sent = true;
        if (d.cb.callback) fires.push_back(Fire{d.cb, MPP_CHN_S{MOD_ID_DEMUX, 0, dmx}, MPP_EVENT_NOTIFY_EOF});
    }
    // The decoder's end event needs all of this at once: the caller has marked the stream's end,
    // the demux has reached it, the queue is empty and the decoder is receiving. The caller's mark
    // alone, set while pictures still wait, sends nothing yet.
    auto dec_end = [&](Dec* dec, MOD_ID_E mod, int no, bool empty) {
        if (!dec || !dec->eof || dec->eof_sent || !d.at_end || !empty || !dec->receiving) return;
        dec->eof_sent = true;
        if (dec->cb.callback) fires.push_back(Fire{dec->cb, MPP_CHN_S{mod, 0, no}, MPP_EVENT_NOTIFY_EOF});
    };
    dec_end(vd, MOD_ID_VDEC, vdec, vd && vd->pictures.empty());
    dec_end(ad, MOD_ID_ADEC, adec, ad && ad->sounds.empty());
    MPPCallbackInfo cb{};
    // vo was filled in above only while the decoder was receiving and not paused, so an output
    // behind a stopped decoder is not asked.
    if (vd && vo.mModId == MOD_ID_VOU && detail::vo_take_eof(vo.mDevId, vo.mChnId, &cb))
        fires.push_back(Fire{cb, vo, MPP_EVENT_NOTIFY_EOF});
    if (ad && ao.mModId == MOD_ID_AO && detail::ao_take_eof(ao.mDevId, ao.mChnId, &cb))
        fires.push_back(Fire{cb, ao, MPP_EVENT_NOTIFY_EOF});
    return next;
}

void run(int dmx, Demux* d) {
    // Answers the clock_thread_starting() call made just before the thread was created.
    vxsim::detail::clock_thread_joined();
    while (!d->quit) {
        // Old posts are used up before the state is read. A change made after this point leaves a
        // new post, which ends the wait below at once; draining after the read could swallow the
        // news of a change not yet seen.
        while (sem_trywait(&d->kick) == 0) {}
        feed(dmx, *d);
        std::vector<Fire> fires;
        const uint64_t next = deliver(dmx, *d, fires);
        // No lock is held here, so a handler may stop, seek or even destroy this channel. In the
        // last case quit and orphan are set by the time it returns, and the loop ends with d still
        // valid.
        for (Fire& f : fires) f.cb.callback(f.cb.cookie, &f.who, f.event, nullptr);
        if (!fires.empty()) continue;  // the handlers may have changed what is due
        const uint64_t now = detail::now_us();
        // Sleeps until the next picture or sound is due, but no longer than 10 ms; a kick ends the
        // sleep early.
        const uint64_t until = std::min(next, now + kIdleUs);
        if (until > now && !d->quit) {
            timespec abs;
            // The semaphore wait takes an absolute realtime, while until is a board time, so only
            // the difference is carried over. With tv_nsec at 995000000 and 10000 microseconds to
            // go, the sum 1005000000 becomes one more second and 5000000 ns.
            port_clock_gettime(CLOCK_REALTIME, &abs);
            const uint64_t ns = uint64_t(abs.tv_nsec) + (until - now) * 1000;
            abs.tv_sec += time_t(ns / 1000000000u);
            abs.tv_nsec = long(ns % 1000000000u);
            port_sem_timedwait(&d->kick, &abs);
        }
    }
    // Written by this same thread inside its callback, so reading it needs no lock. The thread
    // object was detached there, which lets the record be deleted from the thread it started.
    if (d->orphan) {
        close_file(*d);
        delete d;
    }
}

Dec* find_dec(std::map<int, Dec>& decs, int chn) {
    auto it = decs.find(chn);
    return it == decs.end() ? nullptr : &it->second;
}

// Shared by both decoder kinds. The arguments are checked before the lock is taken, and the record
// is made only after the last refusal, so a failed call leaves the table as it was. The codec is
// not opened here but by the first packet.
ERRORTYPE create_dec(std::map<int, Dec>& decs, MOD_ID_E mod, Unit unit, int max, int chn, bool video, int32_t type,
                     int w, int h) {
    if (chn < 0 || chn >= max) return err(mod, EN_ERR_INVALID_CHNID);
    if (video ? (type != PT_H264 && type != PT_H265) : (type != PT_AAC && type != PT_MP3))
        return err(mod, EN_ERR_NOT_SUPPORT);
    if (video && (w <= 0 || h <= 0 || w > kMaxPicture || h > kMaxPicture)) return err(mod, EN_ERR_ILLEGAL_PARAM);
    std::lock_guard<std::mutex> lk(g_mu);
    if (decs.count(chn)) return err(mod, EN_ERR_CHN_EXIST);
    const ERRORTYPE r = detail::create_refusal(unit, 0, chn, err(mod, EN_ERR_CHN_EXIST), err(mod, EN_ERR_NOMEM));
    if (r != SUCCESS) return r;
    Dec& dec = decs[chn];
    dec.video = video;
    dec.type = type;
    dec.width = w;
    dec.height = h;
    return SUCCESS;
}

ERRORTYPE destroy_dec(std::map<int, Dec>& decs, MOD_ID_E mod, int chn) {
    // The codec and the pictures are moved out under the lock and freed after it, when the
    // function returns. A decode() in progress holds its own reference to the codec, finds the
    // record gone and discards its output.
    std::shared_ptr<Codec> codec;
    std::deque<std::unique_ptr<Picture>> pics;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        Dec* dec = find_dec(decs, chn);
        if (!dec) return err(mod, EN_ERR_UNEXIST);
        codec = std::move(dec->codec);
        pics.swap(dec->pictures);
        decs.erase(chn);
    }
    detail::drop_binds(MPP_CHN_S{mod, 0, chn});
    return SUCCESS;
}

// Runs fn on the decoder's record under the lock.
ERRORTYPE with_dec(std::map<int, Dec>& decs, MOD_ID_E mod, int chn, const std::function<void(Dec&)>& fn) {
    // fn runs with g_mu held, so it must be short and must not call the API. The threads are woken
    // after the change because a decoder started or resumed may take input at once.
    std::lock_guard<std::mutex> lk(g_mu);
    Dec* dec = find_dec(decs, chn);
    if (!dec) return err(mod, EN_ERR_UNEXIST);
    fn(*dec);
    kick_all_locked();
    return SUCCESS;
}

ERRORTYPE seek_dec(std::map<int, Dec>& decs, MOD_ID_E mod, int chn) {
    std::shared_ptr<Codec> codec;
    std::deque<std::unique_ptr<Picture>> pics;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        Dec* dec = find_dec(decs, chn);
        if (!dec) return err(mod, EN_ERR_UNEXIST);
        // The queues are emptied under g_mu and the codec is flushed after that under its own
        // lock, so a decode in progress is waited for without blocking other calls. The caller's
        // end mark stays; with eof_sent cleared, the end event comes again when the new position
        // plays out.
        pics.swap(dec->pictures);
        dec->sounds.clear();
        dec->eof_sent = false;
        codec = dec->codec;
        kick_all_locked();
    }
    std::lock_guard<std::mutex> ck(codec->mu);
    // A flush drops the references to the old position and also ends the drained state, after
    // which the decoder takes packets again. Before the first packet there is no opened context to
    // flush.
    if (codec->opened) avcodec_flush_buffers(codec->ctx);
    return SUCCESS;
}

// Also ends a pause: there is no separate call to resume.
void dec_start(Dec& d) { d.receiving = true, d.paused = false; }
void dec_stop(Dec& d) { d.receiving = d.paused = false; }
// Has no effect on a stopped decoder, which stays stopped.
void dec_pause(Dec& d) { d.paused = d.receiving; }
// Setting the mark twice does not send the event twice; clearing it makes the decoder ready to
// send one again.
void dec_mark_eof(Dec& d, bool eof) {
    d.eof = eof;
    if (!eof) d.eof_sent = false;
}

ERRORTYPE register_dec(std::map<int, Dec>& decs, MOD_ID_E mod, int chn, const MPPCallbackInfo* cb) {
    if (!cb) return err(mod, EN_ERR_NULL_PTR);
    return with_dec(decs, mod, chn, [cb](Dec& d) { d.cb = *cb; });
}

// The caller holds g_mu. The channel may be destroyed once the lock is dropped, and the pointer
// with it.
Demux* find_demux(int chn) {
    auto it = g_demux.find(chn);
    return it == g_demux.end() ? nullptr : it->second.get();
}

// Unlike a decoder or clock change this concerns one channel, so only its own thread is woken.
ERRORTYPE with_demux(int chn, const std::function<void(Demux&)>& fn) {
    std::lock_guard<std::mutex> lk(g_mu);
    Demux* d = find_demux(chn);
    if (!d) return err(MOD_ID_DEMUX, EN_ERR_UNEXIST);
    fn(*d);
    kick(*d);
    return SUCCESS;
}

// The caller has already taken the record out of g_demux and must not hold g_mu: the thread needs
// that lock to finish its pass, and joining it with the lock held would deadlock. quit is set
// before the kick so that the woken thread sees it.
void stop_demux(std::unique_ptr<Demux> d) {
    d->quit = true;
    kick(*d);
    if (d->th.get_id() == std::this_thread::get_id()) {  // from its own callback
        // A thread cannot join itself, and destroying a std::thread that is still joinable ends
        // the program, so it is detached before run() deletes the record.
        d->th.detach();
        d->orphan = true;
        d.release();  // run() closes and frees it once the callback returns
        return;
    }
    if (d->th.joinable()) d->th.join();
    // Only after the join: until then the thread may be reading through fmt.
    close_file(*d);
}

// Wakes the demux threads after the change, since a new clock state can make waiting pictures due
// at once.
ERRORTYPE with_clock(int chn, const std::function<void(Clock&)>& fn) {
    std::lock_guard<std::mutex> lk(g_mu);
    auto it = g_clock.find(chn);
    if (it == g_clock.end()) return err(MOD_ID_CLOCK, EN_ERR_UNEXIST);
    fn(it->second);
    kick_all_locked();
    return SUCCESS;
}

}  // namespace

namespace detail {

void play_outstanding(std::vector<std::string>& out) {
    std::lock_guard<std::mutex> lk(g_mu);
    for (auto& [n, d] : g_demux) out.push_back("demux channel " + std::to_string(n));
    for (auto& [n, d] : g_vdec) out.push_back("video decoder " + std::to_string(n));
    for (auto& [n, d] : g_adec) out.push_back("audio decoder " + std::to_string(n));
    for (auto& [n, c] : g_clock) out.push_back("clock channel " + std::to_string(n));
}

void play_reset() {
    // The channels are moved out under the lock and stopped without it, because stop_demux() joins
    // threads that need g_mu. They go before the decoders, so no demux thread is left working when
    // the decoder tables are emptied.
    std::map<int, std::unique_ptr<Demux>> all;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        all.swap(g_demux);
    }
    for (auto& [n, d] : all) stop_demux(std::move(d));
    // Declared before the lock guard, so the decoders and their pictures are freed after g_mu is
    // released.
    std::map<int, Dec> v, a;
    std::lock_guard<std::mutex> lk(g_mu);
    v.swap(g_vdec);
    a.swap(g_adec);
    g_clock.clear();
    g_info_hook = nullptr;
}

}  // namespace detail

// A channel that does not exist gives the statistics of a fresh record, not an error.
DecStats vdec_stats(int chn) {
    std::lock_guard<std::mutex> lk(g_mu);
    Dec* d = find_dec(g_vdec, chn);
    return d ? d->stats : DecStats{};
}

DecStats adec_stats(int chn) {
    std::lock_guard<std::mutex> lk(g_mu);
    Dec* d = find_dec(g_adec, chn);
    return d ? d->stats : DecStats{};
}

// In microseconds; -1 means there is no such clock.
int64_t clock_media_us(int chn) {
    std::lock_guard<std::mutex> lk(g_mu);
    auto it = g_clock.find(chn);
    return it == g_clock.end() ? -1 : clock_now_locked(it->second);
}

// Takes effect for channels created from now on; an empty function takes the hook away.
void demux_edit_media_info(std::function<void(DEMUX_MEDIA_INFO_S&)> edit) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_info_hook = std::move(edit);
}

}  // namespace vxmedia

using namespace vxmedia;

extern "C" {

// ---- demux ----

ERRORTYPE AW_MPI_DEMUX_CreateChn(DEMUX_CHN chn, const DEMUX_CHN_ATTR_S* pAttr) {
    if (!pAttr) return err(MOD_ID_DEMUX, EN_ERR_NULL_PTR);
    if (chn < 0 || chn >= DEMUX_MAX_CHN) return err(MOD_ID_DEMUX, EN_ERR_INVALID_CHNID);
    {
        std::lock_guard<std::mutex> lk(g_mu);
        // Checked here before the file is opened and again below, because the lock is free while
        // the header is read and another caller may take the number meanwhile.
        if (g_demux.count(chn)) return err(MOD_ID_DEMUX, EN_ERR_CHN_EXIST);
        const ERRORTYPE r = detail::create_refusal(Unit::kDemux, 0, chn, err(MOD_ID_DEMUX, EN_ERR_CHN_EXIST),
                                                   err(MOD_ID_DEMUX, EN_ERR_NOMEM));
        if (r != SUCCESS) return r;
    }
    if (pAttr->mStreamType != 1 || pAttr->mFd < 0) return err(MOD_ID_DEMUX, EN_ERR_ILLEGAL_PARAM);
    auto d = std::make_unique<Demux>();
    d->attr = *pAttr;
    std::function<void(DEMUX_MEDIA_INFO_S&)> hook;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        hook = g_info_hook;
    }
    bool ok;
    {
        vxsim::BoardCode board;
        ok = open_file(*d);
    }
    // Called without g_mu. It changes what GetMediaInfo reports, not the streams chosen or the
    // duration used for playback, which are kept in separate fields.
    if (ok && hook) hook(d->info);
    if (!ok) {
        close_file(*d);
        return err(MOD_ID_DEMUX, EN_ERR_ILLEGAL_PARAM);
    }
    Demux* raw = d.get();
    std::lock_guard<std::mutex> lk(g_mu);
    // The other caller won the number: this file is closed again and the existing channel is left
    // alone.
    if (g_demux.count(chn)) {
        close_file(*d);
        return err(MOD_ID_DEMUX, EN_ERR_CHN_EXIST);
    }
    g_demux[chn] = std::move(d);
    vxsim::detail::clock_thread_starting();
    // Started with g_mu still held, so nobody can find the channel and try to join it before th is
    // assigned. The new thread's first pass waits for the lock in feed().
    raw->th = std::thread(run, chn, raw);
    return SUCCESS;
}

ERRORTYPE AW_MPI_DEMUX_DestroyChn(DEMUX_CHN chn) {
    std::unique_ptr<Demux> d;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        auto it = g_demux.find(chn);
        if (it == g_demux.end()) return err(MOD_ID_DEMUX, EN_ERR_UNEXIST);
        // Taking the record out of the table under the lock gives it one owner: a second destroy
        // finds nothing and returns EN_ERR_UNEXIST, and the join can be done without the lock.
        d = std::move(it->second);
        g_demux.erase(it);
    }
    stop_demux(std::move(d));
    detail::drop_binds(MPP_CHN_S{MOD_ID_DEMUX, 0, chn});
    return SUCCESS;
}

ERRORTYPE AW_MPI_DEMUX_RegisterCallback(DEMUX_CHN chn, const MPPCallbackInfo* pCallback) {
    if (!pCallback) return err(MOD_ID_DEMUX, EN_ERR_NULL_PTR);
    return with_demux(chn, [pCallback](Demux& d) { d.cb = *pCallback; });
}

ERRORTYPE AW_MPI_DEMUX_GetMediaInfo(DEMUX_CHN chn, DEMUX_MEDIA_INFO_S* pInfo) {
    if (!pInfo) return err(MOD_ID_DEMUX, EN_ERR_NULL_PTR);
    return with_demux(chn, [pInfo](Demux& d) { *pInfo = d.info; });
}

ERRORTYPE AW_MPI_DEMUX_Start(DEMUX_CHN chn) {
    return with_demux(chn, [](Demux& d) {
        // Sets the base so that media time begins at the last seek's time. With now 10000000 and a
        // seek to 3000000 the base is 7000000, and the difference is 3000000 again. A channel
        // already started keeps its base.
        if (!d.started) d.free_base = detail::now_us() - uint64_t(std::max<int64_t>(d.seek_us, 0));
        d.started = true;
        d.paused = false;
    });
}

ERRORTYPE AW_MPI_DEMUX_Stop(DEMUX_CHN chn) {
    // The reader stays where it is in the file; going back to the beginning takes a seek.
    return with_demux(chn, [](Demux& d) { d.started = d.paused = false; });
}

ERRORTYPE AW_MPI_DEMUX_Pause(DEMUX_CHN chn) {
    return with_demux(chn, [](Demux& d) {
        if (d.started) d.paused = true;
    });
}

ERRORTYPE AW_MPI_DEMUX_Seek(DEMUX_CHN chn, int32_t time_ms) {
    Demux* d;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        d = find_demux(chn);
        if (!d) return err(MOD_ID_DEMUX, EN_ERR_UNEXIST);
    }
    // The demux stays while its caller seeks it: destroying and seeking one
    // channel at once is the caller's race, as on the board.
    const int64_t us = std::clamp<int64_t>(int64_t(time_ms) * 1000, 0, d->duration_us);
    {
        std::lock_guard<std::mutex> io(d->io);
        vxsim::BoardCode board;
        // Stream -1 means the time is in microseconds and not in a stream's own units. The
        // backward flag lands on a key frame at or before the time, from which the decoder can
        // start; decode() then skips the output up to seek_us.
        if (d->fmt) av_seek_frame(d->fmt, -1, us, AVSEEK_FLAG_BACKWARD);
    }
    std::lock_guard<std::mutex> lk(g_mu);
    // The generation, the seek time and the end flags change under one lock, so the thread sees
    // them all old or all new. Output decoded for the old generation is dropped by decode().
    ++d->gen;
    d->seek_us = us;
    d->at_end = d->eof_sent = false;
    d->free_base = detail::now_us() - uint64_t(us);
    kick(*d);
    return SUCCESS;
}

// ---- video and audio decoders: one set of operations on either table ----

ERRORTYPE AW_MPI_VDEC_CreateChn(VDEC_CHN chn, const VDEC_CHN_ATTR_S* pAttr) {
    if (!pAttr) return err(MOD_ID_VDEC, EN_ERR_NULL_PTR);
    return create_dec(g_vdec, MOD_ID_VDEC, Unit::kVdec, VDEC_MAX_CHN, chn, true, pAttr->mType, pAttr->mPicWidth,
                      pAttr->mPicHeight);
}
ERRORTYPE AW_MPI_ADEC_CreateChn(ADEC_CHN chn, const ADEC_CHN_ATTR_S* pAttr) {
    if (!pAttr) return err(MOD_ID_ADEC, EN_ERR_NULL_PTR);
    return create_dec(g_adec, MOD_ID_ADEC, Unit::kAdec, ADEC_MAX_CHN, chn, false, pAttr->mType, 0, 0);
}

// Makes the same seven entry points for each decoder kind, differing in name, table and error
// module. A change to one operation therefore applies to video and audio alike.
#define VX_DEC_OPS(P, TABLE, MOD)                                                                        \
    ERRORTYPE AW_MPI_##P##_DestroyChn(int32_t chn) { return destroy_dec(TABLE, MOD, chn); }              \
    ERRORTYPE AW_MPI_##P##_RegisterCallback(int32_t chn, const MPPCallbackInfo* pCallback) {             \
        return register_dec(TABLE, MOD, chn, pCallback);                                                 \
    }                                                                                                    \
    ERRORTYPE AW_MPI_##P##_StartRecvStream(int32_t chn) { return with_dec(TABLE, MOD, chn, dec_start); } \
    ERRORTYPE AW_MPI_##P##_StopRecvStream(int32_t chn) { return with_dec(TABLE, MOD, chn, dec_stop); }   \
    ERRORTYPE AW_MPI_##P##_Pause(int32_t chn) { return with_dec(TABLE, MOD, chn, dec_pause); }           \
    ERRORTYPE AW_MPI_##P##_Seek(int32_t chn) { return seek_dec(TABLE, MOD, chn); }                       \
    ERRORTYPE AW_MPI_##P##_SetStreamEof(int32_t chn, int32_t bEofFlag) {                                 \
        return with_dec(TABLE, MOD, chn, [bEofFlag](Dec& d) { dec_mark_eof(d, bEofFlag != 0); });        \
    }
VX_DEC_OPS(VDEC, g_vdec, MOD_ID_VDEC)
VX_DEC_OPS(ADEC, g_adec, MOD_ID_ADEC)
#undef VX_DEC_OPS

// ---- clock ----

ERRORTYPE AW_MPI_CLOCK_CreateChn(CLOCK_CHN chn, const CLOCK_CHN_ATTR_S* pAttr) {
    if (!pAttr) return err(MOD_ID_CLOCK, EN_ERR_NULL_PTR);
    if (chn < 0 || chn >= CLOCK_MAX_CHN) return err(MOD_ID_CLOCK, EN_ERR_INVALID_CHNID);
    std::lock_guard<std::mutex> lk(g_mu);
    if (g_clock.count(chn)) return err(MOD_ID_CLOCK, EN_ERR_CHN_EXIST);
    const ERRORTYPE r = detail::create_refusal(Unit::kClock, 0, chn, err(MOD_ID_CLOCK, EN_ERR_CHN_EXIST),
                                               err(MOD_ID_CLOCK, EN_ERR_NOMEM));
    if (r != SUCCESS) return r;
    Clock& c = g_clock[chn];
    c.attr = *pAttr;
    // When this bit of the mask is set, the first start holds the time still until deliver() finds
    // a picture ready.
    c.wait_on_start = pAttr->nWaitMask & 2u;
    return SUCCESS;
}

ERRORTYPE AW_MPI_CLOCK_DestroyChn(CLOCK_CHN chn) {
    {
        std::lock_guard<std::mutex> lk(g_mu);
        // The threads are woken because their channels lose this clock and from now on go by their
        // own free_base.
        if (!g_clock.erase(chn)) return err(MOD_ID_CLOCK, EN_ERR_UNEXIST);
        kick_all_locked();
    }
    detail::drop_binds(MPP_CHN_S{MOD_ID_CLOCK, 0, chn});
    return SUCCESS;
}

ERRORTYPE AW_MPI_CLOCK_Start(CLOCK_CHN chn) {
    return with_clock(chn, [](Clock& c) {
        // A second start must not set base_us anew, or the time already run would be lost and the
        // media time would jump back.
        if (c.running) return;
        c.running = true;
        c.base_us = detail::now_us();
        // The wait is used up by one start. A seek arms it again if the mask asks for it, as does
        // a stop or pause that comes while the clock still waits. media_us is left alone, so a
        // stopped clock goes on from where it stood.
        c.waiting = c.wait_on_start;
        c.wait_on_start = false;
    });
}

// Stop and pause do the same: the time is kept, and stop does not set it back to 0.
ERRORTYPE AW_MPI_CLOCK_Stop(CLOCK_CHN chn) { return with_clock(chn, clock_freeze_locked); }
ERRORTYPE AW_MPI_CLOCK_Pause(CLOCK_CHN chn) { return with_clock(chn, clock_freeze_locked); }

ERRORTYPE AW_MPI_CLOCK_Seek(CLOCK_CHN chn) {
    return with_clock(chn, [chn](Clock& c) {
        // The call carries no time of its own: it takes the last seek time of the demux bound to
        // the clock, so the demux has to be sought first. With no demux found, the stored media_us
        // stays. If several are bound, the last one listed decides.
        int64_t to = c.media_us;
        for (const MPP_CHN_S& dst : detail::bound_dsts(MPP_CHN_S{MOD_ID_CLOCK, 0, chn}))
            if (dst.mModId == MOD_ID_DEMUX)
                if (Demux* d = find_demux(dst.mChnId)) to = d->seek_us;
        c.media_us = to;
        c.base_us = detail::now_us();
        // After a seek the first picture has to be decoded again, so the wait is armed anew: a
        // running clock holds at once, a stopped one at its next start.
        const bool wait = c.attr.nWaitMask & 2u;
        if (c.running)
            c.waiting = wait;
        else
            c.wait_on_start = wait;
    });
}

// Gives whole milliseconds, rounded down for positive times: 2040999 microseconds gives 2040. The
// value is capped before it is narrowed, so a clock that has run very long stays at the largest
// int32_t and does not turn negative.
ERRORTYPE AW_MPI_CLOCK_GetCurrentMediaTime(CLOCK_CHN chn, int32_t* pMediaTime) {
    if (!pMediaTime) return err(MOD_ID_CLOCK, EN_ERR_NULL_PTR);
    std::lock_guard<std::mutex> lk(g_mu);
    auto it = g_clock.find(chn);
    if (it == g_clock.end()) return err(MOD_ID_CLOCK, EN_ERR_UNEXIST);
    *pMediaTime = int32_t(std::min<int64_t>(clock_now_locked(it->second) / 1000, INT32_MAX));
    return SUCCESS;
}

}  // extern "C"

// An MP4 file such as the recorder writes, made with FFmpeg's libraries for
// playback tests, the fuzz seed and the benchmark: H.264 video of the
// document scene with its frame counter (frame n shows n) and AAC sound (a
// 48 kHz tone), either of them left out on request. Link PkgConfig::LIBAV.
#ifndef VX_TEST_MP4_FIXTURE_H
#define VX_TEST_MP4_FIXTURE_H

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "scene.h"

namespace vxtest {

// Builds an MP4 in one pass. make_mp4 opens an encoder and a stream for each medium the clip asks
// for, writes the header, then encodes one picture or one block of sound per turn until both
// lengths are reached. After each frame sent, drain moves the finished packets into the muxer, and
// both encoders are flushed before the trailer. A single ok flag runs through the steps: once it
// is false no more is encoded, and control falls through to the freeing at the end.
struct Mp4Clip {
    int width = 320, height = 180, fps = 30;
    int frames = 30;   // video frames (the file's length with video)
    int audio_ms = 0;  // sound length; 0: as long as the video
    bool video = true;
    bool audio = true;
    int gop = 30;
};

namespace mp4_detail {

// Runs after every send. EAGAIN means the encoder wants more input and EOF that a flush has
// finished, so both count as success; other errors fail the clip.
inline bool drain(AVCodecContext* c, AVFormatContext* fmt, AVStream* st, AVPacket* pkt) {
    for (;;) {
        const int r = avcodec_receive_packet(c, pkt);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return false;
        // The muxer may choose another stream time base when it writes the header, so stamps are
        // converted from the encoder's units here, packet by packet.
        av_packet_rescale_ts(pkt, c->time_base, st->time_base);
        pkt->stream_index = st->index;
        if (av_interleaved_write_frame(fmt, pkt) < 0) return false;
    }
}

}  // namespace mp4_detail

// Writes the file at a host path; false on any failure.
inline bool make_mp4(const std::string& host_path, const Mp4Clip& s) {
    using namespace mp4_detail;
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext* fmt = nullptr;
    if (avformat_alloc_output_context2(&fmt, nullptr, "mp4", host_path.c_str()) < 0) return false;
    bool ok = true;
    AVCodecContext *vc = nullptr, *ac = nullptr;
    AVStream *vs = nullptr, *as = nullptr;
    if (s.video) {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        vc = codec ? avcodec_alloc_context3(codec) : nullptr;
        vs = avformat_new_stream(fmt, nullptr);
        ok = vc && vs;
        if (ok) {
            vc->width = s.width;
            vc->height = s.height;
            vc->pix_fmt = AV_PIX_FMT_YUV420P;
            vc->time_base = AVRational{1, s.fps};
            vc->framerate = AVRational{s.fps, 1};
            vc->gop_size = s.gop;
            vc->max_b_frames = 0;
            // MP4 keeps the codec's set-up data in the file header rather than in the packets. The
            // flag must be set before avcodec_open2 so that the parameters copied afterwards
            // include that data.
            vc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            av_opt_set(vc->priv_data, "preset", "ultrafast", 0);
            av_opt_set(vc->priv_data, "tune", "zerolatency", 0);
            ok = avcodec_open2(vc, codec, nullptr) >= 0 && avcodec_parameters_from_context(vs->codecpar, vc) >= 0;
            vs->time_base = vc->time_base;
            vs->avg_frame_rate = vc->framerate;
        }
    }
    if (ok && s.audio) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        ac = codec ? avcodec_alloc_context3(codec) : nullptr;
        as = avformat_new_stream(fmt, nullptr);
        ok = ac && as;
        if (ok) {
            ac->sample_rate = 48000;
            ac->sample_fmt = AV_SAMPLE_FMT_FLTP;
            av_channel_layout_default(&ac->ch_layout, 1);
            ac->bit_rate = 64000;
            ac->time_base = AVRational{1, 48000};
            ac->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            ok = avcodec_open2(ac, codec, nullptr) >= 0 && avcodec_parameters_from_context(as->codecpar, ac) >= 0;
            as->time_base = ac->time_base;
        }
    }
    ok = ok && avio_open(&fmt->pb, host_path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(fmt, nullptr) >= 0;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    // With the defaults, 30 frames at 30 fps give 1000 ms and so 48000 samples.
    const int64_t audio_samples = int64_t(s.audio_ms ? s.audio_ms : int64_t(s.frames) * 1000 / s.fps) * 48000 / 1000;
    int64_t next_sample = 0;
    int frame = 0;
    std::vector<uint8_t> nv12(size_t(s.width) * s.height * 3 / 2);
    // The time comparison is cross-multiplied to stay in integers. At 30 fps frame 1 is due at
    // sample 1600, so after frame 0 two 1024-sample AAC blocks go out (2048 * 30 = 61440, past
    // 48000) before it.
    while (ok && ((vc && frame < s.frames) || (ac && next_sample < audio_samples))) {
        // Whichever stream is behind in time goes next, as a recorder interleaves.
        const bool video_next = vc && frame < s.frames &&
                                (!ac || next_sample >= audio_samples || int64_t(frame) * 48000 <= next_sample * s.fps);
        // One frame object serves both media, so the previous turn's buffers and fields are
        // dropped before new ones are allocated.
        av_frame_unref(f);
        if (video_next) {
            vxscene::Picture p{
                nv12.data(), nv12.data() + size_t(s.width) * s.height, s.width, s.height, s.width, s.width, false};
            vxscene::render_page(p, vxscene::Look{});
            vxscene::draw_counter(p, vxscene::Look{}, uint32_t(frame));
            f->format = AV_PIX_FMT_YUV420P;
            f->width = s.width;
            f->height = s.height;
            ok = av_frame_get_buffer(f, 0) >= 0;
            for (int y = 0; ok && y < s.height; ++y)
                std::copy_n(nv12.data() + size_t(y) * s.width, s.width, f->data[0] + size_t(y) * f->linesize[0]);
            // The scene is drawn as NV12 with U and V interleaved, while the encoder takes
            // separate planes whose rows may be padded, hence linesize.
            for (int y = 0; ok && y < s.height / 2; ++y)
                for (int x = 0; x < s.width / 2; ++x) {
                    const uint8_t* uv = p.uv + size_t(y) * s.width + 2 * x;
                    f->data[1][size_t(y) * f->linesize[1] + x] = uv[0];
                    f->data[2][size_t(y) * f->linesize[2] + x] = uv[1];
                }
            f->pts = frame++;
            ok = ok && avcodec_send_frame(vc, f) >= 0 && drain(vc, fmt, vs, pkt);
        } else {
            // Real samples in this block: of 48000, the 47th block of 1024 holds 896 and 128
            // zeros.
            const int n = int(std::min<int64_t>(ac->frame_size, audio_samples - next_sample));
            f->format = AV_SAMPLE_FMT_FLTP;
            f->nb_samples = ac->frame_size;  // the last frame is padded with silence
            f->sample_rate = 48000;
            av_channel_layout_copy(&f->ch_layout, &ac->ch_layout);
            ok = av_frame_get_buffer(f, 0) >= 0;
            float* d = reinterpret_cast<float*>(f->data[0]);
            for (int i = 0; ok && i < ac->frame_size; ++i)
                d[i] = i < n ? float(0.3 * std::sin(2 * M_PI * 440.0 * double(next_sample + i) / 48000.0)) : 0.f;
            f->pts = next_sample;
            // Advances by the real samples only, so the count ends exactly on audio_samples.
            next_sample += n;
            ok = ok && avcodec_send_frame(ac, f) >= 0 && drain(ac, fmt, as, pkt);
        }
    }
    // A null frame makes the encoder give up the packets it still holds; they must be written
    // before the trailer completes the file.
    if (ok && vc) ok = avcodec_send_frame(vc, nullptr) >= 0 && drain(vc, fmt, vs, pkt);
    if (ok && ac) ok = avcodec_send_frame(ac, nullptr) >= 0 && drain(ac, fmt, as, pkt);
    if (ok) ok = av_write_trailer(fmt) >= 0;
    av_frame_free(&f);
    av_packet_free(&pkt);
    avcodec_free_context(&vc);
    avcodec_free_context(&ac);
    // Freeing the format context does not close its file, so that comes first; pb is null if the
    // file was never opened.
    if (fmt->pb) avio_closep(&fmt->pb);
    avformat_free_context(fmt);
    return ok;
}

}  // namespace vxtest

#endif

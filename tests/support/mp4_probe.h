// What a recorded container holds, as libavformat reads it back: the
// tracks, their frames and key frames, and the scene's frame counter of each
// decoded picture. Opened only as H.264 video with AAC sound (or none).
#ifndef VX_TEST_MP4_PROBE_H
#define VX_TEST_MP4_PROBE_H

#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "media_sim.h"

namespace vxtest {

// What a container holds, as libavformat reads it back.
struct Probe {
    bool opened = false;
    int video_frames = 0, audio_frames = 0, keys = 0;
    bool first_is_key = false;
    int width = 0, height = 0;
    double fps = 0;
    int sample_rate = 0, channels = 0;
    bool has_audio = false;
    std::vector<int> counters;  // the scene's frame counter of each decoded picture (-1: not upright)
    double video_s = 0;         // the video track's length by its time stamps
};

inline Probe probe(const std::string& host_path, bool decode = false) {
    Probe p;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, host_path.c_str(), nullptr, nullptr) < 0) return p;
    if (avformat_find_stream_info(fmt, nullptr) < 0) {
        avformat_close_input(&fmt);
        return p;
    }
    p.opened = true;
    const int vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int as = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVCodecContext* dec = nullptr;
    if (vs >= 0) {
        const AVStream* st = fmt->streams[vs];
        if (st->codecpar->codec_id != AV_CODEC_ID_H264) p.opened = false;
        p.width = st->codecpar->width;
        p.height = st->codecpar->height;
        p.fps = av_q2d(st->avg_frame_rate);
        if (st->duration > 0) p.video_s = double(st->duration) * av_q2d(st->time_base);
        if (decode) {
            const AVCodec* c = avcodec_find_decoder(AV_CODEC_ID_H264);
            dec = avcodec_alloc_context3(c);
            avcodec_parameters_to_context(dec, st->codecpar);
            avcodec_open2(dec, c, nullptr);
        }
    }
    if (as >= 0) {
        const AVStream* st = fmt->streams[as];
        if (st->codecpar->codec_id != AV_CODEC_ID_AAC) p.opened = false;
        p.has_audio = true;
        p.sample_rate = st->codecpar->sample_rate;
        p.channels = st->codecpar->ch_layout.nb_channels;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frm = av_frame_alloc();
    auto take = [&] {
        while (avcodec_receive_frame(dec, frm) == 0)
            p.counters.push_back(vxmedia::read_frame_counter(frm->data[0], frm->width, frm->height, frm->linesize[0]));
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == vs) {
            if (p.video_frames == 0) p.first_is_key = pkt->flags & AV_PKT_FLAG_KEY;
            ++p.video_frames;
            p.keys += (pkt->flags & AV_PKT_FLAG_KEY) ? 1 : 0;
            if (dec && avcodec_send_packet(dec, pkt) == 0) take();
        } else if (pkt->stream_index == as) {
            ++p.audio_frames;
        }
        av_packet_unref(pkt);
    }
    if (dec) {
        avcodec_send_packet(dec, nullptr);
        take();
        avcodec_free_context(&dec);
    }
    av_frame_free(&frm);
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return p;
}

}  // namespace vxtest

#endif

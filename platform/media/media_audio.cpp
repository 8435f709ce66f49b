// Audio input and AAC encoders. An enabled audio input device reads the
// board's microphone (the audio codec's ALSA capture, "hw:audiocodec", which
// runs on the board clock) a frame of 1024 samples at a time and hands each
// enabled channel's bound encoder the sound as the channel count asks (the
// codec's microphone is mono; stereo carries it on both sides). An encoder
// codes every 1024 samples into one AAC frame (FFmpeg's encoder) and hands
// it to the mux group it is bound to.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "media_internal.h"
#include "mpi_aenc.h"
#include "mpi_ai.h"

namespace vxmedia {
namespace {

// Device ids run 0..1; valid_dev checks them before they index g_ai.
constexpr int kMaxAiDev = 2;
constexpr int kFrame = AENC_AAC_FRAME_SAMPLES;
const char kMicPcm[] = "hw:audiocodec";

ERRORTYPE ai_err(int code) { return MPP_ERR_CODE(MOD_ID_AI, code); }
ERRORTYPE aenc_err(int code) { return MPP_ERR_CODE(MOD_ID_AENC, code); }

// An entry in AiDev::chns means the channel was created. The flag is separate: EnableChn and
// DisableChn switch it, and deliver skips channels that have it off.
struct AiChn {
    bool enabled = false;
};

// pcm and th are set by Enable and given up in stop_capture. stop is atomic because the capture
// thread polls it without g_mu; the other fields are used under g_mu.
struct AiDev {
    bool have_attr = false;
    AIO_ATTR_S attr{};
    bool enabled = false;
    snd_pcm_t* pcm = nullptr;
    std::atomic<bool> stop{false};
    std::thread th;
    std::map<int, AiChn> chns;
};

// Held by shared_ptr so that a frame being coded keeps its encoder alive after DestroyChn has
// taken it out of g_aenc. receiving is used under g_mu, the coder's objects and the sample count
// under code_mu.
struct Aenc {
    std::mutex code_mu;  // the coder, one frame at a time
    AENC_CHN_ATTR_S attr{};
    bool receiving = false;
    AVCodecContext* av = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* pkt = nullptr;
    int64_t samples = 0;   // samples taken since receiving began
    uint64_t base_us = 0;  // board time of the first of them
};

// Guards the device table, the encoder map and the counters. It is not recursive, so deliver
// releases it before calling aenc_take_pcm, which locks it again.
std::mutex g_mu;
AiDev g_ai[kMaxAiDev];
std::map<int, std::shared_ptr<Aenc>> g_aenc;
AudioStats g_stats;

bool valid_dev(AUDIO_DEV dev) { return dev >= 0 && dev < kMaxAiDev; }

// FFmpeg's free functions accept null members and set the pointers to null. A half-opened coder
// can therefore be passed here, and a null av afterwards tells aenc_take_pcm that the coder is
// gone.
void free_coder(Aenc& e) {
    avcodec_free_context(&e.av);
    av_frame_free(&e.frame);
    av_packet_free(&e.pkt);
}

// On failure the members allocated so far stay in e, and the caller releases them with free_coder.
bool open_aac(Aenc& e) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) return false;
    e.av = avcodec_alloc_context3(codec);
    e.frame = av_frame_alloc();
    e.pkt = av_packet_alloc();
    if (!e.av || !e.frame || !e.pkt) return false;
    const int channels = e.attr.AeAttr.channels == 1 ? 1 : 2;
    e.av->sample_fmt = AV_SAMPLE_FMT_FLTP;
    e.av->sample_rate = int(e.attr.AeAttr.sampleRate);
    av_channel_layout_default(&e.av->ch_layout, channels);
    e.av->bit_rate = e.attr.AeAttr.bitRate ? e.attr.AeAttr.bitRate : 128000;
    // One tick is one sample, so a frame's pts is simply the count of samples before it.
    e.av->time_base = AVRational{1, e.av->sample_rate};
    // The coder must take exactly kFrame samples at a time, because aenc_take_pcm sends each
    // delivered frame as one coder frame with no buffering between.
    if (avcodec_open2(e.av, codec, nullptr) < 0 || e.av->frame_size != kFrame) return false;
    e.frame->format = AV_SAMPLE_FMT_FLTP;
    e.frame->nb_samples = kFrame;
    e.frame->sample_rate = e.av->sample_rate;
    av_channel_layout_copy(&e.frame->ch_layout, &e.av->ch_layout);
    return av_frame_get_buffer(e.frame, 0) >= 0;
}

// Forwards one frame of the microphone (mono) to every enabled channel's encoder.
void deliver(AUDIO_DEV dev, const int16_t* mono, uint64_t pts_us) {
    // The channel numbers are copied under the lock and served after it is released, so coding
    // does not hold up the control calls.
    std::vector<int> chns;
    int channels;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        for (const auto& [n, c] : g_ai[dev].chns)
            if (c.enabled) chns.push_back(n);
        channels = g_ai[dev].attr.u32ChnCnt == 1 ? 1 : 2;
        g_stats.ai_frames += int(chns.size());
    }
    // Interleaved: with two channels, mono[5] lands in pcm[10] and pcm[11].
    std::vector<int16_t> pcm(size_t(kFrame) * channels);
    for (int i = 0; i < kFrame; ++i)
        for (int k = 0; k < channels; ++k) pcm[size_t(i) * channels + k] = mono[i];
    for (int n : chns) {
        MPP_CHN_S dst{};
        // A channel with no binding, or bound to something other than an encoder, drops the frame
        // here, although ai_frames has already counted it.
        if (detail::bound_dst(MPP_CHN_S{MOD_ID_AI, dev, n}, &dst) && dst.mModId == MOD_ID_AENC)
            detail::aenc_take_pcm(dst.mChnId, pcm.data(), kFrame, channels, pts_us);
    }
}

// Body of a device's thread; it runs until stop is set. It gets the pcm and the flag as arguments,
// so the loop itself needs no lock.
void capture(AUDIO_DEV dev, snd_pcm_t* pcm, std::atomic<bool>* stop) {
    std::vector<int16_t> mono(kFrame);
    int64_t frames = 0;
    const uint64_t start = detail::now_us();
    while (!stop->load()) {
        // The pcm is opened in blocking mode, so this read paces the loop: about 21333 us for each
        // 1024 samples at 48 kHz.
        snd_pcm_sframes_t n = snd_pcm_readi(pcm, mono.data(), kFrame);
        if (n < 0 && snd_pcm_recover(pcm, int(n), 1) < 0) {
            if (stop->load()) break;  // the read was cut short by the stop
            // The device is gone: no sound, but the time a frame takes still passes.
            detail::sleep_us(uint64_t(kFrame) * 1000000u / 48000u);
            continue;
        }
        if (n != kFrame) continue;  // recovered: the frame starts over
        // The time is worked out from the total sample count, so rounding does not add up: the
        // fourth frame is at 3072 * 1000000 / 48000 = 64000 us after start, where adding 21333
        // three times would give 63999.
        deliver(dev, mono.data(), start + uint64_t(frames) * 1000000u / 48000u);
        frames += kFrame;
    }
}

// Called with lk held and returns with it held, but releases it in between: the capture thread
// takes g_mu in deliver, so joining it under the lock could wait forever. State guarded by g_mu
// may have changed when this returns.
void stop_capture(AiDev& d, std::unique_lock<std::mutex>& lk) {
    if (!d.th.joinable()) return;
    d.stop = true;
    // The frame being read would end only at its board time, which a clock
    // nobody moves never reaches: the read is cut short instead.
    snd_pcm_abort(d.pcm);
    // Moving the thread out under the lock leaves d.th not joinable, so a second caller arriving
    // during the join returns at the top and does not join twice.
    std::thread th = std::move(d.th);
    lk.unlock();
    th.join();
    lk.lock();
    // Closed only after the join, since the thread reads from this handle until it ends.
    snd_pcm_close(d.pcm);
    d.pcm = nullptr;
}

// The caller must hold g_mu. The returned pointer keeps the encoder alive after the lock is
// released.
std::shared_ptr<Aenc> aenc_of(AENC_CHN chn) {
    auto it = g_aenc.find(chn);
    return it == g_aenc.end() ? nullptr : it->second;
}

}  // namespace

namespace detail {

// Takes one interleaved frame, codes it and passes the resulting packets on, all on the caller's
// thread. Input for an unknown or stopped channel, or of a length other than kFrame, is dropped
// without being counted.
void aenc_take_pcm(int chn, const int16_t* pcm, int frames, int channels, uint64_t pts_us) {
    std::shared_ptr<Aenc> e;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        e = aenc_of(chn);
        if (!e || !e->receiving || frames != kFrame) return;
        ++g_stats.aenc_frames_in;
    }
    MPP_CHN_S mux{};
    const bool to_mux = bound_dst(MPP_CHN_S{MOD_ID_AENC, 0, chn}, &mux) && mux.mModId == MOD_ID_MUX;
    std::lock_guard<std::mutex> code(e->code_mu);
    // The channel may have been destroyed between the two locks, which leaves av null. The coder
    // may also still hold a reference to the last frame's buffer, so the frame is made writable
    // before it is filled again.
    if (!e->av || av_frame_make_writable(e->frame) < 0) return;
    const int out_ch = e->av->ch_layout.nb_channels;
    for (int k = 0; k < out_ch; ++k) {
        float* d = reinterpret_cast<float*>(e->frame->data[k]);
        // Matches differing channel counts: mono input to a stereo coder gives min(1, 0) = 0, so
        // both sides get the one channel; stereo input to a mono coder uses the left side only.
        const int from = std::min(k, channels - 1);
        // Scales to the coder's float range: -32768 becomes -1.0 and 16384 becomes 0.5.
        for (int i = 0; i < frames; ++i) d[i] = float(pcm[size_t(i) * channels + from]) / 32768.0f;
    }
    // Only the coder's first frame sets the base; later packet times follow from the sample count,
    // not from the pts_us passed in.
    if (e->samples == 0) e->base_us = pts_us;
    e->frame->pts = e->samples;
    e->samples += frames;
    if (avcodec_send_frame(e->av, e->frame) < 0) return;
    // One frame in does not mean one packet out: the coder may hold the first back, so the loop
    // takes whatever is ready, possibly nothing.
    while (avcodec_receive_packet(e->av, e->pkt) == 0) {
        if (to_mux) {
            MuxPacket m;
            // The sum is done signed because pts can be negative: with a base of 5000000 us and a
            // pts of -1024 at 48 kHz, the packet is stamped 4978667.
            m.data.assign(e->pkt->data, e->pkt->data + e->pkt->size);
            // The coder's priming delay puts the first packets before the first sample.
            m.pts_us = uint64_t(int64_t(e->base_us) + e->pkt->pts * 1000000 / e->av->sample_rate);
            m.key = true;
            m.src_chn = chn;
            mux_take(mux.mChnId, std::move(m));
        }
        // Packets of an encoder not bound to a mux are still drained from the coder, and counted
        // as dropped.
        std::lock_guard<std::mutex> lk(g_mu);
        ++(to_mux ? g_stats.aenc_packets : g_stats.aenc_dropped);
        av_packet_unref(e->pkt);
    }
}

void audio_outstanding(std::vector<std::string>& out) {
    std::lock_guard<std::mutex> lk(g_mu);
    for (int d = 0; d < kMaxAiDev; ++d) {
        if (g_ai[d].enabled) out.push_back("audio input device " + std::to_string(d) + " enabled");
        for (const auto& [n, c] : g_ai[d].chns) out.push_back("audio input channel " + std::to_string(n));
    }
    for (const auto& [n, e] : g_aenc) out.push_back("audio encoder channel " + std::to_string(n));
}

void audio_reset() {
    std::unique_lock<std::mutex> lk(g_mu);
    // Both capture threads are ended before the encoders below are freed, so neither is still
    // delivering to them.
    for (AiDev& d : g_ai) {
        stop_capture(d, lk);
        d.have_attr = d.enabled = false;
        d.chns.clear();
    }
    for (auto& [n, e] : g_aenc) {
        std::lock_guard<std::mutex> code(e->code_mu);
        free_coder(*e);
    }
    g_aenc.clear();
    g_stats = AudioStats{};
}

}  // namespace detail

AudioStats audio_stats() {
    std::lock_guard<std::mutex> lk(g_mu);
    AudioStats s = g_stats;
    // The channel counts are taken from the tables at the time of the call; the remaining counters
    // are running totals since the last reset.
    s.ai_chns = 0;
    for (const AiDev& d : g_ai) s.ai_chns += int(d.chns.size());
    s.aenc_chns = int(g_aenc.size());
    return s;
}

}  // namespace vxmedia

using namespace vxmedia;

extern "C" {

ERRORTYPE AW_MPI_AI_SetPubAttr(AUDIO_DEV dev, const AIO_ATTR_S* pAttr) {
    if (!pAttr) return ai_err(EN_ERR_NULL_PTR);
    if (!valid_dev(dev)) return ai_err(EN_ERR_INVALID_DEVID);
    // The rate is fixed because capture opens the microphone at 48000 and computes its times with
    // that number.
    if (pAttr->enSamplerate != 48000 || pAttr->enBitwidth != AUDIO_BIT_WIDTH_16 || pAttr->u32ChnCnt < 1 ||
        pAttr->u32ChnCnt > 2)
        return ai_err(EN_ERR_NOT_SUPPORT);
    std::lock_guard<std::mutex> lk(g_mu);
    // The attributes stay fixed while the device runs, since deliver reads the channel count for
    // each frame.
    if (g_ai[dev].enabled) return ai_err(EN_ERR_NOT_PERM);
    g_ai[dev].attr = *pAttr;
    g_ai[dev].have_attr = true;
    return SUCCESS;
}

ERRORTYPE AW_MPI_AI_GetPubAttr(AUDIO_DEV dev, AIO_ATTR_S* pAttr) {
    if (!pAttr) return ai_err(EN_ERR_NULL_PTR);
    if (!valid_dev(dev)) return ai_err(EN_ERR_INVALID_DEVID);
    std::lock_guard<std::mutex> lk(g_mu);
    if (!g_ai[dev].have_attr) return ai_err(EN_ERR_NOT_CONFIG);
    *pAttr = g_ai[dev].attr;
    return SUCCESS;
}

ERRORTYPE AW_MPI_AI_Enable(AUDIO_DEV dev) {
    if (!valid_dev(dev)) return ai_err(EN_ERR_INVALID_DEVID);
    std::lock_guard<std::mutex> lk(g_mu);
    AiDev& d = g_ai[dev];
    if (!d.have_attr) return ai_err(EN_ERR_NOT_CONFIG);
    // Enabling twice succeeds and does not start a second thread.
    if (d.enabled) return SUCCESS;
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, kMicPcm, SND_PCM_STREAM_CAPTURE, 0) < 0) return ai_err(EN_ERR_SYS_NOTREADY);
    // Opened with one channel whatever the attributes say; deliver makes the stereo copy. Software
    // resampling is off, and the latency of 85334 us holds about four frames of 21333 us.
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, 48000, 0, 85334) < 0) {
        snd_pcm_close(pcm);
        return ai_err(EN_ERR_SYS_NOTREADY);
    }
    d.pcm = pcm;
    // stop_capture leaves the flag true, so it must be cleared before the thread starts or the
    // loop would end at once.
    d.stop = false;
    d.enabled = true;
    d.th = std::thread(capture, dev, pcm, &d.stop);
    return SUCCESS;
}

ERRORTYPE AW_MPI_AI_Disable(AUDIO_DEV dev) {
    if (!valid_dev(dev)) return ai_err(EN_ERR_INVALID_DEVID);
    std::unique_lock<std::mutex> lk(g_mu);
    AiDev& d = g_ai[dev];
    if (!d.enabled) return ai_err(EN_ERR_NOT_PERM);
    // Releases lk while joining; enabled stays true until then, so an Enable during the join
    // returns early and opens no second pcm.
    stop_capture(d, lk);
    d.enabled = false;
    return SUCCESS;
}

ERRORTYPE AW_MPI_AI_CreateChn(AUDIO_DEV dev, AI_CHN chn) {
    if (!valid_dev(dev)) return ai_err(EN_ERR_INVALID_DEVID);
    if (chn < 0 || chn >= AI_MAX_CHN) return ai_err(EN_ERR_INVALID_CHNID);
    const ERRORTYPE refused =
        detail::create_refusal(Unit::kAiChn, dev, chn, ai_err(EN_ERR_CHN_EXIST), ai_err(EN_ERR_NOMEM));
    if (refused != SUCCESS) return refused;
    std::lock_guard<std::mutex> lk(g_mu);
    AiDev& d = g_ai[dev];
    if (!d.enabled) return ai_err(EN_ERR_UNEXIST);  // the device is not started
    if (d.chns.count(chn)) return ai_err(EN_ERR_CHN_EXIST);
    // A new channel starts disabled and gets no sound until EnableChn.
    d.chns[chn] = AiChn{};
    return SUCCESS;
}

// op is 0 destroy, 1 enable, 2 disable, 3 reset; reset only checks that the channel exists. A
// bound channel cannot be destroyed, so it must be unbound first.
static ERRORTYPE ai_chn_op(AUDIO_DEV dev, AI_CHN chn, int op) {
    if (!valid_dev(dev)) return ai_err(EN_ERR_INVALID_DEVID);
    if (op == 0 && detail::is_bound(MPP_CHN_S{MOD_ID_AI, dev, chn})) return ai_err(EN_ERR_BUSY);
    std::lock_guard<std::mutex> lk(g_mu);
    auto it = g_ai[dev].chns.find(chn);
    if (it == g_ai[dev].chns.end()) return ai_err(EN_ERR_UNEXIST);
    if (op == 1 || op == 2) it->second.enabled = op == 1;
    if (op == 0) g_ai[dev].chns.erase(it);
    return SUCCESS;
}

ERRORTYPE AW_MPI_AI_DestroyChn(AUDIO_DEV dev, AI_CHN chn) { return ai_chn_op(dev, chn, 0); }
ERRORTYPE AW_MPI_AI_EnableChn(AUDIO_DEV dev, AI_CHN chn) { return ai_chn_op(dev, chn, 1); }
ERRORTYPE AW_MPI_AI_DisableChn(AUDIO_DEV dev, AI_CHN chn) { return ai_chn_op(dev, chn, 2); }
ERRORTYPE AW_MPI_AI_ResetChn(AUDIO_DEV dev, AI_CHN chn) { return ai_chn_op(dev, chn, 3); }

ERRORTYPE AW_MPI_AENC_CreateChn(AENC_CHN chn, const AENC_CHN_ATTR_S* pAttr) {
    if (!pAttr) return aenc_err(EN_ERR_NULL_PTR);
    if (chn < 0 || chn >= AENC_MAX_CHN) return aenc_err(EN_ERR_INVALID_CHNID);
    if (pAttr->AeAttr.Type != PT_AAC || pAttr->AeAttr.sampleRate != 48000 || pAttr->AeAttr.channels < 1 ||
        pAttr->AeAttr.channels > 2)
        return aenc_err(EN_ERR_NOT_SUPPORT);
    const ERRORTYPE refused =
        detail::create_refusal(Unit::kAencChn, 0, chn, aenc_err(EN_ERR_CHN_EXIST), aenc_err(EN_ERR_NOMEM));
    if (refused != SUCCESS) return refused;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        if (g_aenc.count(chn)) return aenc_err(EN_ERR_CHN_EXIST);
    }
    // The coder is opened without g_mu, so running channels are not held up. Another thread may
    // create the same channel meanwhile, hence the second check below, where the loser frees its
    // own coder.
    auto e = std::make_shared<Aenc>();
    e->attr = *pAttr;
    if (!open_aac(*e)) {
        free_coder(*e);
        return aenc_err(EN_ERR_NOMEM);
    }
    std::lock_guard<std::mutex> lk(g_mu);
    if (g_aenc.count(chn)) {
        free_coder(*e);
        return aenc_err(EN_ERR_CHN_EXIST);
    }
    g_aenc[chn] = std::move(e);
    return SUCCESS;
}

// Receiving must be stopped and the binding removed first; otherwise the call is refused and
// nothing changes.
ERRORTYPE AW_MPI_AENC_DestroyChn(AENC_CHN chn) {
    std::shared_ptr<Aenc> e;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        e = aenc_of(chn);
        if (!e) return aenc_err(EN_ERR_UNEXIST);
        if (e->receiving) return aenc_err(EN_ERR_NOT_PERM);
        if (detail::is_bound(MPP_CHN_S{MOD_ID_AENC, 0, chn})) return aenc_err(EN_ERR_BUSY);
        g_aenc.erase(chn);
    }
    // Waits for a frame still being coded. A call that found the encoder before the erase but
    // locks after this sees a null av and returns.
    std::lock_guard<std::mutex> code(e->code_mu);
    free_coder(*e);
    return SUCCESS;
}

ERRORTYPE AW_MPI_AENC_ResetChn(AENC_CHN chn) {
    std::lock_guard<std::mutex> lk(g_mu);
    std::shared_ptr<Aenc> e = aenc_of(chn);
    if (!e) return aenc_err(EN_ERR_UNEXIST);
    if (e->receiving) return aenc_err(EN_ERR_NOT_PERM);
    return SUCCESS;
}

// Takes effect from the next frame: one that has already passed the check in aenc_take_pcm is
// still coded after a stop.
static ERRORTYPE aenc_receive(AENC_CHN chn, bool on) {
    std::lock_guard<std::mutex> lk(g_mu);
    std::shared_ptr<Aenc> e = aenc_of(chn);
    if (!e) return aenc_err(EN_ERR_UNEXIST);
    e->receiving = on;
    return SUCCESS;
}

ERRORTYPE AW_MPI_AENC_StartRecvPcm(AENC_CHN chn) { return aenc_receive(chn, true); }
ERRORTYPE AW_MPI_AENC_StopRecvPcm(AENC_CHN chn) { return aenc_receive(chn, false); }

}  // extern "C"

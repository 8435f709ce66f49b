// Inside the simulated media platform: what its modules share.
#ifndef VXMEDIA_INTERNAL_H
#define VXMEDIA_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media_sim.h"
#include "mpi_common.h"
#include "mpi_venc.h"
#include "scene.h"

namespace vxmedia {
namespace detail {

// ION pool: buffers with 32-bit physical-address stand-ins.
void* ion_alloc(size_t size, uint32_t* phys);
void ion_free(void* virt);
// The process address of a physical address inside a live buffer, with the
// bytes left in that buffer from there; nullptr when none holds it.
uint8_t* ion_virt(uint32_t phys, size_t* room);

// Board time in microseconds (the board clock, real or virtual).
uint64_t now_us();
// Sleeps on the board clock.
void sleep_us(uint64_t us);

// What the ISP applies to the picture cheaply: brightness offset on luma and
// a generation that changes with any of it; whether it runs, and since when.
struct IspLook {
    int brightness = 0;
    int contrast = 0;  // -60..60: the luma's spread around mid-grey
    uint32_t generation = 0;
    bool running = false;
    uint64_t since_us = 0;
};
IspLook isp_look(int dev);

// The page in front of the lens (document or blank), drawn into pic, and a
// generation that changes with the page.
void render_scene(const vxscene::Picture& pic, const vxscene::Look& look);
uint32_t scene_generation();
// The lens's blur of each cell of the 8 x 8 grid in a frame exposed from
// `from_us` to `to_us`, as the diameter in pixels of a picture `width` wide,
// the cells placed as the frame's mirror and flip (`look`) place the page;
// false while no focus source is installed (the picture is as drawn). `zoom`
// gets the lens's magnification of the page (1 without a source).
bool lens_blur(int width, uint64_t from_us, uint64_t to_us, const vxscene::Look& look, float (&diameter)[8][8],
               float* zoom);
// The size of the frames capture device `dev` delivers (its channel's, else
// its attributes'); false while it has none. `look` gets their mirror and
// flip (the sensor's mounting alone while the device has no settings).
bool vi_frame_size(int dev, int* width, int* height, vxscene::Look* look);
// Blurs the luma plane src into dst (both w x h, rows `stride` apart), each
// cell of the 8 x 8 grid by its own diameter. Keeps its scratch memory
// between calls, per thread.
void blur_cells(const uint8_t* src, uint8_t* dst, int w, int h, int stride, const float (&diameter)[8][8]);

// A creation of number chn (of group grp) of the unit: SUCCESS, or what it
// answers because another program holds the number (exists) or a refusal was
// injected (the refusal's code, else nomem).
ERRORTYPE create_refusal(Unit unit, int grp, int chn, ERRORTYPE exists, ERRORTYPE nomem);
// The channel src is bound to; false when none.
bool bound_dst(const MPP_CHN_S& src, MPP_CHN_S* dst);
// The channels bound to dst.
std::vector<MPP_CHN_S> bound_srcs(const MPP_CHN_S& dst);
// Whether a bind leads to or from the channel: a recording unit (encoder,
// audio input and encoder, mux group) still bound is not destroyed (busy);
// the program undoes its binds first.
bool is_bound(const MPP_CHN_S& chn);
// The channels src is bound to.
std::vector<MPP_CHN_S> bound_dsts(const MPP_CHN_S& src);
// A playback unit (demux, decoders, clock, audio output) destroyed: every bind
// to or from it goes with it, as the player's teardown expects.
void drop_binds(const MPP_CHN_S& chn);

// Binds that move data on a thread of their own (capture to encoder).
void pump_bound(const MPP_CHN_S& src, const MPP_CHN_S& dst);
void pump_unbound(const MPP_CHN_S& src, const MPP_CHN_S& dst);
void pump_reset();

// Encoder: a frame from a bind, encoded without the release event (the bind
// gives it back to capture); the board time the channel wants its next
// picture (0: whenever one comes); a key frame asked for by the muxer.
// The SPS and PPS units (Annex B) of a coded H.264 picture; empty: none.
std::vector<uint8_t> h264_param_sets(const uint8_t* data, size_t len);
ERRORTYPE venc_take_bound(int chn, VIDEO_FRAME_INFO_S* frame);
uint64_t venc_due_us(int chn);
void venc_request_idr(int chn);

// The EXIF APP1 segment (marker included) of the record, with the thumbnail
// JPEG when given (none when the segment would not fit); *thumb_at is the
// thumbnail's offset in the segment.
std::vector<uint8_t> exif_app1(const VENC_EXIFINFO_S& exif, const uint8_t* thumb, size_t thumb_len, size_t* thumb_at);

// Audio encoder: interleaved 16-bit PCM from a bound audio input channel.
void aenc_take_pcm(int chn, const int16_t* pcm, int frames, int channels, uint64_t pts_us);

// Muxer: one coded frame from a bound encoder (copied).
struct MuxPacket {
    bool video = false;
    std::vector<uint8_t> data;
    uint64_t pts_us = 0;
    bool key = false;
    int width = 0, height = 0, fps = 0;  // video: the encoder's picture and rate
    int src_chn = -1;                    // the encoder channel
    std::vector<int> limits;             // mux channels whose file this frame takes over a limit
};
void mux_take(int grp, MuxPacket&& packet);

// Display: a decoded picture of a bound video decoder, copied at once
// (the decoder keeps its buffer). Not taken while the channel is stopped or
// paused; `first` with the channel's first picture, and its callback.
struct VoTake {
    bool taken = false;
    bool first = false;
    MPPCallbackInfo cb{};
};
VoTake vo_take_decoded(int layer, int chn, const VIDEO_FRAME_S& f);
// True once after a display channel's end mark while it runs, with its
// callback (for the end-of-stream event, sent by the caller).
bool vo_take_eof(int layer, int chn, MPPCallbackInfo* cb);

// Audio output: the sound of a bound decoder played at its time; false when
// the channel does not take it now (stopped, paused, gone). The end mark as
// for the display.
bool ao_take_sound(int dev, int chn, int frames, int rate);
bool ao_take_eof(int dev, int chn, MPPCallbackInfo* cb);

// What each module holds, for the test face's outstanding().
void vo_outstanding(std::vector<std::string>& out);
void ao_outstanding(std::vector<std::string>& out);
void play_outstanding(std::vector<std::string>& out);
void venc_outstanding(std::vector<std::string>& out);
void audio_outstanding(std::vector<std::string>& out);
void mux_outstanding(std::vector<std::string>& out);

// Whether a region is shown on the channel (encoders: any device number).
bool region_attached(const MPP_CHN_S& chn);

void sys_reset();
void region_reset();
void audio_reset();
void mux_reset();
void vi_reset();
void isp_reset();
void venc_reset();
void vo_reset();
void af_reset();
void ao_reset();
void play_reset();

}  // namespace detail
}  // namespace vxmedia

#endif

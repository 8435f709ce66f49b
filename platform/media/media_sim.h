// The simulated media platform's test face: what tests and the simulator use
// to look at the platform and to inject faults. Firmware code never includes it.
#ifndef VXMEDIA_SIM_H
#define VXMEDIA_SIM_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "g2d_dev.h"
#include "mpi_common.h"
#include "mpi_demux.h"
#include "mpi_vi.h"
#include "mpi_vo.h"

namespace vxmedia {

// Tears the whole platform down (channels, encoders, ISP state, binds and
// fault settings); frames still held by the caller are forgotten.
void reset();

// ---- system ----
struct Bind {
    MPP_CHN_S src;
    MPP_CHN_S dst;
};
std::vector<Bind> binds();
bool sys_initialised();

// ---- capture ----
// Frames handed out and not yet released, over all channels.
int outstanding_frames();
struct ViStats {
    int delivered = 0;  // frames handed out
    int released = 0;
    int dropped = 0;   // captured but never handed out (the reader lagged)
    int timeouts = 0;  // GetFrame calls that found no frame in time
};
ViStats vi_stats(int dev, int chn);
// Every attribute record set on a capture channel since it was created, in
// order (the sensor mode, then the scaled output).
std::vector<VI_ATTR_S> vi_attr_log(int dev);
// The next count GetFrame calls on any channel fail at once.
void fail_get_frames(int count);
// The next count CreateVipp calls fail (the sensor is busy).
void fail_create_vipp(int count);

// ---- ISP ----
struct IspControls {
    bool running = false;
    int config = 0;
    int brightness = 0, contrast = 0, saturation = 256, hue = 0, sharpness = 0;
    int flicker = 0, nr3d = 0;
    int awb_mode = 0, color_temp = 0;
    int ae_mode = 0, ae_lock = 0, exposure = 0, gain = 0, exposure_bias = 0;
    int weights[64] = {};
};
IspControls isp_controls(int dev);
// Sets a control as another tool on the board would.
void isp_set_brightness(int dev, int value);
// The block as the running pipeline has it (after the last isp_update), and
// the block as last set.
std::vector<uint8_t> isp_block(int dev, int group, unsigned cfg_id);
std::vector<uint8_t> isp_block_pending(int dev, int group, unsigned cfg_id);
int isp_updates(int dev);
// Size of a known block; 0 for an unknown one.
size_t isp_block_size(int group, unsigned cfg_id);

// ---- the lens in front of the sensor, and the autofocus statistics ----
// Capture and the ISP's autofocus statistics show the page blurred by the
// lens. Whoever plays the lens (on the simulated board, vxlens::PageView)
// installs a focus source: per cell of the 8 x 8 grid it tells how far the
// picture of a frame stands from sharp, in depths of field (below 1 the cell
// looks sharp), for the frame's exposure from `from_us` to `to_us` (board
// microseconds: where the lens stood then, not now); the blur's diameter is
// that many thousandths of the picture's width. It also tells the lens's
// magnification during the exposure: the picture shows the middle of the
// page that many times larger than the whole page (1: the whole page). The
// source is called once per frame on the platform's threads and must not
// call into the platform.
constexpr int kAfGrid = 8;
struct Defocus {
    float cell[kAfGrid][kAfGrid];  // [column][row], as the statistics' cells
    float magnification = 1;
};
using FocusSource = std::function<void(uint64_t from_us, uint64_t to_us, Defocus&)>;
void set_focus_source(FocusSource source);  // an empty one: the page as drawn

// The page in front of the lens: the document, paper with nothing on it, or
// paper with one strong straight edge down its middle (dark on the left).
enum class Page { kDocument, kBlank, kEdge };
void set_page(Page page);
// The page's contrast (1: the ink as printed; 0.1: a faint pencil copy) and
// its light (1: the stage lit; 0.25: a dim room, which the exposure makes up
// with gain, so the sensor's noise grows by 1 / light). A fresh platform has
// 1 and 1.
void set_page_look(double contrast, double light);
// The sensor's noise, which the statistics see (the output's noise reduction
// removes it from the frames): standard deviation in luma levels at full
// light (0: none) and the seed. A fresh platform has 2.0 and seed 1.
void set_sensor_noise(double sigma, uint32_t seed);

// The ISP measures the statistics of each frame the sensor delivers (frames
// counted from the ISP's run, at 30 a second) once it is complete: a request
// reads the last complete frame, whose blur is where the lens stood while it
// was exposed. The frame is the picture capture delivers (the sensor's
// mounting and capture channel 0's mirror and flip turn it and its blur), at
// the size of capture channel 0 (kAfSensorWidth x kAfSensorHeight while none
// is set up);
// the statistics path averages it down to at most kAfStatsWidth pixels wide
// (its line buffers) before its filters. A request takes 1 ms of board time:
// on the virtual clock a test makes it under vxsim::run_stepping.
constexpr int kAfStatsWidth = 768;
constexpr int kAfSensorWidth = 768;
constexpr int kAfSensorHeight = 432;
struct AfStatsCounts {
    int requests = 0;  // isp_stats_req calls
    int measured = 0;  // frames measured (requests within one frame share it)
    int failed = 0;    // requests refused
};
AfStatsCounts af_stats_counts();
// The next count isp_stats_req calls fail.
void fail_stats_reqs(int count);

// ---- encoders ----
struct VencStats {
    int frames_in = 0;    // frames accepted
    int streams_out = 0;  // coded pictures handed out
    int outstanding = 0;  // coded pictures handed out, not released
    int idr_requests = 0;
    int rejected = 0;  // frames refused (not receiving, or ring full)
    int src_rate = 0;  // the frame-rate record last set
    int dst_rate = 0;
};
VencStats venc_stats(int chn);
// The next count SendFrame calls fail with a time-out.
void fail_send_frames(int count);

// Time-lapse: pictures taken so far since the channel last started receiving.
int venc_timelapse_taken(int chn);
// The next stream of a channel whose ring is empty is handed out in two
// segments, the first first_len bytes long (as when it wraps the ring). Asked
// for a channel that does not exist yet, it applies to the channel created
// next under that number.
void venc_split_next_stream(int chn, size_t first_len);
// The next GetJpegThumbBuffer answers an address moved by shift bytes and a
// length grown by extra bytes (a platform answer the caller must not trust).
void venc_bad_thumb_next(int64_t shift, uint32_t extra);

// ---- numbers other programs hold, and refused creations ----
// Units whose numbers the firmware searches: a number occupied answers the
// unit's "exists" code; a refused creation answers code (0: the unit's
// "no memory").
enum class Unit { kVenc, kAiChn, kAencChn, kMuxGrp, kMuxChn, kDemux, kVdec, kAdec, kAo, kClock };
void occupy(Unit unit, int chn, int grp = 0);
void fail_creates(Unit unit, int count, int32_t code = 0);

// ---- audio input and encoders ----
struct AudioStats {
    int ai_chns = 0;    // audio input channels
    int ai_frames = 0;  // frames of PCM read from the microphone
    int aenc_chns = 0;
    int aenc_frames_in = 0;  // PCM frames taken
    int aenc_packets = 0;    // AAC frames made
    int aenc_dropped = 0;    // AAC frames with nowhere to go (not bound)
};
AudioStats audio_stats();

// ---- muxer ----
struct MuxStats {
    int groups = 0;
    int channels = 0;
    int descriptors = 0;                       // file descriptors the channels hold
    int files_done = 0;                        // files finished (event 10)
    int video_packets = 0, audio_packets = 0;  // taken by started groups
    int dropped = 0;                           // taken when no group could write them
    int chunks = 0;                            // event-7 chunks handed out
    // Packets taken and not yet written with their events raised: the
    // groups' threads run off the board clock and may lag behind it.
    int pending = 0;
};
MuxStats mux_stats();

// ---- playback: demux, decoders, clock, audio output ----
struct DecStats {
    int decoded = 0;  // pictures or sounds out of the decoder
    int skipped = 0;  // decoded before a seek's time, never shown
    int shown = 0;    // handed on to the display or audio output
    int late = 0;     // pictures handed on more than 20 ms after their time
    int dropped = 0;  // with nowhere to go (not bound)
};
DecStats vdec_stats(int chn);
DecStats adec_stats(int chn);
// The clock channel's media time in microseconds; -1 when it does not exist.
int64_t clock_media_us(int chn);
// Every media information a demux channel made from now on passes through
// edit (a file whose header says something else); empty: none.
void demux_edit_media_info(std::function<void(DEMUX_MEDIA_INFO_S&)> edit);
// Sound played per card (0 the codec's loudspeaker, 2 HDMI).
struct AoCardStats {
    int64_t frames = 0;  // sample frames
    int chunks = 0;
    int rate = 0;     // of the last sound
    int volume = -1;  // the device's volume when it last played
};
AoCardStats ao_card(int card);
int ao_dev_volume(int dev);
// A card that is missing makes its device's enable fail.
void set_ao_card_present(int card, bool present);

// Everything the platform holds for the firmware: channels, groups, binds,
// frames, streams, descriptors. Empty after a complete teardown.
std::vector<std::string> outstanding();

// ---- video output ----
bool vo_device_enabled(int dev);
struct VoLayerState {
    bool enabled = false;
    bool outside = false;  // added as another program's layer
    RECT_S rect{};         // display rectangle
    uint32_t priority = 0;
    VO_VIDEO_LAYER_ALPHA_S alpha{};
};
VoLayerState vo_layer(int layer);
struct VoChnStats {
    bool exists = false;
    bool started = false;
    bool paused = false;
    uint32_t buf_num = 0;
    RECT_S region{};  // the display region last set
    int regions_set = 0;
    int shown = 0;     // frames taken for display
    int released = 0;  // frames handed back
    int refused = 0;   // frames not taken (stopped, paused, fault)
};
VoChnStats vo_chn(int layer, int chn);
// Every decoded frame a display channel took from a bound video decoder, in
// order: its time stamp (microseconds of media time) and the scene's frame
// counter read from its picture (-1 when unreadable or not read: a 1080p
// benchmark has the reading switched off with set_vo_read_counters).
struct VoShownFrame {
    uint64_t pts_us = 0;
    int counter = -1;
};
std::vector<VoShownFrame> vo_shown_frames(int layer, int chn);
void set_vo_read_counters(bool on);
// The monitor's picture at width x height: black, then every enabled layer of
// an enabled device from the lowest priority up, each showing its started
// channels' pictures cropped to their display regions, scaled (nearest
// sample) into the layer's rectangle and clipped to the picture. An outside
// layer (the front-end's graphics) shows the front-end's framebuffer when one
// is attached and the front-end has enabled that layer through the display
// driver, scaled into the layer's rectangle and blended by the layer's alpha
// (each pixel's own, the layer's, or both). Full-resolution planes.
struct VoPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> y, u, v;
};
VoPicture vo_compose(int width, int height);
// The front-end's framebuffer (ui_framebuffer.h) at a host path, which the
// board set up; "" detaches it. False when there is none.
bool vo_attach_ui_framebuffer(const std::string& host_path);
// Writes the picture as an RGB PNG file (a host path); false on failure.
bool vo_save_png(const VoPicture& pic, const std::string& host_path);
// The next count EnableVideoLayer calls fail (busy).
void fail_enable_layers(int count);
// The next count CreateChn calls on a free channel fail (no memory).
void fail_create_vo_chns(int count);
// The next count VO SendFrame calls refuse the frame with a time-out.
void fail_vo_send_frames(int count);

// ---- ION ----
int ion_outstanding();  // live buffers
int ion_cache_flushes();
// ion_allocMem_extend: after `after` more successes, the next count fail.
void fail_ion_allocs(int count, int after = 0);

// ---- the platform logger ----
struct LogLine {
    int level;         // 0 information, 1 warning, 2 error
    std::string text;  // the message as formatted
};
std::vector<LogLine> log_lines();  // the first 1024 since the last clear
void clear_log_lines();

// ---- the scene that capture shows ----
// The frame counter drawn into a luma plane (after mirror/flip undone by the
// caller), or -1 when it cannot be read.
int read_frame_counter(const uint8_t* luma, int width, int height, int stride);
// The board clock and the second's marker over the camera's page (see
// scene.h): on in a fresh platform; off, frames of a still page are alike
// whenever they were taken.
void set_scene_clock(bool on);
// The picture size the HDMI input's source sends its desktop at (1920 x 1080
// in a fresh platform); capture channels 4 and 5 scale it to theirs.
void set_hdmi_in_size(int width, int height);
// Their boxes in a picture of the size as drawn upright, and whether the
// marker is lit in a luma plane of it.
struct SceneBox {
    int x, y, w, h;
};
SceneBox scene_clock_box(int width, int height);
SceneBox scene_marker_box(int width, int height);
bool read_scene_marker(const uint8_t* luma, int width, int height, int stride);

// ---- overlay regions ----
struct RegionAttach {
    MPP_CHN_S chn;
    int x, y;
    int fg_alpha;
    int layer;
    bool show;
};
struct RegionInfo {
    bool exists = false;
    int width = 0, height = 0;
    std::vector<RegionAttach> attached;  // in the order of attaching
    std::vector<uint16_t> pixels;        // width x height, ARGB1555, as the last bitmap left them
    int bitmaps = 0;                     // bitmaps set since creation
};
RegionInfo region_info(int handle);
// Refused attaches (a second one to the same channel) and detaches (from a
// channel the region is not on), one line each, since the last reset.
std::vector<std::string> region_faults();
// Called with every bitmap a region takes, as it takes it (on the caller's
// thread, with the platform's region lock held: it must not call into the
// platform). An empty one removes it; reset() does too.
using RegionWatch = std::function<void(int handle, const std::vector<uint16_t>& pixels)>;
void region_watch(RegionWatch watch);
// The region's pixels as an RGBA PNG (alpha bit clear: transparent).
bool region_save_png(int handle, const std::string& path);
// Blends the regions shown on chn into the frame's valid area, which the
// channel's picture (pic_w x pic_h, where the positions lie) is scaled from:
// what capture and the encoders do to each frame.
void region_blend(const MPP_CHN_S& chn, VIDEO_FRAME_S& frame, int pic_w, int pic_h);

// ---- "/dev/g2d" ----
// Registered at construction, unregistered at destruction. Carries the blits
// out on the CPU and logs each request.
class G2dModel {
public:
    struct Request {
        unsigned long cmd;
        g2d_blt blt;      // for G2D_CMD_BITBLT
        g2d_blt_h blt_h;  // for G2D_CMD_SCALE_H
        int result;
    };
    explicit G2dModel(const char* path = "/dev/g2d");
    ~G2dModel();
    G2dModel(const G2dModel&) = delete;
    G2dModel& operator=(const G2dModel&) = delete;

    std::vector<Request> log() const;
    void clear_log();
    // The next count requests of kind cmd (0: any) fail with -err.
    void fail_requests(int err, int count, unsigned long cmd = 0);
    struct Impl;

private:
    std::string path_;
    std::shared_ptr<Impl> impl_;
};

// ---- the board image's video-input service ----
// The HDMI input's signal state (1 a signal, 0 none); the listener hears it on
// the service's thread.
void vin_set_signal(int state);
// Waits until the listener has been told every change; false when none listens.
bool vin_wait_idle();

}  // namespace vxmedia

#endif

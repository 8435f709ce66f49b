// The simulated media platform's recording pieces as the recorder, the
// time-lapse recorder and the still capture call them: audio input from the
// board's microphone, AAC, the muxer's files and chunks, the binds that move
// the data, time-lapse, parameter sets and the JPEG encoder's EXIF block.
// Every file is opened again with libavformat.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "alsa_board.h"
#include "media_sim.h"
#include "mpi_aenc.h"
#include "mpi_ai.h"
#include "mpi_mux.h"
#include "mpi_sys.h"
#include "mpi_venc.h"
#include "port_dev.h"
#include "sim.h"
#include "support/media_util.h"
#include "support/mp4_probe.h"

namespace {

using vxtest::joined;
using vxtest::probe;
using vxtest::Probe;
using vxtest::start_capture;
using vxtest::stop_capture;

// Capture, encoder and file checks share this size, so they must change together. Both sides are
// multiples of 16, the H.264 macroblock size: 20 by 12 macroblocks.
constexpr int kW = 320, kH = 192;

// Fields not set here stay zero. With a key interval of 30 at 30 frames a second, a key frame
// comes at least once a second.
VENC_CHN_ATTR_S h264_attr(int w, int h) {
    VENC_CHN_ATTR_S a{};
    a.VeAttr.Type = PT_H264;
    a.VeAttr.Codec.mPicWidth = uint32_t(w);
    a.VeAttr.Codec.mPicHeight = uint32_t(h);
    a.VeAttr.MaxKeyInterval = 30;
    a.VeAttr.PixelFormat = PIXEL_FORMAT_YUV_SEMIPLANAR_420;
    a.RcAttr.mSrcFrmRate = 30;
    a.RcAttr.mDstFrmRate = 30;
    a.RcAttr.mBitRate = 2 << 20;
    return a;
}

// The flag changes only the audio encode type; rate, channels and samples per frame are filled in
// either way. The 1920 by 1080 given here is not the picture size of these tests: the MP4 is
// expected to open as kW by kH.
MUX_GRP_ATTR_S group_attr(bool audio) {
    MUX_GRP_ATTR_S g{};
    g.mHeightOut = 1080;
    g.mWidthOut = 1920;
    g.mVideoBitRate = 6 << 20;
    g.mVideoEncodeType = PT_H264;
    g.mChannels = 2;
    g.mBitsPerSample = 16;
    g.mSamplesPerFrame = 1024;
    g.mSampleRate = 48000;
    g.mAudioEncodeType = audio ? PT_AAC : 266;
    return g;
}

// A limit of 0 stands for no limit. The last argument switches two things together, the TS format
// and delivery by callback, and start() then opens no file. The muxer id is the number the events
// carry back.
MUX_CHN_ATTR_S chn_attr(int muxer_id, int64_t max_ms = 0, int64_t max_bytes = 0, bool ts_callback = false) {
    MUX_CHN_ATTR_S a{};
    a.mMuxerId = muxer_id;
    a.mMediaFileFormat = ts_callback ? MEDIA_FILE_FORMAT_TS : MEDIA_FILE_FORMAT_MP4;
    a.mMaxFileDuration = max_ms;
    a.mMaxFileSizeBytes = max_bytes;
    a.mCallbackOutFlag = ts_callback ? 1 : 0;
    a.mFsWriteMode = 1;
    a.mSimpleCacheSize = 4096;
    return a;
}

off_t size_of(const std::string& board_path) {
    const std::string s = vxsim::read_file(board_path);
    return off_t(s.size());
}

// The mux group's events, as the recorder's handler sees them.
struct Events {
    // Guards everything below, since events can arrive while the test's own thread reads the
    // lists.
    std::mutex mu;
    std::vector<std::pair<int, int>> seen;  // event, muxer id
    std::vector<uint8_t> ts;                // the chunks of event 7, in order
    // Copies of the descriptors only. Their data pointers are not followed after the callback; the
    // bytes themselves are kept in ts.
    std::vector<MUX_BS_DATA_S> chunks;
    // Used once: on_mux clears it after switching, so a second request for a file would only be
    // recorded.
    std::string next_path;  // event 9: the next file, when set
    int next_written = 0;
};

// The type behind data depends on the event, so the chunk event is handled and left before the
// cast to a file event. The cookie is the fixture's Events.
ERRORTYPE on_mux(void* cookie, MPP_CHN_S* chn, MPP_EVENT_TYPE ev, void* data) {
    auto* e = static_cast<Events*>(cookie);
    EXPECT_EQ(chn->mModId, MOD_ID_MUX);
    std::lock_guard<std::mutex> lk(e->mu);
    if (ev == MPP_EVENT_BSFRAME_AVAILABLE) {
        const auto* bs = static_cast<const MUX_BS_DATA_S*>(data);
        e->chunks.push_back(*bs);
        // The bytes are copied during the callback, so the checks after the stop need nothing from
        // the muxer's own buffer.
        e->ts.insert(e->ts.end(), bs->mpData, bs->mpData + bs->mLen);
        e->seen.push_back({ev, bs->mMuxerId});
        return SUCCESS;
    }
    const auto* f = static_cast<const MUX_FILE_EVENT_S*>(data);
    e->seen.push_back({ev, f->mMuxerId});
    // With no path set the request is only noted and the current file goes on. The mutex is held
    // through SwitchFd and is not recursive, so an event raised on this same thread before
    // SwitchFd returns would deadlock.
    if (ev == MPP_EVENT_NEED_NEXT_FD && !e->next_path.empty()) {
        const int fd = port_open(e->next_path.c_str(), O_RDWR | O_CREAT, 0666);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(AW_MPI_MUX_SwitchFd(chn->mDevId, chn->mChnId, fd, 0), SUCCESS);
        port_close(fd);  // the platform keeps its own
        e->next_path.clear();
        ++e->next_written;
    }
    return SUCCESS;
}

// Ends the encoder's hold on a frame: once SendFrame has accepted one, it goes back to capture 0/0
// here and not in the feed thread. It needs no cookie.
ERRORTYPE on_venc(void*, MPP_CHN_S* chn, MPP_EVENT_TYPE ev, void* data) {
    if (chn->mModId == MOD_ID_VENC && ev == MPP_EVENT_RELEASE_VIDEO_BUFFER)
        AW_MPI_VI_ReleaseFrame(0, 0, static_cast<VIDEO_FRAME_INFO_S*>(data));
    return SUCCESS;
}

// The microphone as the recorder sets it up: 48 kHz, 16 bits, two channels.
AIO_ATTR_S mic_attr() {
    AIO_ATTR_S ai{};
    ai.enSamplerate = 48000;
    ai.enBitwidth = AUDIO_BIT_WIDTH_16;
    ai.u32ChnCnt = 2;
    return ai;
}

// Base of all the tests here. Members are destroyed in reverse order, so the clock and the board
// outlive the thread object; a test that calls start() must call stop(), because destroying a
// std::thread that is still joinable ends the program.
struct RecTest : ::testing::Test {
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    vxaudio::AudioBoard audio;
    Events events;
    // Written by the test and read by the feed thread without a lock, hence atomic.
    std::atomic<bool> feeding{false};
    std::thread feed;

    void SetUp() override {
        audio.set_mic_samples(vxaudio::make_tone(48000 * 4));
        ASSERT_EQ(AW_MPI_SYS_Init(), SUCCESS);
        vxsim::make_dirs("/mnt/sd");
    }
    void TearDown() override {
        // These checks come before the reset, which would otherwise clear away units a test forgot
        // to destroy and hide the mistake.
        EXPECT_EQ(clock.grace_timeouts(), 0);
        EXPECT_EQ(vxmedia::outstanding(), std::vector<std::string>{});
        vxsim::run_stepping([] { vxmedia::reset(); });  // a microphone left running ends its frame
    }

    // The recorder's pipeline: capture 0/0 fed by a thread to encoder 0,
    // microphone on audio input 0/0 to AAC encoder 0, both into mux group 0,
    // whose channel 0 writes the board file path.
    // Without sound the audio input channel is never enabled.
    void start(const std::string& path, const MUX_CHN_ATTR_S& attr, bool sound = true) {
        start_capture(0, 0, kW, kH);
        const VENC_CHN_ATTR_S va = h264_attr(kW, kH);
        ASSERT_EQ(AW_MPI_VENC_CreateChn(0, &va), SUCCESS);
        MPPCallbackInfo vcb{nullptr, on_venc};
        AW_MPI_VENC_RegisterCallback(0, &vcb);
        const AIO_ATTR_S ai = mic_attr();
        // The order is fixed: attributes, then the device, then its channel. A channel created
        // before the device is enabled is refused.
        ASSERT_EQ(AW_MPI_AI_SetPubAttr(0, &ai), SUCCESS);
        ASSERT_EQ(AW_MPI_AI_Enable(0), SUCCESS);
        ASSERT_EQ(AW_MPI_AI_CreateChn(0, 0), SUCCESS);
        AENC_CHN_ATTR_S ae{};
        // Rate, channel count and bit width repeat those of mic_attr(), since the encoder is fed
        // straight from the microphone by the bind below.
        ae.AeAttr = AENC_ATTR_S{PT_AAC, 48000, 2, 0, 16, 0, 0, 0};
        ASSERT_EQ(AW_MPI_AENC_CreateChn(0, &ae), SUCCESS);
        const MPP_CHN_S ai_chn{MOD_ID_AI, 0, 0}, aenc{MOD_ID_AENC, 0, 0}, venc{MOD_ID_VENC, 0, 0},
            mux{MOD_ID_MUX, 0, 0};
        ASSERT_EQ(AW_MPI_SYS_Bind(&ai_chn, &aenc), SUCCESS);
        const MUX_GRP_ATTR_S ga = group_attr(true);
        ASSERT_EQ(AW_MPI_MUX_CreateGrp(0, &ga), SUCCESS);
        MPPCallbackInfo mcb{&events, on_mux};
        AW_MPI_MUX_RegisterCallback(0, &mcb);
        // An MP4 file stores the H.264 parameter sets in its header, apart from the pictures, so
        // the muxer gets them before any frame. The encoder channel must already exist to supply
        // them.
        VencHeaderData sets{};
        ASSERT_EQ(AW_MPI_VENC_GetH264SpsPpsInfo(0, &sets), SUCCESS);
        ASSERT_EQ(AW_MPI_MUX_SetH264SpsPpsInfo(0, &sets), SUCCESS);
        int fd = -1;
        // With callback output there is no file: path is ignored and the channel is created with
        // -1.
        if (!attr.mCallbackOutFlag) {
            fd = port_open(path.c_str(), O_RDWR | O_CREAT, 0666);
            ASSERT_GE(fd, 0);
        }
        ASSERT_EQ(AW_MPI_MUX_CreateChn(0, 0, &attr, fd), SUCCESS);
        // Closed before the first frame is written; the recording goes on through the muxer's own
        // descriptor.
        if (fd >= 0) port_close(fd);
        ASSERT_EQ(AW_MPI_SYS_Bind(&venc, &mux), SUCCESS);
        ASSERT_EQ(AW_MPI_SYS_Bind(&aenc, &mux), SUCCESS);
        // Without this the group still declares an audio track, but no sound ever reaches it.
        if (sound) AW_MPI_AI_EnableChn(0, 0);
        AW_MPI_AENC_StartRecvPcm(0);
        AW_MPI_VENC_StartRecvPic(0);
        ASSERT_EQ(AW_MPI_MUX_StartGrp(0), SUCCESS);
        // Set before the thread starts, or its loop could see false and end at once.
        feeding = true;
        feed = std::thread([this] {
            while (feeding) {
                VIDEO_FRAME_INFO_S f;
                // The timeout brings the loop back to look at feeding even when no picture comes.
                if (AW_MPI_VI_GetFrame(0, 0, &f, 500) != SUCCESS) continue;
                // Each frame has one release. If the stop came while waiting, or the encoder
                // refused the frame, it is released here; an accepted frame is left to on_venc.
                if (!feeding || AW_MPI_VENC_SendFrame(0, &f, 500) != SUCCESS) AW_MPI_VI_ReleaseFrame(0, 0, &f);
            }
        });
        // Time moves only when the test moves it, so both threads must be waiting on the clock
        // before the first advance. The microphone counts even without sound, because the device
        // is enabled in either case.
        ASSERT_TRUE(vxsim::clock_wait_sleepers(2));  // the feed thread and the microphone
    }

    // The recorder's stop, but with the sound and pictures stopped at once,
    // so that what the files hold does not depend on how long the joins take.
    void stop() {
        // Cleared first, so a frame the feed thread still receives is released instead of encoded.
        feeding = false;
        AW_MPI_AI_DisableChn(0, 0);
        AW_MPI_AENC_StopRecvPcm(0);
        AW_MPI_VENC_StopRecvPic(0);
        // The calls inside may wait for something that ends only with board time, and no one else
        // moves the clock now, so they run under run_stepping.
        vxsim::run_stepping([this] {
            feed.join();
            AW_MPI_VI_DisableVirChn(0, 0);
            AW_MPI_AI_Disable(0);
            // The muxer is stopped and its channel destroyed while the binds stand; the group and
            // both encoders can go only after the unbinding, as a bound unit answers busy.
            EXPECT_EQ(AW_MPI_MUX_StopGrp(0), SUCCESS);
            EXPECT_EQ(AW_MPI_MUX_DestroyChn(0, 0), SUCCESS);
            const MPP_CHN_S ai_chn{MOD_ID_AI, 0, 0}, aenc{MOD_ID_AENC, 0, 0}, venc{MOD_ID_VENC, 0, 0},
                mux{MOD_ID_MUX, 0, 0};
            EXPECT_EQ(AW_MPI_SYS_UnBind(&venc, &mux), SUCCESS);
            EXPECT_EQ(AW_MPI_SYS_UnBind(&aenc, &mux), SUCCESS);
            EXPECT_EQ(AW_MPI_MUX_DestroyGrp(0), SUCCESS);
            EXPECT_EQ(AW_MPI_VENC_DestroyChn(0), SUCCESS);
            stop_capture(0, 0);
            // The microphone bind is the last one left, and it has to go before either of its ends
            // can be destroyed.
            EXPECT_EQ(AW_MPI_SYS_UnBind(&ai_chn, &aenc), SUCCESS);
            EXPECT_EQ(AW_MPI_AI_DestroyChn(0, 0), SUCCESS);
            EXPECT_EQ(AW_MPI_AENC_DestroyChn(0), SUCCESS);
        });
    }

    // Returns a copy taken under the lock, so callers can compare it freely.
    std::vector<std::pair<int, int>> seen() {
        std::lock_guard<std::mutex> lk(events.mu);
        return events.seen;
    }
};

TEST_F(RecTest, ThreeSecondsBecomeAnMp4OfH264AndAacThatOpens) {
    start("/mnt/sd/MOV_0001.mp4", chn_attr(7));
    vxsim::clock_advance_ms(3000);
    stop();
    // The second argument is set only here, the one test that reads the picture counters.
    const Probe p = probe(vxsim::host_path("/mnt/sd/MOV_0001.mp4"), true);
    ASSERT_TRUE(p.opened);
    EXPECT_EQ(p.width, kW);
    EXPECT_EQ(p.height, kH);
    EXPECT_NEAR(p.fps, 30.0, 0.5);
    // 3000 ms at 30 frames a second make 90 pictures; the margin allows for frames at either end.
    EXPECT_NEAR(p.video_frames, 90, 2);
    EXPECT_TRUE(p.first_is_key);
    ASSERT_TRUE(p.has_audio);
    EXPECT_EQ(p.sample_rate, 48000);
    EXPECT_EQ(p.channels, 2);
    // An AAC frame holds 1024 samples, so 144000 samples give 140 whole frames.
    EXPECT_NEAR(p.audio_frames, 3 * 48000 / 1024, 6);
    // The pictures in the order they were taken, none missing.
    ASSERT_EQ(p.counters.size(), size_t(p.video_frames));
    // Counted from the first picture found, so the recording may begin at any counter value but
    // may not skip or repeat one.
    for (size_t i = 0; i < p.counters.size(); ++i) EXPECT_EQ(p.counters[i], p.counters[0] + int(i)) << i;
    // No limit was set, so there is no request for a next file, just the one completion at the
    // stop.
    EXPECT_EQ(seen(), (std::vector<std::pair<int, int>>{{MPP_EVENT_RECORD_DONE, 7}}));
    EXPECT_EQ(vxmedia::mux_stats().files_done, 1);
}

TEST_F(RecTest, ALimitAsksForTheNextFileWhichBeginsAtAKeyFrame) {
    struct Case {
        const char* name;
        int64_t max_ms, max_bytes;
        bool next;  // the handler gives the next file
    };
    const Case kCases[] = {
        {"duration, next file", 2000, 0, true},
        {"size, next file", 0, 60000, true},
        {"duration, no next file", 2000, 0, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        {
            // The cases share one fixture, so what the previous case recorded is cleared first.
            // next_path needs no clearing, as on_mux empties it when used.
            std::lock_guard<std::mutex> lk(events.mu);
            events.seen.clear();
            events.next_written = 0;
            if (c.next) events.next_path = "/mnt/sd/MOV_0002.mp4";
        }
        // Both files are emptied because they are opened without O_TRUNC: the tail of a longer
        // file from an earlier case would remain behind the new one.
        vxsim::write_file("/mnt/sd/MOV_0001.mp4", "");
        vxsim::write_file("/mnt/sd/MOV_0002.mp4", "");
        start("/mnt/sd/MOV_0001.mp4", chn_attr(3, c.max_ms, c.max_bytes));
        vxsim::clock_advance_ms(3000);
        stop();
        const Probe first = probe(vxsim::host_path("/mnt/sd/MOV_0001.mp4"));
        ASSERT_TRUE(first.opened);
        const auto ev = seen();
        ASSERT_GE(ev.size(), 1u);
        EXPECT_EQ(ev[0], (std::pair<int, int>{MPP_EVENT_NEED_NEXT_FD, 3}));  // once per file, with the muxer id
        if (!c.next) {
            // Without a next file the first goes on to the stop.
            EXPECT_NEAR(first.video_frames, 90, 2);
            EXPECT_EQ(ev, (std::vector<std::pair<int, int>>{{MPP_EVENT_NEED_NEXT_FD, 3}, {MPP_EVENT_RECORD_DONE, 3}}));
            // The file was created empty above, so size 0 shows that nothing was switched to it.
            EXPECT_EQ(size_of("/mnt/sd/MOV_0002.mp4"), 0);
            continue;
        }
        const Probe second = probe(vxsim::host_path("/mnt/sd/MOV_0002.mp4"));
        ASSERT_TRUE(second.opened);
        EXPECT_TRUE(second.first_is_key);
        EXPECT_TRUE(second.has_audio);
        EXPECT_GT(second.audio_frames, 0);
        // The sum shows that the frame at the cut is in just one of the files, neither dropped nor
        // written twice.
        EXPECT_NEAR(first.video_frames + second.video_frames, 90, 2);  // nothing lost at the cut
        if (c.max_ms) {
            // 2000 ms are 60 frames at 30 a second, and the cut waits for the next key frame,
            // hence 61 give or take one. About 29 are left for the second file, too few to reach
            // the limit again.
            EXPECT_NEAR(first.video_frames, 61, 1);
        } else {
            // The frames up to the key frame asked for at the limit, and the index.
            EXPECT_LE(size_of("/mnt/sd/MOV_0001.mp4"), c.max_bytes + 12000);
        }
        // Two completions: the first file's when the muxer switches, the second's at the stop.
        // Both carry the same muxer id, since the channel stays the same.
        EXPECT_EQ(ev, (std::vector<std::pair<int, int>>{
                          {MPP_EVENT_NEED_NEXT_FD, 3}, {MPP_EVENT_RECORD_DONE, 3}, {MPP_EVENT_RECORD_DONE, 3}}));
    }
}

// The clock never moves between start and stop, so no picture is captured. The file must then have
// no header either, and no completion is reported.
TEST_F(RecTest, ARecordingStoppedBeforeAnyFrameStaysEmpty) {
    start("/mnt/sd/MOV_0001.mp4", chn_attr(1));
    stop();
    EXPECT_EQ(size_of("/mnt/sd/MOV_0001.mp4"), 0);
    EXPECT_EQ(seen(), (std::vector<std::pair<int, int>>{}));
}

// The muxer must not hold pictures back while it waits for sound to interleave: 2000 ms still give
// 60 frames.
TEST_F(RecTest, AnAudioTrackWithoutSoundDoesNotStallTheFile) {
    start("/mnt/sd/MOV_0001.mp4", chn_attr(1), false);
    vxsim::clock_advance_ms(2000);
    stop();
    const Probe p = probe(vxsim::host_path("/mnt/sd/MOV_0001.mp4"));
    ASSERT_TRUE(p.opened);
    EXPECT_NEAR(p.video_frames, 60, 2);
    EXPECT_EQ(p.audio_frames, 0);
}

TEST_F(RecTest, TheTsCallbackSinkHandsOutChunksOfTransportStream) {
    // The empty path is never opened, because the attributes choose callback output.
    start("", chn_attr(5, 0, 0, true));
    vxsim::clock_advance_ms(1000);
    stop();
    std::vector<uint8_t> ts;
    {
        std::lock_guard<std::mutex> lk(events.mu);
        ts = events.ts;
        ASSERT_FALSE(events.chunks.empty());
        for (size_t i = 0; i < events.chunks.size(); ++i) {
            const MUX_BS_DATA_S& b = events.chunks[i];
            EXPECT_GT(b.mStreamType, 1);
            EXPECT_EQ(b.mCallbackOutFlag, 1);
            EXPECT_EQ(b.mMuxerId, 5);
            // Indices start at 0 and have no gaps, so joining the chunks in order of arrival gives
            // the whole stream.
            EXPECT_EQ(b.mChunkIndex, int(i));
            // Transport stream packets are 188 bytes long, so every chunk must end on a packet
            // boundary.
            EXPECT_EQ(b.mLen % 188, 0u);
        }
    }
    ASSERT_FALSE(ts.empty());
    EXPECT_EQ(ts[0], 0x47);  // sync byte
    // The joined chunks are saved as an ordinary file so that the same probe can open them.
    vxsim::write_file("/mnt/sd/stream.ts", std::string(ts.begin(), ts.end()));
    const Probe p = probe(vxsim::host_path("/mnt/sd/stream.ts"));
    ASSERT_TRUE(p.opened);
    EXPECT_NEAR(p.video_frames, 30, 2);
    EXPECT_TRUE(p.has_audio);
}

// ---- time-lapse: capture bound straight to the encoder ----

struct LapseTest : RecTest {
    void run_lapse(const std::string& path, int64_t interval_us, int intervals) {
        // There is neither a feed thread nor sound here: the two binds carry pictures from capture
        // to encoder to muxer, and one advance of the clock stands for one interval.
        start_capture(0, 0, kW, kH);
        const VENC_CHN_ATTR_S va = h264_attr(kW, kH);
        ASSERT_EQ(AW_MPI_VENC_CreateChn(0, &va), SUCCESS);
        ASSERT_EQ(AW_MPI_VENC_SetTimeLapse(0, interval_us), SUCCESS);
        int64_t got = 0;
        ASSERT_EQ(AW_MPI_VENC_GetTimeLapse(0, &got), SUCCESS);
        // Read back to show that all 64 bits are kept. Cut to 32 bits, 10800000000 would come back
        // as 2210065408, about 37 minutes instead of three hours.
        EXPECT_EQ(got, interval_us);
        const MUX_GRP_ATTR_S ga = group_attr(false);
        ASSERT_EQ(AW_MPI_MUX_CreateGrp(0, &ga), SUCCESS);
        MPPCallbackInfo mcb{&events, on_mux};
        AW_MPI_MUX_RegisterCallback(0, &mcb);
        const int fd = port_open(path.c_str(), O_RDWR | O_CREAT, 0666);
        ASSERT_GE(fd, 0);
        // The limit is 29 minutes 59 seconds of recording. Sixty frames played at 30 a second last
        // two seconds, so in file time the limit is far off.
        const MUX_CHN_ATTR_S ca = chn_attr(0, 1799000);
        ASSERT_EQ(AW_MPI_MUX_CreateChn(0, 0, &ca, fd), SUCCESS);
        port_close(fd);
        const MPP_CHN_S vi{MOD_ID_VIU, 0, 0}, venc{MOD_ID_VENC, 0, 0}, mux{MOD_ID_MUX, 0, 0};
        ASSERT_EQ(AW_MPI_SYS_Bind(&vi, &venc), SUCCESS);
        ASSERT_EQ(AW_MPI_SYS_Bind(&venc, &mux), SUCCESS);
        AW_MPI_VENC_StartRecvPic(0);
        ASSERT_EQ(AW_MPI_MUX_StartGrp(0), SUCCESS);
        // One sleeper is enough, as neither a microphone nor a feed thread runs in this pipeline.
        ASSERT_TRUE(vxsim::clock_wait_sleepers(1));
        // One step for each interval, so that a frame falls due at every step. The longest step is
        // 10800000000 times 1000 nanoseconds, which needs 64 bits.
        for (int i = 0; i < intervals; ++i) vxsim::clock_advance_ns(interval_us * 1000);
        // Goes just past the last interval's end before the frames are counted.
        vxsim::clock_advance_ms(1);
        EXPECT_EQ(vxmedia::venc_timelapse_taken(0), intervals);
        AW_MPI_VI_DisableVirChn(0, 0);
        AW_MPI_VENC_StopRecvPic(0);
        EXPECT_EQ(AW_MPI_MUX_StopGrp(0), SUCCESS);
        EXPECT_EQ(AW_MPI_MUX_DestroyChn(0, 0), SUCCESS);
        // Both binds are undone before the encoder and the group are destroyed, since either would
        // be refused while bound.
        EXPECT_EQ(AW_MPI_SYS_UnBind(&vi, &venc), SUCCESS);
        EXPECT_EQ(AW_MPI_SYS_UnBind(&venc, &mux), SUCCESS);
        stop_capture(0, 0);
        EXPECT_EQ(AW_MPI_VENC_ResetChn(0), SUCCESS);
        EXPECT_EQ(AW_MPI_VENC_DestroyChn(0), SUCCESS);
        EXPECT_EQ(AW_MPI_MUX_DestroyGrp(0), SUCCESS);
    }
};

TEST_F(LapseTest, EachIntervalGivesOneFramePlayedAtThirtyPerSecond) {
    struct Case {
        int64_t interval_us;
        int intervals;
    };
    const Case kCases[] = {
        {60000000, 60},      // an hour of one-minute intervals
        {10800000000LL, 3},  // three-hour intervals: above 32 bits
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.interval_us);
        // Empties the file, so that the three frames of the second case are not followed by
        // remains of the first.
        vxsim::write_file("/mnt/sd/MOV_0001.mp4", "");
        run_lapse("/mnt/sd/MOV_0001.mp4", c.interval_us, c.intervals);
        const Probe p = probe(vxsim::host_path("/mnt/sd/MOV_0001.mp4"));
        ASSERT_TRUE(p.opened);
        // The frame count follows the intervals and not the time gone by: an hour in 60 intervals
        // becomes 60 frames, two seconds of film.
        EXPECT_EQ(p.video_frames, c.intervals);
        EXPECT_NEAR(p.fps, 30.0, 0.5);
        EXPECT_FALSE(p.has_audio);
        EXPECT_TRUE(p.first_is_key);
    }
}

// ---- numbers taken, refusals ----

TEST_F(RecTest, NumbersOtherProgramsHoldAnswerTheUnitsExistsCode) {
    using vxmedia::Unit;
    const AIO_ATTR_S ai = mic_attr();
    ASSERT_EQ(AW_MPI_AI_SetPubAttr(0, &ai), SUCCESS);
    // Before the device is enabled: "not started".
    EXPECT_EQ(AW_MPI_AI_CreateChn(0, 0), ERRORTYPE(0xA0158005));
    ASSERT_EQ(AW_MPI_AI_Enable(0), SUCCESS);
    const MUX_GRP_ATTR_S ga = group_attr(true);
    const VENC_CHN_ATTR_S va = h264_attr(kW, kH);
    AENC_CHN_ATTR_S ae{};
    ae.AeAttr = AENC_ATTR_S{PT_AAC, 48000, 2, 0, 16, 0, 0, 0};
    // Callback output, so the channels can be created without a file, with -1 as descriptor.
    const MUX_CHN_ATTR_S ca = chn_attr(0, 0, 0, true);
    struct Case {
        Unit unit;
        // Group and channel of the muxer share one code, because it names the module and not the
        // kind of unit.
        uint32_t exists;
        std::function<ERRORTYPE(int)> create;
        std::function<ERRORTYPE(int)> destroy;
    };
    // The creating calls refer to the attributes above by reference, so those must outlive the
    // table. Muxer channels are made in group 7, the other units directly under their own number.
    const Case kCases[] = {
        {Unit::kVenc, 0xA0088004, [&](int n) { return AW_MPI_VENC_CreateChn(n, &va); }, AW_MPI_VENC_DestroyChn},
        {Unit::kAiChn, 0xA0158004, [](int n) { return AW_MPI_AI_CreateChn(0, n); },
         [](int n) { return AW_MPI_AI_DestroyChn(0, n); }},
        {Unit::kAencChn, 0xA0178004, [&](int n) { return AW_MPI_AENC_CreateChn(n, &ae); }, AW_MPI_AENC_DestroyChn},
        {Unit::kMuxGrp, 0xA0668004, [&](int n) { return AW_MPI_MUX_CreateGrp(n, &ga); }, AW_MPI_MUX_DestroyGrp},
        {Unit::kMuxChn, 0xA0668004, [&](int n) { return AW_MPI_MUX_CreateChn(7, n, &ca, -1); },
         [](int n) { return AW_MPI_MUX_DestroyChn(7, n); }},
    };
    // Number 7 keeps clear of the groups 0, 4 and 5 that the group case creates and destroys
    // itself.
    ASSERT_EQ(AW_MPI_MUX_CreateGrp(7, &ga), SUCCESS);  // the channels' group
    for (const Case& c : kCases) {
        SCOPED_TRACE(int(c.unit));
        // The last argument is the parent's number: group 7 for muxer channels, 0 for the rest.
        for (int n = 1; n <= 3; ++n) vxmedia::occupy(c.unit, n, c.unit == Unit::kMuxChn ? 7 : 0);
        ASSERT_EQ(c.create(0), SUCCESS);
        // The search the firmware makes: 0 is ours now, 1..3 are another program's.
        int found = -1;
        // Numbers 0 to 3 must each answer with the exists code and 4 must succeed, which ends the
        // loop. The bound of 8 ends the search if none is free.
        for (int n = 0; n < 8 && found < 0; ++n) {
            const ERRORTYPE r = c.create(n);
            if (r == SUCCESS)
                found = n;
            else
                EXPECT_EQ(uint32_t(r), c.exists) << n;
        }
        EXPECT_EQ(found, 4);
        // One creation is made to fail. The same number then works, so the failed attempt has not
        // left it taken.
        vxmedia::fail_creates(c.unit, 1);
        EXPECT_NE(c.create(5), SUCCESS);
        EXPECT_EQ(c.create(5), SUCCESS);
        // Only the numbers this test created are destroyed; 1 to 3 are not its own.
        for (int n : {0, 4, 5}) EXPECT_EQ(c.destroy(n), SUCCESS);
        EXPECT_NE(c.destroy(0), SUCCESS);  // gone
    }
    EXPECT_EQ(AW_MPI_MUX_DestroyGrp(7), SUCCESS);
    // The enabled microphone is waiting on the clock, so disabling it needs the clock to move.
    vxsim::run_stepping([] { EXPECT_EQ(AW_MPI_AI_Disable(0), SUCCESS); });
}

// A reset with the microphone still reading ends it at once, though nobody
// moves the board clock on to the end of the frame being read.
TEST_F(RecTest, AResetEndsAMicrophoneStillReadingWhileTheClockStands) {
    // No channel is created: enabling the device is enough to start the capture thread.
    const AIO_ATTR_S ai = mic_attr();
    ASSERT_EQ(AW_MPI_AI_SetPubAttr(0, &ai), SUCCESS);
    ASSERT_EQ(AW_MPI_AI_Enable(0), SUCCESS);
    ASSERT_TRUE(vxsim::clock_wait_sleepers(1));  // the capture waits for its frame
    std::atomic<bool> done{false};
    // The reset may block, so it runs on a thread of its own while the test watches done.
    std::thread reset([&done] {
        vxmedia::reset();
        done = true;
    });
    const bool ended = vxsim::clock_hold_until([&done] { return done.load(); }, 10000);
    if (!ended) vxsim::clock_advance_ms(100);  // lets a stuck reset go, so that the test ends
    reset.join();
    // The result was settled before the clock was moved to free a stuck reset, so that rescue
    // cannot turn a failure into a pass.
    EXPECT_TRUE(ended);
    EXPECT_EQ(vxmedia::outstanding(), std::vector<std::string>{});
}

TEST_F(RecTest, AMuxGroupTakesOneVideoAndOneAudioSource) {
    const MUX_GRP_ATTR_S ga = group_attr(true);
    ASSERT_EQ(AW_MPI_MUX_CreateGrp(2, &ga), SUCCESS);
    // In a bind the group number stands in the last field, so this is group 2. None of the
    // encoders named here is created; the binds are accepted all the same.
    const MPP_CHN_S v0{MOD_ID_VENC, 0, 0}, v1{MOD_ID_VENC, 0, 1}, a0{MOD_ID_AENC, 0, 0}, mux{MOD_ID_MUX, 0, 2};
    EXPECT_EQ(AW_MPI_SYS_Bind(&v0, &mux), SUCCESS);
    EXPECT_EQ(AW_MPI_SYS_Bind(&a0, &mux), SUCCESS);
    // Another video source is refused although it is a different channel, while the audio encoder
    // above was accepted beside the first.
    EXPECT_NE(AW_MPI_SYS_Bind(&v1, &mux), SUCCESS);
    // The refused bind leaves no entry behind.
    EXPECT_EQ(vxmedia::binds().size(), 2u);
    EXPECT_EQ(AW_MPI_SYS_UnBind(&v0, &mux), SUCCESS);
    EXPECT_EQ(AW_MPI_SYS_UnBind(&a0, &mux), SUCCESS);
    EXPECT_EQ(AW_MPI_MUX_DestroyGrp(2), SUCCESS);
}

// As on the board, nothing still bound is destroyed, and a group goes only
// after its channels: a stop in the wrong order leaves them on the test face.
TEST_F(RecTest, WhatIsStillBoundOrHoldsChannelsIsNotDestroyed) {
    // The part of the error code that means busy; MPP_ERR_CODE joins it with the module's number.
    constexpr uint32_t kBusy = 0x12;
    const VENC_CHN_ATTR_S va = h264_attr(kW, kH);
    ASSERT_EQ(AW_MPI_VENC_CreateChn(0, &va), SUCCESS);
    const AIO_ATTR_S ai = mic_attr();
    ASSERT_EQ(AW_MPI_AI_SetPubAttr(0, &ai), SUCCESS);
    ASSERT_EQ(AW_MPI_AI_Enable(0), SUCCESS);
    ASSERT_EQ(AW_MPI_AI_CreateChn(0, 0), SUCCESS);
    AENC_CHN_ATTR_S ae{};
    ae.AeAttr = AENC_ATTR_S{PT_AAC, 48000, 2, 0, 16, 0, 0, 0};
    ASSERT_EQ(AW_MPI_AENC_CreateChn(0, &ae), SUCCESS);
    const MUX_GRP_ATTR_S ga = group_attr(true);
    ASSERT_EQ(AW_MPI_MUX_CreateGrp(1, &ga), SUCCESS);
    const MUX_CHN_ATTR_S ca = chn_attr(0, 0, 0, true);
    ASSERT_EQ(AW_MPI_MUX_CreateChn(1, 0, &ca, -1), SUCCESS);
    const MPP_CHN_S ai_chn{MOD_ID_AI, 0, 0}, aenc{MOD_ID_AENC, 0, 0}, venc{MOD_ID_VENC, 0, 0}, mux{MOD_ID_MUX, 0, 1};
    ASSERT_EQ(AW_MPI_SYS_Bind(&ai_chn, &aenc), SUCCESS);
    ASSERT_EQ(AW_MPI_SYS_Bind(&venc, &mux), SUCCESS);
    ASSERT_EQ(AW_MPI_SYS_Bind(&aenc, &mux), SUCCESS);
    struct Case {
        const char* name;
        std::function<ERRORTYPE()> destroy;
        uint32_t mod;
    };
    // The table is run through twice: while everything is bound each call must be refused, and
    // after the unbinding the same calls must succeed.
    const Case kCases[] = {
        {"video encoder", [] { return AW_MPI_VENC_DestroyChn(0); }, MOD_ID_VENC},
        {"audio input channel", [] { return AW_MPI_AI_DestroyChn(0, 0); }, MOD_ID_AI},
        {"audio encoder", [] { return AW_MPI_AENC_DestroyChn(0); }, MOD_ID_AENC},
        {"mux group", [] { return AW_MPI_MUX_DestroyGrp(1); }, MOD_ID_MUX},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(uint32_t(c.destroy()), uint32_t(MPP_ERR_CODE(c.mod, kBusy)));
    }
    // A refusal must change nothing: the three binds and the muxer channel are all still there.
    EXPECT_EQ(vxmedia::binds().size(), 3u);
    EXPECT_EQ(vxmedia::mux_stats().channels, 1);
    for (const auto& [src, dst] : {std::pair{ai_chn, aenc}, {venc, mux}, {aenc, mux}})
        EXPECT_EQ(AW_MPI_SYS_UnBind(&src, &dst), SUCCESS);
    // Unbound, the group still holds its channel.
    EXPECT_EQ(uint32_t(AW_MPI_MUX_DestroyGrp(1)), uint32_t(MPP_ERR_CODE(MOD_ID_MUX, kBusy)));
    EXPECT_EQ(AW_MPI_MUX_DestroyChn(1, 0), SUCCESS);
    // The channel has just been destroyed and the binds are gone, so nothing holds the four units
    // any longer.
    for (const Case& c : kCases) EXPECT_EQ(c.destroy(), SUCCESS) << c.name;
    vxsim::run_stepping([] { EXPECT_EQ(AW_MPI_AI_Disable(0), SUCCESS); });
}

// ---- the JPEG encoder's EXIF block ----

uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Low byte first, whatever the host's order: the bytes 1A 00 00 00 give 26.
uint32_t rd32(const uint8_t* p) { return uint32_t(rd16(p) | rd16(p + 2) << 16); }

// The entries of the IFD at off within the TIFF block: tag -> {type, count, value or offset}.
struct IfdEntry {
    uint16_t type;
    // value holds the four raw bytes of the entry. They are the data itself if that fits in four
    // bytes, otherwise its offset from the start of the TIFF block.
    uint32_t count, value;
};
// Gives an empty map, and leaves *next alone, when the directory does not fit in the block.
// Otherwise *next gets the offset of the following directory, 0 if there is none.
std::map<uint16_t, IfdEntry> read_ifd(const uint8_t* tiff, size_t len, uint32_t off, uint32_t* next) {
    std::map<uint16_t, IfdEntry> m;
    if (off + 2 > len) return m;
    const uint16_t n = rd16(tiff + off);
    // A directory is a 2-byte count, 12 bytes for each entry and a 4-byte link. Three entries take
    // 2 + 36 + 4 = 42 bytes.
    if (off + 2 + 12u * n + 4 > len) return m;
    for (uint16_t i = 0; i < n; ++i) {
        // Within the 12 bytes the tag is at 0, the type at 2, the count at 4 and the value at 8.
        const uint8_t* e = tiff + off + 2 + 12 * i;
        m[rd16(e)] = IfdEntry{rd16(e + 2), rd32(e + 4), rd32(e + 8)};
    }
    *next = rd32(tiff + off + 2 + 12 * n);
    return m;
}

// Up to four characters lie in the entry itself and are read from value's own bytes, which assumes
// a little-endian host. The stored count includes the closing NUL, so strnlen drops it.
std::string ascii_at(const uint8_t* tiff, const IfdEntry& e) {
    const char* s =
        reinterpret_cast<const char*>(e.count > 4 ? tiff + e.value : reinterpret_cast<const uint8_t*>(&e.value));
    return std::string(s, strnlen(s, e.count));
}

struct StillTest : RecTest {
    // One still through JPEG channel 2 with the EXIF record as the still
    // capture fills it; the stream's two parts joined and the thumbnail buffer.
    std::vector<uint8_t> take(uint32_t orientation, size_t split, VENC_JPEG_THUMB_BUFFER_S* thumb,
                              std::vector<uint8_t>* thumb_bytes) {
        // The capture has the still's full size, 640 by 360, and not the kW by kH of the
        // recordings.
        start_capture(0, 0, 640, 360);
        VENC_CHN_ATTR_S a{};
        a.VeAttr.Type = PT_JPEG;
        a.VeAttr.Codec.mPicWidth = 640;
        a.VeAttr.Codec.mPicHeight = 360;
        EXPECT_EQ(AW_MPI_VENC_CreateChn(2, &a), SUCCESS);
        VENC_EXIFINFO_S x;
        std::memset(&x, 0, sizeof x);
        // The record is read from the channel first and then changed, so fields not set below keep
        // what the encoder reported.
        EXPECT_EQ(AW_MPI_VENC_GetJpegExifInfo(2, &x), SUCCESS);
        std::snprintf(x.DateTime, sizeof x.DateTime, "%4d:%02d:%02d %02d:%02d:%02d", 2026, 12, 16, 9, 5, 7);
        x.ThumbWidth = 288;
        x.ThumbHeight = 162;
        x.Orientation = orientation;
        // A fraction in one word, numerator in the low half: 0x001A is 26 and 0x000A is 10, which
        // the test finds again as 26/10.
        x.FNumber = 0x000A001A;
        x.MeteringMode = 1;
        x.FocalLength = 0x006400E4;
        x.mDescriptionKind = 18;
        // Eleven characters and the closing NUL.
        std::memcpy(x.ImageDescription, "vexor-photo", 12);
        x.mThumbQuality = 60;
        EXPECT_EQ(AW_MPI_VENC_SetJpegExifInfo(2, &x), SUCCESS);
        AW_MPI_VENC_StartRecvPic(2);
        // Must come before the frame is sent, as it applies to the next stream the encoder makes.
        if (split) vxmedia::venc_split_next_stream(2, split);
        // A frame lasts 33.3 ms at 30 a second, so 34 ms are just enough for one.
        vxsim::clock_advance_ms(34);
        VIDEO_FRAME_INFO_S f;
        EXPECT_EQ(AW_MPI_VI_GetFrame(0, 0, &f, 500), SUCCESS);
        EXPECT_EQ(AW_MPI_VENC_SendFrame(2, &f, 0), SUCCESS);
        // Released by hand, since no release callback is registered for channel 2.
        AW_MPI_VI_ReleaseFrame(0, 0, &f);
        VENC_PACK_S pack;
        VENC_STREAM_S s{&pack, 1, 0};
        EXPECT_EQ(AW_MPI_VENC_GetStream(2, &s, 4000), SUCCESS);
        if (split) {
            EXPECT_EQ(pack.mLen0, split);
            EXPECT_GT(pack.mLen1, 0u);
        }
        // Asked for while the stream is still held, because the address points into the stream's
        // own parts.
        EXPECT_EQ(AW_MPI_VENC_GetJpegThumbBuffer(2, thumb), SUCCESS);
        // The offset as the still capture computes it: within part 1, or
        // part 1's length plus the place within part 2.
        const uint8_t* t = thumb->ThumbAddrVir;
        // Stays -1 if the address lies in neither part, which the check below accepts only for an
        // empty thumbnail.
        int64_t off = -1;
        if (t >= pack.mpAddr0 && t < pack.mpAddr0 + pack.mLen0)
            off = t - pack.mpAddr0;
        else if (pack.mpAddr1 && t >= pack.mpAddr1 && t < pack.mpAddr1 + pack.mLen1)
            off = int64_t(pack.mLen0) + (t - pack.mpAddr1);
        if (thumb->ThumbLen && off >= 0) {
            // A thumbnail the ring's end cuts goes on at the second part's start.
            const size_t n = thumb->ThumbLen;
            // The share in the first part. With an offset of 400, a length of 1000 and a first
            // part of 600 bytes, 200 come from there and 800 from the second. From 600 on, the
            // whole thumbnail lies in the second part.
            const size_t in0 = size_t(off) < pack.mLen0 ? std::min<size_t>(n, pack.mLen0 - size_t(off)) : n;
            thumb_bytes->assign(t, t + in0);
            if (in0 < n) thumb_bytes->insert(thumb_bytes->end(), pack.mpAddr1, pack.mpAddr1 + (n - in0));
        }
        EXPECT_TRUE(thumb->ThumbLen == 0 || off >= 0);
        // The parts are copied before the release, after which the stream's memory is no longer
        // ours to read.
        std::vector<uint8_t> jpeg = joined(s);
        EXPECT_EQ(AW_MPI_VENC_ReleaseStream(2, &s), SUCCESS);
        AW_MPI_VENC_StopRecvPic(2);
        EXPECT_EQ(AW_MPI_VENC_DestroyChn(2), SUCCESS);
        stop_capture(0, 0);
        thumb->ThumbAddrVir = reinterpret_cast<uint8_t*>(uintptr_t(off));  // handed back as the offset
        return jpeg;
    }
};

TEST_F(StillTest, TheExifBlockCarriesTheRecordAndTheThumbnail) {
    struct Case {
        uint32_t degrees;
        uint16_t orientation;
        size_t split;  // 0: one part; else the first part's length
    };
    // The record takes the rotation in degrees and the file holds the EXIF code, so 90 becomes 6.
    // The last case cuts the stream at 100 bytes, ahead of the thumbnail, so its offset is worked
    // out through the second part.
    const Case kCases[] = {{0, 1, 0}, {90, 6, 0}, {90, 6, 100}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.split);
        VENC_JPEG_THUMB_BUFFER_S thumb{};
        std::vector<uint8_t> thumb_bytes;
        const std::vector<uint8_t> jpeg = take(c.degrees, c.split, &thumb, &thumb_bytes);
        ASSERT_GT(jpeg.size(), 100u);
        // SOI, then APP1 "Exif".
        ASSERT_EQ(jpeg[0], 0xFF);
        ASSERT_EQ(jpeg[1], 0xD8);
        ASSERT_EQ(jpeg[2], 0xFF);
        ASSERT_EQ(jpeg[3], 0xE1);
        // JPEG lengths are big-endian, unlike the TIFF fields below.
        const size_t seg = size_t(jpeg[4]) << 8 | jpeg[5];
        ASSERT_EQ(std::memcmp(&jpeg[6], "Exif\0\0", 6), 0);
        // Offsets in the block count from here: 2 bytes of SOI, 2 of marker, 2 of length and 6 of
        // identifier come before it.
        const uint8_t* tiff = &jpeg[12];
        // The segment length includes its own 2 bytes and the 6 of the identifier, so both are
        // taken off.
        const size_t len = seg - 8;
        // "II" marks little-endian order, which is what rd16 and rd32 read.
        ASSERT_EQ(std::memcmp(tiff, "II*\0", 4), 0);
        // none takes the links that are not followed; next leads from the main directory to the
        // thumbnail's.
        uint32_t next = 0, none = 0;
        auto ifd0 = read_ifd(tiff, len, rd32(tiff + 4), &next);
        // Looking up a missing tag adds an entry of zeros, so its text comes out empty and the
        // comparison fails without reading elsewhere.
        EXPECT_EQ(ascii_at(tiff, ifd0[0x0132]), "2026:12:16 09:05:07");
        EXPECT_EQ(ascii_at(tiff, ifd0[0x010E]), "vexor-photo");
        // The orientation is a 16-bit value read here as 32 bits, so the two unused bytes after it
        // must be zero.
        EXPECT_EQ(ifd0[0x0112].value, c.orientation);
        // This tag's value is the offset of the EXIF directory within the same block.
        auto exif = read_ifd(tiff, len, ifd0[0x8769].value, &none);
        EXPECT_EQ(ascii_at(tiff, exif[0x9003]), "2026:12:16 09:05:07");
        EXPECT_EQ(rd32(tiff + exif[0x829D].value), 26u);  // f/2.6
        EXPECT_EQ(rd32(tiff + exif[0x829D].value + 4), 10u);
        ASSERT_NE(next, 0u);
        auto ifd1 = read_ifd(tiff, len, next, &none);
        EXPECT_EQ(ifd1[0x0103].value, 6u);  // JPEG thumbnail
        // Offset and length of the thumbnail, the offset counted from the TIFF header; the stream
        // offset is therefore 12 more.
        const uint32_t at = ifd1[0x0201].value, tlen = ifd1[0x0202].value;
        // The thumbnail buffer is those bytes, at that offset of the stream.
        EXPECT_EQ(int64_t(uintptr_t(thumb.ThumbAddrVir)), int64_t(12 + at));
        EXPECT_EQ(thumb.ThumbLen, tlen);
        ASSERT_EQ(thumb_bytes.size(), size_t(tlen));
        EXPECT_TRUE(std::equal(thumb_bytes.begin(), thumb_bytes.end(), tiff + at));
        // Only the headers are decoded, enough to show that thumbnail and picture are both JPEG
        // files of the expected size.
        tjhandle t = tjInitDecompress();
        int w = 0, h = 0, sub = 0, cs = 0;
        EXPECT_EQ(tjDecompressHeader3(t, thumb_bytes.data(), int(thumb_bytes.size()), &w, &h, &sub, &cs), 0);
        EXPECT_EQ(w, 288);
        EXPECT_EQ(h, 162);
        EXPECT_EQ(tjDecompressHeader3(t, jpeg.data(), int(jpeg.size()), &w, &h, &sub, &cs), 0);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 360);
        tjDestroy(t);
    }
}

TEST_F(StillTest, AThumbnailSplitByTheRingsEndBeginsInTheFirstPartAndGoesOnInTheSecond) {
    VENC_JPEG_THUMB_BUFFER_S thumb{};
    std::vector<uint8_t> thumb_bytes;
    // The thumbnail starts a few hundred bytes in: a first part of 600 bytes cuts it.
    const std::vector<uint8_t> jpeg = take(0, 600, &thumb, &thumb_bytes);
    const int64_t off = int64_t(uintptr_t(thumb.ThumbAddrVir));
    ASSERT_GT(thumb.ThumbLen, 0u);
    // Together with the next check this proves that byte 600 falls inside the thumbnail; otherwise
    // the comparison at the end would pass without testing the cut.
    EXPECT_LT(off, 600);
    EXPECT_GT(off + int64_t(thumb.ThumbLen), 600);
    ASSERT_LE(size_t(off) + thumb.ThumbLen, jpeg.size());
    // The bytes pieced together from two parts must equal the unbroken run in the joined stream.
    EXPECT_TRUE(std::equal(thumb_bytes.begin(), thumb_bytes.end(), jpeg.begin() + off));
}

}  // namespace

// The wireless-display stream on the simulated board: what reaches the
// wireless-display library is a TS that standard decoders play, the ISP and
// the picture mode are left to a running output, only real TS chunks are
// forwarded, and every start, even one refused at some step, leaves nothing
// behind once stopped.
#include <gtest/gtest.h>
#include <semaphore.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "alsa_board.h"
#include "media_sim.h"
#include "mpi_isp.h"
#include "mpi_mux.h"
#include "screenrelay.h"
#include "sim.h"
#include "support/mode_standins.h"
#include "support/stdout_of.h"
#include "vx_peer_calls.h"
#include "vx_pic_mode.h"
#include "vx_sdk_config.h"
#include "vx_sdk_video.h"
#include "vx_settings.h"
#include "vx_system_state.h"
#include "vx_wds.h"
#include "wds_sim.h"

// The still capture, which the recorder's split handler calls: the stream
// never splits.
VX_INT32 Vx_Storage_TakePhoto(VX_SDK_CONTEXT_S*, const VX_INT8*) {
    ADD_FAILURE() << "the wireless stream took a still";
    return -1;
}

namespace {

const int kFrameMs = 34;

void on_link(int, void*) {}

// What libavformat and the H.264 decoder make of the carried stream.
struct TsProbe {
    bool opened = false;
    int width = 0, height = 0;
    int video_packets = 0;
    std::vector<int> counters;  // the scene's frame counter of each decoded picture
};

int read_mem(void* opaque, uint8_t* buf, int size) {
    auto* src = static_cast<std::pair<const std::vector<unsigned char>*, size_t>*>(opaque);
    const size_t left = src->first->size() - src->second;
    if (left == 0) return AVERROR_EOF;
    const size_t n = std::min(left, size_t(size));
    std::memcpy(buf, src->first->data() + src->second, n);
    src->second += n;
    return int(n);
}

TsProbe probe_ts(const std::vector<unsigned char>& ts) {
    TsProbe p;
    std::pair<const std::vector<unsigned char>*, size_t> src{&ts, 0};
    auto* iobuf = static_cast<uint8_t*>(av_malloc(4096));
    AVIOContext* io = avio_alloc_context(iobuf, 4096, 0, &src, read_mem, nullptr, nullptr);
    AVFormatContext* fmt = avformat_alloc_context();
    fmt->pb = io;
    const AVInputFormat* mpegts = av_find_input_format("mpegts");
    if (avformat_open_input(&fmt, nullptr, mpegts, nullptr) == 0 && avformat_find_stream_info(fmt, nullptr) >= 0) {
        p.opened = true;
        const int vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (vs >= 0) {
            const AVStream* st = fmt->streams[vs];
            EXPECT_EQ(st->codecpar->codec_id, AV_CODEC_ID_H264);
            p.width = st->codecpar->width;
            p.height = st->codecpar->height;
            const AVCodec* c = avcodec_find_decoder(AV_CODEC_ID_H264);
            AVCodecContext* dec = avcodec_alloc_context3(c);
            avcodec_parameters_to_context(dec, st->codecpar);
            avcodec_open2(dec, c, nullptr);
            AVPacket* pkt = av_packet_alloc();
            AVFrame* frm = av_frame_alloc();
            auto take = [&] {
                while (avcodec_receive_frame(dec, frm) == 0)
                    p.counters.push_back(
                        vxmedia::read_frame_counter(frm->data[0], frm->width, frm->height, frm->linesize[0]));
            };
            while (av_read_frame(fmt, pkt) >= 0) {
                if (pkt->stream_index == vs) {
                    ++p.video_packets;
                    if (avcodec_send_packet(dec, pkt) == 0) take();
                }
                av_packet_unref(pkt);
            }
            avcodec_send_packet(dec, nullptr);
            take();
            av_frame_free(&frm);
            av_packet_free(&pkt);
            avcodec_free_context(&dec);
        }
    }
    avformat_close_input(&fmt);
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
    return p;
}

struct WdsTest : ::testing::Test {
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    vxmedia::G2dModel g2d;
    vxaudio::AudioBoard audio;
    // The sensor's 4K frames, scaled and encoded at 1080p, are heavy for the
    // models under the thread sanitizer: an advance may then wait out its
    // grace while a frame is worked on. The other builds check that no
    // thread blocks off the clock.
#ifdef __SANITIZE_THREAD__
    bool heavy_frames = true;
#else
    bool heavy_frames = false;
#endif

    void SetUp() override {
        vxmedia::reset();
        vxwds::reset();
        audio.set_mic_samples(vxaudio::make_tone(48000 * 2));
        Vx_SdkConfig_Clear(&g_stConfig);
        Vx_SdkConfig_SetDefaults(&g_stConfig);
        for (sem_t& s : g_stConfig.astSem) sem_init(&s, 0, 1);
        Vx_SystemState_Clear();
        std::memset(&g_stSystemData, 0, sizeof(g_stSystemData));
        g_stSystemData.stUvcData[VX_DATA_CURRENT].s8Roll = 0x11;  // the normal picture
        vxsim::make_dirs("/sys/module/lensvsync/parameters");
        ASSERT_EQ(Sdk_Video_Init(), SUCCESS);
    }
    void TearDown() override {
        vxtest::stdout_of([] { Sdk_Video_SetIsp(0); });
        if (!heavy_frames) {
            EXPECT_EQ(clock.grace_timeouts(), 0);
        }
        for (sem_t& s : g_stConfig.astSem) sem_destroy(&s);
        vxsim::run_stepping([] { vxmedia::reset(); });
        vxwds::reset();
    }

    // As the application core starts and stops wireless display.
    static void start() {
        Vx_Wds_StreamInit();
        Vx_Wds_StreamStart(on_link);
        vxtest::stdout_of([] { Vx_Mira_Start(&g_stConfig, "test.ts", 6.0); });
    }
    static void stop() {
        vxtest::stdout_of([] { vxsim::run_stepping([] { Vx_Mira_Stop(&g_stConfig); }); });
        Vx_Wds_StreamStop();
    }
    static void expect_nothing_left() {
        EXPECT_EQ(vxmedia::outstanding(), std::vector<std::string>{});
        EXPECT_EQ(vxwds::outstanding(), std::vector<std::string>{});
    }
};

TEST_F(WdsTest, ChunksMakeATsThatDecodesAsTheLivePictureAt1080p) {
    g_stConfig.s32UvcWidth = 1280;  // the host's last stream size
    g_stConfig.s32UvcHeight = 720;
    start();
    ASSERT_TRUE(vxsim::clock_wait_sleepers(2));  // the feed thread and the microphone
    vxsim::clock_advance_ms(20 * kFrameMs);
    stop();

    EXPECT_EQ(g_stConfig.s32UvcWidth, 1920);
    EXPECT_EQ(g_stConfig.s32UvcHeight, 1080);
    const vxwds::Stats st = vxwds::stats();
    EXPECT_GT(st.chunks, 0);
    EXPECT_EQ(st.refused_writes, 0);  // nothing sent outside the session
    EXPECT_EQ(vxmedia::mux_stats().chunks, st.chunks);
    // The sound is bound to the muxer but never started: the pictures flow all the same.
    EXPECT_EQ(vxmedia::audio_stats().aenc_packets, 0);

    const TsProbe p = probe_ts(vxwds::stream());
    ASSERT_TRUE(p.opened);
    EXPECT_EQ(p.width, 1920);
    EXPECT_EQ(p.height, 1080);
    EXPECT_GE(p.video_packets, 10);
    ASSERT_EQ(p.counters.size(), size_t(p.video_packets));
    for (size_t i = 0; i < p.counters.size(); ++i) {
        ASSERT_GE(p.counters[i], 0) << "picture " << i;
        if (i) {
            EXPECT_GT(p.counters[i], p.counters[i - 1]) << "picture " << i;
        }
    }
    expect_nothing_left();
}

TEST_F(WdsTest, IspAndPictureModeAreLeftToARunningOutput) {
    struct Case {
        VX_UINT8 stream_state;
        bool isp_before, isp_during, isp_after;
        int config_during;  // black and white is set only when the stream owns the ISP
    };
    const Case cases[] = {
        {VX_STREAM_NONE, false, true, false, 1},
        {VX_STREAM_VO, true, true, true, 0},
        {VX_STREAM_UVC, true, true, true, 0},
        {VX_STREAM_VO | VX_STREAM_UVC, true, true, true, 0},
    };
    g_stSystemData.stUvcData[VX_DATA_CURRENT].s8PictureMode = VX_PICMODE_MONO;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.stream_state));
        Vx_State_SetStreamState(c.stream_state);
        vxtest::stdout_of([&] {
            Sdk_Video_SetIsp(c.isp_before);
            AW_MPI_ISP_SwitchIspConfig(g_stConfig.s32IspDev, 0);
        });
        start();
        EXPECT_EQ(vxmedia::isp_controls(0).running, c.isp_during);
        EXPECT_EQ(vxmedia::isp_controls(g_stConfig.s32IspDev).config, c.config_during);
        stop();
        EXPECT_EQ(vxmedia::isp_controls(0).running, c.isp_after);
        expect_nothing_left();
    }
}

TEST_F(WdsTest, OnlyMuxedTsChunksOfTheCallbackSinkAreForwarded) {
    struct Case {
        int32_t stream_type, callback_flag;
        bool forwarded;
    };
    const Case cases[] = {
        {2, 1, true},  {2, 0, false},  // not the callback sink's
        {1, 1, false},                 // stream types 0 and 1 carry no TS packets
        {0, 1, false}, {-5, 1, false}, {3, 1, true},
    };
    Vx_Wds_StreamInit();
    Vx_Wds_StreamStart(on_link);
    unsigned char bytes[188] = {0x47};
    MPP_CHN_S mux{MOD_ID_MUX, 0, 0};
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stream_type) + "/" + std::to_string(c.callback_flag));
        MUX_BS_DATA_S bs{};
        bs.mStreamType = c.stream_type;
        bs.mCallbackOutFlag = c.callback_flag;
        bs.mpData = bytes;
        bs.mLen = sizeof bytes;
        EXPECT_EQ(vx_callbackwrapper_mira(&g_stConfig, &mux, MPP_EVENT_BSFRAME_AVAILABLE, &bs), 0);
        expected += c.forwarded;
        EXPECT_EQ(vxwds::stats().chunks, expected);
    }
    // A record without data, or none at all, is no chunk either.
    MUX_BS_DATA_S empty{};
    empty.mStreamType = 2;
    empty.mCallbackOutFlag = 1;
    vx_callbackwrapper_mira(&g_stConfig, &mux, MPP_EVENT_BSFRAME_AVAILABLE, &empty);
    vx_callbackwrapper_mira(&g_stConfig, &mux, MPP_EVENT_BSFRAME_AVAILABLE, nullptr);
    EXPECT_EQ(vxwds::stats().chunks, expected);
    EXPECT_EQ(vxwds::stats().refused_writes, 0);
    EXPECT_EQ(vxwds::stream().size(), size_t(expected) * sizeof bytes);
    Vx_Wds_StreamStop();
}

// Each case refuses one step; the stream is started, runs a few frames and
// is stopped twice (the second stop finds nothing left).
struct Refusal {
    const char* what;
    std::function<void()> refuse;
};

void run_refusals(const std::vector<Refusal>& cases) {
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        vxsim::run_stepping([] { vxmedia::reset(); });
        ASSERT_EQ(Sdk_Video_Init(), SUCCESS);
        c.refuse();
        vxsim::run_stepping([] { WdsTest::start(); });
        vxsim::clock_advance_ms(3 * kFrameMs);
        WdsTest::stop();
        WdsTest::expect_nothing_left();
        EXPECT_EQ(vxmedia::outstanding_frames(), 0);
        vxtest::stdout_of([] { vxsim::run_stepping([] { Vx_Mira_Stop(&g_stConfig); }); });
        WdsTest::expect_nothing_left();
    }
}

TEST_F(WdsTest, RefusedVideoStepsLeaveNothingOnceStopped) {
    run_refusals({
        {"nothing", [] {}},
        {"capture channel", [] { vxmedia::fail_create_vipp(60); }},
        {"encoder channel", [] { vxmedia::occupy(vxmedia::Unit::kVenc, g_stConfig.s32VencChnMj); }},
        {"capture frames", [] { vxmedia::fail_get_frames(5); }},
        {"encoder input", [] { vxmedia::fail_send_frames(5); }},
        {"blitter memory", [] { vxmedia::fail_ion_allocs(2); }},
    });
}

TEST_F(WdsTest, RefusedAudioMuxAndLibraryStepsLeaveNothingOnceStopped) {
    run_refusals({
        {"audio input channels", [] { vxmedia::fail_creates(vxmedia::Unit::kAiChn, 1, int32_t(0xA0158005)); }},
        {"audio encoder channels", [] { vxmedia::fail_creates(vxmedia::Unit::kAencChn, 32); }},
        {"mux groups", [] { vxmedia::fail_creates(vxmedia::Unit::kMuxGrp, 8); }},
        {"mux group 0 taken", [] { vxmedia::occupy(vxmedia::Unit::kMuxGrp, 0); }},
        {"mux channels", [] { vxmedia::fail_creates(vxmedia::Unit::kMuxChn, 16); }},
        {"library chunks", [] { vxwds::fail_writes(3); }},
    });
}

}  // namespace

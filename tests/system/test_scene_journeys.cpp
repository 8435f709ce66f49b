// Journeys that judge what the camera records and photographs by what the
// board put in front of it: the room the microphone hears (its beep once a
// second of board time), the scene's clock and marker, the page's grey
// scale as the monitor shows it. The camera runs as a process on a board
// whose clock is virtual, so a recording's ten seconds are board seconds
// however loaded the machine is, and each wait is a stepped one.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "media_sim.h"
#include "support/camera_process.h"
#include "support/saved_picture.h"

namespace {

namespace fs = std::filesystem;
using vxtest::CameraProcess;

// The files of a kind in a folder of a medium, thumbnails (hidden folders) apart.
std::vector<fs::path> files(const std::string& root, const std::string& ext) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it); it.increment(ec))
        if (it->path().extension() == ext && it->path().filename().string()[0] != '.' &&
            it->path().parent_path().filename().string()[0] != '.')
            out.push_back(it->path());
    std::sort(out.begin(), out.end());
    return out;
}

// The camera on a board with a virtual clock, powered on.
class Camera {
public:
    explicit Camera(const std::string& board_conf = "virtual_clock = 1\n") : proc_(VX_CAMAPP, board_conf) {}
    CameraProcess& proc() { return proc_; }
    std::string log() const { return proc_.log(); }
    std::string ask(const std::string& line) { return proc_.ask(line); }
    bool until(double board_s, const std::function<bool()>& cond) { return proc_.board_within(board_s, cond); }
    std::string card(const std::string& sub) const { return proc_.dir() + "/mnt/mmc" + sub; }

    ::testing::AssertionResult boot_and_power_on() {
        if (!proc_.connect_console(120)) return ::testing::AssertionFailure() << "no console\n" << log();
        if (!until(120, [&] { return proc_.status_has("standby_led=on camera_led=off"); }))
            return ::testing::AssertionFailure() << "no standby: " << ask("status") << "\n" << log();
        if (!proc_.power_on()) return ::testing::AssertionFailure() << "no power on\n" << log();
        return ::testing::AssertionSuccess();
    }

    // A recording of `seconds` of board time with the record key; its file.
    fs::path record(double seconds) {
        const std::string videos = card("/DCIM_Video");
        ask("key record");
        if (!until(60, [&] { return !files(videos, ".mp4").empty(); })) return {};
        proc_.board_pause(seconds);
        ask("key record");
        if (!until(60, [&] { return log().find("vx_close_recordfd") != std::string::npos; })) return {};
        const std::vector<fs::path> mp4 = files(videos, ".mp4");
        return mp4.size() == 1 ? mp4[0] : fs::path{};
    }

private:
    CameraProcess proc_;
};

// A recording as a player decodes it: its pictures (time, and the luma and
// chroma planes with the range the stream gives them) and its sound (mono
// average of the channels, with the time of its first sample).
struct Picture {
    double t = 0;
    int w = 0, h = 0;
    bool full_range = false;
    std::vector<uint8_t> y, u, v;  // u and v at half size
    // The RGB a player shows for a pixel (the BT.601 matrix, the range as given).
    void rgb(int x, int yy, int out[3]) const {
        const double Y = y[size_t(yy) * w + x], U = u[size_t(yy / 2) * (w / 2) + x / 2] - 128.0,
                     V = v[size_t(yy / 2) * (w / 2) + x / 2] - 128.0;
        const double ys = full_range ? Y : (Y - 16) * 255 / 219, cs = full_range ? 1 : 255.0 / 224;
        const double c[3] = {ys + 1.402 * V * cs, ys - (0.344136 * U + 0.714136 * V) * cs, ys + 1.772 * U * cs};
        for (int k = 0; k < 3; ++k) out[k] = int(std::lround(std::clamp(c[k], 0.0, 255.0)));
    }
};

struct Recording {
    bool opened = false;
    bool full_range = false;  // as the container gives the video's range
    std::vector<Picture> pictures;
    double audio_t0 = 0;
    int rate = 0;
    std::vector<float> sound;
};

Recording decode(const std::string& path) {
    Recording r;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return r;
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            r.full_range = fmt->streams[i]->codecpar->color_range == AVCOL_RANGE_JPEG;
    if (avformat_find_stream_info(fmt, nullptr) < 0) {
        avformat_close_input(&fmt);
        return r;
    }
    const int streams[2] = {av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0),
                            av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)};
    AVCodecContext* dec[2] = {nullptr, nullptr};
    r.opened = streams[0] >= 0 && streams[1] >= 0;
    for (int k = 0; k < 2 && r.opened; ++k) {
        const AVCodecParameters* par = fmt->streams[streams[k]]->codecpar;
        const AVCodec* c = avcodec_find_decoder(par->codec_id);
        dec[k] = avcodec_alloc_context3(c);
        r.opened = c && avcodec_parameters_to_context(dec[k], par) >= 0 && avcodec_open2(dec[k], c, nullptr) >= 0;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    const auto take = [&](int k) {
        const AVRational tb = fmt->streams[streams[k]]->time_base;
        while (avcodec_receive_frame(dec[k], f) == 0) {
            const double t = double(f->best_effort_timestamp) * av_q2d(tb);
            if (k == 0) {
                Picture p;
                p.t = t;
                p.w = f->width;
                p.h = f->height;
                p.full_range = f->color_range == AVCOL_RANGE_JPEG || f->format == AV_PIX_FMT_YUVJ420P;
                for (int row = 0; row < p.h; ++row)
                    p.y.insert(p.y.end(), f->data[0] + size_t(row) * f->linesize[0],
                               f->data[0] + size_t(row) * f->linesize[0] + p.w);
                for (int row = 0; row < p.h / 2; ++row) {
                    p.u.insert(p.u.end(), f->data[1] + size_t(row) * f->linesize[1],
                               f->data[1] + size_t(row) * f->linesize[1] + p.w / 2);
                    p.v.insert(p.v.end(), f->data[2] + size_t(row) * f->linesize[2],
                               f->data[2] + size_t(row) * f->linesize[2] + p.w / 2);
                }
                r.pictures.push_back(std::move(p));
            } else {
                if (r.sound.empty()) r.audio_t0 = t;
                r.rate = f->sample_rate;
                const int ch = f->ch_layout.nb_channels;
                for (int i = 0; i < f->nb_samples; ++i) {
                    float sum = 0;
                    for (int c = 0; c < ch; ++c) sum += reinterpret_cast<const float*>(f->extended_data[c])[i];
                    r.sound.push_back(sum / float(ch));
                }
            }
        }
    };
    while (r.opened && av_read_frame(fmt, pkt) >= 0) {
        for (int k = 0; k < 2; ++k)
            if (pkt->stream_index == streams[k] && avcodec_send_packet(dec[k], pkt) == 0) take(k);
        av_packet_unref(pkt);
    }
    for (int k = 0; k < 2 && r.opened; ++k) {
        avcodec_send_packet(dec[k], nullptr);
        take(k);
    }
    for (AVCodecContext*& d : dec) avcodec_free_context(&d);
    av_frame_free(&f);
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return r;
}

// The sound's level in dB of full scale.
double level_dbfs(const std::vector<float>& s) {
    double sum = 0;
    for (float x : s) sum += double(x) * x;
    return s.empty() ? -200 : 10 * std::log10(std::max(sum / double(s.size()), 1e-20));
}

// Where each beep starts (seconds of the recording): the sound rising over a
// tenth of full scale after a quarter of a second below it.
std::vector<double> beeps(const Recording& r) {
    std::vector<double> out;
    const size_t quiet = size_t(r.rate) / 4;
    size_t below = quiet;
    for (size_t i = 0; i < r.sound.size(); ++i) {
        if (std::fabs(r.sound[i]) < 0.1f) {
            ++below;
            continue;
        }
        if (below >= quiet) out.push_back(r.audio_t0 + double(i) / r.rate);
        below = 0;
    }
    return out;
}

// 1. A recording hears the room: sound well above silence, and each beep of
// the room's second starts within one frame period of the picture whose
// marker lit for it.
TEST(SceneJourneyTest, ARecordingHearsTheRoomInStepWithItsPicture) {
    Camera cam;
    ASSERT_TRUE(cam.boot_and_power_on());
    const fs::path mp4 = cam.record(10);
    ASSERT_FALSE(mp4.empty()) << cam.log();
    const Recording r = decode(mp4.string());
    ASSERT_TRUE(r.opened) << mp4;
    ASSERT_GT(r.rate, 0);
    ASSERT_GT(r.pictures.size(), 100u);
    EXPECT_GT(level_dbfs(r.sound), -40);

    std::vector<double> marks;
    for (const Picture& p : r.pictures)
        if (vxmedia::read_scene_marker(p.y.data(), p.w, p.h, p.w)) marks.push_back(p.t);
    const std::vector<double> starts = beeps(r);
    EXPECT_GE(starts.size(), 8u);
    EXPECT_GE(marks.size(), 8u);
    const double period = 1.0 / 30;
    for (double b : starts) {
        // Beeps cut off at either end of the recording have no picture to match.
        if (b < r.pictures.front().t || b + period > r.pictures.back().t) continue;
        const auto near = std::find_if(marks.begin(), marks.end(), [&](double m) { return std::fabs(m - b) < 0.5; });
        ASSERT_NE(near, marks.end()) << "no marker for the beep at " << b;
        EXPECT_LE(std::fabs(*near - b), period + 0.001) << "beep at " << b << ", marker at " << *near;
    }
}

// The centres of the page's eight grey steps (along its foot) in a picture
// of the size.
std::vector<std::pair<int, int>> grey_steps(int w, int h) {
    std::vector<std::pair<int, int>> out;
    const int step = w * 8 / 10 / 8;
    for (int i = 0; i < 8; ++i) out.emplace_back(w / 10 + i * step + step / 2, h * 9 / 10 + h / 40);
    return out;
}

// 2. A recording played elsewhere looks as the monitor does: a player
// shows the page's grey steps within 4 levels of the monitor's greys.
TEST(SceneJourneyTest, ARecordingShowsTheGreysTheMonitorShows) {
    Camera cam;
    ASSERT_TRUE(cam.boot_and_power_on());
    const fs::path mp4 = cam.record(2);
    ASSERT_FALSE(mp4.empty()) << cam.log();
    const std::string saved = cam.ask("save monitor");
    ASSERT_EQ(saved.compare(0, 3, "ok "), 0) << saved;
    const vxtest::SavedPicture monitor = vxtest::load_picture(saved.substr(3));
    ASSERT_TRUE(monitor.ok());
    const Recording r = decode(mp4.string());
    ASSERT_TRUE(r.opened) << mp4;
    ASSERT_FALSE(r.pictures.empty());
    const Picture& p = r.pictures.back();
    // Its range said by the stream and by the container alike.
    EXPECT_EQ(p.full_range, r.full_range);
    const auto shown = grey_steps(monitor.width, monitor.height), recorded = grey_steps(p.w, p.h);
    for (size_t i = 0; i < shown.size(); ++i) {
        const int grey = int((monitor.at(shown[i].first, shown[i].second) >> 8) & 0xFF);
        int rgb[3];
        p.rgb(recorded[i].first, recorded[i].second, rgb);
        EXPECT_NEAR(rgb[1], grey, 4) << "step " << i;
    }
}

// A photo as a viewer decodes it: luma, row after row.
struct Photo {
    int w = 0, h = 0;
    std::vector<uint8_t> y;
};

Photo decode_photo(const std::string& path) {
    const std::string data = vxtest::slurp(path);
    Photo p;
    tjhandle tj = tjInitDecompress();
    int sub = 0, cs = 0;
    const auto* src = reinterpret_cast<const unsigned char*>(data.data());
    if (tjDecompressHeader3(tj, src, data.size(), &p.w, &p.h, &sub, &cs) == 0) {
        p.y.resize(size_t(p.w) * p.h);
        if (tjDecompress2(tj, src, data.size(), p.y.data(), p.w, 0, p.h, TJPF_GRAY, 0) != 0) p = Photo{};
    }
    tjDestroy(tj);
    return p;
}

// 3. Two photos taken two seconds apart: the scene's clock shows each its
// own time, and elsewhere they are the same page.
TEST(SceneJourneyTest, PhotosTakenApartShowTheirOwnTime) {
    Camera cam;
    ASSERT_TRUE(cam.boot_and_power_on());
    const std::string photos = cam.card("/DCIM_Picture");
    std::vector<fs::path> taken;
    for (int n = 1; n <= 2; ++n) {
        if (n > 1) {
            ASSERT_TRUE(cam.proc().board_pause(2));
        }
        cam.ask("key snapshot");
        ASSERT_TRUE(cam.until(60, [&] { return (taken = files(photos, ".jpg")).size() == size_t(n); })) << cam.log();
    }
    // Stored whole once the camera has let go of the file.
    ASSERT_TRUE(cam.until(60, [&] { return decode_photo(taken[1].string()).w > 0; }));
    const Photo a = decode_photo(taken[0].string()), b = decode_photo(taken[1].string());
    ASSERT_GT(a.w, 0);
    ASSERT_EQ(a.w, b.w);
    ASSERT_EQ(a.h, b.h);
    // The boxes with a margin for the coder's blocks and the photo's scaling.
    const auto grown = [&](vxmedia::SceneBox box) {
        const int m = 16 + a.w / 50;
        return vxmedia::SceneBox{box.x - m, box.y - m, box.w + 2 * m, box.h + 2 * m};
    };
    const vxmedia::SceneBox clock = grown(vxmedia::scene_clock_box(a.w, a.h));
    const vxmedia::SceneBox marker = grown(vxmedia::scene_marker_box(a.w, a.h));
    const auto inside = [](const vxmedia::SceneBox& box, int x, int y) {
        return x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
    };
    int in_clock = 0, elsewhere = 0;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) {
            const size_t at = size_t(y) * a.w + x;
            if (std::abs(int(a.y[at]) - int(b.y[at])) <= 24) continue;
            if (inside(clock, x, y)) {
                ++in_clock;
            } else if (!inside(marker, x, y)) {
                ++elsewhere;
            }
        }
    const vxmedia::SceneBox drawn = vxmedia::scene_clock_box(a.w, a.h);
    EXPECT_GT(in_clock, drawn.w * drawn.h / 50) << "the clock stood still";
    EXPECT_EQ(elsewhere, 0);
}

// 4. With a computer on the HDMI input and the input chosen, the monitor
// shows the computer's desktop, not the camera's page: the camera's grey
// steps are gone, and the desktop's task bar runs along the foot.
TEST(SceneJourneyTest, TheHdmiInputShowsItsOwnPicture) {
    // The real board clock: the program ends on SIGTERM in board time.
    Camera cam("hdmi_in = 1\n");
    ASSERT_TRUE(cam.boot_and_power_on());
    // The USB camera's arrangement set to the camera and the HDMI input, as
    // the menu sets it, while the camera is off.
    const std::string ini = cam.proc().dir() + "/mnt/app_data/system.ini";
    ASSERT_NE(cam.proc().terminate(120), -1) << cam.log();
    std::string text = vxtest::slurp(ini);
    const std::string kMode = "\"usb_mode\":\t0";
    const size_t at = text.find(kMode);
    ASSERT_NE(at, std::string::npos) << text;
    text[at + kMode.size() - 1] = '1';
    std::ofstream(ini, std::ios::trunc) << text;
    cam.proc().start_again();
    ASSERT_TRUE(cam.boot_and_power_on());

    const auto monitor = [&] {
        const std::string saved = cam.ask("save monitor");
        return saved.compare(0, 3, "ok ") == 0 ? vxtest::load_picture(saved.substr(3)) : vxtest::SavedPicture{};
    };
    const auto grey = [](const vxtest::SavedPicture& m, int x, int y) { return int((m.at(x, y) >> 8) & 0xFF); };
    // The page's darkest and lightest grey steps, and the desktop's task bar
    // under them (dark) with its window body above (white).
    const auto page_shown = [&](const vxtest::SavedPicture& m) {
        const auto steps = grey_steps(m.width, m.height);
        return grey(m, steps[0].first, steps[0].second) + 100 < grey(m, steps[6].first, steps[6].second);
    };
    const auto desktop_shown = [&](const vxtest::SavedPicture& m) {
        return grey(m, m.width / 2, m.height - m.height / 48) < 60 &&
               grey(m, m.width * 88 / 100, m.height * 7 / 10) > 200;
    };
    vxtest::SavedPicture m;
    ASSERT_TRUE(cam.until(60, [&] { return page_shown(m = monitor()); })) << cam.log();
    EXPECT_FALSE(desktop_shown(m));
    cam.ask("key hdmiin");
    EXPECT_TRUE(cam.until(60, [&] { return desktop_shown(m = monitor()); })) << cam.log();
    EXPECT_FALSE(page_shown(m));
}

}  // namespace

// uvchost: plugs a virtual USB host into the camera's USB video gadget on the
// simulated board, negotiates a format and frame size, receives N frames and
// writes them as files, so a person can look at what the camera sends.
//
//   uvchost [-f mjpeg|yuyv] [-s WIDTHxHEIGHT] [-r FPS] [-n FRAMES] [-o DIR]
//           [-c NAME=VALUE]... [-l]
//
// The frames are the firmware's own: the camera and UVC objects, the capture
// channels with the document scene and its frame counter, the blitter, the
// encoder and the frame cache, started as the camera program starts them.
// -c sets a control once the stream runs (the frames already on their way
// are skipped, so the frames written show it); -l lists the controls as the
// host reads them. The camera's log lines go to DIR/uvchost.log; DIR is made
// when missing. The lens controls drive the simulated lens through the lens
// library. The board runs on its virtual clock, which the tool moves on as it
// takes the frames: the files show the camera's board-time behaviour however
// fast the PC runs it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "camera_source.h"
#include "uvc_host.h"
#include "vx_uvc_format.h"

namespace {

// Frames the camera may hold when a control changes: the four video buffers,
// the cache's ready nodes and the encoder's pipeline.
const int kFramesInFlight = 12;

FILE* g_out = stdout;  // the tool's own lines; the camera's go to the log
FILE* g_err = stderr;

int usage() {
    fprintf(g_err,
            "usage: uvchost [-f mjpeg|yuyv] [-s WIDTHxHEIGHT] [-r FPS] [-n FRAMES] [-o DIR]\n"
            "               [-c NAME=VALUE]... [-l]\n");
    return 2;
}

// One line per control: its range, default and current value as the host
// reads them.
void list_control(vxusbhost::UvcHost& host, const vxusbhost::UvcControl& c) {
    std::string line = c.name;
    line.resize(32, ' ');
    char text[64];
    if (c.size > 4) {  // not a number: the bytes of the current value
        std::vector<uint8_t> b;
        int n = host.control_get(c, UVC_GET_CUR, b);
        line += n < 0 ? " cur error " + std::to_string(n) : " cur";
        for (uint8_t x : b) {
            snprintf(text, sizeof text, " %02x", x);
            line += text;
        }
    } else {
        const struct {
            const char* what;
            uint8_t req;
        } kReqs[] = {{"min", UVC_GET_MIN},
                     {"max", UVC_GET_MAX},
                     {"res", UVC_GET_RES},
                     {"def", UVC_GET_DEF},
                     {"cur", UVC_GET_CUR}};
        for (const auto& r : kReqs) {
            int64_t v = 0;
            int n = host.control_get_value(c, r.req, &v);
            snprintf(text, sizeof text, n < 0 ? " %s error %lld" : " %s %lld", r.what,
                     static_cast<long long>(n < 0 ? n : v));
            line += text;
        }
    }
    fprintf(g_out, "%s\n", line.c_str());
}

struct Setting {
    const vxusbhost::UvcControl* control;
    long long value;
};

bool parse_setting(const std::string& text, Setting* s) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos) return false;
    s->control = vxusbhost::UvcHost::find_control(text.substr(0, eq));
    char* end = nullptr;
    errno = 0;
    s->value = strtoll(text.c_str() + eq + 1, &end, 0);
    return s->control && end != text.c_str() + eq + 1 && !*end && errno == 0;
}

// The camera's standard output and error go to the log file; the tool keeps
// its own.
bool log_camera_to(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    g_out = fdopen(dup(1), "w");
    g_err = fdopen(dup(2), "w");
    if (!g_out || !g_err) return false;
    setvbuf(g_err, nullptr, _IONBF, 0);
    fflush(stdout);
    fflush(stderr);
    dup2(fd, 1);
    dup2(fd, 2);
    close(fd);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    return true;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& data) {
    FILE* f = fopen(path.c_str(), "wb");
    const bool ok = f && fwrite(data.data(), 1, data.size(), f) == data.size();
    if (f && fclose(f) != 0) return false;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string fmt = "mjpeg", dir = ".";
    uint32_t width = 0, height = 0, fps = 0;
    int frames = -1;
    bool list = false;
    std::vector<Setting> settings;
    for (int opt; (opt = getopt(argc, argv, "f:s:r:n:o:lc:")) != -1;) {
        switch (opt) {
        case 'l':
            list = true;
            break;
        case 'c': {
            Setting s{};
            if (!parse_setting(optarg, &s)) {
                fprintf(g_err, "uvchost: no control %s; -l lists them\n", optarg);
                return 2;
            }
            settings.push_back(s);
            break;
        }
        case 'f':
            fmt = optarg;
            break;
        case 's':
            if (sscanf(optarg, "%ux%u", &width, &height) != 2) return usage();
            break;
        case 'r':
            fps = uint32_t(atoi(optarg));
            if (!fps) return usage();
            break;
        case 'n':
            frames = atoi(optarg);
            if (frames < 0) return usage();
            break;
        case 'o':
            dir = optarg;
            break;
        default:
            return usage();
        }
    }
    const uint8_t format = fmt == "yuyv" ? 1 : fmt == "mjpeg" ? 2 : 0;
    if (!format || optind != argc) return usage();
    if (frames < 0) frames = list ? 0 : 10;

    // The frame index the camera's descriptors give for the size (the
    // format's first without -s), and the interval for the rate (the
    // frame's first without -r).
    const uvc_format_info_t& info = uvc_formats[format - 1];
    uint8_t frame = 0;
    for (int i = 0; !frame && info.frames[i].width; ++i)
        if ((!width && !height) || (info.frames[i].width == width && info.frames[i].height == height))
            frame = uint8_t(i + 1);
    if (!frame) {
        fprintf(g_err, "uvchost: the camera offers no %s frame of %ux%u\n", fmt.c_str(), width, height);
        return 1;
    }
    const uvc_frame_info_t& size = info.frames[frame - 1];
    uint32_t interval = size.intervals[0];
    if (fps) {
        interval = 0;
        for (int i = 0; !interval && size.intervals[i]; ++i)
            if (10000000 / size.intervals[i] == fps) interval = size.intervals[i];
        if (!interval) {
            fprintf(g_err, "uvchost: the camera offers no %u frames a second at %ux%u\n", fps, size.width, size.height);
            return 1;
        }
    }

    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        fprintf(g_err, "uvchost: cannot make %s: %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }
    const std::string log = dir + "/uvchost.log";
    if (!log_camera_to(log)) {
        fprintf(g_err, "uvchost: cannot write %s\n", log.c_str());
        return 1;
    }

    vxtools::CameraSource camera;
    if (!camera.ready()) {
        fprintf(g_err, "uvchost: the camera's gadget did not start (see %s)\n", log.c_str());
        return 1;
    }
    vxusbhost::UvcHost& host = camera.host();
    host.connect();
    uvc_streaming_control committed{};
    int status = host.negotiate(format, frame, interval, &committed);
    if (status != 0) {
        fprintf(g_err, "uvchost: negotiation failed (%d)\n", status);
    } else if (!camera.wait_streaming()) {
        fprintf(g_err, "uvchost: the camera did not start streaming\n");
        status = 1;
    }
    std::vector<uint8_t> data;
    for (const Setting& s : settings) {
        if (status != 0) break;
        const int n = host.control_set_value(*s.control, s.value);
        if (n < 0) {
            fprintf(g_err, "uvchost: setting %s failed (%d)\n", s.control->name, n);
            status = 1;
            break;
        }
        list_control(host, *s.control);
    }
    // The frames already on their way show the controls as they were.
    for (int n = 0; status == 0 && frames > 0 && !settings.empty() && n < kFramesInFlight; ++n)
        if ((status = camera.take_frame(data)) != 0) fprintf(g_err, "uvchost: no frame (%d)\n", status);
    for (int n = 1; status == 0 && n <= frames; ++n) {
        if ((status = camera.take_frame(data)) != 0) {
            fprintf(g_err, "uvchost: no frame %d (%d)\n", n, status);
            break;
        }
        char name[64];
        snprintf(name, sizeof name, "/frame_%04d.%s", n, format == 1 ? "yuv" : "jpg");
        if (!write_file(dir + name, data)) {
            fprintf(g_err, "uvchost: cannot write %s%s\n", dir.c_str(), name);
            status = 1;
        }
    }
    if (status == 0 && list)
        for (const vxusbhost::UvcControl& c : vxusbhost::UvcHost::controls()) list_control(host, c);
    if (status == 0 && frames > 0)
        fprintf(g_out, "%d %s frames of %ux%u, frame interval %u (100 ns), written to %s\n", frames,
                format == 1 ? "YUYV" : "MJPEG", size.width, size.height, committed.dwFrameInterval, dir.c_str());
    host.disconnect();
    return status == 0 ? 0 : 1;
}

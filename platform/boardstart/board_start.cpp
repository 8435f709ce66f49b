// The simulated board brought up whole, and its console.
#include "board_start.h"

#include <dirent.h>
#include <linux/usb/video.h>
#include <malloc.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <ctime>

#include "alsa_board.h"
#include "mixer_model.h"
#include "gpio_model.h"
#include "hdmi_converter_model.h"
#include "hdmi_splitter_model.h"
#include "i2c_bus_model.h"
#include "display_debug_model.h"
#include "ir_remote_model.h"
#include "key_model.h"
#include "lens_model.h"
#include "media_sim.h"
#include "monitor_model.h"
#include "ms_chip.h"
#include "optics.h"
#include "port_clock.h"
#include "page_view.h"
#include "pointer_port.h"
#include "sim.h"
#include "storage_model.h"
#include "ui_framebuffer.h"
#include "uvc_gadget_model.h"
#include "uvc_host.h"
#include "vx_assets.h"
#include "vx_pictures.h"
#include "vxkernel.h"
#include "wifi_model.h"

extern "C" int vxk_init_module(void);
extern "C" void vxk_cleanup_module(void);

namespace vxboard {
namespace {

// The keys' raw bits as the key driver's matrix reports them.
struct KeyName {
    const char* name;
    uint32_t raw;
};
const KeyName kKeys[] = {
    {"power", 0x100},     {"camera", 0x800},    {"hdmiin", 0x8000}, {"playback", 0x80}, {"menu", 0x200},
    {"snapshot", 0x2000}, {"up", 0x2000},       {"rotate", 0x400},  {"left", 0x400},    {"enter", 0x4000},
    {"freeze", 0x40},     {"right", 0x40},      {"record", 0x1},    {"down", 0x1},      {"near", 0x8},
    {"far", 0x2},         {"miracast", 0x1000}, {"usbaudio", 0x10},
};

// Board lines outside the key matrix.
constexpr int kGpioAfKey = 198;  // low while pressed
constexpr int kGpioVga = 358;    // low while a VGA monitor is connected
constexpr int kGpioZoomTele = 199;
constexpr int kGpioZoomWide = 200;
constexpr int kGpioHdmiIn1080 = 264;
constexpr int kGpioLedStandby = 225;
constexpr int kGpioLedCamera = 104;

// The devices whose descriptors the program must have closed at its end.
const char* const kDevices[] = {"/dev/input/event0", "/dev/ttyS3", "/dev/i2c-3",
                                "/dev/video6",       "/dev/g2d",   "/dev/lensvsync"};
// Those the program opens at its start and keeps for its whole life: its
// end closes them.
const char* const kLifeDevices[] = {"/dev/vx_gpio", "/dev/vx_button", "/dev/input/event2"};

// The names of the process's threads, for a person reading a leftover count.
std::string thread_names() {
    std::string s;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream f(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string name;
            std::getline(f, name);
            s += (s.empty() ? " (" : ", ") + name;
        }
        closedir(d);
    }
    return s.empty() ? s : s + ")";
}

int count_entries(const char* dir) {
    int n = 0;
    if (DIR* d = opendir(dir)) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

bool parse_bool(const std::string& v, bool* out) {
    if (v == "1" || v == "yes" || v == "on" || v == "true") return *out = true, true;
    if (v == "0" || v == "no" || v == "off" || v == "false") return *out = false, true;
    return false;
}

// Raw key bits: 1..0xFFFF, in any base strtoul reads.
bool parse_raw(const std::string& v, uint32_t* out) {
    char* end = nullptr;
    const unsigned long n = strtoul(v.c_str(), &end, 0);
    if (v.empty() || *end || n == 0 || n > 0xFFFF) return false;
    *out = uint32_t(n);
    return true;
}

// A frame of the stream: its index, or its size among those the host was
// offered for the format.
bool frame_of(uint8_t format, const std::string& s, int* frame) {
    char* end = nullptr;
    const long n = strtol(s.c_str(), &end, 10);
    if (*end == '\0') return *frame = int(n), true;
    if (*end != 'x') return false;
    const long h = strtol(end + 1, &end, 10);
    const std::vector<vxusbhost::UvcFrameSize>& sizes = vxusbhost::UvcHost::frame_sizes(format);
    for (size_t i = 0; i < sizes.size(); ++i)
        if (!*end && sizes[i].width == n && sizes[i].height == h) return *frame = int(i + 1), true;
    return false;
}

// A lens unit's seed: 0 .. 2^32 - 1, decimal.
bool parse_unit(const std::string& v, long* out) {
    char* end = nullptr;
    const unsigned long long n = strtoull(v.c_str(), &end, 10);
    if (v.empty() || *end || v[0] == '-' || n > 0xFFFFFFFFull) return false;
    *out = long(n);
    return true;
}

std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

bool write_host_file(const std::string& path, const void* data, size_t len) {
    std::ofstream f(path, std::ios::binary);
    f.write(static_cast<const char*>(data), std::streamsize(len));
    return bool(f);
}

// The monitor's picture without a signal.
vxmedia::VoPicture black_picture(int width, int height) {
    vxmedia::VoPicture p;
    p.width = width;
    p.height = height;
    const size_t n = size_t(width) * size_t(height);
    p.y.assign(n, 0);
    p.u.assign(n, 128);
    p.v.assign(n, 128);
    return p;
}

// A saved file's name: letters, digits, '-', '_' and '.', never a folder.
bool safe_name(const std::string& s) {
    if (s.empty() || s[0] == '.' || s.size() > 64) return false;
    for (unsigned char c : s)
        if (!isalnum(c) && c != '-' && c != '_' && c != '.') return false;
    return true;
}

}  // namespace

BoardConfig BoardConfig::parse(const std::string& text, std::string* err) {
    BoardConfig c;
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        line = trim(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        const size_t eq = line.find('=');
        const std::string key = trim(line.substr(0, eq)),
                          value = eq == std::string::npos ? "" : trim(line.substr(eq + 1));
        bool* flag = key == "monitor"         ? &c.monitor
                     : key == "sd"            ? &c.sd
                     : key == "usb_stick"     ? &c.usb_stick
                     : key == "hdmi_in"       ? &c.hdmi_in
                     : key == "hdmi_in_1080"  ? &c.hdmi_in_1080
                     : key == "usb_host"      ? &c.usb_host
                     : key == "mic_tone"      ? &c.mic_tone
                     : key == "assets"        ? &c.assets
                     : key == "host_reader"   ? &c.host_reader
                     : key == "virtual_clock" ? &c.virtual_clock
                                              : nullptr;
        bool ok = true, plugged = false;
        PointerModel::Kind kind;
        if (flag)
            ok = parse_bool(value, flag);
        else if (key == "held_keys")
            ok = parse_raw(value, &c.held_keys);
        else if (key == "console")
            c.console = value;
        else if (key == "out_dir")
            c.out_dir = value;
        else if (key == "pointer" && pointer_port::parse_kind(value, &plugged, &kind))
            c.pointer = value;
        else if (key == "lens_unit")
            ok = parse_unit(value, &c.lens_unit);
        else
            ok = false;
        if (!ok && err) *err += "line " + std::to_string(n) + ": " + line + "\n";
    }
    return c;
}

struct SimBoard::Impl {
    BoardConfig cfg;
    std::string out_dir;
    std::shared_ptr<vxkernel::MsChip> chip;
    bool module_loaded = false;
    std::unique_ptr<vxlens::LensMechanics> lens;
    vxlens::LensOptics optics;
    std::unique_ptr<vxlens::PageView> view;

    GpioModel gpio;
    KeyModel keys;
    IrRemoteModel ir{gpio};
    StorageModel storage;
    I2cBusModel bus;
    std::shared_ptr<HdmiConverterModel> converter = std::make_shared<HdmiConverterModel>();
    std::shared_ptr<HdmiSplitterModel> splitter = std::make_shared<HdmiSplitterModel>();
    MonitorModel monitor;
    DisplayDebugModel dispdbg;
    WifiModel wifi;
    vxmedia::G2dModel g2d;
    vxaudio::AudioBoard audio;
    vxaudio::MixerModel mixer;
    vxusbhost::UvcGadgetModel gadget;
    vxusbhost::UvcHost host{gadget};
    int64_t sync_start_ns = 0;
    // The front-end's framebuffer, and the port its pointer devices plug into.
    vxsim::UiFramebuffer ui_fb;
    std::unique_ptr<PointerPort> pointer;

    // The host's side: a computer that takes every frame as it comes.
    std::mutex host_mu;
    std::thread host_thread;
    std::atomic<bool> host_run{false};
    // The host reads the stream only between its stream request and its stop,
    // as a computer's driver does; the camera sees a stop as frames no longer taken.
    std::atomic<bool> host_taking{true};
    std::vector<uint8_t> last_frame;
    int frames = 0;

    int base_threads = 0, base_fds = 0;
    bool own_virtual_clock = false;  // switched the clock to virtual itself

    std::string advance(const std::string& arg);
    void pause_ms(int ms);
    std::vector<std::string> board_tids;  // the board's own threads

    std::string cpu();
    int monitor_frames();

    // One frame of the stream for the host, waiting up to timeout_ms; false when none came.
    bool take_host_frame(int timeout_ms) {
        std::vector<uint8_t> f;
        if (host.take_frame(f, timeout_ms) != 0) return false;
        std::lock_guard<std::mutex> lk(host_mu);
        last_frame.swap(f);
        ++frames;
        return true;
    }
    // On the virtual clock the host takes what the camera sent between two
    // slices of an advance (see take_host_frames) rather than on a thread of
    // its own, which real time would race against board time: the camera
    // then sees its buffers back at board instants that repeat run after run.
    bool host_on_clock = false;
    void take_host_frames() {
        if (host_on_clock && host_taking)
            while (take_host_frame(0)) {}
    }
    void start_host_reader() {
        if (host_on_clock) return;
        host_run = true;
        host_thread = std::thread([this] {
            while (host_run) {
                if (!host_taking) {
                    usleep(20 * 1000);
                    continue;
                }
                // Disconnected or not streaming: the host looks again a little later.
                if (!take_host_frame(100) && !gadget.streaming()) usleep(20 * 1000);
            }
        });
    }
    void stop_host_reader() {
        host_run = false;
        if (host_thread.joinable()) host_thread.join();
    }

    std::string save(const std::string& what, const std::string& name);
    std::string host_cmd(std::istringstream& in);
    std::string usb_status();
};

SimBoard::SimBoard(const BoardConfig& cfg) : d_(new Impl) {
    Impl& b = *d_;
    b.cfg = cfg;
    // Board time stands from here on until the console moves it.
    if (cfg.virtual_clock && !vxsim::clock_is_virtual()) {
        vxsim::clock_set_virtual(true);
        b.own_virtual_clock = true;
    }
    b.out_dir = cfg.out_dir.empty() ? vxsim::root() + "/.board/saved" : cfg.out_dir;
    vxsim::make_dirs("/mnt/app_data");
    vxsim::make_dirs("/app");
    if (cfg.assets) {
        // The board's stored pictures, as its image carries them.
        const auto write = [](const std::string& board_path, const std::vector<uint8_t>& data) {
            if (vxsim::exists(board_path)) return true;
            return vxsim::write_file(board_path, std::string(data.begin(), data.end()));
        };
        vxassets::write_all(write);
        // The programs' pictures as files of the sandbox, not a link to this
        // process's drawn set, which goes when the process ends while the
        // front-end may still read them; a folder an earlier start or the
        // front-end left part-filled is completed.
        vxsim::make_dirs("/mnt/app_data/MINIGUI_Image");
        if (!vxpictures::install(vxsim::root())) std::fprintf(stderr, "board: the pictures are incomplete\n");
    }
    // The lens module, loaded by the start-up scripts before any program,
    // with the lens and the page it looks at.
    vxkernel::reset();
    b.chip = vxkernel::attach_lens_chip();
    b.module_loaded = vxkernel::module_load("lensvsync", vxk_init_module, vxk_cleanup_module) == 0;
    b.lens = std::make_unique<vxlens::LensMechanics>(b.chip);
    // The groups' travel around their sensor edges in this camera's lens
    // unit, and where they stood when the power went.
    const int32_t kEdge[3] = {1216, 5888, 12928};
    b.lens->set_range(vxlens::kComp, kEdge[0] - 3800, kEdge[0] + 1000);
    b.lens->set_range(vxlens::kVari, kEdge[1] - 600, kEdge[1] + 4800);
    b.lens->set_range(vxlens::kVr3g, kEdge[2] - 2000, kEdge[2] + 1000);
    b.lens->set_random_positions(3);
    if (cfg.lens_unit >= 0) b.optics.set_unit(uint32_t(cfg.lens_unit));
    b.view = std::make_unique<vxlens::PageView>(*b.lens, b.optics);
    timespec now{};
    port_clock_gettime(CLOCK_MONOTONIC, &now);
    b.sync_start_ns = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    // The sensor's frame sync as both capture channels give it: the camera
    // takes the lens's sync from the USB stream's channel (0) or, with only
    // the display running, from the display's (1).
    vxkernel::isp_sync_run(0, 30);
    vxkernel::isp_sync_run(1, 30);

    // Lines at rest: AF key up, no VGA monitor, zoom lever centred.
    b.gpio.set_input(kGpioAfKey, 1);
    b.gpio.set_input(kGpioVga, 1);
    b.gpio.set_input(kGpioZoomTele, 0);
    b.gpio.set_input(kGpioZoomWide, 0);
    b.gpio.set_input(kGpioHdmiIn1080, cfg.hdmi_in_1080);
    // Keys a person holds while switching on (the factory and ageing combinations).
    if (cfg.held_keys) b.keys.set_raw(cfg.held_keys);

    b.bus.attach(b.converter);
    b.bus.attach(b.splitter);
    b.monitor.wire(b.splitter, 0);
    if (cfg.monitor) b.monitor.plug();
    // The board image's automounter mounts a medium as it comes.
    if (cfg.sd) b.storage.insert(StorageModel::kSd, true);
    if (cfg.usb_stick) b.storage.insert(StorageModel::kUsb, true);
    if (cfg.mic_tone) b.audio.set_mic_samples(vxaudio::make_tone(48000 * 60));
    // The HDMI output's softened-volume device of the board's ALSA set-up.
    {
        std::string conf = vxsim::read_file(vxaudio::AudioBoard::config_board_path());
        conf += "pcm.HdmiSoftVol { type null }\n";
        vxsim::write_file(vxaudio::AudioBoard::config_board_path(), conf);
    }
    vxmedia::vin_set_signal(cfg.hdmi_in ? 1 : 0);
    if (cfg.hdmi_in_1080)
        vxmedia::set_hdmi_in_size(1920, 1080);
    else
        vxmedia::set_hdmi_in_size(1280, 720);
    if (cfg.usb_host) b.host.connect();
    b.host_on_clock = cfg.host_reader && cfg.virtual_clock;
    if (cfg.host_reader) b.start_host_reader();
    // The front-end's screen, which the display output shows on the UI layer.
    vxsim::make_dirs("/dev");
    const std::string fb = vxsim::host_path(vxsim::kUiFbPath);
    if (b.ui_fb.create(fb, 1920, 1080)) vxmedia::vo_attach_ui_framebuffer(fb);
    b.pointer = std::make_unique<PointerPort>(cfg.pointer);

    b.base_threads = count_entries("/proc/self/task");
    b.base_fds = count_entries("/proc/self/fd");
}

SimBoard::~SimBoard() {
    Impl& b = *d_;
    vxmedia::vo_attach_ui_framebuffer("");
    b.stop_host_reader();
    b.host.disconnect();
    vxkernel::isp_sync_stop_all();
    b.view.reset();
    b.lens.reset();
    if (b.module_loaded) vxkernel::module_unload();
    vxkernel::detach_lens_chip();
    if (b.own_virtual_clock) vxsim::clock_set_virtual(false);
}

const BoardConfig& SimBoard::config() const { return d_->cfg; }
bool SimBoard::lens_ready() const { return d_->module_loaded; }
vxusbhost::UvcGadgetModel& SimBoard::gadget() { return d_->gadget; }
vxusbhost::UvcHost& SimBoard::host() { return d_->host; }
const vxlens::LensMechanics& SimBoard::lens() const { return *d_->lens; }
int64_t SimBoard::sync_start_ns() const { return d_->sync_start_ns; }

std::vector<std::string> SimBoard::leftovers() const {
    std::vector<std::string> out = vxmedia::outstanding();
    for (const char* dev : kDevices)
        if (int n = vxsim::dev_open_count(dev)) out.push_back(std::string(dev) + " open " + std::to_string(n));
    const int threads = count_entries("/proc/self/task") - d_->base_threads;
    if (threads > 0) out.push_back("threads " + std::to_string(threads) + thread_names());
    int fds = count_entries("/proc/self/fd") - d_->base_fds;
    for (const char* dev : kLifeDevices) fds -= vxsim::dev_open_count(dev);
    if (fds > 0) out.push_back("descriptors " + std::to_string(fds));
    for (const std::string& o : vxkernel::oopses()) out.push_back("oops " + o);
    return out;
}

void SimBoard::note_board_threads() {
    d_->board_tids.clear();
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            // The main thread is the program's.
            if (e->d_name[0] != '.' && atoi(e->d_name) != getpid()) d_->board_tids.push_back(e->d_name);
        closedir(d);
    }
}

// Frames the display channels have taken so far.
int SimBoard::Impl::monitor_frames() {
    int n = 0;
    for (int layer = 0; layer < 16; ++layer)
        for (int chn = 0; chn < 4; ++chn) n += vxmedia::vo_chn(layer, chn).shown;
    return n;
}

// CPU time of the process, of the board's own threads, and of board code
// (models and codecs) run on the program's threads: the program's own share
// is what is left.
std::string SimBoard::Impl::cpu() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    const int64_t process = int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    // The scheduler's own count of each board thread's run time (ns; the
    // user and system times in "stat" come in whole clock ticks).
    int64_t board = 0;
    for (const std::string& tid : board_tids) {
        std::ifstream f("/proc/self/task/" + tid + "/schedstat");
        long long ns = 0;
        if (f >> ns) board += ns;
    }
    const int64_t code = vxsim::board_code_cpu_ns_total();
    const timespec now = [] {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return t;
    }();
    return "ok process_ns=" + std::to_string(process) + " board_threads_ns=" + std::to_string(board) +
           " board_code_ns=" + std::to_string(code) +
           " real_ns=" + std::to_string(int64_t(now.tv_sec) * 1000000000 + now.tv_nsec);
}

const char* SimBoard::help() {
    return "press KEY | release | key KEY (press, 0.1 s, release) | af press|release | "
           "zoom tele|wide|off | monitor plug|unplug | sd insert|remove | stick insert|remove | "
           "hdmiin plug|unplug | host connect|disconnect|stream [mjpeg|yuyv] [FRAME|WxH] [FPS]|stop|status|"
           "control NAME [VALUE] | "
           "ir CODE | save monitor|usb [NAME] | status | cpu | leftovers | lens | advance MS (virtual board clock) | "
           "pointer plug mouse|zna1|zna2|znb | pointer unplug | pointer move DX DY (pixels, down positive) | "
           "pointer press|release|click [left|right|middle] | pen down|move X Y (tablet units 0-16000 0-10000; "
           "pen and mouse draw on the tool bar screen only) | "
           "pen up | pen erase X Y | pen shortcut N; "
           "\n"
           "KEY, as the camera takes it (on the release, once it is on, unless said):\n"
           "  power     switch on from standby, and back to standby (once the standby LED stays lit)\n"
           "  camera    the live camera picture; held: the monitor's next resolution\n"
           "  hdmiin    the HDMI input's picture\n"
           "  playback  the playback browser of the stored photos and videos\n"
           "  menu      the settings menu, open or closed\n"
           "  snapshot  (up) take a photo; up in the menu and the browser\n"
           "  rotate    (left) turn the picture; left in the menu and the browser, previous video while playing\n"
           "  enter     choose in the menu and the browser\n"
           "  freeze    (right) freeze the picture or let it go; right in the menu and the browser, next video\n"
           "  record    (down) start or stop a video recording; down in the menu and the browser\n"
           "  near      brightness down, or focus nearer while held with manual focus on\n"
           "  far       brightness up, or focus farther while held with manual focus on\n"
           "  near+far  (press 0xa) brightness back to its default (9 of 0-12)\n"
           "  miracast  the wireless display, on or off\n"
           "  usbaudio  the microphone to the computer, on or off; held while a video plays: the other sound output\n"
           "  or raw key bits 0x...";
}

std::string SimBoard::Impl::save(const std::string& what, const std::string& name) {
    static int counter = 0;
    if (!name.empty() && !safe_name(name)) return "error bad name";
    std::error_code ec;
    std::filesystem::create_directories(out_dir, ec);
    if (ec) return "error cannot make " + out_dir;
    const std::string base = out_dir + "/" + (name.empty() ? what + "_" + std::to_string(++counter) : name);
    if (what == "monitor") {
        const std::string path = base.size() > 4 && base.substr(base.size() - 4) == ".png" ? base : base + ".png";
        if (!monitor.plugged()) return "error no monitor";
        // With the display's output switched off the monitor gets no signal,
        // whatever the layers still hold: black.
        const vxmedia::VoPicture pic = dispdbg.on() ? vxmedia::vo_compose(1920, 1080) : black_picture(1920, 1080);
        if (!vxmedia::vo_save_png(pic, path)) return "error cannot write " + path;
        return "ok " + path;
    }
    if (what == "usb") {
        std::vector<uint8_t> f;
        {
            std::lock_guard<std::mutex> lk(host_mu);
            f = last_frame;
        }
        if (f.empty()) return "error no frame yet";
        const bool jpeg = f.size() > 2 && f[0] == 0xFF && f[1] == 0xD8;
        const std::string path = base + (jpeg ? ".jpg" : ".yuv");
        if (!write_host_file(path, f.data(), f.size())) return "error cannot write " + path;
        return "ok " + path;
    }
    return "error save monitor|usb";
}

// Moves the virtual board clock on by a number of milliseconds, a slice at a
// time, and answers once the time has passed and the program's threads sleep
// again. A program that stops answering the clock (each step then waits out
// the clock's grace for a thread blocked elsewhere) gives an error after a
// bound in real time instead of holding the console for ever.
std::string SimBoard::Impl::advance(const std::string& arg) {
    char* end = nullptr;
    const long long ms = strtoll(arg.c_str(), &end, 10);
    if (arg.empty() || *end || ms < 0 || ms > 24LL * 3600 * 1000) return "error advance MS (0..86400000)";
    if (!vxsim::clock_is_virtual()) return "error the board clock is real (virtual_clock = 1 in the set-up)";
    constexpr int64_t kSliceNs = 10 * 1000000;
    // Generous: a sanitizer build streaming and showing 1080p while the AF
    // searches, on a loaded machine, ran over twenty times slower than board
    // time. A thread blocked off the clock costs every 10 ms slice the
    // clock's grace (seconds), far beyond this.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30) + std::chrono::milliseconds(ms) * 40;
    const int grace0 = vxsim::clock_grace_timeouts();
    int64_t left = ms * 1000000;
    while (left > 0) {
        if (std::chrono::steady_clock::now() >= limit)
            return "error board time stuck: " + std::to_string((ms * 1000000 - left) / 1000000) + " of " + arg +
                   " ms passed";
        // A thread just started gets a real moment to reach its wait first.
        if (!vxsim::clock_wait_sleepers(1, 1)) continue;
        take_host_frames();
        const int64_t step = std::min(left, kSliceNs);
        vxsim::clock_advance_ns(step);
        left -= step;
    }
    take_host_frames();
    timespec now{};
    port_clock_gettime(CLOCK_MONOTONIC, &now);
    return "ok board_ms=" + std::to_string((int64_t(now.tv_sec) * 1000000000 + now.tv_nsec - sync_start_ns) / 1000000) +
           " grace=" + std::to_string(vxsim::clock_grace_timeouts() - grace0);
}

// A pause between two board inputs: board time on the virtual clock.
void SimBoard::Impl::pause_ms(int ms) {
    if (vxsim::clock_is_virtual())
        advance(std::to_string(ms));
    else
        usleep(useconds_t(ms) * 1000);
}

std::string SimBoard::Impl::usb_status() {
    std::vector<uint8_t> f;
    int n;
    {
        std::lock_guard<std::mutex> lk(host_mu);
        f = last_frame;
        n = frames;
    }
    std::string s = "ok frames=" + std::to_string(n);
    if (f.size() > 2 && f[0] == 0xFF && f[1] == 0xD8) {
        // A frame counts as seen only when it decodes whole.
        tjhandle tj = tjInitDecompress();
        int w = 0, h = 0, sub = 0, cs = 0;
        bool ok = tjDecompressHeader3(tj, f.data(), f.size(), &w, &h, &sub, &cs) == 0;
        if (ok) {
            std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
            ok = tjDecompress2(tj, f.data(), f.size(), rgb.data(), w, 0, h, TJPF_RGB, 0) == 0;
        }
        tjDestroy(tj);
        s += " last=" + std::to_string(w) + "x" + std::to_string(h) + (ok ? " decoded" : " broken");
    } else if (!f.empty()) {
        s += " last=" + std::to_string(f.size()) + "bytes";
    }
    return s;
}

std::string SimBoard::Impl::host_cmd(std::istringstream& in) {
    std::string op;
    in >> op;
    if (op == "connect") {
        host.connect();
    } else if (op == "disconnect") {
        host.disconnect();
    } else if (op == "stream") {
        std::string fmt = "mjpeg", size;
        int frame = 1, fps = 0;
        in >> fmt >> size >> fps;
        const uint8_t format = fmt == "yuyv" ? 1 : fmt == "mjpeg" ? 2 : 0;
        if (!size.empty() && !frame_of(format, size, &frame)) {
            if (size.find('x') == std::string::npos) return "error host stream [mjpeg|yuyv] [FRAME|WxH] [FPS]";
            std::string offered;
            for (const vxusbhost::UvcFrameSize& f : vxusbhost::UvcHost::frame_sizes(format))
                offered += " " + std::to_string(f.width) + "x" + std::to_string(f.height);
            return "error " + fmt + " " + size + " is not offered; the host was offered" + offered;
        }
        if (!format || frame < 1 || frame > 255 || fps < 0 || fps > 120)
            return "error host stream [mjpeg|yuyv] [FRAME|WxH] [FPS]";
        uvc_streaming_control committed{};
        // Without a rate, the first the camera offers for the size (the probe's default).
        const int r = host.negotiate(format, uint8_t(frame), fps ? uint32_t(10000000 / fps) : 0, &committed);
        if (r != 0) return "error negotiation " + std::to_string(r);
        {
            std::lock_guard<std::mutex> lk(host_mu);
            last_frame.clear();
            frames = 0;
        }
        host_taking = true;
        host.stream_on();
        return "ok interval=" + std::to_string(committed.dwFrameInterval);
    } else if (op == "stop") {
        host_taking = false;
        host.stream_off();
    } else if (op == "status") {
        return usb_status();
    } else if (op == "control") {
        // A control request: SET_CUR with a value, else GET_CUR.
        std::string name, value;
        in >> name >> value;
        const vxusbhost::UvcControl* c = vxusbhost::UvcHost::find_control(name);
        if (!c) return "error host control NAME [VALUE]";
        if (value.empty()) {
            int64_t v = 0;
            const int r = host.control_get_value(*c, UVC_GET_CUR, &v);
            return r < 0 ? "error request " + std::to_string(r) : "ok " + std::to_string(v);
        }
        char* end = nullptr;
        const long long v = strtoll(value.c_str(), &end, 0);
        if (*end) return "error host control NAME [VALUE]";
        const int r = host.control_set_value(*c, v);
        if (r < 0) return "error request " + std::to_string(r);
    } else {
        return "error host connect|disconnect|stream|stop|status|control";
    }
    return "ok";
}

std::string SimBoard::command(const std::string& line) {
    Impl& b = *d_;
    std::istringstream in(line);
    std::string op, arg;
    in >> op >> arg;
    const auto key_raw = [](const std::string& name, uint32_t* raw) {
        for (const KeyName& k : kKeys)
            if (name == k.name) return *raw = k.raw, true;
        return parse_raw(name, raw);
    };
    uint32_t raw = 0;
    if (op == "help" || op.empty()) {
        // One answer line per line of help: "ok-" leads all but the last, as
        // a reader of several answer lines needs to know where they end.
        std::string s = std::string("ok-") + help();
        for (size_t nl = 0; (nl = s.find('\n', nl)) != std::string::npos; nl += 4) s.insert(nl + 1, "ok-");
        s[s.rfind("ok-") + 2] = ' ';
        return s;
    }
    if (op == "press" || op == "key") {
        if (!key_raw(arg, &raw)) return "error unknown key " + arg;
        b.keys.hold(raw);
        if (op == "key") {
            b.pause_ms(100);
            b.keys.release();
        }
        return "ok";
    }
    if (op == "release") {
        b.keys.release();
        return "ok";
    }
    if (op == "af" && (arg == "press" || arg == "release")) {
        b.gpio.set_input(kGpioAfKey, arg == "release");
        return "ok";
    }
    if (op == "zoom" && (arg == "tele" || arg == "wide" || arg == "off")) {
        b.gpio.set_input(kGpioZoomTele, arg == "tele");
        b.gpio.set_input(kGpioZoomWide, arg == "wide");
        return "ok";
    }
    if (op == "monitor" && (arg == "plug" || arg == "unplug")) {
        arg == "plug" ? b.monitor.plug() : b.monitor.unplug();
        return "ok";
    }
    if ((op == "sd" || op == "stick") && (arg == "insert" || arg == "remove")) {
        const StorageModel::Medium m = op == "sd" ? StorageModel::kSd : StorageModel::kUsb;
        if (arg == "insert" && b.storage.present(m))
            return op == "sd" ? "error an SD card is in already" : "error a USB stick is in already";
        arg == "insert" ? b.storage.insert(m, true) : b.storage.remove(m);
        return "ok";
    }
    if (op == "hdmiin" && (arg == "plug" || arg == "unplug")) {
        vxmedia::vin_set_signal(arg == "plug");
        return "ok";
    }
    if (op == "host") {
        std::istringstream rest(line.substr(line.find("host") + 4));
        return b.host_cmd(rest);
    }
    if (op == "ir") {
        char* end = nullptr;
        const unsigned long code = strtoul(arg.c_str(), &end, 16);
        if (arg.empty() || *end || code > 0xFF) return "error ir CODE (hex byte)";
        if (!b.ir.press(uint8_t(code))) return "error the receiver took no frame";
        b.pause_ms(100);
        b.ir.release();
        return "ok";
    }
    if (op == "save") {
        std::string name;
        in >> name;
        return b.save(arg, name);
    }
    if (op == "status") {
        return std::string("ok lens=") + (b.module_loaded ? "loaded" : "absent") +
               " monitor=" + (b.monitor.plugged() ? "plugged" : "unplugged") +
               " sd=" + (b.storage.present(StorageModel::kSd) ? "in" : "out") +
               " stick=" + (b.storage.present(StorageModel::kUsb) ? "in" : "out") +
               " usb_streaming=" + (b.gadget.streaming() ? "yes" : "no") +
               " monitor_frames=" + std::to_string(b.monitor_frames()) +
               // The LEDs are lit while their line is low.
               " standby_led=" + (b.gpio.level(kGpioLedStandby) == 0 ? "on" : "off") +
               " camera_led=" + (b.gpio.level(kGpioLedCamera) == 0 ? "on" : "off") +
               // A recording (or time-lapse) holds a muxer group while it writes.
               " recording=" + (vxmedia::mux_stats().groups > 0 ? "yes" : "no");
    }
    // The pointer port: a mouse or a pen tablet, for the front-end.
    if (op == "pointer" || op == "pen") {
        std::istringstream rest(line);
        rest >> op;
        return b.pointer->command(op, rest);
    }
    // Board time on the virtual clock.
    if (op == "advance") return b.advance(arg);
    if (op == "cpu") return b.cpu();
    // The lens as the board's test face sees it: each group's position in
    // motor steps and how far the middle of the page stands from sharp, in
    // depths of field (below 1: sharp).
    if (op == "lens") {
        double defocus = 0;
        for (int c = 3; c <= 4; ++c)
            for (int r = 3; r <= 4; ++r) defocus += b.view->defocus(c, r) / 4;
        char s[96];
        snprintf(s, sizeof s, "ok comp=%d vari=%d defocus=%.2f", b.lens->position(vxlens::kComp),
                 b.lens->position(vxlens::kVari), defocus);
        return s;
    }
    if (op == "leftovers") {
        std::string s = "ok";
        for (const std::string& l : leftovers()) s += " [" + l + "]";
        return s;
    }
    return "error unknown command (help lists them)";
}

void keep_frames_off_the_heap() {
    // A fixed threshold (a megabyte: a VGA frame and up): the allocator's
    // own one grows to the largest block freed, after which every frame
    // buffer lands in a thread's arena and stays there.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

}  // namespace vxboard

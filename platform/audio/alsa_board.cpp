#include "alsa_board.h"

#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>

#include "port_clock.h"
#include "sim.h"

namespace vxaudio {

namespace {

constexpr int64_t kNs = 1000000000LL;
const char kMicFile[] = "/.vxsim/audio/microphone.raw";
const char kHostFile[] = "/.vxsim/audio/uac_host.raw";

std::mutex g_reg_mu;
std::map<std::string, std::weak_ptr<PcmModel::State>> g_models;

int64_t board_now_ns() {
    timespec ts;
    port_clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * kNs + ts.tv_nsec;
}

// Sleeps on the board clock until the given monotonic time.
void sleep_until(int64_t deadline) {
    for (int64_t now = board_now_ns(); now < deadline; now = board_now_ns()) {
        timespec ts{time_t((deadline - now) / kNs), long((deadline - now) % kNs)};
        port_nanosleep(&ts, nullptr);
    }
}

// This library's own file, which the ALSA configuration names as the plugin.
std::string own_path() {
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&make_tone), &info);
    return info.dli_fname ? info.dli_fname : "";
}

}  // namespace

struct PcmModel::State {
    std::string card;
    mutable std::mutex mu;
    int opens = 0, closes = 0, open_now = 0;
    int64_t mic_pos = 0;  // frames of the microphone file heard so far
    unsigned rate = 0, period = 0, buffer = 0;
    std::deque<int> xfer_faults;
    int resume_err = 0, resume_fail = 0;
    bool present = true;
    bool stalled = false;
    bool blocked = false;                    // a transfer waits in a stall
    std::vector<snd_pcm_ioplug_t*> handles;  // open instances
};

// ---- the plugin: one instance per open handle ----
namespace {

struct VxPcm {
    snd_pcm_ioplug_t io{};
    std::shared_ptr<PcmModel::State> st;
    std::string file;
    int fd = -1;
    int64_t pos = 0;  // frames moved since the last prepare
    bool timed = false;
    int64_t base_ns = 0, base_pos = 0;  // pacing origin of the capture
};

VxPcm* self(snd_pcm_ioplug_t* io) { return static_cast<VxPcm*>(io->private_data); }

int vx_start(snd_pcm_ioplug_t*) { return 0; }
int vx_stop(snd_pcm_ioplug_t*) { return 0; }

// Every transfer is served at once (or paced inside), so the pointer keeps the
// whole buffer available: ALSA then never polls, and all waiting happens on
// the board clock in transfer.
snd_pcm_sframes_t vx_pointer(snd_pcm_ioplug_t* io) {
    VxPcm* p = self(io);
    snd_pcm_uframes_t b = io->buffer_size;
    if (io->stream == SND_PCM_STREAM_CAPTURE) return snd_pcm_sframes_t((p->pos + b - 1) % b);
    return snd_pcm_sframes_t(p->pos % b);
}

int vx_prepare(snd_pcm_ioplug_t* io) {
    VxPcm* p = self(io);
    std::lock_guard<std::mutex> lk(p->st->mu);
    p->pos = 0;
    p->timed = false;
    return p->st->present ? 0 : -ENODEV;
}

// Awake again: the stream starts over from its next transfer, as after a prepare.
int vx_resume(snd_pcm_ioplug_t* io) {
    int err = vx_prepare(io);
    if (err == 0) snd_pcm_ioplug_set_state(io, SND_PCM_STATE_PREPARED);
    return err;
}

int vx_hw_params(snd_pcm_ioplug_t* io, snd_pcm_hw_params_t*) {
    VxPcm* p = self(io);
    std::lock_guard<std::mutex> lk(p->st->mu);
    p->st->rate = io->rate;
    p->st->period = unsigned(io->period_size);
    p->st->buffer = unsigned(io->buffer_size);
    return 0;
}

int vx_close(snd_pcm_ioplug_t* io) {
    VxPcm* p = self(io);
    {
        std::lock_guard<std::mutex> lk(p->st->mu);
        p->st->closes++;
        p->st->open_now--;
        auto& h = p->st->handles;
        h.erase(std::remove(h.begin(), h.end(), io), h.end());
    }
    if (p->fd >= 0) ::close(p->fd);
    if (io->poll_fd >= 0) ::close(io->poll_fd);
    delete p;
    return 0;
}

snd_pcm_sframes_t vx_transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas, snd_pcm_uframes_t offset,
                              snd_pcm_uframes_t size) {
    VxPcm* p = self(io);
    PcmModel::State& st = *p->st;
    char* buf = static_cast<char*>(areas->addr) + (areas->first + areas->step * offset) / 8;
    const size_t bytes = size * 2;  // S16_LE mono
    std::unique_lock<std::mutex> lk(st.mu);
    if (!st.present) {
        snd_pcm_ioplug_set_state(io, SND_PCM_STATE_DISCONNECTED);
        return -ENODEV;
    }
    if (!st.xfer_faults.empty()) {
        int err = st.xfer_faults.front();
        st.xfer_faults.pop_front();
        if (err == EPIPE) snd_pcm_ioplug_set_state(io, SND_PCM_STATE_XRUN);
        if (err == ESTRPIPE) snd_pcm_ioplug_set_state(io, SND_PCM_STATE_SUSPENDED);
        return -err;
    }
    if (io->stream == SND_PCM_STREAM_CAPTURE) {
        if (!p->timed) {
            p->timed = true;
            p->base_ns = board_now_ns();
            p->base_pos = p->pos;
        }
        const int64_t due = p->base_ns + ((p->pos - p->base_pos) + int64_t(size)) * kNs / io->rate;
        lk.unlock();
        sleep_until(due);
        lk.lock();
        ssize_t got = p->fd >= 0 ? ::pread(p->fd, buf, bytes, off_t(st.mic_pos * 2)) : 0;
        if (got < 0) got = 0;
        std::fill(buf + got, buf + bytes, 0);  // silence after the end of the sound
        st.mic_pos += int64_t(size);
    } else {
        if (st.stalled) {
            st.blocked = true;
            lk.unlock();
            vxsim::clock_wait_for(-1, [&st] {
                std::lock_guard<std::mutex> g(st.mu);
                return !st.stalled;
            });
            lk.lock();
            st.blocked = false;
        }
        if (p->fd >= 0 && ::write(p->fd, buf, bytes) != ssize_t(bytes)) return -EIO;
    }
    p->pos += int64_t(size);
    return snd_pcm_sframes_t(size);
}

const snd_pcm_ioplug_callback_t kCallbacks = [] {
    snd_pcm_ioplug_callback_t c{};
    c.start = vx_start;
    c.stop = vx_stop;
    c.pointer = vx_pointer;
    c.transfer = vx_transfer;
    c.close = vx_close;
    c.hw_params = vx_hw_params;
    c.prepare = vx_prepare;
    c.resume = vx_resume;
    return c;
}();

int set_constraints(snd_pcm_ioplug_t* io) {
    static const unsigned kAccess[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    static const unsigned kFormat[] = {SND_PCM_FORMAT_S16_LE};
    int err;
    if ((err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, kAccess)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 1, kFormat)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 1)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, 48000, 48000)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 128, 65536)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 256, 1 << 20)) < 0)
        return err;
    return 0;
}

}  // namespace

// ---- test face ----
PcmModel::PcmModel(const std::string& card) : st_(std::make_shared<State>()) {
    st_->card = card;
    std::lock_guard<std::mutex> lk(g_reg_mu);
    g_models[card] = st_;
}

PcmModel::~PcmModel() {
    std::lock_guard<std::mutex> lk(g_reg_mu);
    auto it = g_models.find(st_->card);
    if (it != g_models.end() && it->second.lock() == st_) g_models.erase(it);
}

namespace {
template <class T>
T field(const std::shared_ptr<PcmModel::State>& st, T PcmModel::State::*m) {
    std::lock_guard<std::mutex> lk(st->mu);
    return (*st).*m;
}
}  // namespace

int PcmModel::opens() const { return field(st_, &State::opens); }
int PcmModel::closes() const { return field(st_, &State::closes); }
bool PcmModel::is_open() const { return field(st_, &State::open_now) > 0; }
unsigned PcmModel::rate() const { return field(st_, &State::rate); }
unsigned PcmModel::period() const { return field(st_, &State::period); }
unsigned PcmModel::buffer() const { return field(st_, &State::buffer); }

void PcmModel::fail_transfers(int err, int count) {
    std::lock_guard<std::mutex> lk(st_->mu);
    for (int i = 0; i < count; ++i) st_->xfer_faults.push_back(err);
}

void PcmModel::fail_resume(int err, int count) {
    std::lock_guard<std::mutex> lk(st_->mu);
    st_->resume_err = err;
    st_->resume_fail = count;
}

void PcmModel::set_present(bool present) {
    std::lock_guard<std::mutex> lk(st_->mu);
    st_->present = present;
}

void PcmModel::suspend() {
    std::lock_guard<std::mutex> lk(st_->mu);
    for (snd_pcm_ioplug_t* io : st_->handles) snd_pcm_ioplug_set_state(io, SND_PCM_STATE_SUSPENDED);
}

void PcmModel::stall(bool on) {
    std::lock_guard<std::mutex> lk(st_->mu);
    st_->stalled = on;
}

bool PcmModel::wait_stalled(int timeout_ms) const {
    for (int i = 0; i < timeout_ms; ++i) {
        {
            std::lock_guard<std::mutex> lk(st_->mu);
            if (st_->blocked) return true;
        }
        usleep(1000);
    }
    return false;
}

AudioBoard::AudioBoard() {
    if (const char* env = getenv("ALSA_CONFIG_PATH")) {
        had_env_ = true;
        prev_env_ = env;
    }
    set_mic_samples({});
    vxsim::write_file(kHostFile, "");
    const std::string conf =
        "# The board's ALSA devices on the simulated board.\n"
        "pcm_type.vxsim { lib \"" +
        own_path() +
        "\" }\n"
        "pcm.hw {\n"
        "  @args [ CARD DEV SUBDEV ]\n"
        "  @args.CARD { type string }\n"
        "  @args.DEV { type integer default 0 }\n"
        "  @args.SUBDEV { type integer default -1 }\n"
        "  type empty\n"
        "  slave.pcm { @func refer name { @func concat strings [ \"vxsim.pcm.\" $CARD ] } }\n"
        "}\n"
        "vxsim.pcm.audiocodec { type vxsim card \"audiocodec\" file \"" +
        vxsim::host_path(kMicFile) +
        "\" }\n"
        "vxsim.pcm.UAC1Gadget { type vxsim card \"UAC1Gadget\" file \"" +
        vxsim::host_path(kHostFile) + "\" }\n";
    vxsim::write_file(config_board_path(), conf);
    setenv("ALSA_CONFIG_PATH", vxsim::host_path(config_board_path()).c_str(), 1);
    // A configuration cached from an earlier sandbox must not be used.
    snd_config_update_free_global();
}

AudioBoard::~AudioBoard() {
    if (had_env_)
        setenv("ALSA_CONFIG_PATH", prev_env_.c_str(), 1);
    else
        unsetenv("ALSA_CONFIG_PATH");
    snd_config_update_free_global();
}

void AudioBoard::set_mic_samples(const std::vector<int16_t>& samples) {
    vxsim::write_file(kMicFile, std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2));
    std::lock_guard<std::mutex> lk(mic.state()->mu);
    mic.state()->mic_pos = 0;
}

std::vector<int16_t> AudioBoard::host_samples() const {
    std::string raw = vxsim::read_file(kHostFile);
    std::vector<int16_t> v(raw.size() / 2);
    std::copy(raw.data(), raw.data() + v.size() * 2, reinterpret_cast<char*>(v.data()));
    return v;
}

std::vector<int16_t> make_tone(size_t frames) {
    std::vector<int16_t> v(frames);
    const double rate = 48000, f0 = 200, f1 = 4000;
    const double len = frames ? double(frames) / rate : 1;
    for (size_t i = 0; i < frames; ++i) {
        double t = double(i) / rate;
        double phase = 2 * M_PI * (f0 * t + (f1 - f0) * t * t / (2 * len));
        v[i] = int16_t(std::lround(12000 * std::sin(phase)));
    }
    return v;
}

}  // namespace vxaudio

// ---- a resume that answers "try again" ----
// ALSA's external-plugin layer answers every resume with success whatever the
// plugin says, so a device that is slow to wake is given here, in front of
// ALSA's own snd_pcm_resume, for the board's PCMs only; all else goes to ALSA.
extern "C" int snd_pcm_resume(snd_pcm_t* pcm) {
    using Fn = int (*)(snd_pcm_t*);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "snd_pcm_resume"));
    if (!real) return -ENOSYS;
    const char* name = pcm ? snd_pcm_name(pcm) : nullptr;
    std::shared_ptr<vxaudio::PcmModel::State> st;
    if (name && !strncmp(name, "hw:", 3)) {
        std::lock_guard<std::mutex> lk(vxaudio::g_reg_mu);
        auto it = vxaudio::g_models.find(name + 3);
        if (it != vxaudio::g_models.end()) st = it->second.lock();
    }
    if (st) {
        std::lock_guard<std::mutex> lk(st->mu);
        if (st->resume_fail > 0) {
            st->resume_fail--;
            return -st->resume_err;
        }
    }
    return real(pcm);
}

// ---- ALSA's entry: pcm.X { type vxsim card "<card>" file "<host path>" } ----
extern "C" SND_PCM_PLUGIN_DEFINE_FUNC(vxsim) {
    (void)root;
    const char* card = nullptr;
    const char* file = nullptr;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf) {
        snd_config_t* n = snd_config_iterator_entry(i);
        const char* id;
        if (snd_config_get_id(n, &id) < 0) continue;
        if (!strcmp(id, "comment") || !strcmp(id, "type") || !strcmp(id, "hint")) continue;
        if (!strcmp(id, "card") && snd_config_get_string(n, &card) >= 0) continue;
        if (!strcmp(id, "file") && snd_config_get_string(n, &file) >= 0) continue;
        SNDERR("Unknown field %s", id);
        return -EINVAL;
    }
    if (!card) return -EINVAL;

    std::shared_ptr<vxaudio::PcmModel::State> st;
    {
        std::lock_guard<std::mutex> lk(vxaudio::g_reg_mu);
        auto it = vxaudio::g_models.find(card);
        if (it != vxaudio::g_models.end()) st = it->second.lock();
    }
    if (!st) return -ENOENT;  // no such card on this board
    {
        std::lock_guard<std::mutex> lk(st->mu);
        if (!st->present) return -ENODEV;
    }

    auto* p = new vxaudio::VxPcm;
    p->st = st;
    if (file) {
        p->file = file;
        p->fd = stream == SND_PCM_STREAM_CAPTURE ? ::open(file, O_RDONLY | O_CLOEXEC)
                                                 : ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    }
    p->io.version = SND_PCM_IOPLUG_VERSION;
    p->io.name = "vxsim";
    p->io.callback = &vxaudio::kCallbacks;
    p->io.private_data = p;
    // Always ready: waits happen in transfer, on the board clock.
    p->io.poll_fd = eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK);
    p->io.poll_events = stream == SND_PCM_STREAM_CAPTURE ? POLLIN : POLLOUT;
    p->io.mmap_rw = 0;
    int err = snd_pcm_ioplug_create(&p->io, name, stream, mode);
    if (err < 0) {
        if (p->fd >= 0) ::close(p->fd);
        if (p->io.poll_fd >= 0) ::close(p->io.poll_fd);
        delete p;
        return err;
    }
    {
        std::lock_guard<std::mutex> lk(st->mu);
        st->opens++;
        st->open_now++;
        st->handles.push_back(&p->io);
    }
    if ((err = vxaudio::set_constraints(&p->io)) < 0) {
        snd_pcm_ioplug_delete(&p->io);  // closes it: the close callback counts it
        return err;
    }
    *pcmp = p->io.pcm;
    return 0;
}
SND_PCM_PLUGIN_SYMBOL(vxsim);

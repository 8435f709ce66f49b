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

#include "mixer_model.h"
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

// Frames of a stream at rate that have come due in ns nanoseconds.
int64_t frames_in(int64_t ns, unsigned rate) { return ns > 0 ? ns * rate / kNs : 0; }
// The board time at which n frames at rate have come due after base (rounded up).
int64_t time_of(int64_t base, int64_t n, unsigned rate) { return base + (n * kNs + rate - 1) / rate; }

// The codec's gain (mixer control 10) on the samples it captures: 0 mutes,
// 160 passes them as they are, every step scales them by 1/160, clipped to
// 16 bits. Unity while the mixer was never set.
void apply_gain(int16_t* s, size_t n) {
    const int gain = MixerModel::board_gain();
    if (gain < 0 || gain == 160) return;
    for (size_t i = 0; i < n; ++i) {
        const int64_t v = int64_t(s[i]) * gain / 160;
        s[i] = int16_t(std::max<int64_t>(-32768, std::min<int64_t>(32767, v)));
    }
}

// The room the microphone hears when it is given no sound of its own: low
// noise, and a beep of 1 kHz for the first 50 ms of every second of board
// time (when the scene's marker lights). The sample heard at board time
// `at`; the noise is fixed by the sample's place in board time.
int16_t room_sample(int64_t at, unsigned rate) {
    uint32_t h = uint32_t(frames_in(at, rate)) * 2654435761u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    const int noise = int(h % 61) - 30;
    const int64_t in_second = at % kNs;
    if (in_second >= kNs / 20) return int16_t(noise);
    return int16_t(noise + std::lround(8000 * std::sin(2 * M_PI * 1000 * double(in_second) / double(kNs))));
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
    std::string file;  // the sound the card hears, or the file the host side writes
    unsigned rate = 0, period = 0, buffer = 0;
    // Microphone: the board time its sound began; it runs on whether read or not.
    int64_t mic_t0 = 0;
    bool room = false;  // it hears the room rather than a sound of its own
    int overruns = 0;
    // Host side of the gadget: frames played and not yet taken; from
    // host_base on the host takes rate frames a second (host_taken of them
    // so far), unless stalled; when it finds nothing it waits for more.
    std::deque<int16_t> queued;
    bool host_on = false;
    int64_t host_base = 0, host_taken = 0;
    int64_t underrun_frames = 0;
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
    int64_t base_ns = 0;     // capture: when the stream started
    int64_t mic_index0 = 0;  // capture: the microphone's sample index then
};

VxPcm* self(snd_pcm_ioplug_t* io) { return static_cast<VxPcm*>(io->private_data); }

// Caller holds st.mu. The host takes what came due by now into its file.
void host_take(PcmModel::State& st, int64_t now) {
    if (!st.host_on || st.stalled || st.rate == 0) return;
    const int64_t due = frames_in(now - st.host_base, st.rate) - st.host_taken;
    if (due <= 0) return;
    const int64_t n = std::min<int64_t>(due, int64_t(st.queued.size()));
    if (n > 0) {
        std::vector<int16_t> v(st.queued.begin(), st.queued.begin() + n);
        st.queued.erase(st.queued.begin(), st.queued.begin() + n);
        const int fd = ::open(st.file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            if (::write(fd, v.data(), v.size() * 2) < 0) {}
            ::close(fd);
        }
    }
    st.host_taken += n;
    if (n < due) {  // ran dry: the host hears silence and takes again from now
        st.underrun_frames += due - n;
        st.host_base = now;
        st.host_taken = 0;
    }
}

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
        if (io->stream == SND_PCM_STREAM_PLAYBACK) {  // what the host has not taken goes with the stream
            host_take(*p->st, board_now_ns());
            p->st->queued.clear();
            p->st->host_on = false;
        }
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
    // A whole buffer at once would leave the pointer where it was: ALSA would
    // see nothing moved. Less than a buffer per transfer; ALSA asks for the rest.
    size = std::min<snd_pcm_uframes_t>(size, io->buffer_size - 1);
    const size_t bytes = size * 2;  // S16_LE mono
    std::unique_lock<std::mutex> lk(st.mu);
    if (!st.present) {
        snd_pcm_ioplug_set_state(io, SND_PCM_STATE_DISCONNECTED);
        return -ENODEV;
    }
    if (!st.xfer_faults.empty()) {
        int err = st.xfer_faults.front();
        st.xfer_faults.pop_front();
        if (err == EAGAIN) {  // nothing came for a moment
            lk.unlock();
            sleep_until(board_now_ns() + kNs / 1000);
            lk.lock();
        }
        if (err == EPIPE) snd_pcm_ioplug_set_state(io, SND_PCM_STATE_XRUN);
        if (err == ESTRPIPE) snd_pcm_ioplug_set_state(io, SND_PCM_STATE_SUSPENDED);
        return -err;
    }
    const int64_t now = board_now_ns();
    if (io->stream == SND_PCM_STREAM_CAPTURE) {
        // The stream starts at its first read; the microphone ran before and runs on.
        if (!p->timed) {
            p->timed = true;
            p->base_ns = now;
            p->mic_index0 = frames_in(now - st.mic_t0, io->rate);
        }
        if (frames_in(now - p->base_ns, io->rate) - p->pos > int64_t(io->buffer_size)) {
            // The reader fell behind by more than the buffer: what came in meanwhile is lost.
            st.overruns++;
            snd_pcm_ioplug_set_state(io, SND_PCM_STATE_XRUN);
            return -EPIPE;
        }
        const int64_t due = time_of(p->base_ns, p->pos + int64_t(size), io->rate);
        if (due > now && io->nonblock) return -EAGAIN;
        lk.unlock();
        // Aborted (snd_pcm_abort) while the frame comes in, it answers "try
        // again" at once. A reader behind the microphone waits for nothing: a
        // negative wait would be one without end.
        if (due > now) vxsim::clock_wait_for(due - now, [io] { return io->nonblock != 0; });
        if (board_now_ns() < due) return -EAGAIN;
        lk.lock();
        const int64_t first = p->mic_index0 + p->pos;
        ssize_t got = 0;
        if (p->fd >= 0 && first >= 0) got = ::pread(p->fd, buf, bytes, off_t(first * 2));
        if (got < 0) got = 0;
        std::fill(buf + got, buf + bytes, 0);  // silence outside the sound
        if (st.room) {
            auto* out = reinterpret_cast<int16_t*>(buf);
            for (size_t i = 0; i < size; ++i)
                out[i] = room_sample(p->base_ns + (p->pos + int64_t(i)) * kNs / io->rate, io->rate);
        }
        apply_gain(reinterpret_cast<int16_t*>(buf), size);
    } else {
        host_take(st, now);
        if (!st.host_on) {  // the host starts taking one period after the stream starts
            st.host_on = true;
            st.host_base = time_of(now, int64_t(io->period_size), io->rate);
            st.host_taken = 0;
        }
        // A full buffer waits for the host to take room, on the board clock; a
        // stalled host takes nothing. Aborted (snd_pcm_abort) or non-blocking,
        // it answers "try again" instead.
        while (st.queued.size() + size > io->buffer_size) {
            if (io->nonblock) return -EAGAIN;
            if (!st.present) {
                snd_pcm_ioplug_set_state(io, SND_PCM_STATE_DISCONNECTED);
                return -ENODEV;
            }
            const bool stalled = st.stalled;
            const int64_t need = int64_t(st.queued.size() + size - io->buffer_size);
            const int64_t wait = stalled ? -1 : time_of(st.host_base, st.host_taken + need, io->rate) - now;
            st.blocked = stalled;
            lk.unlock();
            vxsim::clock_wait_for(wait, [&st, io, stalled] {
                std::lock_guard<std::mutex> g(st.mu);
                return st.stalled != stalled || io->nonblock || !st.present;
            });
            lk.lock();
            st.blocked = false;
            host_take(st, board_now_ns());
        }
        const int16_t* smp = reinterpret_cast<const int16_t*>(buf);
        st.queued.insert(st.queued.end(), smp, smp + size);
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
int PcmModel::overruns() const { return field(st_, &State::overruns); }
int64_t PcmModel::underrun_frames() const { return field(st_, &State::underrun_frames); }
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
    const int64_t now = board_now_ns();
    host_take(*st_, now);
    st_->stalled = on;
    st_->host_base = now;  // taking again goes on from now
    st_->host_taken = 0;
}

bool PcmModel::wait_stalled(int timeout_ms) const {
    for (int i = 0;; ++i) {
        {
            std::lock_guard<std::mutex> lk(st_->mu);
            if (st_->blocked) return true;
        }
        if (i >= timeout_ms) return false;
        usleep(1000);
    }
}

AudioBoard::AudioBoard() {
    if (const char* env = getenv("ALSA_CONFIG_PATH")) {
        had_env_ = true;
        prev_env_ = env;
    }
    hear_room();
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
    mic.state()->mic_t0 = board_now_ns();
    mic.state()->room = false;
}

void AudioBoard::hear_room() {
    set_mic_samples({});
    std::lock_guard<std::mutex> lk(mic.state()->mu);
    mic.state()->room = true;
}

std::vector<int16_t> AudioBoard::host_samples() const {
    {
        std::lock_guard<std::mutex> lk(gadget.state()->mu);
        host_take(*gadget.state(), board_now_ns());
    }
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
        if (stream == SND_PCM_STREAM_CAPTURE) p->fd = ::open(file, O_RDONLY | O_CLOEXEC);
        std::lock_guard<std::mutex> lk(st->mu);
        st->file = file;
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

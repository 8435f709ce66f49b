// Board side of the kernel layer: GPIO lines, the SPI buses with their chip
// models, and the ISP driver's frame-sync registration with its sync sources.
#include <linux/device.h>
#include <linux/errno.h>
#include <linux/gpio.h>
#include <linux/spi/spi.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "kinternal.h"
#include "sim.h"
#include "vx_isp_sync.h"
#include "vxkernel.h"

namespace {

using vxkernel::detail::kNs;
using vxkernel::detail::mono_ns;

constexpr unsigned kGpioLines = 512;

// ---- GPIO ----
struct Line {
    bool requested = false;
    std::string label;
    // -1 until the line is first driven; gpio_level reports that as it is, while gpio_get_value
    // turns it into 0.
    int level = -1;
};
std::mutex g_gmu;
std::map<unsigned, Line> g_lines;
std::vector<vxkernel::GpioChange> g_glog;
// A watcher is called outside g_gmu (it may drive lines itself), under its
// own lock, so that once gpio_unwatch returns it is neither running nor
// called again: its owner may then be gone.
struct Watch {
    unsigned gpio;
    std::function<void(int)> fn;
    std::mutex call;
    bool gone = false;
};
std::map<int, std::shared_ptr<Watch>> g_gwatch;
int g_gwatch_next = 1;

// Stores the level, logs it and then calls the line's watchers on the caller's thread. Setting the
// same level again is logged and reported too. A watcher must not drive its own line or unwatch
// itself: its call mutex is held around it and is not recursive.
void gpio_drive(unsigned gpio, int level) {
    // Shared pointers keep the watches alive after g_gmu is released, even if gpio_unwatch erases
    // them from the map meanwhile.
    std::vector<std::shared_ptr<Watch>> due;
    {
        std::lock_guard<std::mutex> lk(g_gmu);
        g_lines[gpio].level = level;
        vxsim::log_append(g_glog, vxkernel::GpioChange{gpio, level});
        for (auto& w : g_gwatch)
            if (w.second->gpio == gpio) due.push_back(w.second);
    }
    for (auto& w : due) {
        std::lock_guard<std::mutex> lk(w->call);
        // gone is set under the same lock, so a watch that was removed after being collected here
        // is skipped.
        if (!w->gone) w->fn(level);
    }
}

// ---- SPI ----
struct Slot {
    spi_device dev{};
    std::shared_ptr<vxkernel::SpiSlave> slave;
};
struct Bus {
    spi_master master{};
    std::map<int, std::unique_ptr<Slot>> slots;
};
std::mutex g_smu;
std::map<int, std::unique_ptr<Bus>> g_buses;

// ---- frame sync ----
std::mutex g_cbmu;  // held while the callback runs, so unregistering waits for it
vx_isp_sync_task_t g_cb = nullptr;

struct Source {
    pthread_t thread{};
    std::atomic<bool> stop{false};  // polled by the clock wait: no wake-up to miss
    int channel = 0;
    int fps = 30;
    int64_t t0 = 0;
    int64_t next_at = 0;  // the next sync's instant, under g_srcmu
};
std::mutex g_srcmu;
std::condition_variable g_srccv;  // a source's next_at moved on
std::map<int, std::unique_ptr<Source>> g_sources;

// Callbacks of different channels run one after another, since each holds g_cbmu. The callback
// must not register or unregister the task itself, because that takes the same mutex.
void deliver(int channel) {
    std::lock_guard<std::mutex> lk(g_cbmu);
    if (g_cb) g_cb(channel);
}

// One pass per sync: publish the instant, wait for it, deliver, let the woken threads finish.
// next_at moves on only in the following pass, and wait_syncs_delivered relies on that to know
// that the previous sync is done.
void* source_main(void* arg) {
    auto* s = static_cast<Source*>(arg);
    pthread_setname_np(pthread_self(), "isp_sync");
    for (int64_t k = 1; !s->stop; ++k) {
        // Counted from t0 rather than from the previous sync, so rounding does not add up: at 30
        // fps the syncs fall at 33,333,333, 66,666,666 and 100,000,000 ns after t0.
        const int64_t at = s->t0 + k * kNs / s->fps;
        {
            std::lock_guard<std::mutex> lk(g_srcmu);
            s->next_at = at;
        }
        g_srccv.notify_all();
        const int64_t wait_ns = at - mono_ns();
        // A sync already due is delivered without waiting, so a late thread catches up instead of
        // dropping syncs.
        if (wait_ns > 0) vxsim::clock_wait_for(wait_ns, [s] { return s->stop.load(); });
        if (s->stop) break;
        deliver(s->channel);
        if (vxsim::clock_is_virtual()) vxkernel::detail::settle_threads(2000);
    }
    return nullptr;
}

}  // namespace

extern "C" {

struct bus_type spi_bus_type = {"spi"};

// ---- GPIO ----

bool gpio_is_valid(int number) { return number >= 0 && unsigned(number) < kGpioLines; }

// Claims a line for one holder; a second request before gpio_free gets -EBUSY. A number such as
// 4294967295 becomes -1 in the cast and is refused.
int gpio_request(unsigned gpio, const char* label) {
    if (!gpio_is_valid(int(gpio))) return -EINVAL;
    {
        std::lock_guard<std::mutex> lk(g_gmu);
        Line& l = g_lines[gpio];
        if (l.requested) return -EBUSY;
        l.requested = true;
        l.label = label ? label : "";
    }
    vxkernel::detail::event("gpio_request " + std::to_string(gpio) + " " + (label ? label : ""));
    return 0;
}

void gpio_free(unsigned gpio) {
    bool was;
    {
        std::lock_guard<std::mutex> lk(g_gmu);
        Line& l = g_lines[gpio];
        was = l.requested;
        l.requested = false;
        l.label.clear();
    }
    vxkernel::detail::event("gpio_free " + std::to_string(gpio) + (was ? "" : " (not requested)"));
}

int gpio_direction_output(unsigned gpio, int value) {
    if (!gpio_is_valid(int(gpio))) return -EINVAL;
    gpio_drive(gpio, value ? 1 : 0);
    return 0;
}

int gpio_direction_input(unsigned gpio) { return gpio_is_valid(int(gpio)) ? 0 : -EINVAL; }

void gpio_set_value(unsigned gpio, int value) {
    if (gpio_is_valid(int(gpio))) gpio_drive(gpio, value ? 1 : 0);
}

int gpio_get_value(unsigned gpio) {
    std::lock_guard<std::mutex> lk(g_gmu);
    auto it = g_lines.find(gpio);
    return it == g_lines.end() || it->second.level < 0 ? 0 : it->second.level;
}

// ---- SPI ----

struct device* get_device(struct device* dev) {
    if (dev) {
        std::lock_guard<std::mutex> lk(g_smu);
        ++dev->refs;
    }
    return dev;
}

// Gives back a reference from get_device, bus_find_device_by_name or spi_busnum_to_master. Nothing
// is freed at zero; the count only lets spi_detach go ahead.
void put_device(struct device* dev) {
    if (!dev) return;
    {
        std::lock_guard<std::mutex> lk(g_smu);
        --dev->refs;
    }
    vxkernel::detail::event(std::string("spi_put ") + dev->name);
}

struct spi_master* spi_busnum_to_master(u16 bus_num) {
    spi_master* m = nullptr;
    {
        std::lock_guard<std::mutex> lk(g_smu);
        auto it = g_buses.find(bus_num);
        if (it != g_buses.end()) {
            m = &it->second->master;
            ++m->dev.refs;
        }
    }
    if (m) vxkernel::detail::event("spi_master " + std::to_string(bus_num));
    return m;
}

// The start argument is ignored. A match comes back with its reference already counted, taken
// under the lock that found it, so no detach can slip in between.
struct device* bus_find_device_by_name(struct bus_type* bus, struct device*, const char* name) {
    if (bus != &spi_bus_type || !name) return nullptr;
    device* d = nullptr;
    {
        std::lock_guard<std::mutex> lk(g_smu);
        for (auto& b : g_buses)
            for (auto& s : b.second->slots)
                if (std::string(s.second->dev.dev.name) == name) {
                    d = &s.second->dev.dev;
                    ++d->refs;
                }
    }
    if (d) vxkernel::detail::event(std::string("spi_device ") + name);
    return d;
}

// Finds the chip model by the address of the spi_device and hands it the transfers in order. The
// first nonzero result stops the rest and is returned; the transfers before it have already been
// handed over. An address that matches no slot gives -ENODEV.
int spi_sync_transfer(struct spi_device* spi, struct spi_transfer* xfers, unsigned int num_xfers) {
    // A counted copy, so the model can run without g_smu held and lives until the last transfer
    // ends.
    std::shared_ptr<vxkernel::SpiSlave> slave;
    {
        std::lock_guard<std::mutex> lk(g_smu);
        for (auto& b : g_buses)
            for (auto& s : b.second->slots)
                if (&s.second->dev == spi) slave = s.second->slave;
    }
    if (!slave) return -ENODEV;
    for (unsigned i = 0; i < num_xfers; ++i) {
        const spi_transfer& t = xfers[i];
        // Zero in a transfer means the device's setting: with bits_per_word 0 in both, 8 is used.
        vxkernel::SpiXfer x{static_cast<const uint8_t*>(t.tx_buf),
                            static_cast<uint8_t*>(t.rx_buf),
                            t.len,
                            t.speed_hz ? t.speed_hz : spi->max_speed_hz,
                            t.bits_per_word ? t.bits_per_word : (spi->bits_per_word ? spi->bits_per_word : u8(8)),
                            t.cs_change != 0,
                            spi->mode};
        int r = slave->transfer(x);
        if (r) return r;
    }
    return 0;
}

// ---- frame sync (the ISP driver's side) ----

int vx_isp_sync_task_register(vx_isp_sync_task_t task) {
    {
        std::lock_guard<std::mutex> lk(g_cbmu);
        if (g_cb) return -EBUSY;
        g_cb = task;
    }
    vxkernel::detail::event("isp_sync_register");
    return 0;
}

// Taking g_cbmu waits for a callback under way, so after the return the old task is not running
// and will not be called again.
void vx_isp_sync_task_unregister(void) {
    {
        std::lock_guard<std::mutex> lk(g_cbmu);
        g_cb = nullptr;
    }
    vxkernel::detail::event("isp_sync_unregister");
}

}  // extern "C"

namespace vxkernel {

// ---- GPIO ----

int gpio_level(unsigned gpio) {
    std::lock_guard<std::mutex> lk(g_gmu);
    auto it = g_lines.find(gpio);
    return it == g_lines.end() ? -1 : it->second.level;
}

bool gpio_requested(unsigned gpio) {
    std::lock_guard<std::mutex> lk(g_gmu);
    auto it = g_lines.find(gpio);
    return it != g_lines.end() && it->second.requested;
}

std::string gpio_label(unsigned gpio) {
    std::lock_guard<std::mutex> lk(g_gmu);
    auto it = g_lines.find(gpio);
    return it == g_lines.end() ? std::string() : it->second.label;
}

std::vector<GpioChange> gpio_log() {
    std::lock_guard<std::mutex> lk(g_gmu);
    return g_glog;
}

void gpio_clear_log() {
    std::lock_guard<std::mutex> lk(g_gmu);
    g_glog.clear();
}

int gpio_watch(unsigned gpio, std::function<void(int)> fn) {
    std::lock_guard<std::mutex> lk(g_gmu);
    int id = g_gwatch_next++;
    auto w = std::make_shared<Watch>();
    w->gpio = gpio;
    w->fn = std::move(fn);
    g_gwatch[id] = std::move(w);
    return id;
}

void gpio_unwatch(int id) {
    std::shared_ptr<Watch> w;
    {
        std::lock_guard<std::mutex> lk(g_gmu);
        auto it = g_gwatch.find(id);
        if (it == g_gwatch.end()) return;
        w = std::move(it->second);
        g_gwatch.erase(it);
    }
    std::lock_guard<std::mutex> lk(w->call);  // a call under way ends first
    w->gone = true;
}

// ---- SPI ----

bool spi_attach(int bus, int cs, std::shared_ptr<SpiSlave> slave) {
    // Creates the bus with its first chip and names both for lookup: bus 1, chip select 0 gives
    // spi1 and spi1.0. An occupied chip select returns false and keeps the chip it has.
    std::lock_guard<std::mutex> lk(g_smu);
    auto& b = g_buses[bus];
    if (!b) {
        b = std::make_unique<Bus>();
        b->master.bus_num = s16(bus);
        snprintf(b->master.dev.name, sizeof b->master.dev.name, "spi%d", bus);
    }
    auto& s = b->slots[cs];
    if (s) return false;
    s = std::make_unique<Slot>();
    s->slave = std::move(slave);
    s->dev.master = &b->master;
    s->dev.chip_select = u8(cs);
    snprintf(s->dev.dev.name, sizeof s->dev.dev.name, "spi%d.%d", bus, cs);
    return true;
}

// Refuses while a reference to the chip is held, or one to the master when this is the bus's last
// chip, since erasing would free the struct behind a pointer still in use.
bool spi_detach(int bus, int cs) {
    std::lock_guard<std::mutex> lk(g_smu);
    auto b = g_buses.find(bus);
    if (b == g_buses.end()) return false;
    auto s = b->second->slots.find(cs);
    if (s == b->second->slots.end() || s->second->dev.dev.refs != 0) return false;
    if (b->second->slots.size() == 1 && b->second->master.dev.refs != 0) return false;
    b->second->slots.erase(s);
    if (b->second->slots.empty()) g_buses.erase(b);
    return true;
}

// ---- frame sync ----

void isp_sync_stop(int channel) {
    std::unique_ptr<Source> s;
    {
        std::lock_guard<std::mutex> lk(g_srcmu);
        auto it = g_sources.find(channel);
        if (it == g_sources.end()) return;
        // Taken out of the map first and joined without g_srcmu, because source_main needs that
        // mutex to publish next_at and could not reach its exit otherwise.
        s = std::move(it->second);
        g_sources.erase(it);
    }
    s->stop = true;
    pthread_join(s->thread, nullptr);
}

// Replaces any source the channel had; an fps of 0 or below just stops it.
void isp_sync_run(int channel, int fps) {
    isp_sync_stop(channel);
    if (fps <= 0) return;
    auto s = std::make_unique<Source>();
    s->channel = channel;
    s->fps = fps;
    s->t0 = mono_ns();
    // Same instant as k = 1 in source_main, set before the source enters the map so that
    // wait_syncs_delivered does not see 0, which would look overdue.
    s->next_at = s->t0 + kNs / fps;
    if (pthread_create(&s->thread, nullptr, source_main, s.get()) != 0) return;
    {
        std::lock_guard<std::mutex> lk(g_srcmu);
        g_sources[channel] = std::move(s);
    }
    settle();
}

void isp_sync_stop_all() {
    std::vector<int> channels;
    {
        std::lock_guard<std::mutex> lk(g_srcmu);
        for (auto& s : g_sources) channels.push_back(s.first);
    }
    for (int c : channels) isp_sync_stop(c);
}

void isp_sync_fire(int channel) { deliver(channel); }

bool isp_sync_registered() {
    std::lock_guard<std::mutex> lk(g_cbmu);
    return g_cb != nullptr;
}

namespace detail {

// Every source must have a next_at after now, meaning its earlier syncs were delivered. The limit
// of two seconds is real time, and its expiry is not reported.
void wait_syncs_delivered(int64_t now) {
    std::unique_lock<std::mutex> lk(g_srcmu);
    g_srccv.wait_for(lk, std::chrono::seconds(2), [now] {
        for (auto& s : g_sources)
            if (s.second->next_at <= now) return false;
        return true;
    });
}

int sync_clock_sleepers() {
    std::lock_guard<std::mutex> lk(g_srcmu);
    return int(g_sources.size());
}

// Names each line still requested, each reference still held and a callback still registered.
// isp_sync_registered takes g_cbmu after the other locks are released.
void bus_leftovers(std::vector<std::string>& out) {
    {
        std::lock_guard<std::mutex> lk(g_gmu);
        for (auto& l : g_lines)
            if (l.second.requested) out.push_back("gpio " + std::to_string(l.first) + " " + l.second.label);
    }
    {
        std::lock_guard<std::mutex> lk(g_smu);
        for (auto& b : g_buses) {
            if (b.second->master.dev.refs) out.push_back(std::string("spi ref ") + b.second->master.dev.name);
            for (auto& s : b.second->slots)
                if (s.second->dev.dev.refs) out.push_back(std::string("spi ref ") + s.second->dev.dev.name);
        }
    }
    if (isp_sync_registered()) out.push_back("isp sync callback");
}

// Forgets lines and their log. Watchers, attached chips and running sources stay.
void bus_reset() {
    std::lock_guard<std::mutex> lk(g_gmu);
    g_lines.clear();
    g_glog.clear();
}

}  // namespace detail
}  // namespace vxkernel

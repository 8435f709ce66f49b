/*
 * Simulates a USB pointer being plugged in and used. Plugging rewrites the device list, registers
 * mouse nodes and creates an event node, at once or after a lag of board time. The late node
 * appears when a tick finds its time come; ticks come from reads and polls of the mouse byte
 * stream and from the event accessors. A shell handler answers the firmware's grep of the device
 * list from the same file. The model, the stream's tick and the handler work on one shared state.
 */
#include "pointer_model.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>

#include "port_clock.h"
#include "shell_text.h"

namespace vxboard {

namespace {

const char kMice[] = "/dev/input/mice";
const int kEventNumber = 3;  // the first event node after the board's own

int64_t board_now_ns() {
    timespec ts;
    port_clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::string entry(const std::string& name, int mouse, int event) {
    return usb_input_entry("1a2b", "0c0d", "0110", name, "", mouse, event);
}

// A node that is only there (the mouse nodes: the firmware reads "mice").
class PresentDev : public vxsim::Device {};

}  // namespace

// "/dev/input/mice": a byte stream of 3-byte packets.
class MiceDev : public vxsim::Device {
public:
    explicit MiceDev(std::function<void()> tick) : tick_(std::move(tick)) {}
    ssize_t read(int fd, void* buf, size_t len) override {
        (void)fd;
        // Called before mu is taken: tick locks the State's mutex, and this way the two locks are
        // not nested.
        tick_();
        std::lock_guard<std::mutex> lk(mu);
        if (bytes.empty()) return -EAGAIN;
        size_t n = std::min(len, bytes.size());
        // Zero means no limit; a chunk of 2 splits a 3-byte packet over two reads.
        if (chunk) n = std::min(n, chunk);
        auto* out = static_cast<uint8_t*>(buf);
        for (size_t i = 0; i < n; ++i) {
            out[i] = bytes.front();
            bytes.pop_front();
        }
        return ssize_t(n);
    }
    short poll(int, short events) override {
        tick_();
        std::lock_guard<std::mutex> lk(mu);
        return short((bytes.empty() ? 0 : POLLIN) & events);
    }
    bool rings_ready() const override { return true; }  // mice_bytes rings
    std::mutex mu;
    std::deque<uint8_t> bytes;
    size_t chunk = 0;

private:
    std::function<void()> tick_;
};

// mu guards the plug state and the fault count, and the methods ending in _locked expect the
// caller to hold it; the byte stream has a mutex of its own.
struct PointerModel::State {
    std::mutex mu;
    std::shared_ptr<MiceDev> mice;
    PointerModel::Kind kind = Mouse;
    bool plugged = false;
    std::vector<std::string> mouse_nodes;
    std::unique_ptr<InputDeviceModel> events;
    int64_t event_due_ns = -1;  // the event node still to come
    int lookup_fails = 0;

    void publish_locked() {
        std::string text = kBoardInputDevices;
        if (plugged) {
            switch (kind) {
            case Mouse:
                text += entry("USB Optical Mouse", 0, kEventNumber);
                break;
            case TouchKtc:
                // Its mouse interface, then the touch interface the positions come from.
                text += entry("KTC IRTOUCH T600", 0, kEventNumber);
                text += entry("KTC IRTOUCH T600 Touch", 1, kEventNumber + 1);
                break;
            case TouchBoard:
                text += entry("Touch Technology Touch Board", 0, kEventNumber);
                break;
            case Zna1:
            case Zna2:
            case Znb:
                text += entry(std::string("KOVA Co.,Ltd. ") + (kind == Zna1   ? "ZNA-1"
                                                               : kind == Zna2 ? "ZNA-2"
                                                                              : "ZNB"),
                              0, kEventNumber);
                break;
            case Unknown:
                text += entry("Generic Pointer Panel", 0, kEventNumber);
                text += entry("Generic Pointer Panel Pen", 1, kEventNumber + 1);
                break;
            }
        }
        vxsim::write_file(kInputDeviceList, text);
    }

    // The event node the firmware reads: the touch interface's for the KTC frame.
    std::string event_path_locked() const {
        return "/dev/input/event" + std::to_string(kind == TouchKtc ? kEventNumber + 1 : kEventNumber);
    }

    void tick() {
        std::lock_guard<std::mutex> lk(mu);
        // A negative due time means no event node is awaited; otherwise the first tick at or after
        // that time makes it, not the passing of the time itself.
        if (event_due_ns < 0 || board_now_ns() < event_due_ns) return;
        event_due_ns = -1;
        events = std::make_unique<InputDeviceModel>(event_path_locked(), "pointer");
    }

    bool run(const std::string& cmd, vxsim::ShellResult& r);
};

PointerModel::PointerModel() : st_(std::make_shared<State>()) {
    // The state owns the stream and the stream owns this callback, so a strong pointer here would
    // close a cycle and neither would be freed.
    std::weak_ptr<State> w = st_;
    st_->mice = std::make_shared<MiceDev>([w] {
        if (auto s = w.lock()) s->tick();
    });
    vxsim::dev_register(kMice, st_->mice);
    {
        std::lock_guard<std::mutex> lk(st_->mu);
        st_->publish_locked();
    }
    handler_ = vxsim::shell_add([st = st_](const std::string& cmd, vxsim::ShellResult& r) { return st->run(cmd, r); });
}

PointerModel::~PointerModel() {
    // The handler goes first, as it would otherwise answer lookups while the devices are being
    // removed.
    vxsim::shell_remove(handler_);
    unplug();
    vxsim::dev_unregister(kMice);
    std::remove(vxsim::host_path(kMice).c_str());
}

void PointerModel::plug(Kind kind, int64_t event_lag_ns) {
    // Clears an earlier device; it locks mu itself, so it has to run before the lock below.
    unplug();
    std::lock_guard<std::mutex> lk(st_->mu);
    st_->kind = kind;
    st_->plugged = true;
    st_->publish_locked();
    st_->mouse_nodes = {"/dev/input/mouse0"};
    if (kind == TouchKtc || kind == Unknown) st_->mouse_nodes.push_back("/dev/input/mouse1");
    for (auto& p : st_->mouse_nodes) vxsim::dev_register(p, std::make_shared<PresentDev>());
    // A lag of 500000000 lets the event node appear from half a second of board time after the
    // plug.
    st_->event_due_ns = board_now_ns() + event_lag_ns;
    if (event_lag_ns == 0) {
        st_->event_due_ns = -1;
        st_->events = std::make_unique<InputDeviceModel>(st_->event_path_locked(), "pointer");
    }
}

void PointerModel::unplug() {
    // Declared before the lock, so it is destroyed after mu is released: the event node's own
    // unplug then runs without mu held.
    std::unique_ptr<InputDeviceModel> gone;
    std::lock_guard<std::mutex> lk(st_->mu);
    if (!st_->plugged) return;
    st_->plugged = false;
    // Drops an event node still to come, so a later tick cannot create it for a device already
    // pulled out.
    st_->event_due_ns = -1;
    gone = std::move(st_->events);
    for (auto& p : st_->mouse_nodes) {
        vxsim::dev_unregister(p);
        std::remove(vxsim::host_path(p).c_str());
    }
    st_->mouse_nodes.clear();
    st_->publish_locked();
}

bool PointerModel::event_node_ready() {
    st_->tick();
    std::lock_guard<std::mutex> lk(st_->mu);
    return st_->events != nullptr;
}

// The state keeps ownership: the pointer is null until the node exists and must not be used after
// the next plug or unplug.
InputDeviceModel* PointerModel::events() {
    st_->tick();
    std::lock_guard<std::mutex> lk(st_->mu);
    return st_->events.get();
}

void PointerModel::mice(uint8_t buttons, int8_t dx, int8_t dy) {
    // Bit 3 is set in the first byte, and bits 4 and 5 carry the signs of dx and dy: buttons 1, dx
    // -2, dy 5 gives 0x19 0xFE 0x05.
    mice_bytes({uint8_t(0x08 | (buttons & 7) | (dx < 0 ? 0x10 : 0) | (dy < 0 ? 0x20 : 0)), uint8_t(dx), uint8_t(dy)});
}

void PointerModel::mice_bytes(const std::vector<uint8_t>& bytes) {
    {
        std::lock_guard<std::mutex> lk(st_->mice->mu);
        st_->mice->bytes.insert(st_->mice->bytes.end(), bytes.begin(), bytes.end());
    }
    vxsim::dev_ready();
}

size_t PointerModel::mice_pending() const {
    std::lock_guard<std::mutex> lk(st_->mice->mu);
    return st_->mice->bytes.size();
}

void PointerModel::chunk(size_t max_bytes) {
    std::lock_guard<std::mutex> lk(st_->mice->mu);
    st_->mice->chunk = max_bytes;
}

void PointerModel::touch(uint16_t type, uint16_t code, int32_t value) {
    if (auto* e = events()) e->push_event(type, code, value);
}

void PointerModel::pen(uint8_t pen_event, uint16_t x, uint16_t y) { push_pen_report(events(), pen_event, x, y); }

void PointerModel::shortcut(uint8_t command) { push_shortcut_report(events(), command); }

void PointerModel::fail_lookups(int n) {
    std::lock_guard<std::mutex> lk(st_->mu);
    st_->lookup_fails = n;
}

// Returns false with r untouched for a command of another shape, and true once it has given an
// answer, a forced failure included.
bool PointerModel::State::run(const std::string& cmd, vxsim::ShellResult& r) {
    // cat FILE | grep -nr PAT [| awk '{print $3}'], as the board's busybox runs it.
    auto pipe = shell_split(cmd, "|");
    if (pipe.size() < 2 || pipe.size() > 3) return false;
    auto cat = vxsim::shell_words(pipe[0]), grep = vxsim::shell_words(pipe[1]);
    if (cat.size() != 2 || cat[0] != "cat" || cat[1] != kInputDeviceList) return false;
    if (grep.size() != 3 || grep[0] != "grep" || grep[1] != "-nr") return false;
    if (pipe.size() == 3 && vxsim::shell_words(pipe[2]) != std::vector<std::string>{"awk", "{print $3}"}) return false;
    {
        std::lock_guard<std::mutex> lk(mu);
        if (take_failure(lookup_fails)) {
            r.exit_code = 1;
            return true;
        }
    }
    bool ok = false;
    auto lines = text_lines(vxsim::read_file(kInputDeviceList, &ok));
    r.out.clear();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!grep_match(lines[i], grep[2], false)) continue;
        // grep's line number is glued to the first field, so a line such as "25:H: Handlers=mouse0
        // event3" has event3 as its third field.
        std::string line = std::to_string(i + 1) + ":" + lines[i];
        if (pipe.size() == 2) {
            r.out += line + "\n";
            continue;
        }
        // awk's fields: runs of blanks split, quotes are text.
        std::vector<std::string> f;
        for (size_t p = 0; (p = line.find_first_not_of(" \t", p)) != std::string::npos;) {
            // At the end of the line e is npos: substr takes the rest, and the next search from
            // npos ends the loop.
            const size_t e = line.find_first_of(" \t", p);
            f.push_back(line.substr(p, e - p));
            p = e;
        }
        // A line with fewer than three fields still yields an empty line.
        r.out += (f.size() >= 3 ? f[2] : "") + "\n";
    }
    r.exit_code = ok ? 0 : 1;
    return true;
}

}  // namespace vxboard

// The soak's growth check of what the board holds for the camera program:
// samples of the console's "leftovers", each with the board state it was
// taken in, compared early against late within one state only (a recording
// holds buffers a camera in standby does not, and is no leak).
#ifndef VX_SOAK_LEAKS_H
#define VX_SOAK_LEAKS_H

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace vxsoak {

struct Sample {
    int64_t board_ms;
    long rss_kb;
    long gui_rss_kb;
    std::string state;                 // the board's state the counts were taken in
    std::map<std::string, long> held;  // leftover kind -> count
};

// "[3 ION buffers] [threads 18 (...)]" -> {"# ION buffers": 3, "threads #": 18}
inline std::map<std::string, long> parse_leftovers(const std::string& answer) {
    std::map<std::string, long> out;
    for (size_t at = answer.find('['); at != std::string::npos; at = answer.find('[', at + 1)) {
        std::string item = answer.substr(at + 1, answer.find(']', at) - at - 1);
        item = item.substr(0, item.find(" ("));  // thread names
        std::string kind;
        long n = -1;
        for (size_t i = 0; i < item.size();) {
            if (isdigit(static_cast<unsigned char>(item[i]))) {
                n = strtol(item.c_str() + i, nullptr, 10);  // the count comes last
                kind += '#';
                while (i < item.size() && isdigit(static_cast<unsigned char>(item[i]))) ++i;
            } else {
                kind += item[i++];
            }
        }
        out[kind] += n < 0 ? 1 : n;
    }
    return out;
}

// The state the counts depend on, from an answer to "status": the plugs, the
// camera on, streaming, recording.
inline std::string board_state(const std::string& status) {
    std::string s;
    for (const char* f : {"monitor=", "sd=", "stick=", "usb_streaming=", "camera_led=", "recording="}) {
        const size_t at = status.find(f);
        if (at != std::string::npos) s += status.substr(at, status.find(' ', at) - at) + " ";
    }
    return s;
}

// The camera's USB function is open while the program holds the gadget node,
// the one video node the leftovers list.
inline bool usb_function_open(const std::map<std::string, long>& held) { return held.count("/dev/video# open #") != 0; }

// What runs, as the leftovers show it: the display path (the live picture or
// a playback on the monitor) and an encoder (USB streaming, the wireless
// display, a recording) hold buffers while they run, and a camera that is on
// may run either, both or neither. The camera's USB function holds the
// gadget node, its descriptors and its threads while it is open, whether a
// host streams or not.
inline std::string pipeline_state(const std::map<std::string, long>& held) {
    const auto runs = [&](const char* kind) { return held.count(kind) ? "yes " : "no "; };
    return std::string("display=") + runs("display device #") + "encoder=" + runs("video encoder channel #") +
           "usb_function=" + (usb_function_open(held) ? "open " : "closed ");
}

// A capture frame is only held by something that takes frames: the display,
// an encoder or the USB stream. One held while none of them runs, in two
// samples in a row (a stop in progress may still hold one), is a frame no one
// will give back.
inline std::string stray_frames(const std::vector<Sample>& samples) {
    const auto stray = [](const Sample& s) {
        const auto frames = s.held.find("# capture frames held");
        return frames != s.held.end() && frames->second > 0 && s.state.find("usb_streaming=no") != std::string::npos &&
               s.state.find("display=no encoder=no") != std::string::npos;
    };
    const size_t n = samples.size();
    if (n < 2 || !stray(samples[n - 2]) || !stray(samples[n - 1])) return "";
    return "capture frames held with no display, encoder or USB stream running, since board " +
           std::to_string(samples[n - 2].board_ms) + " ms";
}

// The least and the most of a count seen.
struct Range {
    long lo = 0, hi = 0;
    bool seen = false;
    void add(long v) {
        lo = seen ? std::min(lo, v) : v;
        hi = seen ? std::max(hi, v) : v;
        seen = true;
    }
};

// The samples of the run's first third and of its last, the middle left out.
struct Thirds {
    explicit Thirds(const std::vector<Sample>& samples)
        : t0(samples.empty() ? 0 : samples.front().board_ms),
          span(samples.empty() ? 0 : samples.back().board_ms - t0) {}
    // `early` for a sample of the first third, `late` for one of the last, else null.
    template <class M>
    M* side(const Sample& s, M& early, M& late) const {
        if (s.board_ms - t0 <= span / 3) return &early;
        return s.board_ms - t0 >= 2 * span / 3 ? &late : nullptr;
    }
    int64_t t0, span;
};

// Nothing the board holds grows from the first third of the run to the last:
// in the same board state, the least held late must not exceed the most held
// early by more than a small margin. The fault, or empty.
inline std::string leak_growth(const std::vector<Sample>& samples) {
    if (samples.size() < 6) return "";
    const Thirds thirds(samples);
    std::map<std::string, std::map<std::string, Range>> early, late;  // state -> kind -> counts
    for (const Sample& s : samples) {
        auto* side = thirds.side(s, early, late);
        if (!side) continue;
        for (const auto& [kind, n] : s.held) (*side)[s.state][kind].add(n);
    }
    for (const auto& [state, kinds] : late) {
        const auto e = early.find(state);
        if (e == early.end()) continue;
        for (const auto& [kind, counts] : kinds) {
            const auto k = e->second.find(kind);
            const long before = k == e->second.end() ? 0 : k->second.hi;
            if (counts.lo > before + std::max(2L, before / 10))
                return "leftover \"" + kind + "\" grew from at most " + std::to_string(before) + " to at least " +
                       std::to_string(counts.lo) + " (" + state + ")";
        }
    }
    return "";
}

// Each program's resident memory compared within one board state, the
// first third of the run against the last: a camera that streams 4K late
// and idled early says nothing, the same state late and early does. One
// line per state seen in both: "STATE: early MIN-MAX MB, late MIN-MAX MB".
inline std::vector<std::string> rss_by_state(const std::vector<Sample>& samples, bool gui) {
    const Thirds thirds(samples);
    std::map<std::string, Range> early, late;  // state -> kB
    for (const Sample& s : samples) {
        const long rss = gui ? s.gui_rss_kb : s.rss_kb;
        auto* side = thirds.side(s, early, late);
        if (side && rss > 0) (*side)[s.state].add(rss);
    }
    const auto mb = [](const Range& r) {
        return std::to_string(r.lo / 1024) + "-" + std::to_string(r.hi / 1024) + " MB";
    };
    std::vector<std::string> out;
    for (const auto& [state, e] : early) {
        const auto l = late.find(state);
        if (l != late.end()) out.push_back(state + ": early " + mb(e) + ", late " + mb(l->second));
    }
    return out;
}

}  // namespace vxsoak

#endif

// The board's USB port for a pointer device, shared by the two programs of a
// board: the camera's process holds the console, where a person plugs a
// mouse or a pen tablet and moves it; the front-end's process holds the
// device nodes its program reads ("/dev/input/mice", the event node, the
// device list: PointerModel). The console's side writes what is plugged to
// kPlugFile, which a front-end that starts later reads, and sends every change
// as one datagram to the socket the front-end's side listens on:
//   "plug KIND" | "unplug" | "mice BUTTONS DX DY" (a mousedev packet: Y up) |
//   "pen EVENT X Y" (a tablet data report) | "shortcut N" (its shortcut report)
#ifndef VXBOARD_POINTER_PORT_H
#define VXBOARD_POINTER_PORT_H

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "pointer_model.h"

namespace vxboard {

namespace pointer_port {
constexpr const char* kSocket = "/.board/input";      // board path of the front-end's socket
constexpr const char* kPlugFile = "/.board/pointer";  // the device plugged: a kind's name
// The devices the port takes by name: "none", "mouse", "zna1", "zna2", "znb".
bool parse_kind(const std::string& name, bool* plugged, PointerModel::Kind* kind);
}  // namespace pointer_port

// The console's side.
class PointerPort {
public:
    // With the device the board's set-up plugs ("none" for none).
    explicit PointerPort(const std::string& kind);
    ~PointerPort();
    PointerPort(const PointerPort&) = delete;
    PointerPort& operator=(const PointerPort&) = delete;

    // A console line whose first word is "pointer" or "pen" (the rest in
    // `in`); the answer begins "ok" or "error".
    std::string command(const std::string& op, std::istringstream& in);
    static const char* help();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// The front-end's side: the device nodes (a PointerModel) with what the
// plug file names plugged, fed by the console's datagrams on a thread of its
// own. `each_pass` runs on that thread after every datagram and at least
// once a second.
class PointerPortDevices {
public:
    explicit PointerPortDevices(std::function<void()> each_pass = nullptr);
    ~PointerPortDevices();
    PointerPortDevices(const PointerPortDevices&) = delete;
    PointerPortDevices& operator=(const PointerPortDevices&) = delete;

    bool listening() const;
    PointerModel& model();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace vxboard

#endif

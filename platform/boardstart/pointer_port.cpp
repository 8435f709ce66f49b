// The pointer port's two sides: the console's (what is plugged, the buttons
// held and where the pen is, and the datagrams to the front-end) and the
// front-end's (the device nodes the datagrams feed).
#include "pointer_port.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "sim.h"

namespace vxboard {

namespace {

// The tablet's data report events and its shortcut report.
constexpr int kPenHover = 0x10;
constexpr int kPenTip = 0x11;
constexpr int kPenSide = 0x13;
// The tablet's surface in its own units (the front-end maps it onto the screen).
constexpr int kTabletW = 16000;
constexpr int kTabletH = 10000;
// With steps of at most 127, 4000 pixels make 32 packets, whose text of under 400 bytes fits the
// receiver's 1024-byte buffer.
constexpr int kMaxMove = 4000;  // pixels in one "pointer move"

// One row for a name the port takes. In the "none" row the model kind is a filler: plugged is
// false there, and the front-end's side tests that first.
struct Kind {
    const char* name;
    bool plugged;
    PointerModel::Kind kind;
};
const Kind kKinds[] = {{"none", false, PointerModel::Mouse},
                       {"mouse", true, PointerModel::Mouse},
                       {"zna1", true, PointerModel::Zna1},
                       {"zna2", true, PointerModel::Zna2},
                       {"znb", true, PointerModel::Znb}};

// A whole decimal number within [lo, hi].
bool parse_int(const std::string& s, int lo, int hi, int* out) {
    char* end = nullptr;
    const long v = strtol(s.c_str(), &end, 10);
    // An empty string would otherwise pass as 0, since strtol stops at its end at once. "12x"
    // leaves end at the x, and a number too large for long comes back as the type's limit, which
    // the range test refuses.
    if (s.empty() || *end || v < lo || v > hi) return false;
    *out = int(v);
    return true;
}

// The socket's address; false when the sandbox's path is too long for one.
bool socket_address(sockaddr_un* addr) {
    *addr = sockaddr_un{};
    addr->sun_family = AF_UNIX;
    const std::string path = vxsim::host_path(pointer_port::kSocket);
    // The >= keeps one byte of sun_path for the terminating zero that the copy below includes.
    if (path.size() >= sizeof addr->sun_path) return false;
    memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A button's bit in the mousedev packet; 0 for an unknown name.
uint8_t button_bit(const std::string& name) {
    return name == "left" ? 1 : name == "right" ? 2 : name == "middle" ? 4 : 0;
}

}  // namespace

// The outputs are written on a match and left as they were on false, so callers test the result
// before they use them.
bool pointer_port::parse_kind(const std::string& name, bool* plugged, PointerModel::Kind* kind) {
    for (const Kind& k : kKinds)
        if (name == k.name) {
            *plugged = k.plugged;
            *kind = k.kind;
            return true;
        }
    return false;
}

// The console's picture of the device. command() holds mu for a whole command, the waits in plug
// and click included, so two console lines cannot mix their datagrams.
struct PointerPort::Impl {
    std::mutex mu;
    std::string kind = "none";
    uint8_t buttons = 0;
    bool pen_down = false;
    int pen_x = kTabletW / 2, pen_y = kTabletH / 2;
    // An unbound datagram socket: each message names its receiver, so the front-end may start or
    // restart without a reconnect here.
    int fd = -1;

    bool tablet() const { return kind.compare(0, 3, "zna") == 0 || kind == "znb"; }

    // One datagram to the front-end.
    std::string send(const std::string& msg) {
        sockaddr_un addr;
        if (!socket_address(&addr)) return "error the sandbox path is too long for a socket";
        // MSG_DONTWAIT keeps a front-end with a full queue from blocking the console; that case
        // comes back as EAGAIN and gets its own answer. Other failures are reported as a missing
        // front-end.
        if (sendto(fd, msg.data(), msg.size(), MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr),
                   sizeof addr) == ssize_t(msg.size()))
            return "ok";
        if (errno == EAGAIN) return "error the front-end takes no input";
        return "error no front-end on the board";
    }

    // The state and the plug file change before anything is sent, so an error answer does not undo
    // the plugging: a front-end that starts later reads the new kind from the file.
    std::string plug(const std::string& name) {
        bool plugged = false;
        PointerModel::Kind k;
        if (!pointer_port::parse_kind(name, &plugged, &k)) return "error pointer plug mouse|zna1|zna2|znb";
        // Another device comes out first, as a hand changes them: a moment
        // with none plugged, which the front-end sees.
        const bool swap = plugged && kind != "none" && kind != name;
        kind = name;
        buttons = 0;
        pen_down = false;
        vxsim::write_file(pointer_port::kPlugFile, kind + "\n");
        if (swap) {
            const std::string r = send("unplug");
            if (r != "ok") return r;
            usleep(200 * 1000);
        }
        return send(plugged ? "plug " + kind : "unplug");
    }

    // Packets of at most 127 each way, Y up as mousedev sends them.
    std::string move(int dx, int dy) {
        std::string msg = "mice";
        // The loop body runs once even for (0, 0), which is how a button change without motion is
        // sent. With no button held, move(300, -10) gives "mice 0 127 10 0 127 0 0 46 0": three
        // packets in one datagram.
        do {
            const int sx = std::clamp(dx, -127, 127), sy = std::clamp(dy, -127, 127);
            msg += " " + std::to_string(buttons) + " " + std::to_string(sx) + " " + std::to_string(-sy);
            dx -= sx;
            dy -= sy;
        } while (dx != 0 || dy != 0);
        return send(msg);
    }

    // Keeps the place as well as sending it, because "pen up" comes without coordinates and
    // reports the last one.
    std::string pen(int event, int x, int y) {
        pen_x = x;
        pen_y = y;
        return send("pen " + std::to_string(event) + " " + std::to_string(x) + " " + std::to_string(y));
    }

    std::string pointer_cmd(std::istringstream& in);
    std::string pen_cmd(std::istringstream& in);
};

PointerPort::PointerPort(const std::string& kind) : d_(new Impl) {
    d_->fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    bool plugged = false;
    PointerModel::Kind k;
    // An unknown name counts as nothing plugged. No datagram goes out here; the front-end's side
    // learns the device from the file when it starts.
    d_->kind = pointer_port::parse_kind(kind, &plugged, &k) ? kind : "none";
    vxsim::write_file(pointer_port::kPlugFile, d_->kind + "\n");
}

PointerPort::~PointerPort() {
    if (d_->fd >= 0) close(d_->fd);
}

std::string PointerPort::Impl::pointer_cmd(std::istringstream& in) {
    std::string op, a, b;
    in >> op >> a >> b;
    if (op == "plug") return plug(a);
    if (op == "unplug") return plug("none");
    // Plugging is handled above this test, since it must work with nothing plugged; what follows
    // needs a device.
    if (kind == "none") return "error no pointer device plugged (pointer plug mouse)";
    if (op == "move") {
        int dx = 0, dy = 0;
        if (!parse_int(a, -kMaxMove, kMaxMove, &dx) || !parse_int(b, -kMaxMove, kMaxMove, &dy))
            return "error pointer move DX DY (each within 4000)";
        return move(dx, dy);
    }
    if (op == "press" || op == "release" || op == "click") {
        // Without a name, release lets go of all three buttons (7 = 1 + 2 + 4), while press and
        // click take the left one.
        const uint8_t bit = a.empty() ? (op == "release" ? 7 : 1) : button_bit(a);
        if (!bit) return "error pointer " + op + " [left|right|middle]";
        if (op == "release") {
            buttons = uint8_t(buttons & ~bit);
            return move(0, 0);
        }
        buttons = uint8_t(buttons | bit);
        // The press goes out as a packet without motion. A click then holds the button for 100 ms
        // before its release packet, so the two states arrive apart; if the press fails, the click
        // ends here with the button still marked as held.
        const std::string r = move(0, 0);
        if (op == "press" || r != "ok") return r;
        usleep(100 * 1000);
        buttons = uint8_t(buttons & ~bit);
        return move(0, 0);
    }
    return "error pointer plug|unplug|move|press|release|click";
}

std::string PointerPort::Impl::pen_cmd(std::istringstream& in) {
    std::string op, a, b;
    in >> op >> a >> b;
    if (!tablet()) return "error no tablet plugged (pointer plug zna1)";
    if (op == "up") {
        pen_down = false;
        return pen(kPenHover, pen_x, pen_y);
    }
    if (op == "shortcut") {
        int n = 0;
        if (!parse_int(a, 0, 255, &n)) return "error pen shortcut N (0-255)";
        return send("shortcut " + std::to_string(n));
    }
    int x = 0, y = 0;
    if (op != "down" && op != "move" && op != "erase") return "error pen down|move|up|erase|shortcut";
    if (!parse_int(a, 0, kTabletW, &x) || !parse_int(b, 0, kTabletH, &y))
        return "error pen " + op + " X Y (0-16000 0-10000)";
    // An erase leaves pen_down alone, so a following move is still sent as tip or hover according
    // to the last down or up.
    if (op == "erase") return pen(kPenSide, x, y);
    if (op == "move") return pen(pen_down ? kPenTip : kPenHover, x, y);
    // A pen coming down is seen hovering over the place first.
    if (!pen_down) {
        // pen_down is set after this report succeeds, so a failed hover leaves the pen up and the
        // next "down" begins with a hover again.
        const std::string r = pen(kPenHover, x, y);
        if (r != "ok") return r;
    }
    pen_down = true;
    return pen(kPenTip, x, y);
}

std::string PointerPort::command(const std::string& op, std::istringstream& in) {
    std::lock_guard<std::mutex> lk(d_->mu);
    return op == "pen" ? d_->pen_cmd(in) : d_->pointer_cmd(in);
}

// ---- the front-end's side ----

namespace {

// A whole decimal number within [lo, hi], the next word of `in`.
bool read_int(std::istringstream& in, long lo, long hi, long* out) {
    std::string w;
    if (!(in >> w)) return false;
    char* end = nullptr;
    *out = strtol(w.c_str(), &end, 10);
    // On false, *out may already hold the refused value; callers use it after a true result.
    return !w.empty() && !*end && *out >= lo && *out <= hi;
}

}  // namespace

// Once the constructor has started the thread, plugged and kind belong to that thread, so they
// need no lock.
struct PointerPortDevices::Impl {
    PointerModel model;
    bool plugged = false;
    PointerModel::Kind kind = PointerModel::Mouse;
    std::function<void()> each_pass;
    int fd = -1;
    int wake[2] = {-1, -1};
    std::thread thread;

    // Any failure leaves fd at -1, which makes listening() false and keeps the constructor from
    // starting the thread.
    void listen() {
        vxsim::make_dirs("/.board");
        sockaddr_un addr;
        if (!socket_address(&addr) || pipe2(wake, O_CLOEXEC) != 0) return;
        fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        // A socket file left by an earlier run would make bind fail with the address in use.
        unlink(addr.sun_path);
        // Only the owner may move the pointer.
        const mode_t old = umask(077);
        const int r = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // The mask belongs to the whole process, so it is put back right after bind has created
        // the socket file.
        umask(old);
        if (r != 0) {
            fprintf(stderr, "board: no pointer port at %s\n", addr.sun_path);
            close(fd);
            fd = -1;
        }
    }

    void plug(const std::string& name) {
        bool now = false;
        PointerModel::Kind k;
        if (!pointer_port::parse_kind(name, &now, &k)) return;
        if (!now) {
            // A repeated kind is skipped, because one change can arrive twice: from the plug file
            // at start and from a datagram queued meanwhile. A different kind replaces the plugged
            // one.
            model.unplug();
        } else if (!plugged || kind != k) {
            model.plug(k);
            kind = k;
        }
        plugged = now;
    }

    // One datagram of the console's side; what does not parse is dropped.
    void apply(const std::string& msg) {
        std::istringstream in(msg);
        std::string op;
        in >> op;
        long a = 0, b = 0, c = 0;
        if (op == "plug") {
            std::string name;
            if (in >> name && name != "none") plug(name);
        } else if (op == "unplug") {
            plug("none");
        } else if (op == "mice") {
            // Reads button and motion triples until the words run out or one is out of range; the
            // triples before a bad one have already been applied.
            while (read_int(in, 0, 7, &a) && read_int(in, -127, 127, &b) && read_int(in, -127, 127, &c))
                model.mice(uint8_t(a), int8_t(b), int8_t(c));
        } else if (op == "pen") {
            if (read_int(in, 0, 255, &a) && read_int(in, 0, 65535, &b) && read_int(in, 0, 65535, &c))
                model.pen(uint8_t(a), uint16_t(b), uint16_t(c));
        } else if (op == "shortcut") {
            if (read_int(in, 0, 255, &a)) model.shortcut(uint8_t(a));
        }
    }

    void run() {
        char buf[1024];
        for (;;) {
            pollfd p[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            // The one-second limit lets each_pass run with no input. After an interrupted poll
            // revents is still 0 from the initialiser, so the pass goes on without reading.
            const int n = poll(p, 2, 1000);
            if (n < 0 && errno != EINTR) return;
            // The destructor's byte in the pipe ends the loop, ahead of any datagram still
            // waiting.
            if (p[1].revents) return;
            if (n > 0 && p[0].revents) {
                const ssize_t len = recv(fd, buf, sizeof buf, 0);
                if (len > 0) apply(std::string(buf, size_t(len)));
            }
            if (each_pass) each_pass();
        }
    }
};

PointerPortDevices::PointerPortDevices(std::function<void()> each_pass) : d_(new Impl) {
    Impl& p = *d_;
    p.each_pass = std::move(each_pass);
    // The socket is bound before the plug file is read, while the console writes the file before
    // it sends. A device plugged in between is therefore found in the file or waits in the
    // socket's queue.
    p.listen();
    // What was plugged before this side came up.
    std::istringstream plug(vxsim::read_file(pointer_port::kPlugFile));
    std::string name;
    if (plug >> name) p.plug(name);
    // Started last, so the plug call above cannot run beside the thread's own. Without a socket
    // there is no thread, and each_pass is not called.
    if (p.fd >= 0) p.thread = std::thread([&p] { p.run(); });
}

PointerPortDevices::~PointerPortDevices() {
    Impl& p = *d_;
    if (p.thread.joinable()) {
        if (write(p.wake[1], "x", 1) != 1) {}
        // The thread polls fd and the pipe, so it must have ended before they are closed below.
        p.thread.join();
    }
    if (p.fd >= 0) {
        close(p.fd);
        sockaddr_un addr;
        if (socket_address(&addr)) unlink(addr.sun_path);
    }
    // Done apart from the socket, since the pipe may exist even when the socket could not be made.
    for (int f : p.wake)
        if (f >= 0) close(f);
}

bool PointerPortDevices::listening() const { return d_->fd >= 0; }
PointerModel& PointerPortDevices::model() { return d_->model; }

}  // namespace vxboard

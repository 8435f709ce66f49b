// The front-end's share of the simulated board, up before the program's main
// (the link's --wrap=main) as the board's drivers are up before its start-up
// script starts the program: the display driver "/dev/disp", whose layer for
// the framebuffer goes into the framebuffer's header for the camera's video
// output to show, and the device nodes of the USB pointer port (PointerModel)
// with what the board's console plugs and moves there (pointer_port.h).
// The camera's process owns the board and brings the framebuffer up; a
// front-end that starts first finds it a moment later. The program ends by
// _exit or a signal: nothing here has to run at its end.
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "disp_model.h"
#include "pointer_model.h"
#include "pointer_port.h"
#include "sim.h"
#include "storage_model.h"
#include "ui_framebuffer.h"

namespace {

using vxboard::PointerModel;

// A whole decimal number within [lo, hi].
bool read_int(std::istringstream& in, long lo, long hi, long* out) {
    std::string w;
    if (!(in >> w)) return false;
    char* end = nullptr;
    *out = strtol(w.c_str(), &end, 10);
    return !w.empty() && !*end && *out >= lo && *out <= hi;
}

class FrontBoard {
public:
    FrontBoard() {
        disp_.on_set([this](unsigned screen, const disp_layer_config& c) {
            if (screen != 0 || c.info.mode != LAYER_MODE_BUFFER) return;
            std::lock_guard<std::mutex> lk(mu_);
            layer_.enabled = c.enable != 0;
            layer_.number = int(c.channel * 4 + c.layer_id);
            layer_.alpha_mode = c.info.alpha_mode;
            layer_.alpha_value = c.info.alpha_value;
            mirror_locked();
        });
        listen();
        bool plugged = false;
        PointerModel::Kind kind;
        std::istringstream plug(vxsim::read_file(vxboard::pointer_port::kPlugFile));
        std::string name;
        if (plug >> name && vxboard::pointer_port::parse_kind(name, &plugged, &kind) && plugged) this->plug(kind);
        if (fd_ >= 0) thread_ = std::thread([this] { run(); });
    }

private:
    void listen() {
        vxsim::make_dirs("/.board");
        const std::string path = vxsim::host_path(vxboard::pointer_port::kSocket);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (path.size() >= sizeof addr.sun_path) return;
        memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return;
        unlink(path.c_str());
        // Only the owner may move the pointer.
        const mode_t old = umask(077);
        const int r = bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        umask(old);
        if (r != 0) {
            fprintf(stderr, "board: no pointer port at %s\n", path.c_str());
            close(fd_);
            fd_ = -1;
        }
    }

    // The layer into the framebuffer's header, once the board has set the
    // framebuffer up (again, after a restart of the camera's process).
    void mirror_locked() {
        if (!fb_.attached()) fb_.attach(vxsim::host_path(vxsim::kUiFbPath));
        if (!fb_.attached()) return;
        const vxsim::UiFramebuffer::Layer now = fb_.layer();
        if (now.enabled != layer_.enabled || now.number != layer_.number || now.alpha_mode != layer_.alpha_mode ||
            now.alpha_value != layer_.alpha_value)
            fb_.set_layer(layer_);
    }

    void plug(PointerModel::Kind kind) {
        if (plugged_ && kind_ == kind) return;
        pointer_.plug(kind);
        plugged_ = true;
        kind_ = kind;
    }

    // One datagram of the console's side.
    void apply(const std::string& msg) {
        std::istringstream in(msg);
        std::string op;
        in >> op;
        long a = 0, b = 0, c = 0;
        if (op == "plug") {
            std::string name;
            bool plugged = false;
            PointerModel::Kind kind;
            if (in >> name && vxboard::pointer_port::parse_kind(name, &plugged, &kind) && plugged) plug(kind);
        } else if (op == "unplug") {
            pointer_.unplug();
            plugged_ = false;
        } else if (op == "mice") {
            while (read_int(in, 0, 7, &a) && read_int(in, -127, 127, &b) && read_int(in, -127, 127, &c))
                pointer_.mice(uint8_t(a), int8_t(b), int8_t(c));
        } else if (op == "pen") {
            if (read_int(in, 0, 255, &a) && read_int(in, 0, 65535, &b) && read_int(in, 0, 65535, &c))
                pointer_.pen(uint8_t(a), uint16_t(b), uint16_t(c));
        } else if (op == "shortcut") {
            if (read_int(in, 0, 255, &a)) pointer_.shortcut(uint8_t(a));
        }
    }

    void run() {
        char buf[1024];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            const int n = poll(&p, 1, 1000);
            if (n < 0 && errno != EINTR) return;
            if (n > 0) {
                const ssize_t len = recv(fd_, buf, sizeof buf, 0);
                if (len > 0) apply(std::string(buf, size_t(len)));
            }
            std::lock_guard<std::mutex> lk(mu_);
            mirror_locked();
        }
    }

    vxboard::DispModel disp_;
    PointerModel pointer_;
    vxboard::StorageView storage_;  // the media the camera's board holds
    bool plugged_ = false;
    PointerModel::Kind kind_ = PointerModel::Mouse;
    std::mutex mu_;
    vxsim::UiFramebuffer fb_;
    vxsim::UiFramebuffer::Layer layer_;
    int fd_ = -1;
    std::thread thread_;
};

FrontBoard* g_board = nullptr;

}  // namespace

extern "C" int __real_main(int argc, char** argv);

extern "C" int __wrap_main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);  // line by line, as on the board's serial console
    g_board = new FrontBoard;
    return __real_main(argc, argv);
}

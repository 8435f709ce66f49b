// The front-end's share of the simulated board, up before the program's main
// (the link's --wrap=main) as the board's drivers are up before its start-up
// script starts the program: the display driver "/dev/disp", whose layer for
// the framebuffer goes into the framebuffer's header for the camera's video
// output to show, and the device nodes of the USB pointer port with what the
// board's console plugs and moves there (pointer_port.h).
// The camera's process owns the board and sets the framebuffer up; a
// front-end that starts first finds it a moment later. The program ends by
// _exit or a signal: nothing here has to run at its end, but in an
// AddressSanitizer build a SIGTERM first runs the leak check the sanitizer
// would run at a normal exit (status 23 when it finds one).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "disp_model.h"
#include "pointer_port.h"
#include "sim.h"
#include "storage_model.h"
#include "ui_framebuffer.h"

namespace {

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
        port_ = std::make_unique<vxboard::PointerPortDevices>([this] {
            std::lock_guard<std::mutex> lk(mu_);
            mirror_locked();
        });
    }

private:
    // The layer into the framebuffer's header once the board has set the
    // framebuffer up, and again after the camera's process set it up anew.
    void mirror_locked() {
        if (!fb_.attached()) fb_.attach(vxsim::host_path(vxsim::kUiFbPath));
        if (!fb_.attached()) return;
        if (!(fb_.layer() == layer_)) fb_.set_layer(layer_);
    }

    vxboard::DispModel disp_;
    vxboard::StorageView storage_;  // the media the camera's board holds
    std::mutex mu_;
    vxsim::UiFramebuffer fb_;
    vxsim::UiFramebuffer::Layer layer_;
    std::unique_ptr<vxboard::PointerPortDevices> port_;
};

FrontBoard* g_board = nullptr;

#if defined(__SANITIZE_ADDRESS__)
// SIGTERM is blocked in every thread (the mask is inherited) and taken here,
// outside any thread that may hold the allocator's lock the check needs.
void leak_check_at_sigterm() {
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, nullptr);
    std::thread([term] {
        int sig = 0;
        sigwait(&term, &sig);
        if (__lsan_do_recoverable_leak_check()) _exit(23);
        signal(SIGTERM, SIG_DFL);
        pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
        raise(SIGTERM);
    }).detach();
}
#endif

}  // namespace

extern "C" int __real_main(int argc, char** argv);

extern "C" int __wrap_main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);  // line by line, as on the board's serial console
#if defined(__SANITIZE_ADDRESS__)
    leak_check_at_sigterm();
#endif
    g_board = new FrontBoard;
    return __real_main(argc, argv);
}

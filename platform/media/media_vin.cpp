// The board image's video-input service: one listener, told the HDMI input's
// signal state on a service thread of its own whenever the test face (or the
// simulator's console) changes it, and once right after it registers.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "media_sim.h"
#include "vin_video.h"

namespace {

struct VinService {
    std::mutex mu;
    std::condition_variable cv;
    VX_VIN_VIDEO_FN fn = nullptr;
    int state = 0;
    bool pending = false;
    bool busy = false;
    std::thread worker;

    void run() {
        std::unique_lock<std::mutex> lk(mu);
        while (fn) {
            cv.wait(lk, [&] { return pending || !fn; });
            if (!fn) break;
            pending = false;
            busy = true;
            VX_VIN_VIDEO_FN f = fn;
            int s = state;
            lk.unlock();
            f(s);
            lk.lock();
            busy = false;
            cv.notify_all();
        }
    }
};

VinService& svc() {
    static VinService s;
    return s;
}

}  // namespace

extern "C" int Vx_VinVideo_Regsiter(VX_VIN_VIDEO_FN pfnReport) {
    VinService& s = svc();
    std::thread old;
    {
        std::lock_guard<std::mutex> lk(s.mu);
        s.fn = pfnReport;
        s.pending = pfnReport != nullptr;
        if (!pfnReport) old = std::move(s.worker);
        s.cv.notify_all();
    }
    if (old.joinable() && old.get_id() != std::this_thread::get_id()) old.join();
    if (pfnReport) {
        std::lock_guard<std::mutex> lk(s.mu);
        if (!s.worker.joinable()) s.worker = std::thread([&s] { s.run(); });
    }
    return 0;
}

namespace vxmedia {

void vin_set_signal(int state) {
    VinService& s = svc();
    std::lock_guard<std::mutex> lk(s.mu);
    s.state = state;
    s.pending = s.fn != nullptr;
    s.cv.notify_all();
}

bool vin_wait_idle() {
    VinService& s = svc();
    std::unique_lock<std::mutex> lk(s.mu);
    s.cv.wait(lk, [&] { return !s.pending && !s.busy; });
    return s.fn != nullptr;
}

}  // namespace vxmedia

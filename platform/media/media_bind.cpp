// Binds that move data on a thread of their own: a capture channel bound to
// an encoder hands it a frame whenever the encoder wants one (every frame, or
// one per interval in time-lapse) and takes the frame back once it is
// encoded, as the hardware's bind does without the program.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "media_internal.h"
#include "mpi_vi.h"
#include "sim.h"

namespace vxmedia {
namespace {

constexpr uint64_t kRetryUs = 10000;  // no frame yet, or the encoder not receiving

struct Pump {
    MPP_CHN_S src, dst;
    std::atomic<bool> stop{false};
    std::thread th;
};

std::mutex g_mu;
std::vector<std::unique_ptr<Pump>> g_pumps;

// Waits on the board clock until the board time `until`; true when stopped.
// (The clock's own wait keeps the thread asleep at its deadline throughout,
// so an advance wakes it in order.)
bool wait_until(Pump& p, uint64_t until) {
    const uint64_t now = detail::now_us();
    if (until > now) vxsim::clock_wait_for(int64_t(until - now) * 1000, [&p] { return p.stop.load(); });
    return p.stop.load();
}

void run(Pump* p) {
    const VI_DEV dev = p->src.mDevId;
    const VI_CHN chn = p->src.mChnId;
    const int venc = p->dst.mChnId;
    for (;;) {
        const uint64_t now = detail::now_us();
        const uint64_t due = detail::venc_due_us(venc);
        if (due > now) {  // not receiving, or not yet the next picture's turn
            if (wait_until(*p, due == UINT64_MAX ? now + kRetryUs : due)) return;
            continue;
        }
        VIDEO_FRAME_INFO_S f;
        if (AW_MPI_VI_GetFrame(dev, chn, &f, 0) != SUCCESS) {
            if (wait_until(*p, now + kRetryUs)) return;
            continue;
        }
        detail::venc_take_bound(venc, &f);
        AW_MPI_VI_ReleaseFrame(dev, chn, &f);
    }
}

void stop(std::unique_ptr<Pump> p) {
    p->stop = true;
    p->th.join();
}

bool same(const MPP_CHN_S& a, const MPP_CHN_S& b) {
    return a.mModId == b.mModId && a.mDevId == b.mDevId && a.mChnId == b.mChnId;
}

}  // namespace

namespace detail {

void pump_bound(const MPP_CHN_S& src, const MPP_CHN_S& dst) {
    if (src.mModId != MOD_ID_VIU || dst.mModId != MOD_ID_VENC) return;
    auto p = std::make_unique<Pump>();
    p->src = src;
    p->dst = dst;
    p->th = std::thread(run, p.get());
    std::lock_guard<std::mutex> lk(g_mu);
    g_pumps.push_back(std::move(p));
}

void pump_unbound(const MPP_CHN_S& src, const MPP_CHN_S& dst) {
    std::unique_ptr<Pump> p;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        auto it = std::find_if(g_pumps.begin(), g_pumps.end(),
                               [&](const std::unique_ptr<Pump>& q) { return same(q->src, src) && same(q->dst, dst); });
        if (it == g_pumps.end()) return;
        p = std::move(*it);
        g_pumps.erase(it);
    }
    stop(std::move(p));
}

void pump_reset() {
    std::vector<std::unique_ptr<Pump>> all;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        all.swap(g_pumps);
    }
    for (auto& p : all) stop(std::move(p));
}

}  // namespace detail
}  // namespace vxmedia

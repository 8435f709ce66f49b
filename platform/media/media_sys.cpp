// System start, the bind table, ION memory and the board time of the
// simulated media platform.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "g2d_dev.h"
#include "ion_mem.h"
#include "media_internal.h"
#include "media_sim.h"
#include "mpi_sys.h"
#include "port_clock.h"

namespace vxmedia {
namespace {

// Keeps the bind table and the simulated ION memory as process-wide state, the first under
// g_sys_mu and the second under g_ion_mu. The C calls change that state, the detail functions
// answer lookups for the other units, and the remaining functions inject failures, list what is
// still held and reset the simulation. A bind succeeds only after AW_MPI_SYS_Init, and
// ion_allocMem_extend only while an ion_memOpen is outstanding. Calls into the pump are made with
// neither lock held.
std::mutex g_sys_mu;
bool g_sys_init = false;
uint32_t g_align = 0;
std::vector<Bind> g_binds;

// Numbers other programs hold, and injected refusals, per unit.
struct Refusals {
    std::set<std::pair<int, int>> held;  // {group, channel}
    // Creates still to refuse. Each refusal uses one up, whereas a held number keeps refusing
    // until sys_reset.
    int count = 0;
    // Zero selects the out-of-memory code that the creating unit passes in.
    ERRORTYPE code = 0;
};
std::map<Unit, Refusals> g_refusals;

bool same_chn(const MPP_CHN_S& a, const MPP_CHN_S& b) {
    return a.mModId == b.mModId && a.mDevId == b.mDevId && a.mChnId == b.mChnId;
}

// Physical stand-ins are handed out first-fit from one 32-bit window, page
// aligned, so an address stays the buffer's for its whole life.
constexpr uint32_t kPhysBase = 0x40000000u;
// Exclusive end of the window, 64 bits wide so that address plus span is compared without
// wrapping.
constexpr uint64_t kPhysEnd = 0xF0000000u;
constexpr uint32_t kPage = 4096;
struct IonBuf {
    uint8_t* virt;
    // The size asked for, not rounded to pages; ion_virt checks bounds against it.
    size_t size;
};
std::mutex g_ion_mu;
// Ordered by start address, which both the gap search and the lookup of inner addresses rely on.
// It changes together with g_ion_by_virt.
std::map<uint32_t, IonBuf> g_ion_by_phys;
std::map<const void*, uint32_t> g_ion_by_virt;
int g_ion_opens = 0;
int g_flushes = 0;
int g_fail_allocs = 0;
int g_fail_after = 0;

// Call with g_ion_mu held. The allowed successes are used up before the failures: with after 1 and
// count 2, the first call passes, the next two fail and the fourth passes.
bool g_fail_ion_allocs_locked() {
    if (g_fail_allocs <= 0) return false;
    if (g_fail_after > 0) {
        --g_fail_after;
        return false;
    }
    --g_fail_allocs;
    return true;
}

}  // namespace

namespace detail {

// Internal callers come here directly, so neither the open count nor the injected failures apply
// to them.
void* ion_alloc(size_t size, uint32_t* phys) {
    if (size == 0) return nullptr;
    // Rounds up to whole pages, so 5000 bytes take 8192; aligned_alloc also wants a multiple of
    // the alignment.
    const uint64_t span = (uint64_t(size) + kPage - 1) / kPage * kPage;
    std::lock_guard<std::mutex> lk(g_ion_mu);
    uint64_t at = kPhysBase;
    // Walks the buffers upwards until a gap fits. With 5000 bytes at 0x40000000 and a buffer at
    // 0x40003000, a one-page request moves past the first to 0x40002000 and stops there.
    for (const auto& [p, b] : g_ion_by_phys) {
        if (at + span <= p) break;
        at = std::max<uint64_t>(at, p + (uint64_t(b.size) + kPage - 1) / kPage * kPage);
    }
    if (at + span > kPhysEnd) return nullptr;
    void* v = std::aligned_alloc(kPage, span);
    if (!v) return nullptr;
    g_ion_by_phys[uint32_t(at)] = IonBuf{static_cast<uint8_t*>(v), size};
    g_ion_by_virt[v] = uint32_t(at);
    if (phys) *phys = uint32_t(at);
    return v;
}

void ion_free(void* virt) {
    std::lock_guard<std::mutex> lk(g_ion_mu);
    auto it = g_ion_by_virt.find(virt);
    if (it == g_ion_by_virt.end()) return;
    // The physical entry goes first because its key is read through the iterator erased next.
    g_ion_by_phys.erase(it->second);
    g_ion_by_virt.erase(it);
    std::free(virt);
}

// Accepts addresses inside a buffer. The lock covers only the lookup, so the pointer is good only
// until the buffer is freed.
uint8_t* ion_virt(uint32_t phys, size_t* room) {
    std::lock_guard<std::mutex> lk(g_ion_mu);
    // Finds the first buffer starting above phys, so the candidate is the one before it; begin
    // means none starts at or below phys.
    auto it = g_ion_by_phys.upper_bound(phys);
    if (it == g_ion_by_phys.begin()) return nullptr;
    --it;
    const uint32_t off = phys - it->first;
    if (off >= it->second.size) return nullptr;
    if (room) *room = it->second.size - off;
    return it->second.virt + off;
}

uint64_t now_us() {
    timespec ts;
    port_clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

void sleep_us(uint64_t us) { port_usleep(static_cast<unsigned long>(us)); }

// A held number is checked first and leaves the injected count untouched.
ERRORTYPE create_refusal(Unit unit, int grp, int chn, ERRORTYPE exists, ERRORTYPE nomem) {
    std::lock_guard<std::mutex> lk(g_sys_mu);
    Refusals& r = g_refusals[unit];
    if (r.held.count({grp, chn})) return exists;
    if (r.count > 0) {
        --r.count;
        return r.code ? r.code : nomem;
    }
    return SUCCESS;
}

// With several destinations on one source, the earliest bind wins. On false, dst is left
// unwritten.
bool bound_dst(const MPP_CHN_S& src, MPP_CHN_S* dst) {
    std::lock_guard<std::mutex> lk(g_sys_mu);
    for (const Bind& b : g_binds)
        if (same_chn(b.src, src)) {
            *dst = b.dst;
            return true;
        }
    return false;
}

std::vector<MPP_CHN_S> bound_srcs(const MPP_CHN_S& dst) {
    std::lock_guard<std::mutex> lk(g_sys_mu);
    std::vector<MPP_CHN_S> v;
    for (const Bind& b : g_binds)
        if (same_chn(b.dst, dst)) v.push_back(b.src);
    return v;
}

// The encoder's destroy call asks this while holding its own lock, so taking that lock under
// g_sys_mu could deadlock.
bool is_bound(const MPP_CHN_S& chn) {
    std::lock_guard<std::mutex> lk(g_sys_mu);
    for (const Bind& b : g_binds)
        if (same_chn(b.src, chn) || same_chn(b.dst, chn)) return true;
    return false;
}

void sys_reset() {
    pump_reset();
    std::lock_guard<std::mutex> lk(g_sys_mu);
    g_sys_init = false;
    g_align = 0;
    g_binds.clear();
    g_refusals.clear();
}

}  // namespace detail

std::vector<Bind> binds() {
    std::lock_guard<std::mutex> lk(g_sys_mu);
    return g_binds;
}

bool sys_initialised() {
    std::lock_guard<std::mutex> lk(g_sys_mu);
    return g_sys_init;
}

int ion_outstanding() {
    std::lock_guard<std::mutex> lk(g_ion_mu);
    return int(g_ion_by_virt.size());
}

void fail_ion_allocs(int count, int after) {
    std::lock_guard<std::mutex> lk(g_ion_mu);
    g_fail_allocs = count;
    g_fail_after = after;
}

int ion_cache_flushes() {
    std::lock_guard<std::mutex> lk(g_ion_mu);
    return g_flushes;
}

void occupy(Unit unit, int chn, int grp) {
    std::lock_guard<std::mutex> lk(g_sys_mu);
    // The key is group first, the reverse of the parameter order, to match the lookup in
    // create_refusal.
    g_refusals[unit].held.insert({grp, chn});
}

void fail_creates(Unit unit, int count, int32_t code) {
    std::lock_guard<std::mutex> lk(g_sys_mu);
    g_refusals[unit].count = count;
    g_refusals[unit].code = code;
}

std::vector<std::string> outstanding() {
    std::vector<std::string> out;
    // Iterates over a copy, so g_sys_mu is already released during the calls below.
    for (const Bind& b : binds())
        out.push_back("bind " + std::to_string(b.src.mModId) + "/" + std::to_string(b.src.mDevId) + "/" +
                      std::to_string(b.src.mChnId) + " -> " + std::to_string(b.dst.mModId) + "/" +
                      std::to_string(b.dst.mDevId) + "/" + std::to_string(b.dst.mChnId));
    if (int n = outstanding_frames()) out.push_back(std::to_string(n) + " capture frames held");
    detail::venc_outstanding(out);
    detail::audio_outstanding(out);
    detail::mux_outstanding(out);
    if (int n = ion_outstanding()) out.push_back(std::to_string(n) + " ION buffers");
    return out;
}

// Live ION buffers survive a reset and still show up in outstanding; only the counters and
// injected failures are cleared.
void reset() {
    detail::pump_reset();
    detail::mux_reset();
    detail::audio_reset();
    detail::vo_reset();
    detail::venc_reset();
    detail::vi_reset();
    detail::isp_reset();
    detail::af_reset();
    detail::sys_reset();
    clear_log_lines();
    std::lock_guard<std::mutex> lk(g_ion_mu);
    g_ion_opens = 0;
    g_flushes = 0;
    g_fail_allocs = 0;
    g_fail_after = 0;
}

}  // namespace vxmedia

using namespace vxmedia;

extern "C" {

ERRORTYPE AW_MPI_SYS_SetConf(const MPP_SYS_CONF_S* pConf) {
    if (!pConf) return MPP_ERR_CODE(MOD_ID_SYS, EN_ERR_NULL_PTR);
    std::lock_guard<std::mutex> lk(g_sys_mu);
    g_align = pConf->nAlignWidth;
    return SUCCESS;
}

ERRORTYPE AW_MPI_SYS_Init(void) {
    std::lock_guard<std::mutex> lk(g_sys_mu);
    g_sys_init = true;
    return SUCCESS;
}

// Injected refusals and held numbers stay in force here, unlike in sys_reset.
ERRORTYPE AW_MPI_SYS_Exit(void) {
    detail::pump_reset();
    std::lock_guard<std::mutex> lk(g_sys_mu);
    g_sys_init = false;
    g_binds.clear();
    return SUCCESS;
}

ERRORTYPE AW_MPI_SYS_Bind(const MPP_CHN_S* pSrc, const MPP_CHN_S* pDst) {
    if (!pSrc || !pDst) return MPP_ERR_CODE(MOD_ID_SYS, EN_ERR_NULL_PTR);
    std::unique_lock<std::mutex> lk(g_sys_mu);
    if (!g_sys_init) return MPP_ERR_CODE(MOD_ID_SYS, EN_ERR_SYS_NOTREADY);
    // A mux group takes one source of each kind (video and audio encoder);
    // every other destination takes one source.
    for (const Bind& b : g_binds)
        if (same_chn(b.dst, *pDst) && (pDst->mModId != MOD_ID_MUX || b.src.mModId == pSrc->mModId))
            return MPP_ERR_CODE(MOD_ID_SYS, EN_ERR_EXIST);
    g_binds.push_back(Bind{*pSrc, *pDst});
    // Released before the pump is told, since a bind lookup from there on this thread would block
    // on the non-recursive mutex.
    lk.unlock();
    detail::pump_bound(*pSrc, *pDst);
    return SUCCESS;
}

ERRORTYPE AW_MPI_SYS_UnBind(const MPP_CHN_S* pSrc, const MPP_CHN_S* pDst) {
    if (!pSrc || !pDst) return MPP_ERR_CODE(MOD_ID_SYS, EN_ERR_NULL_PTR);
    std::unique_lock<std::mutex> lk(g_sys_mu);
    // Only the exact source and destination pair is removed; the function returns at once because
    // erase invalidates the iterator.
    for (auto it = g_binds.begin(); it != g_binds.end(); ++it)
        if (same_chn(it->src, *pSrc) && same_chn(it->dst, *pDst)) {
            g_binds.erase(it);
            lk.unlock();
            detail::pump_unbound(*pSrc, *pDst);
            return SUCCESS;
        }
    return MPP_ERR_CODE(MOD_ID_SYS, EN_ERR_UNEXIST);
}

int ion_memOpen(void) {
    std::lock_guard<std::mutex> lk(g_ion_mu);
    ++g_ion_opens;
    return 0;
}

int ion_memClose(void) {
    std::lock_guard<std::mutex> lk(g_ion_mu);
    if (g_ion_opens == 0) return -1;
    --g_ion_opens;
    return 0;
}

void* ion_allocMem_extend(unsigned int size) {
    {
        // The inner scope ends the lock before ion_alloc, which takes the same mutex itself.
        std::lock_guard<std::mutex> lk(g_ion_mu);
        // A call made while ION is closed fails without using up an injected failure.
        if (g_ion_opens == 0 || g_fail_ion_allocs_locked()) return nullptr;
    }
    return detail::ion_alloc(size, nullptr);
}

int ion_freeMem(void* pVirt) {
    if (!pVirt) return -1;
    detail::ion_free(pVirt);
    return 0;
}

unsigned int ion_getMemPhyAddr(void* pVirt) {
    std::lock_guard<std::mutex> lk(g_ion_mu);
    // Matches only a buffer's start, not an address inside it. Zero can mean unknown because the
    // window begins at 0x40000000.
    auto it = g_ion_by_virt.find(pVirt);
    return it == g_ion_by_virt.end() ? 0 : it->second;
}

int ion_flushCache(void* pVirt, unsigned int size) {
    (void)size;
    std::lock_guard<std::mutex> lk(g_ion_mu);
    if (!pVirt) return -1;
    ++g_flushes;
    return 0;
}

int convert_PIXEL_FORMAT_E_to_g2d_fmt_enh(PIXEL_FORMAT_E fmt, int* pG2dFmt) {
    if (!pG2dFmt) return -1;
    switch (fmt) {
    case PIXEL_FORMAT_YUV_SEMIPLANAR_420:
        *pG2dFmt = G2D_FORMAT_YUV420UVC_SP;
        return 0;
    case PIXEL_FORMAT_YUV_SEMIPLANAR_422:
        *pG2dFmt = G2D_FORMAT_YUV422UVC_SP;
        return 0;
    }
    return -1;
}

}  // extern "C"

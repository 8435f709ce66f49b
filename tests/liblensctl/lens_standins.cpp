/*
 * Answers the lens library's calls to camapp, the plug-in and the ISP's exposure control, so that
 * a test can script the replies and see what was asked. A call first logs itself as a text line,
 * then replies from state the test has set; one mutex guards that state, since several threads may
 * use it at once. To stop a thread at a known point, a test calls hold() before the call can
 * happen, then wait_held(), and release() to let it go on.
 */
#include "lens_standins.h"

#include <dlfcn.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

namespace standin {

namespace {

std::mutex g_mu;
std::condition_variable g_held_cv;
std::string g_hold;  // a call whose line starts with it waits for release()
bool g_holding = false;
std::vector<std::string> g_calls;
VX_CAMERA_PUBLIC_STATUS_S g_status{};
VX_INT32 g_dzoom_result = 0;
uint32_t g_values[5] = {};
FV_CELL_S g_cells{};
Stats g_stats;
int g_read_failures = 0;
Feeder g_feeder;
std::vector<uint16_t> g_windows;
std::vector<uint8_t> g_weights;

// Parks the calling thread when the line starts with g_hold. The line is stored first, so a held
// call is already in calls(), and the wait gives up the mutex, so the test and other threads can
// go on meanwhile. Matching is by prefix: "VX_AfCtrl 1" would also hold "VX_AfCtrl 12".
void log(const std::string &line) {
    std::unique_lock<std::mutex> lk(g_mu);
    g_calls.push_back(line);
    if (g_hold.empty() || line.compare(0, g_hold.size(), g_hold) != 0) return;
    g_holding = true;
    g_held_cv.notify_all();
    g_held_cv.wait(lk, [] { return g_hold.empty(); });
    g_holding = false;
}

std::string call(const char *name, long v) { return std::string(name) + " " + std::to_string(v); }

}  // namespace

std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lk(g_mu);
    return g_calls;
}

std::vector<std::string> calls_of(const std::string &prefix) {
    std::vector<std::string> out;
    for (const std::string &c : calls())
        if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
}

// Forgets the calls, the pending read failures and the feeder; scripted results, values and cells,
// the recorded windows and weights, and a hold stay as they were.
void clear() {
    std::lock_guard<std::mutex> lk(g_mu);
    g_calls.clear();
    g_read_failures = 0;
    g_feeder = nullptr;
}

void hold(const std::string &prefix) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_hold = prefix;
}

void wait_held() {
    std::unique_lock<std::mutex> lk(g_mu);
    g_held_cv.wait(lk, [] { return g_holding; });
}

void release() {
    std::lock_guard<std::mutex> lk(g_mu);
    g_hold.clear();
    g_held_cv.notify_all();
}

void set_status(const VX_CAMERA_PUBLIC_STATUS_S &st) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_status = st;
}

void set_dzoom_result(VX_INT32 r) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_dzoom_result = r;
}

void set_focus_values(const uint32_t (&v)[5]) {
    std::lock_guard<std::mutex> lk(g_mu);
    memcpy(g_values, v, sizeof g_values);
}

void set_cells(const FV_CELL_S &cells) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_cells = cells;
}

void fail_reads(int n) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_read_failures = n;
}

// The feeder runs inside VX_AfCtrl with g_mu held, so it must not call functions of this
// namespace, which lock it again.
void set_feeder(Feeder f) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_feeder = std::move(f);
}

std::vector<uint16_t> last_windows() {
    std::lock_guard<std::mutex> lk(g_mu);
    return g_windows;
}

std::vector<uint8_t> last_weights() {
    std::lock_guard<std::mutex> lk(g_mu);
    return g_weights;
}

Stats last_stats() {
    std::lock_guard<std::mutex> lk(g_mu);
    return g_stats;
}

}  // namespace standin

using standin::call;

extern "C" {

VX_INT32 Vx_Get_SystemStart(VX_CAMERA_PUBLIC_STATUS_S *status) {
    // Logged before the lock is taken: log() locks g_mu itself and may wait there.
    standin::log("Vx_Get_SystemStart");
    std::lock_guard<std::mutex> lk(standin::g_mu);
    if (status) *status = standin::g_status;
    return 0;
}

VX_INT32 Vx_AE_ExpLock(VX_INT32 lock) {
    standin::log(call("Vx_AE_ExpLock", lock));
    return 0;
}

VX_INT32 Vx_SetDzoom(VX_INT32 step) {
    standin::log(call("Vx_SetDzoom", step));
    std::lock_guard<std::mutex> lk(standin::g_mu);
    return standin::g_dzoom_result;
}

VX_INT32 Vx_2A_Set_Bright_Level(VX_INT32 level) {
    standin::log(call("Vx_2A_Set_Bright_Level", level));
    return 0;
}

VX_INT32 Vx_2A_Set_3DNR(VX_INT32 level) {
    standin::log(call("Vx_2A_Set_3DNR", level));
    return 0;
}

VX_INT32 VX_AfCtrl(VX_INT32 handle, VX_UINT32 command, VX_VOID *buffer) {
    standin::log(call("VX_AfCtrl", command));
    if (handle != 0 || !buffer) return -1;
    std::lock_guard<std::mutex> lk(standin::g_mu);
    // Only reads use up the failures: after fail_reads(2) two reads return -1 and the third
    // succeeds, reads made through VX_AF_EdgeSum_Num included.
    if (command == AFCtrlRead && standin::g_read_failures > 0) {
        --standin::g_read_failures;
        return -1;
    }
    // The feeder can refresh values and cells together, so a cell request after the read gets the
    // cells of that same read.
    if (command == AFCtrlRead && standin::g_feeder) standin::g_feeder(standin::g_values, standin::g_cells);
    if (command == AFCtrlRead) memcpy(buffer, standin::g_values, sizeof standin::g_values);
    if (command == AFCtrlGetAFCell) memcpy(buffer, &standin::g_cells, sizeof standin::g_cells);
    if (command == AFCtrlSetAFWin) {
        const auto *w = static_cast<const uint16_t *>(buffer);
        standin::g_windows.assign(w, w + 20);
    }
    if (command == AFCtrlSetWeight) {
        const auto *w = static_cast<const uint8_t *>(buffer);
        standin::g_weights.assign(w, w + 64);
    }
    return 0;
}

// camapp's copy, which the library's calls reach in the running process.
VX_INT32 VX_AF_EdgeSum_Num(VX_UINT8 count, VX_UINT32 *buffer) {
    standin::log(call("VX_AF_EdgeSum_Num", count));
    if (count > MAX_AF_WINDOW || !buffer) return 255;
    // A read copies all five values, while the caller's buffer need only hold count of them, hence
    // the detour; a failed read leaves that buffer untouched.
    VX_UINT32 values[MAX_AF_WINDOW] = {};
    if (VX_AfCtrl(0, AFCtrlRead, values) != 0) return 255;
    memcpy(buffer, values, count * sizeof *buffer);
    return 0;
}

VX_INT32 AW_MPI_ISP_AE_SetMode(VX_INT32 isp, VX_INT32 mode) {
    standin::log(call("AW_MPI_ISP_AE_SetMode", isp) + " " + std::to_string(mode));
    return 0;
}

VX_INT32 AW_MPI_ISP_AE_SetExposure(VX_INT32 isp, VX_INT32 exposure) {
    standin::log(call("AW_MPI_ISP_AE_SetExposure", isp) + " " + std::to_string(exposure));
    return 0;
}

VX_INT32 AW_MPI_ISP_AE_SetGain(VX_INT32 isp, VX_INT32 gain) {
    standin::log(call("AW_MPI_ISP_AE_SetGain", isp) + " " + std::to_string(gain));
    return 0;
}

VX_INT32 AW_MPI_ISP_AE_SetExposureBias(VX_INT32 isp, VX_INT32 bias) {
    standin::log(call("AW_MPI_ISP_AE_SetExposureBias", isp) + " " + std::to_string(bias));
    return 0;
}

}  // extern "C"

// Records the hand-over, then passes it on to the lens task's own intake.
VX_INT32 af_stats_set(const VX_UINT32 *lo, const VX_UINT32 *hi, const VX_UINT32 *lumi) {
    standin::log("af_stats_set");
    {
        // The inner block frees g_mu before the library's intake runs, so calls made from there
        // can log themselves.
        std::lock_guard<std::mutex> lk(standin::g_mu);
        standin::g_stats = {std::vector<uint32_t>(lo, lo + 14), std::vector<uint32_t>(hi, hi + 14),
                            std::vector<uint32_t>(lumi, lumi + 14)};
    }
    using Intake = VX_INT32 (*)(const VX_UINT32 *, const VX_UINT32 *, const VX_UINT32 *);
    // RTLD_NEXT finds the next definition after this one in the search order, where a plain call
    // would come back here. Without one, the hand-over is only recorded and reported as a success.
    static const auto library = reinterpret_cast<Intake>(dlsym(RTLD_NEXT, "af_stats_set"));
    return library ? library(lo, hi, lumi) : 0;
}

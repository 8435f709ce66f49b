// The wireless-display library on the simulated board: instead of a radio
// link it appends the stream to a sandbox file, and logs every call.
#include <cstdio>
#include <mutex>

#include "screenrelay.h"
#include "sim.h"
#include "wds_sim.h"

namespace vxwds {
namespace {

// The one state behind all the calls, read and changed only under g_mu. The file pointer ts is
// non-null exactly while started is true, which is why a write needs to check only started.
struct State {
    bool initialised = false;
    bool started = false;
    bool log_writes = false;
    WDS_STREAM_CALLBACK cb = nullptr;
    FILE* ts = nullptr;
    Stats stats;
    std::vector<std::string> calls;
    int fail_inits = 0, fail_starts = 0, fail_writes = 0;
};

std::mutex g_mu;
State g_st;

// Takes one planned refusal of a kind.
bool refuse(int& planned) {
    // A count of zero or less refuses nothing. With 2 planned, two calls are refused, leaving 1
    // and then 0, and the third goes through.
    if (planned <= 0) return false;
    --planned;
    return true;
}

// The caller holds g_mu. Closing when no stream is open does no harm.
void close_stream(State& s) {
    if (s.ts) std::fclose(s.ts);
    s.ts = nullptr;
    s.started = false;
}

}  // namespace

void reset() {
    std::lock_guard<std::mutex> lk(g_mu);
    // The file has to be closed first: assigning a fresh State overwrites the pointer and would
    // leak it.
    close_stream(g_st);
    g_st = State{};
}

std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lk(g_mu);
    return g_st.calls;
}

void log_writes(bool on) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_st.log_writes = on;
}

Stats stats() {
    std::lock_guard<std::mutex> lk(g_mu);
    Stats s = g_st.stats;
    s.initialised = g_st.initialised;
    s.started = g_st.started;
    return s;
}

std::vector<unsigned char> stream() {
    std::lock_guard<std::mutex> lk(g_mu);
    // Chunks may still sit in the stdio buffer, so without the flush the file read next could lack
    // the latest ones.
    if (g_st.ts) std::fflush(g_st.ts);
    const std::string s = vxsim::read_file(kTsPath);
    return std::vector<unsigned char>(s.begin(), s.end());
}

std::vector<std::string> outstanding() {
    std::lock_guard<std::mutex> lk(g_mu);
    if (g_st.started) return {"stream started"};
    return {};
}

void notify(int event) {
    WDS_STREAM_CALLBACK cb;
    {
        // The pointer is copied under the lock but called after its release. g_mu is not
        // recursive, so a callback that calls back into the library would otherwise deadlock.
        std::lock_guard<std::mutex> lk(g_mu);
        cb = g_st.cb;
    }
    if (cb) cb(event, nullptr);
}

void fail_inits(int count) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_st.fail_inits = count;
}

void fail_starts(int count) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_st.fail_starts = count;
}

void fail_writes(int count) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_st.fail_writes = count;
}

}  // namespace vxwds

using namespace vxwds;

extern "C" {

int Vx_Wds_StreamInit(void) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_st.calls.push_back("init");
    if (refuse(g_st.fail_inits)) {
        ++g_st.stats.refused_calls;
        return -1;
    }
    g_st.initialised = true;
    return 0;
}

int Vx_Wds_StreamStart(WDS_STREAM_CALLBACK pCallback) {
    vxsim::BoardCode board;
    std::lock_guard<std::mutex> lk(g_mu);
    g_st.calls.push_back("start");
    // The planned refusal is tested last, so a start that is out of order does not use one up.
    if (!g_st.initialised || g_st.started || refuse(g_st.fail_starts)) {
        ++g_st.stats.refused_calls;
        return -1;
    }
    vxsim::make_dirs("/tmp/screenrelay");
    g_st.ts = std::fopen(vxsim::host_path(kTsPath).c_str(), "wb");
    if (!g_st.ts) {
        ++g_st.stats.refused_calls;
        return -1;
    }
    g_st.cb = pCallback;
    g_st.started = true;
    return 0;
}

int Vx_Wds_StreamWriteFrame(unsigned char* pData, int s32Len) {
    vxsim::BoardCode board;
    std::lock_guard<std::mutex> lk(g_mu);
    if (g_st.log_writes) g_st.calls.push_back("write " + std::to_string(s32Len));
    // The length is checked before the cast to size_t, where a negative one would become huge. A
    // planned refusal is spent only on a valid chunk of an open stream.
    if (!g_st.started || !pData || s32Len <= 0 || refuse(g_st.fail_writes) ||
        std::fwrite(pData, 1, size_t(s32Len), g_st.ts) != size_t(s32Len)) {
        ++g_st.stats.refused_writes;
        return -1;
    }
    ++g_st.stats.chunks;
    g_st.stats.bytes += s32Len;
    return 0;
}

int Vx_Wds_StreamStop(void) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_st.calls.push_back("stop");
    if (!g_st.started) {
        ++g_st.stats.refused_calls;
        return -1;
    }
    close_stream(g_st);
    // A stop also undoes the init: init, start, stop, start ends in -1 until init is called again.
    g_st.initialised = false;
    g_st.cb = nullptr;
    return 0;
}

}  // extern "C"

// The GUI pipe link: messages a second through the pipe pair, the front-end
// writing to the real FIFO and the camera's reader thread (a non-blocking read
// every millisecond, the splitter, the dispatch hook) taking them; and the
// splitter alone, as messages per second of one core.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "sim.h"
#include "vx_fifo.h"
#include "vx_pipe.h"
#include "vx_pipe_msg.h"
#include "vx_system_state.h"

namespace {

std::atomic<long> g_dispatched{0};

void count(VX_INT32, const cJSON*) { ++g_dispatched; }
void count_local(VX_INT32, const cJSON*, VX_VOID* arg) { ++*static_cast<long*>(arg); }

double now_s(clockid_t clk) {
    timespec ts;
    clock_gettime(clk, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// What the front-end sends most: settings codes, a layout and a play request.
std::vector<std::string> message_mix() {
    std::vector<std::string> mix;
    for (int code : {3057, 3074, 3137, 3226, 3012, 3121})
        mix.push_back("{\n\t\"cmdType\":\t" + std::to_string(code) + "\n}");
    mix.push_back("{\n\t\"cmdType\":\t3014,\n\t\"CamLayout\":\t1,\n\t\"HMDILayout\":\t2\n}");
    mix.push_back("{\n\t\"cmdType\":\t3172,\n\t\"path\":\t1,\n\t\"VideoNum\":\t17\n}");
    return mix;
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = vxbench::smoke(argc, argv);
    const long total = smoke ? 2000 : 200000;
    const std::vector<std::string> mix = message_mix();

    double pipe_rate = 0;
    {
        vxbench::QuietStdout quiet;
        vxsim::Sandbox sb;
        vxsim::make_dirs("/mnt/UDISK");
        g_stSystemState.u8Power = 1;
        Vx_Fifo_SetDispatch(count);
        if (vx_fifo_create() != 0) return 1;
        const int peer = ::open(vxsim::host_path(MINIGUI_WRITE).c_str(), OPEN_MODE);
        const double t0 = now_s(CLOCK_MONOTONIC);
        for (long i = 0; i < total; ++i) {
            const std::string& m = mix[size_t(i) % mix.size()];
            // A full pipe waits for the reader, as a front-end that loses nothing would.
            while (::write(peer, m.data(), m.size()) < 0 && errno == EAGAIN) usleep(200);
        }
        while (g_dispatched < total) usleep(200);
        pipe_rate = double(total) / (now_s(CLOCK_MONOTONIC) - t0);
        ::close(peer);
        vx_fifo_destroy();
        Vx_Fifo_SetDispatch(nullptr);
    }
    vxbench::row("gui_link.pipe_pair_messages_per_s", pipe_rate, "messages/s", ">= 10000", pipe_rate >= 10000);

    // The splitter alone: the same stream fed as reads of the most that fits.
    std::string stream;
    for (size_t i = 0; stream.size() < (1u << 20); ++i) stream += mix[i % mix.size()];
    std::unique_ptr<VX_MSG_READER_S> reader(new VX_MSG_READER_S);
    long handed = 0;
    const int rounds = smoke ? 1 : 20;
    const double c0 = now_s(CLOCK_THREAD_CPUTIME_ID);
    for (int r = 0; r < rounds; ++r) {
        Vx_MsgReader_Reset(reader.get());
        Vx_MsgReader_Feed(reader.get(), stream.data(), stream.size(), count_local, &handed);
    }
    const double split_rate = double(handed) / (now_s(CLOCK_THREAD_CPUTIME_ID) - c0);
    vxbench::row("gui_link.splitter_messages_per_cpu_s", split_rate, "messages/cpu-s");
    return 0;
}

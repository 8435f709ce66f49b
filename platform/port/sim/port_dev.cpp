// PC side of descriptor I/O: device nodes reach registered models; other
// paths are files of the sandbox.
#include "port_dev.h"
#include "port_clock.h"
#include "sandbox_fs.h"
#include "sim.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace {

struct OpenDev {
    std::shared_ptr<vxsim::Device> dev;
    std::string path;
};

std::mutex g_mu;
std::map<std::string, std::shared_ptr<vxsim::Device>> g_devices;          // board path -> model
std::map<int, OpenDev> g_open;                                            // descriptor -> model
std::map<std::pair<int, int>, std::shared_ptr<vxsim::Device>> g_sockets;  // (domain, protocol) -> model

std::string board_key(const std::string& p) {
    // The sandbox mapping already normalises; strip its root back off.
    std::string h = vxsim::host_path(p), r = vxsim::root();
    return h.compare(0, r.size(), r) == 0 ? h.substr(r.size()) : h;
}

// The readiness bell of the models that ring (Device::rings_ready): a count of
// rings, so that a ring between a poller's look and its sleep is not lost.
std::mutex g_bell_mu;
std::condition_variable g_bell_cv;
uint64_t g_bell_rings = 0;

std::set<int> g_bell_fds;  // the host-side bells of threads that wait on models and host descriptors at once

uint64_t bell_rings() {
    std::lock_guard<std::mutex> lk(g_bell_mu);
    return g_bell_rings;
}

// This thread's bell on the host side: an event counter that every ring
// makes readable, so that the host's poll on a set mixing models that ring
// with host descriptors ends at a ring too. -1 when none could be made.
struct HostBell {
    int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    HostBell() {
        std::lock_guard<std::mutex> lk(g_bell_mu);
        if (fd >= 0) g_bell_fds.insert(fd);
    }
    ~HostBell() {
        if (fd < 0) return;
        {
            std::lock_guard<std::mutex> lk(g_bell_mu);
            g_bell_fds.erase(fd);
        }
        ::close(fd);
    }
    void clear() const {
        uint64_t n;
        if (::read(fd, &n, sizeof n) < 0) return;  // nothing rang
    }
};

std::shared_ptr<vxsim::Device> lookup(int fd) {
    std::lock_guard<std::mutex> lk(g_mu);
    auto it = g_open.find(fd);
    return it == g_open.end() ? nullptr : it->second.dev;
}

// A descriptor served by a model: the model's own real one, or a number
// reserved with /dev/null so it never collides with a host descriptor.
int open_model(const std::shared_ptr<vxsim::Device>& dev, int flags, const std::string& key) {
    int real = dev->open_real(flags);
    if (real >= 0) return real;
    if (real < -1) {
        errno = -real;
        return -1;
    }
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    int r = dev->open(fd, flags);
    if (r < 0) {
        ::close(fd);
        errno = -r;
        return -1;
    }
    std::lock_guard<std::mutex> lk(g_mu);
    g_open[fd] = OpenDev{dev, key};
    return fd;
}

template <class T>
T result(T r) {
    if (r < 0) {
        errno = int(-r);
        return T(-1);
    }
    return r;
}

}  // namespace

namespace vxsim {

namespace {
thread_local int t_board_code = 0;
thread_local int64_t t_board_since_ns = 0;  // thread CPU time at the outermost scope's start
std::mutex g_board_cpu_mu;
// Per thread, the CPU time its board code took. A thread keeps a pointer to
// its own count (map nodes stay put), so closing a scope takes no lock.
std::map<pthread_t, std::atomic<int64_t>> g_board_cpu_ns;
thread_local std::atomic<int64_t>* t_board_cpu = nullptr;

int64_t thread_cpu_ns() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// What one read of the thread's CPU clock costs (a system call). A scope's
// two reads are the simulation's, not the firmware's: the part of the first
// before its sample and the part of the second after it fall outside the
// span counted, about one whole read, so each scope adds one read to the
// board's count. Measured once per process.
int64_t clock_read_ns() {
    static const int64_t cost = [] {
        constexpr int kReads = 256;
        const int64_t start = thread_cpu_ns();
        for (int i = 0; i < kReads; ++i) thread_cpu_ns();
        return std::max<int64_t>(0, (thread_cpu_ns() - start) / (kReads + 1));
    }();
    return cost;
}
}  // namespace
BoardCode::BoardCode() {
    if (t_board_code++ == 0) t_board_since_ns = thread_cpu_ns();
}
BoardCode::~BoardCode() {
    if (--t_board_code > 0) return;
    const int64_t spent = thread_cpu_ns() - t_board_since_ns + clock_read_ns();
    if (!t_board_cpu) {
        std::lock_guard<std::mutex> lk(g_board_cpu_mu);
        t_board_cpu = &g_board_cpu_ns[pthread_self()];
    }
    t_board_cpu->fetch_add(spent, std::memory_order_relaxed);
}
bool in_board_code() { return t_board_code > 0; }
int64_t board_code_cpu_ns(pthread_t thread) {
    std::lock_guard<std::mutex> lk(g_board_cpu_mu);
    auto it = g_board_cpu_ns.find(thread);
    return it == g_board_cpu_ns.end() ? 0 : it->second.load();
}
int64_t board_code_cpu_ns_total() {
    std::lock_guard<std::mutex> lk(g_board_cpu_mu);
    int64_t sum = 0;
    for (const auto& t : g_board_cpu_ns) sum += t.second.load();
    return sum;
}

void dev_register(const std::string& board_path, std::shared_ptr<Device> dev) {
    std::string key = board_key(board_path);
    {
        std::lock_guard<std::mutex> lk(g_mu);
        g_devices[key] = std::move(dev);
    }
    // A node in the sandbox too, so listings and access() find it.
    std::string h = host_path(key);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(h).parent_path(), ec);
    if (::access(h.c_str(), F_OK) != 0) {
        int fd = ::open(h.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
}

void dev_unregister(const std::string& board_path) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_devices.erase(board_key(board_path));
}

void dev_ready() {
    {
        std::lock_guard<std::mutex> lk(g_bell_mu);
        ++g_bell_rings;
        const uint64_t one = 1;
        for (int fd : g_bell_fds)
            if (::write(fd, &one, sizeof one) < 0) continue;  // full: readable already
    }
    g_bell_cv.notify_all();
}

void socket_register(int domain, int protocol, std::shared_ptr<Device> dev) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_sockets[{domain, protocol}] = std::move(dev);
}

void socket_unregister(int domain, int protocol) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_sockets.erase({domain, protocol});
}

int dev_open_count(const std::string& board_path) {
    std::string key = board_key(board_path);
    std::lock_guard<std::mutex> lk(g_mu);
    int n = 0;
    for (auto& kv : g_open)
        if (kv.second.path == key) ++n;
    return n;
}

}  // namespace vxsim

namespace {
// Real milliseconds left until end, for a poll's time-out (0 when past).
int ms_left(std::chrono::steady_clock::time_point end) {
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    return int(std::max<std::chrono::milliseconds::rep>(0, rest.count()));
}
}  // namespace

extern "C" {

int port_open(const char* path, int flags, ...) {
    if (!path) {
        errno = EFAULT;
        return -1;
    }
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = mode_t(va_arg(ap, int));
        va_end(ap);
    }
    std::string key = board_key(path);
    std::shared_ptr<vxsim::Device> dev;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        auto it = g_devices.find(key);
        if (it != g_devices.end()) dev = it->second;
    }
    if (!dev) return vxsim::sandbox_fs::open(path, flags, mode);
    return open_model(dev, flags, key);
}

int port_socket(int domain, int type, int protocol) {
    std::shared_ptr<vxsim::Device> dev;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        auto it = g_sockets.find({domain, protocol});
        if (it != g_sockets.end()) dev = it->second;
    }
    if (!dev) {
        errno = EAFNOSUPPORT;
        return -1;
    }
    return open_model(dev, type, "socket:" + std::to_string(domain) + ":" + std::to_string(protocol));
}

int port_bind(int fd, const struct sockaddr* addr, socklen_t len) {
    if (auto dev = lookup(fd)) {
        vxsim::BoardCode board;
        return result(dev->bind(fd, addr, len));
    }
    return ::bind(fd, addr, len);
}

ssize_t port_recvfrom(int fd, void* buf, size_t len, int flags, struct sockaddr* src, socklen_t* srclen) {
    if (auto dev = lookup(fd)) {
        vxsim::BoardCode board;
        return result(dev->recvfrom(fd, buf, len, flags, src, srclen));
    }
    return ::recvfrom(fd, buf, len, flags, src, srclen);
}

ssize_t port_sendto(int fd, const void* buf, size_t len, int flags, const struct sockaddr* dst, socklen_t dstlen) {
    if (auto dev = lookup(fd)) {
        vxsim::BoardCode board;
        return result(dev->sendto(fd, buf, len, flags, dst, dstlen));
    }
    return ::sendto(fd, buf, len, flags, dst, dstlen);
}

int port_close(int fd) {
    std::shared_ptr<vxsim::Device> dev;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        auto it = g_open.find(fd);
        if (it != g_open.end()) {
            dev = it->second.dev;
            g_open.erase(it);
        }
    }
    if (dev) {
        dev->close(fd);
        vxsim::dev_ready();  // a poller of this descriptor looks again, and finds it gone
        return ::close(fd);
    }
    return vxsim::sandbox_fs::close(fd);
}

ssize_t port_read(int fd, void* buf, size_t len) {
    if (auto dev = lookup(fd)) {
        vxsim::BoardCode board;
        return result(dev->read(fd, buf, len));
    }
    return vxsim::sandbox_fs::read(fd, buf, len);
}

ssize_t port_write(int fd, const void* buf, size_t len) {
    if (auto dev = lookup(fd)) {
        vxsim::BoardCode board;
        return result(dev->write(fd, buf, len));
    }
    return vxsim::sandbox_fs::write(fd, buf, len);
}

int port_ioctl(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (auto dev = lookup(fd)) {
        if (dev->untimed_ioctl(request)) return result(dev->ioctl(fd, request, arg));
        vxsim::BoardCode board;
        return result(dev->ioctl(fd, request, arg));
    }
    return ::ioctl(fd, request, arg);
}

int port_fsync(int fd) {
    if (lookup(fd)) {
        errno = EINVAL;
        return -1;
    }  // a device node has nothing to flush
    return vxsim::sandbox_fs::fsync(fd);
}

off_t port_lseek(int fd, off_t offset, int whence) {
    if (lookup(fd)) {
        errno = ESPIPE;
        return -1;
    }
    return ::lseek(fd, offset, whence);
}

int port_poll(struct pollfd* fds, nfds_t nfds, int timeout_ms) {
    if (nfds && !fds) {
        errno = EFAULT;
        return -1;
    }
    // The set's host descriptors, with where each stands in the set (a bell
    // waited on goes after them), and whether all its models ring.
    std::vector<pollfd> host;
    std::vector<nfds_t> at;
    bool host_only = true;    // no descriptor of the set is served by a model
    bool models_ring = true;  // every model of the set rings when ready
    for (nfds_t i = 0; i < nfds; ++i) {
        if (fds[i].fd < 0) continue;
        if (auto dev = lookup(fds[i].fd)) {
            host_only = false;
            models_ring = models_ring && dev->rings_ready();
        } else {
            host.push_back({fds[i].fd, fds[i].events, 0});
            at.push_back(i);
        }
    }
    // On the real clock a set without device models is the host kernel's own
    // wait: it sleeps until a descriptor is ready, not looking every
    // millisecond. A signal does not end it early, as the models' waits never
    // do either.
    if (host_only && !vxsim::clock_is_virtual() && timeout_ms != 0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (int left = timeout_ms;;) {
            const int r = ::poll(fds, nfds, left);
            if (r >= 0 || errno != EINTR) return r;
            if (timeout_ms > 0) left = ms_left(end);
        }
    }
    // The models' answers, each asked in board code; host descriptors are
    // left at no events.
    auto ask_models = [&]() -> int {
        int ready = 0;
        for (nfds_t i = 0; i < nfds; ++i) {
            fds[i].revents = 0;
            if (fds[i].fd < 0) continue;
            if (auto dev = lookup(fds[i].fd)) {
                vxsim::BoardCode board;
                fds[i].revents = dev->poll(fds[i].fd, fds[i].events);
                if (fds[i].revents) ++ready;
            }
        }
        return ready;
    };
    // One host poll for all host descriptors; their events go into the set.
    auto poll_host = [&](int wait_ms) -> int {
        if (host.empty()) return 0;
        for (pollfd& h : host) h.revents = 0;
        if (::poll(host.data(), host.size(), wait_ms) < 0 && errno != EINTR) return -1;
        int ready = 0;
        for (size_t j = 0; j < at.size(); ++j)
            if ((fds[at[j]].revents = host[j].revents) != 0) ++ready;
        return ready;
    };
    auto scan = [&]() -> int {
        const int models = ask_models();
        const int hosts = poll_host(0);
        return hosts < 0 ? models : models + hosts;
    };
    // On the real clock, descriptors all served by models that ring, or by
    // the host, are waited for on the bell (with the host descriptors, in the
    // host's poll); any other set with a model in it is asked again every
    // millisecond.
    bool ringing = models_ring && !vxsim::clock_is_virtual() && timeout_ms != 0;
    if (ringing && !host.empty()) {
        thread_local HostBell bell;
        if (bell.fd < 0) {
            ringing = false;
        } else {
            // Each look asks the models, then polls the host descriptors and
            // the bell at once (without waiting when a model is ready). A
            // ring after the models were asked ends that poll; one left from
            // before costs a look more, never a lost one.
            host.push_back({bell.fd, POLLIN, 0});
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
            for (;;) {
                int ready = ask_models();
                const int left = ready ? 0 : timeout_ms > 0 ? ms_left(end) : -1;
                const int hosts = poll_host(left);
                if (hosts < 0) return -1;
                if (host.back().revents) bell.clear();
                ready += hosts;
                if (ready || left == 0) return ready;
            }
        }
    }
    uint64_t rings = ringing ? bell_rings() : 0;
    int ready = scan();
    if (ready || timeout_ms == 0) return ready;
    if (!ringing) {
        // On a virtual clock, host descriptors alone (pipes to another
        // program) are looked at as the clock moves: their data is taken at
        // the board's next step, not at some real instant between steps.
        vxsim::clock_wait_for(
            timeout_ms < 0 ? -1 : int64_t(timeout_ms) * 1000000, [&] { return (ready = scan()) > 0; }, host_only);
        return ready;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        {
            std::unique_lock<std::mutex> lk(g_bell_mu);
            auto rang = [&] { return g_bell_rings != rings; };
            if (timeout_ms < 0)
                g_bell_cv.wait(lk, rang);
            else if (!g_bell_cv.wait_until(lk, end, rang)) {
                lk.unlock();  // models ring while holding their own locks, which scan() takes
                return scan();
            }
            rings = g_bell_rings;
        }
        if ((ready = scan()) > 0) return ready;
    }
}

}  // extern "C"

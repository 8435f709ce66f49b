/*
 * Answers the IPv4 datagram socket calls from an in-memory table of descriptors, with no real
 * network behind it. A test's send() finds the socket bound to the port and pushes the datagram on
 * that socket's own queue, where recvfrom and poll look; what the camera sends with sendto lands
 * in one shared log that sent() copies. One mutex guards the table, the held ports, the log and
 * the fault counters. It is free while a receive waits, so tests can go on sending and closing.
 */
#include "udp_net_model.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "blocking_queue.h"

namespace vxboard {

class UdpNetModel::Dev : public vxsim::Device {
public:
    struct Sock {
        uint16_t port = 0;  // 0 while not bound
        bool nonblock = false;
        BlockingQueue<Datagram> queue;
    };

    // Hands out a shared owner, so the socket stays alive for a caller that waits on its queue
    // while close() drops it from the table. It takes mu itself: a caller already holding mu would
    // deadlock.
    std::shared_ptr<Sock> sock(int fd) const {
        std::lock_guard<std::mutex> lk(mu);
        auto it = socks.find(fd);
        return it == socks.end() ? nullptr : it->second;
    }

    int open(int fd, int type) override {
        // The low four bits carry the socket type; flags sit above them, so SOCK_DGRAM |
        // SOCK_NONBLOCK still passes.
        if ((type & 0xf) != SOCK_DGRAM) return -EPROTONOSUPPORT;
        auto s = std::make_shared<Sock>();
        s->nonblock = type & SOCK_NONBLOCK;
        std::lock_guard<std::mutex> lk(mu);
        socks[fd] = s;
        return 0;
    }
    void close(int fd) override {
        // Declared outside the locked block so that the queue is hung up after mu is released.
        std::shared_ptr<Sock> s;
        {
            std::lock_guard<std::mutex> lk(mu);
            auto it = socks.find(fd);
            if (it == socks.end()) return;
            s = it->second;
            socks.erase(it);
        }
        s->queue.hang_up(EBADF);  // a receive still waiting on it ends
    }
    int bind(int fd, const sockaddr* addr, socklen_t len) override {
        if (!addr || len < socklen_t(sizeof(sockaddr_in))) return -EINVAL;
        sockaddr_in in;
        std::memcpy(&in, addr, sizeof in);
        if (in.sin_family != AF_INET) return -EAFNOSUPPORT;
        const uint16_t port = ntohs(in.sin_port);
        std::lock_guard<std::mutex> lk(mu);
        auto it = socks.find(fd);
        if (it == socks.end()) return -EBADF;
        if (it->second->port) return -EINVAL;  // bound already
        // Port 0 is refused here; no free port is picked for the caller.
        if (port == 0 || held.count(port) || bound_sock(port)) return -EADDRINUSE;
        it->second->port = port;
        return 0;
    }
    ssize_t read(int fd, void* buf, size_t len) override { return recvfrom(fd, buf, len, 0, nullptr, nullptr); }
    ssize_t recvfrom(int fd, void* buf, size_t len, int flags, sockaddr* src, socklen_t* srclen) override {
        auto s = sock(fd);
        if (!s) return -EBADF;
        // The callback takes the front unchecked, so it relies on being run only with a datagram
        // queued.
        return s->queue.take(s->nonblock || (flags & MSG_DONTWAIT), [&](std::deque<Datagram>& q) {
            Datagram d = std::move(q.front());
            q.pop_front();
            const size_t n = std::min(len, d.data.size());  // the rest of a longer datagram is lost
            std::memcpy(buf, d.data.data(), n);
            if (src && srclen) {
                // Copies no more than the caller has room for, yet reports the full address size,
                // as the system call does: with room for 8 bytes, 8 are copied and the length
                // comes back as 16.
                std::memcpy(src, &d.peer, std::min(size_t(*srclen), sizeof d.peer));
                *srclen = sizeof d.peer;
            }
            return ssize_t(n);
        });
    }
    ssize_t write(int, const void*, size_t) override { return -EDESTADDRREQ; }
    ssize_t sendto(int fd, const void* buf, size_t len, int, const sockaddr* dst, socklen_t dstlen) override {
        if (!sock(fd)) return -EBADF;
        if (!dst || dstlen < socklen_t(sizeof(sockaddr_in))) return -EDESTADDRREQ;
        sockaddr_in to;
        std::memcpy(&to, dst, sizeof to);
        if (to.sin_family != AF_INET) return -EAFNOSUPPORT;
        std::lock_guard<std::mutex> lk(mu);
        // Only sends that passed the checks above use up a fault. After fail_sends(2) two such
        // sends return the error and stay out of the log, and the third is logged.
        if (send_faults > 0) {
            --send_faults;
            return -send_err;
        }
        vxsim::log_append(out, Datagram{to, std::string(static_cast<const char*>(buf), len)});
        return ssize_t(len);
    }
    short poll(int fd, short events) override {
        auto s = sock(fd);
        return s ? s->queue.poll(events) : short(POLLNVAL);
    }

    // Called with mu held.
    std::shared_ptr<Sock> bound_sock(uint16_t port) const {
        for (const auto& [fd, s] : socks)
            if (s->port == port) return s;
        return nullptr;
    }

    mutable std::mutex mu;
    std::map<int, std::shared_ptr<Sock>> socks;  // descriptor -> socket
    std::set<uint16_t> held;
    std::vector<Datagram> out;
    int send_faults = 0, send_err = 0;
};

UdpNetModel::UdpNetModel() : dev_(std::make_shared<Dev>()) {
    // Protocol 0 and IPPROTO_UDP lead to the same device, so sockets opened either way share one
    // set of ports.
    vxsim::socket_register(AF_INET, 0, dev_);
    vxsim::socket_register(AF_INET, IPPROTO_UDP, dev_);
}

UdpNetModel::~UdpNetModel() {
    vxsim::socket_unregister(AF_INET, IPPROTO_UDP);
    vxsim::socket_unregister(AF_INET, 0);
}

bool UdpNetModel::send(uint16_t port, const std::string& data, const sockaddr_in& from) {
    std::shared_ptr<Dev::Sock> s;
    {
        std::lock_guard<std::mutex> lk(dev_->mu);
        s = dev_->bound_sock(port);
    }
    if (!s) return false;
    // Pushed without mu; the shared owner keeps the queue valid even if the camera closes the
    // socket just now.
    s->queue.push({from, data});
    return true;
}

std::vector<UdpNetModel::Datagram> UdpNetModel::sent() const {
    std::lock_guard<std::mutex> lk(dev_->mu);
    return dev_->out;
}

// Affects later binds only: a socket already bound to the port keeps it.
void UdpNetModel::hold_port(uint16_t port) {
    std::lock_guard<std::mutex> lk(dev_->mu);
    dev_->held.insert(port);
}

int UdpNetModel::open_sockets() const {
    std::lock_guard<std::mutex> lk(dev_->mu);
    return int(dev_->socks.size());
}

void UdpNetModel::fail_sends(int n, int err) {
    std::lock_guard<std::mutex> lk(dev_->mu);
    dev_->send_faults = n;
    dev_->send_err = err;
}

sockaddr_in udp_address(const char* ip, uint16_t port) {
    // Port and address are stored in network byte order: port 5000 (0x1388) lies in memory as 13
    // 88.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

}  // namespace vxboard

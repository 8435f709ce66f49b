/*
 * Stands in for the kernel's uevent socket with a single queue shared by every descriptor opened
 * on it. Tests push datagrams tagged with a sender port; recvfrom pops them in order and builds
 * the netlink source address from that tag, and poll looks at the same queue. The mutex covers the
 * descriptor sets and the last bind's values, which the test accessors read, while the queue is
 * used without it.
 */
#include "uevent_model.h"

#include <fcntl.h>
#include <linux/netlink.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

#include "blocking_queue.h"

namespace vxboard {

class UeventModel::Dev : public vxsim::Device {
public:
    int open(int fd, int type) override {
        // Netlink makes no difference between datagram and raw sockets, so both are accepted.
        if ((type & 0xf) != SOCK_DGRAM && (type & 0xf) != SOCK_RAW) return -EPROTONOSUPPORT;
        std::lock_guard<std::mutex> lk(mu);
        fds.insert(fd);
        if (type & SOCK_NONBLOCK) nonblock.insert(fd);
        return 0;
    }
    void close(int fd) override {
        std::lock_guard<std::mutex> lk(mu);
        fds.erase(fd);
        nonblock.erase(fd);
    }
    // The descriptor is ignored: the model keeps one binding, and a later bind overwrites it. The
    // port id is recorded as given, so a caller that passes 0 is reported as 0, not as an id the
    // kernel would assign.
    int bind(int, const sockaddr* addr, socklen_t len) override {
        if (!addr || len < socklen_t(sizeof(sockaddr_nl))) return -EINVAL;
        sockaddr_nl nl;
        std::memcpy(&nl, addr, sizeof nl);
        if (nl.nl_family != AF_NETLINK) return -EINVAL;
        std::lock_guard<std::mutex> lk(mu);
        is_bound = true;
        port = nl.nl_pid;
        groups = nl.nl_groups;
        return 0;
    }
    ssize_t read(int fd, void* buf, size_t len) override { return recvfrom(fd, buf, len, 0, nullptr, nullptr); }
    ssize_t recvfrom(int fd, void* buf, size_t len, int flags, sockaddr* src, socklen_t* srclen) override {
        bool nb = flags & MSG_DONTWAIT;
        {
            // Held for the flag lookup only; a blocking take below must not keep open, close or
            // the test accessors waiting.
            std::lock_guard<std::mutex> lk(mu);
            nb = nb || nonblock.count(fd);
        }
        return queue.take(nb, [&](std::deque<Datagram>& q) {
            Datagram d = std::move(q.front());
            q.pop_front();
            size_t n = std::min(len, d.data.size());  // the rest of a longer datagram is lost
            std::memcpy(buf, d.data.data(), n);
            if (src && srclen) {
                sockaddr_nl nl{};
                nl.nl_family = AF_NETLINK;
                nl.nl_pid = d.port;
                // A datagram from port 0 looks like the kernel's multicast to group 1; one sent
                // with port 1234 arrives with that port id and group 0, like a direct message from
                // a process. A receiver that checks the sender can thus be tested both ways.
                nl.nl_groups = d.port == 0 ? 1 : 0;
                size_t cp = std::min(size_t(*srclen), sizeof nl);
                std::memcpy(src, &nl, cp);
                *srclen = sizeof nl;
            }
            return ssize_t(n);
        });
    }
    short poll(int, short events) override { return queue.poll(events); }

    struct Datagram {
        std::string data;
        uint32_t port;
    };
    BlockingQueue<Datagram> queue;
    mutable std::mutex mu;
    std::set<int> fds, nonblock;
    // These describe the model, not a descriptor: close() leaves them as they are.
    bool is_bound = false;
    uint32_t port = 0, groups = 0;
};

UeventModel::UeventModel() : dev_(std::make_shared<Dev>()) {
    vxsim::socket_register(AF_NETLINK, NETLINK_KOBJECT_UEVENT, dev_);
}

UeventModel::~UeventModel() { vxsim::socket_unregister(AF_NETLINK, NETLINK_KOBJECT_UEVENT); }

// Queues whether or not a socket is open or bound, and without looking at the bound groups.
void UeventModel::send(const std::string& datagram, uint32_t sender_port) { dev_->queue.push({datagram, sender_port}); }

size_t UeventModel::pending() const { return dev_->queue.size(); }

void UeventModel::fail_recvs(int n, int err) { dev_->queue.fail_takes(n, err); }

bool UeventModel::bound() const {
    std::lock_guard<std::mutex> lk(dev_->mu);
    return dev_->is_bound;
}

uint32_t UeventModel::bound_port() const {
    std::lock_guard<std::mutex> lk(dev_->mu);
    return dev_->port;
}

uint32_t UeventModel::bound_groups() const {
    std::lock_guard<std::mutex> lk(dev_->mu);
    return dev_->groups;
}

int UeventModel::open_sockets() const {
    std::lock_guard<std::mutex> lk(dev_->mu);
    return int(dev_->fds.size());
}

}  // namespace vxboard

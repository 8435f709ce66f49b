// The kernel's uevent netlink socket (NETLINK_KOBJECT_UEVENT), answering
// port_socket: tests queue datagrams with the sender's port id (0 is the
// kernel), and can make receives fail.
#ifndef VXBOARD_UEVENT_MODEL_H
#define VXBOARD_UEVENT_MODEL_H

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "sim.h"

namespace vxboard {

class UeventModel {
public:
    UeventModel();
    ~UeventModel();
    UeventModel(const UeventModel&) = delete;
    UeventModel& operator=(const UeventModel&) = delete;

    // ---- test face ----
    void send(const std::string& datagram, uint32_t sender_port = 0);
    size_t pending() const;
    bool bound() const;
    uint32_t bound_port() const;
    uint32_t bound_groups() const;
    int open_sockets() const;
    // Faults.
    void fail_recvs(int n, int err = ENOBUFS);  // the next n receives fail with err

private:
    class Dev;
    std::shared_ptr<Dev> dev_;
};

}  // namespace vxboard

#endif

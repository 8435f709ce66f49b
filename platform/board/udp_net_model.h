// The board's IPv4 datagram sockets (UDP), answering port_socket: tests send
// datagrams to a bound port from an address of their choosing, read what the
// camera sent where, hold ports as other programs would, and make sends fail.
#ifndef VXBOARD_UDP_NET_MODEL_H
#define VXBOARD_UDP_NET_MODEL_H

#include <netinet/in.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim.h"

namespace vxboard {

class UdpNetModel {
public:
    struct Datagram {
        sockaddr_in peer;  // the sender of one received, the target of one sent
        std::string data;
    };

    UdpNetModel();
    ~UdpNetModel();
    UdpNetModel(const UdpNetModel&) = delete;
    UdpNetModel& operator=(const UdpNetModel&) = delete;

    // ---- test face ----
    // Queues a datagram for the socket bound to port; false when none is.
    bool send(uint16_t port, const std::string& data, const sockaddr_in& from);
    std::vector<Datagram> sent() const;  // what the camera's sockets sent, in order
    void hold_port(uint16_t port);       // another program has it: a bind to it fails
    int open_sockets() const;
    // Faults.
    void fail_sends(int n, int err = ENETUNREACH);  // the next n sends fail with err

private:
    class Dev;
    std::shared_ptr<Dev> dev_;
};

// An IPv4 address and port, for tests.
sockaddr_in udp_address(const char* ip, uint16_t port);

}  // namespace vxboard

#endif

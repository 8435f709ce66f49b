// The board's console socket: one connection at a time, a line in and an
// answer line out, carried out on the console's own thread.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "board_start.h"

namespace vxboard {

// State shared by the console and its thread. fd stays -1 unless the socket is listening, and the
// thread runs only in that case.
struct BoardConsole::Impl {
    SimBoard& board;
    std::string path;
    int fd = -1;
    // A pipe that stops the thread. Its byte is never read, so it stays readable: serve() returns
    // on it, and the next poll in run() sees it again and ends the loop.
    int wake[2] = {-1, -1};
    std::thread thread;

    explicit Impl(SimBoard& b) : board(b) {}

    // Serves one connection until it closes or the console stops.
    void serve(int conn) {
        // Keeps an unfinished line between reads: "stat" and then "us\n" make one command.
        std::string buf;
        char chunk[512];
        for (;;) {
            pollfd p[2] = {{conn, POLLIN, 0}, {wake[0], POLLIN, 0}};
            // After an interrupted poll both revents are still 0 from the initializer, so the loop
            // simply polls again.
            if (poll(p, 2, -1) < 0 && errno != EINTR) return;
            if (p[1].revents) return;
            if (!p[0].revents) continue;
            const ssize_t n = read(conn, chunk, sizeof chunk);
            if (n <= 0) return;
            buf.append(chunk, size_t(n));
            // Checked before lines are taken out, so it bounds the kept part plus the new chunk:
            // 3600 bytes waiting and 512 more end the connection.
            if (buf.size() > 4096) return;  // no line is that long
            for (size_t nl; (nl = buf.find('\n')) != std::string::npos;) {
                // Runs on this thread, so a long command also delays the console's stop, which
                // joins it.
                const std::string answer = board.command(buf.substr(0, nl)) + "\n";
                buf.erase(0, nl + 1);
                if (write(conn, answer.data(), answer.size()) != ssize_t(answer.size())) return;
            }
        }
    }

    void run() {
        for (;;) {
            pollfd p[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (poll(p, 2, -1) < 0 && errno != EINTR) return;
            if (p[1].revents) return;
            if (!p[0].revents) continue;
            const int conn = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (conn < 0) continue;
            // Served in place: further clients wait in the listen queue until this one leaves.
            serve(conn);
            close(conn);
        }
    }
};

BoardConsole::BoardConsole(SimBoard& board, const std::string& host_path) : d_(new Impl(board)) {
    Impl& c = *d_;
    c.path = host_path;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path needs room for its closing zero as well; fd is still -1, so listening() says no.
    if (host_path.size() >= sizeof addr.sun_path) return;
    memcpy(addr.sun_path, host_path.c_str(), host_path.size() + 1);
    if (pipe2(c.wake, O_CLOEXEC) != 0) return;
    c.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (c.fd < 0) return;
    // A socket file left by an earlier run would make bind fail.
    unlink(host_path.c_str());
    // Only the owner may drive the board.
    const mode_t old = umask(077);
    const int r = bind(c.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // The mask belongs to the whole process, so it is put back at once.
    umask(old);
    if (r != 0 || listen(c.fd, 4) != 0) {
        close(c.fd);
        c.fd = -1;
        return;
    }
    c.thread = std::thread([&c] { c.run(); });
}

BoardConsole::~BoardConsole() {
    Impl& c = *d_;
    if (c.thread.joinable()) {
        if (write(c.wake[1], "x", 1) != 1) {}
        // The thread uses the socket, the pipe and the board, so it must end before the
        // descriptors are closed.
        c.thread.join();
    }
    if (c.fd >= 0) {
        close(c.fd);
        unlink(c.path.c_str());
    }
    for (int f : c.wake)
        if (f >= 0) close(f);
}

bool BoardConsole::listening() const { return d_->fd >= 0; }

}  // namespace vxboard

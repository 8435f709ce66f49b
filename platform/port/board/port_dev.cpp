// Board side of descriptor I/O: the real device nodes, files and sockets.
#include "port_dev.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdarg>

extern "C" {

// Passes descriptor work to the kernel: port_open and port_socket give out real descriptors, which
// the other calls take until port_close ends them. Results are the system's own, so a failure is
// -1 with errno set, and a read or write may move fewer bytes than asked. The two variadic calls
// must unpack their extra argument first, as it cannot be forwarded as it is.
int port_open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        // Fetched as int because variadic arguments narrower than int arrive promoted to it.
        mode = mode_t(va_arg(ap, int));
        va_end(ap);
    }
    return ::open(path, flags, mode);
}

int port_close(int fd) { return ::close(fd); }
ssize_t port_read(int fd, void* buf, size_t len) { return ::read(fd, buf, len); }
ssize_t port_write(int fd, const void* buf, size_t len) { return ::write(fd, buf, len); }
int port_fsync(int fd) { return ::fsync(fd); }

int port_ioctl(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    // Passed on unexamined; the request decides what it means to the driver.
    void* arg = va_arg(ap, void*);
    va_end(ap);
    return ::ioctl(fd, request, arg);
}

int port_poll(struct pollfd* fds, nfds_t nfds, int timeout_ms) { return ::poll(fds, nfds, timeout_ms); }
off_t port_lseek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }
int port_socket(int domain, int type, int protocol) { return ::socket(domain, type, protocol); }
int port_bind(int fd, const struct sockaddr* addr, socklen_t len) { return ::bind(fd, addr, len); }
ssize_t port_recvfrom(int fd, void* buf, size_t len, int flags, struct sockaddr* src, socklen_t* srclen) {
    return ::recvfrom(fd, buf, len, flags, src, srclen);
}
ssize_t port_sendto(int fd, const void* buf, size_t len, int flags, const struct sockaddr* dst, socklen_t dstlen) {
    return ::sendto(fd, buf, len, flags, dst, dstlen);
}

}  // extern "C"

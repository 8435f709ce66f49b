/* Descriptor I/O. Board device nodes ("/dev/vx_gpio", "/dev/lensvsync", ...)
 * reach the device (a model on the PC); any other path is a board file. */
#ifndef PORT_DEV_H
#define PORT_DEV_H

#include <poll.h>
#include <stddef.h>
#include <sys/socket.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

int port_open(const char *path, int flags, ...);
int port_close(int fd);
ssize_t port_read(int fd, void *buf, size_t len);
ssize_t port_write(int fd, const void *buf, size_t len);
int port_ioctl(int fd, unsigned long request, ...);
int port_poll(struct pollfd *fds, nfds_t nfds, int timeout_ms);
off_t port_lseek(int fd, off_t offset, int whence);
/* Flushes a file's data, or a folder's entries (opened O_RDONLY | O_DIRECTORY), to the medium. */
int port_fsync(int fd);
/* Sockets (netlink uevents, UDP); close and poll them with the calls above. */
int port_socket(int domain, int type, int protocol);
int port_bind(int fd, const struct sockaddr *addr, socklen_t len);
ssize_t port_recvfrom(int fd, void *buf, size_t len, int flags, struct sockaddr *src, socklen_t *srclen);
ssize_t port_sendto(int fd, const void *buf, size_t len, int flags, const struct sockaddr *dst, socklen_t dstlen);

#ifdef __cplusplus
}
#endif

#endif

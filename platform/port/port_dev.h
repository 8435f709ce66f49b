/* Descriptor I/O. Board device nodes ("/dev/vx_gpio", "/dev/lensvsync", ...)
 * reach the device (a model on the PC); any other path is a board file. */
#ifndef PORT_DEV_H
#define PORT_DEV_H

#include <poll.h>
#include <stddef.h>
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

#ifdef __cplusplus
}
#endif

#endif

// PC side: the sandbox's file layer, under the seams that reach board files
// (port_dev, port_path, port_shell). Every call takes a board path and acts on
// the sandbox; it is where the test face's file faults and power cut apply.
// Results and errno as the host call's.
#ifndef VX_SANDBOX_FS_H
#define VX_SANDBOX_FS_H

#include <stdio.h>
#include <sys/types.h>

#include <string>

namespace vxsim {
namespace sandbox_fs {

int open(const char* board_path, int flags, mode_t mode);
// Descriptor calls; descriptors this layer did not open go straight to the host.
ssize_t read(int fd, void* buf, size_t len);
ssize_t write(int fd, const void* buf, size_t len);
int fsync(int fd);
int close(int fd);

int rename(const char* from, const char* to);
int unlink(const char* board_path);
int remove(const char* board_path);
int mkdir(const char* board_path, mode_t mode);
int rmdir(const char* board_path);
int truncate(const char* board_path, off_t len);
int chmod(const char* board_path, mode_t mode);

// A stdio stream whose reads, writes and close come back through the calls above.
FILE* fopen(const char* board_path, const char* mode);

// The shell's sync: every file and folder entry reaches the disk.
int sync();

// Clears faults and the power state (a fresh sandbox).
void reset();

}  // namespace sandbox_fs
}  // namespace vxsim

#endif

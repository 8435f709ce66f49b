// Board side of the file system: board paths are the real paths.
#include "port_path.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

extern "C" {

// Copies a path into the caller's buffer, or returns -1 with errno set and the buffer untouched.
// The file calls below do not go through it: they give their paths directly to the system, so the
// buffer limit here does not apply to them.
int port_path_map(const char* board_path, char* out, size_t len) {
    if (!board_path || !out) {
        errno = EINVAL;
        return -1;
    }
    // Counts the closing NUL: "/mnt" gives n = 5, which fits a buffer of 5 and fails with 4.
    size_t n = std::strlen(board_path) + 1;
    // Refused, not cut short, since a shortened path could name another file.
    if (n > len) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(out, board_path, n);
    return 0;
}

FILE* port_fopen(const char* path, const char* mode) { return ::fopen(path, mode); }
int port_access(const char* path, int mode) { return ::access(path, mode); }
int port_stat(const char* path, struct stat* st) { return ::stat(path, st); }
int port_lstat(const char* path, struct stat* st) { return ::lstat(path, st); }
int port_statvfs(const char* path, struct statvfs* st) { return ::statvfs(path, st); }
int port_unlink(const char* path) { return ::unlink(path); }
int port_remove(const char* path) { return ::remove(path); }
// Replaces an existing target file in one step; both paths must be on the same file system.
int port_rename(const char* from, const char* to) { return ::rename(from, to); }
int port_mkdir(const char* path, mode_t mode) { return ::mkdir(path, mode); }
int port_rmdir(const char* path) { return ::rmdir(path); }
int port_mkfifo(const char* path, mode_t mode) { return ::mkfifo(path, mode); }
int port_chmod(const char* path, mode_t mode) { return ::chmod(path, mode); }
int port_truncate(const char* path, off_t len) { return ::truncate(path, len); }
DIR* port_opendir(const char* path) { return ::opendir(path); }

}  // extern "C"

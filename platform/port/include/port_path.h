/* Board file system access. Firmware names every file by its board path
 * ("/mnt/app_data/system.ini", "/sys/...", "./uvc_app.conf"); these calls take
 * that path. On the board they are the plain calls; on the PC they act inside
 * the simulated board's sandbox root. */
#ifndef PORT_PATH_H
#define PORT_PATH_H

#include <stddef.h>
#include <stdio.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Host path of a board path; 0, or -1 when it does not fit in len. */
int port_path_map(const char *board_path, char *out, size_t len);

FILE *port_fopen(const char *path, const char *mode);
int port_access(const char *path, int mode);
int port_stat(const char *path, struct stat *st);
int port_lstat(const char *path, struct stat *st);
int port_statvfs(const char *path, struct statvfs *st);
int port_unlink(const char *path);
int port_remove(const char *path);
int port_rename(const char *from, const char *to);
int port_mkdir(const char *path, mode_t mode);
int port_rmdir(const char *path);
int port_mkfifo(const char *path, mode_t mode);
int port_chmod(const char *path, mode_t mode);
int port_truncate(const char *path, off_t len);
DIR *port_opendir(const char *path);

#ifdef __cplusplus
}
#endif

#endif

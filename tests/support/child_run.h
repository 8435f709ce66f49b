// A function run in a forked child process of its own, for cases that must
// start from a fresh process or may end it (a crash, an exit, a logger's
// environment read once).
#ifndef VX_TEST_CHILD_RUN_H
#define VX_TEST_CHILD_RUN_H

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace vxtest {

// Runs fn in a child whose standard output (and standard error, when err is
// given) goes to a pipe read to its end into out (and err); the child flushes
// its streams and ends with status 0 once fn returns (fn may end it
// otherwise). The child's wait status, or -1 when it could not be made.
inline int run_child(const std::function<void()>& fn, std::string* out, std::string* err = nullptr) {
    int po[2], pe[2] = {-1, -1};
    if (pipe(po) != 0) return -1;
    if (err && pipe(pe) != 0) {
        close(po[0]);
        close(po[1]);
        return -1;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(po[1], STDOUT_FILENO);
        if (err) dup2(pe[1], STDERR_FILENO);
        for (int fd : {po[0], po[1], pe[0], pe[1]})
            if (fd >= 0) close(fd);
        fn();
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(0);
    }
    close(po[1]);
    if (err) close(pe[1]);
    pollfd fds[2] = {{po[0], POLLIN, 0}, {pe[0], POLLIN, 0}};
    std::string* dst[2] = {out, err};
    for (int open_ends = err ? 2 : 1; pid > 0 && open_ends > 0 && ::poll(fds, 2, -1) > 0;) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !fds[i].revents) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                dst[i]->append(buf, size_t(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_ends;
            }
        }
    }
    for (const pollfd& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = -1;
    if (pid > 0) waitpid(pid, &status, 0);
    return status;
}

}  // namespace vxtest

#endif

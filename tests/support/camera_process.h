// The camera program as a process on the simulated board, in a sandbox of its
// own, and the board's console (the socket its board start opens): for the
// whole-program tests and benchmarks, which drive it only through the board.
#ifndef VX_TEST_CAMERA_PROCESS_H
#define VX_TEST_CAMERA_PROCESS_H

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "sim.h"

extern char** environ;

namespace vxtest {

// Polls cond every poll_ms of real time for at most limit_s seconds.
inline bool within(double limit_s, const std::function<bool()>& cond, int poll_ms = 100) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_s);
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
    }
    return cond();
}

inline std::string slurp(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Starts a program of the board in the sandbox; its output is added to log.
// The process id, or -1.
inline pid_t spawn_in(const std::string& sandbox, const char* program, const std::string& log) {
    pid_t pid = -1;
    setenv("VX_SANDBOX", sandbox.c_str(), 1);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&fa, STDOUT_FILENO, STDERR_FILENO);
    char* argv[] = {const_cast<char*>(program), nullptr};
    if (posix_spawn(&pid, program, &fa, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    unsetenv("VX_SANDBOX");
    return pid;
}

class CameraProcess {
public:
    // Starts the program (unless told to wait for start(), so that a test
    // can lay files on the board first); its output goes to
    // <sandbox>/camapp.log.
    explicit CameraProcess(const char* program, bool start_now = true) : program_(program) {
        if (start_now) start();
    }
    ~CameraProcess() {
        if (fd_ >= 0) close(fd_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    CameraProcess(const CameraProcess&) = delete;
    CameraProcess& operator=(const CameraProcess&) = delete;

    // Starts the program again on the same board files once it has ended
    // (the log goes on).
    void start() { pid_ = spawn_in(sb_.dir(), program_, sb_.dir() + "/camapp.log"); }

    const std::string& dir() const { return sb_.dir(); }
    std::string log() const { return slurp(sb_.dir() + "/camapp.log"); }

    bool connect_console(double limit_s, int poll_ms = 100) {
        const std::string path = sb_.dir() + "/.board/console";
        return within(
            limit_s,
            [&] {
                sockaddr_un addr{};
                addr.sun_family = AF_UNIX;
                snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
                const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd_ = fd, true;
                close(fd);
                return false;
            },
            poll_ms);
    }
    // One console line; its answer.
    std::string ask(const std::string& line) {
        const std::string out = line + "\n";
        if (write(fd_, out.data(), out.size()) != ssize_t(out.size())) return "(no console)";
        std::string answer;
        char c;
        while (read(fd_, &c, 1) == 1 && c != '\n') answer += c;
        return answer;
    }
    bool status_has(const std::string& what) { return ask("status").find(what) != std::string::npos; }
    // A number "name=N" of a console answer; -1 when absent.
    static long long field(const std::string& answer, const std::string& name) {
        const size_t at = answer.find(" " + name + "=");
        return at == std::string::npos ? -1 : atoll(answer.c_str() + at + name.size() + 2);
    }

    // SIGTERM; the wait status, or -1 when it did not end within limit_s.
    int terminate(double limit_s) {
        close(fd_);
        fd_ = -1;
        kill(pid_, SIGTERM);
        int status = -1;
        if (!within(limit_s, [&] { return waitpid(pid_, &status, WNOHANG) == pid_; })) return -1;
        pid_ = -1;
        return status;
    }

private:
    vxsim::Sandbox sb_;
    const char* program_;
    pid_t pid_ = -1;
    int fd_ = -1;
};

}  // namespace vxtest

#endif

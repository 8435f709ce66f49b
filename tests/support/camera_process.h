// The camera program as a process on the simulated board, in a sandbox of its
// own, and the board's console (the socket its board start opens); the
// front-end as a second process on the same board (FrontEndProcess): for the
// whole-program tests and benchmarks, which drive them only through the board.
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
#include <vector>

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

// Starts a program of the simulated board in the sandbox `root`, with the
// board's set-up file `conf` ("" for none), its output to `log` and the
// "NAME=value" variables of `extra` in its environment; the process id, or -1.
inline pid_t spawn_on_board(const char* program, const std::string& root, const std::string& conf,
                            const std::string& log, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> env;
    std::vector<std::string> own = extra;
    own.push_back("VX_SANDBOX=" + root);
    if (!conf.empty()) own.push_back("VX_BOARD_CONF=" + conf);
    for (char** e = environ; *e; ++e) {
        const std::string s = *e;
        bool replaced = s.rfind("VX_BOARD_CONF=", 0) == 0;
        for (const std::string& o : own) replaced = replaced || s.rfind(o.substr(0, o.find('=') + 1), 0) == 0;
        if (!replaced) env.push_back(s);
    }
    env.insert(env.end(), own.begin(), own.end());
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(&s[0]);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, STDOUT_FILENO, STDERR_FILENO);
    char* argv[] = {const_cast<char*>(program), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program, &fa, nullptr, argv, envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// SIGTERM; the wait status, or -1 when it did not end within limit_s.
inline int terminate_process(pid_t pid, double limit_s) {
    kill(pid, SIGTERM);
    int status = -1;
    if (!within(limit_s, [&] { return waitpid(pid, &status, WNOHANG) == pid; })) return -1;
    return status;
}

class CameraProcess {
public:
    // Starts the program; its output goes to <sandbox>/camapp.log. The
    // board's set-up (board_start.h's "key = value" lines), when given, is
    // written to <sandbox>/board.conf first, and before_start (with the
    // sandbox's host folder) puts files on the board before it powers up.
    explicit CameraProcess(const char* program, const std::string& board_conf = "",
                           const std::function<void(const std::string& root)>& before_start = nullptr)
        : program_(program) {
        if (!board_conf.empty()) {
            conf_ = sb_.dir() + "/board.conf";
            std::ofstream(conf_) << board_conf;
        }
        if (before_start) before_start(sb_.dir());
        pid_ = spawn_on_board(program, sb_.dir(), conf_, sb_.dir() + "/camapp.log");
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
    // The power key until the camera is on. It acts only once the lens has
    // found its origins; until then the standby LED blinks (lit about 1 s at
    // a time). So a person waits for the LED to stay lit, presses once, and
    // gives a slow start time before pressing again: a second press taken
    // while the camera starts would turn it off at once.
    bool power_on(double limit_s = 180) {
        constexpr int kStep = 100;       // ms between looks
        constexpr int kSteadyMs = 2500;  // lit through more than two blinks
        constexpr int kStartMs = 30000;  // a start this slow is a press not taken
        int lit_ms = 0, since_press_ms = -1;
        return board_within(
            limit_s,
            [&] {
                const std::string s = ask("status");
                if (s.find("camera_led=on") != std::string::npos) return true;
                if (since_press_ms >= 0 && (since_press_ms += kStep) < kStartMs) return false;
                lit_ms = s.find("standby_led=on") != std::string::npos ? lit_ms + kStep : 0;
                if (lit_ms < kSteadyMs) return false;
                ask("key power");
                since_press_ms = 0;
                return false;
            },
            kStep);
    }
    // On a board whose clock is virtual (set-up "virtual_clock = 1"): board
    // time moved on step_ms at a time until cond holds or limit_s seconds of
    // board time have passed (each step bounded in real time by the console,
    // so a stuck board ends the wait); on the real clock within(). What the
    // camera does in a board second then does not depend on how loaded the
    // machine is.
    bool board_within(double limit_s, const std::function<bool()>& cond, int step_ms = 100) {
        if (!board_clock_virtual()) return within(limit_s, cond, step_ms);
        for (double passed_ms = 0;; passed_ms += step_ms) {
            if (cond()) return true;
            if (passed_ms >= limit_s * 1000 || !advance_ms(step_ms)) return cond();
        }
    }
    // A pause of s seconds: board time on a virtual board clock, else real
    // time. False when the board's clock would not move (a stuck board).
    bool board_pause(double s) {
        if (board_clock_virtual()) return advance_ms(int(s * 1000));
        std::this_thread::sleep_for(std::chrono::duration<double>(s));
        return true;
    }
    // The board's clock is virtual (its console moves it on).
    bool board_clock_virtual() {
        if (virtual_ < 0) virtual_ = ask("advance 0").compare(0, 3, "ok ") == 0;
        return virtual_ > 0;
    }
    // A number "name=N" of a console answer; -1 when absent.
    static long long field(const std::string& answer, const std::string& name) {
        const size_t at = answer.find(" " + name + "=");
        return at == std::string::npos ? -1 : atoll(answer.c_str() + at + name.size() + 2);
    }

    // The program started again on the same board files once it has ended
    // (a power cycle of the whole camera); its log starts afresh.
    void start_again() {
        pid_ = spawn_on_board(program_, sb_.dir(), conf_, sb_.dir() + "/camapp.log");
        virtual_ = -1;
    }

    // SIGTERM; the wait status, or -1 when it did not end within limit_s.
    int terminate(double limit_s) {
        close(fd_);
        fd_ = -1;
        const int status = terminate_process(pid_, limit_s);
        if (status != -1) pid_ = -1;
        return status;
    }

private:
    vxsim::Sandbox sb_;
    const char* program_;
    std::string conf_;
    pid_t pid_ = -1;
    int fd_ = -1;
    int virtual_ = -1;  // the board clock is virtual: 1, real: 0, not asked yet: -1

    bool advance_ms(int ms) { return ask("advance " + std::to_string(ms)).compare(0, 3, "ok ") == 0; }
};

// The front-end program as a process on the camera's board: started in the
// camera's sandbox (after the camera, as the board's start script does), its
// screen on the monitor's UI layer, its pointer and pen fed by the console.
// Its output goes to <sandbox>/guiapp.log.
class FrontEndProcess {
public:
    FrontEndProcess(const char* program, const CameraProcess& cam) : dir_(cam.dir()) {
        const std::string conf = dir_ + "/board.conf";
        pid_ = spawn_on_board(program, dir_, access(conf.c_str(), R_OK) == 0 ? conf : "", dir_ + "/guiapp.log");
    }
    ~FrontEndProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    FrontEndProcess(const FrontEndProcess&) = delete;
    FrontEndProcess& operator=(const FrontEndProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    std::string log() const { return slurp(dir_ + "/guiapp.log"); }
    // Still running (false once it has ended).
    bool running() {
        if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
        return pid_ > 0;
    }
    // SIGTERM; the wait status, or -1 when it did not end within limit_s.
    int terminate(double limit_s) {
        const int status = terminate_process(pid_, limit_s);
        if (status != -1) pid_ = -1;
        return status;
    }

private:
    std::string dir_;
    pid_t pid_ = -1;
};

}  // namespace vxtest

#endif

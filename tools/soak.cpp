// soak [--camapp PATH] [--guiapp PATH|none] [--sandbox DIR] [--real-limit MIN] [MINUTES [SEED]]:
// runs the camera program as a process on a sandbox whose board clock is
// virtual, with the front-end program beside it on the same board (on the
// real clock: the board's clock is the camera process's own), and drives them
// through the board's console with a seeded random walk of every input the
// console offers, moving board time on between steps, for MINUTES of board
// time (default 10, seed 1), or until MIN minutes of real time have gone by
// (the walk then ends as if its board time were done, and says so).
//
// After every step both programs must still live and the camera's console
// answer "status" within a bound (a hang); the front-end has no console, so
// its threads must at least keep running (its CPU time moves between
// samples), and the camera's USB function, while open, must answer the
// host. At intervals it reads each program's resident memory and what the
// board says it holds (the console's "leftovers": frames, channels,
// descriptors, threads) to see that nothing grows without bound and that no
// capture frame stays held while nothing runs that takes frames. At the end
// SIGTERM must stop the camera with status 0 and the board's .board/leftovers
// file must be empty, and the front-end must end on it. It prints its
// figures, where its real time went, and any fault with the seed and step
// that reproduce it; exit 0 when none was found.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "proc_cpu.h"
#include "soak_leaks.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using vxsoak::Sample;

constexpr int kStatusBoundS = 30;          // the console answers "status" within this (real time)
constexpr int64_t kSampleEveryMs = 60000;  // memory and leftovers, every board minute
constexpr int kUnansweredLimit = 5;        // negotiations in a row an open USB function lets time out
constexpr int64_t kStartupMs = 5 * 60000;  // board time counted as start-up in the memory figures
constexpr int64_t kWindowMs = 30 * 60000;  // the first and last windows compared

std::string slurp(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Resident memory of a process in kB (0 when gone).
long rss_kb(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.compare(0, 6, "VmRSS:") == 0) return atol(line.c_str() + 6);
    return 0;
}

class Soak {
public:
    Soak(std::string camapp, std::string guiapp, std::string dir, int64_t minutes, uint32_t seed, double real_limit_min)
        : camapp_(std::move(camapp)),
          guiapp_(std::move(guiapp)),
          dir_(std::move(dir)),
          target_ms_(minutes * 60000),
          seed_(seed),
          rng_(seed),
          real_limit_(real_limit_min * 60) {}

    int run();

private:
    std::string camapp_, guiapp_, dir_;
    int64_t target_ms_;
    uint32_t seed_;
    std::mt19937 rng_;
    double real_limit_;  // seconds of real time; 0: none
    pid_t pid_ = -1;
    pid_t gui_pid_ = -1;
    int64_t gui_cpu_ns_ = -1;  // the front-end's CPU time at the last sample
    int unanswered_ = 0;       // host negotiations in a row the open USB function let time out
    int fd_ = -1;
    int64_t board_ms_ = 0;  // board time the walk has moved on
    long step_ = 0;
    int reboots_ = 0, grace_ = 0, refused_ = 0;
    long peak_rss_ = 0, gui_peak_rss_ = 0;
    // Where the real time went: per console command, and board time per
    // real second of the advances by what the camera was doing.
    std::map<std::string, double> real_by_command_;
    std::map<std::string, std::pair<double, double>> advance_by_state_;  // state -> board s, real s
    std::string fault_;
    std::string status_;  // the last answer to "status"
    std::vector<Sample> samples_;
    std::ofstream steps_;
    std::ofstream memory_;  // every sample, for the curve behind the figures

    bool start(bool rebooted);
    bool start_gui();
    bool end_gui();
    bool gui_lives();
    bool ask(const std::string& line, std::string* answer, int bound_s);
    bool fail(const std::string& what);
    bool advance(int64_t ms);
    bool check();
    bool act();
    void pointer(std::vector<std::string>* lines, std::vector<int64_t>* holds);
    bool gadget_answers(const std::string& answer);
    void sample();
    bool stop();
    bool leak_check();
    void report(double real_s);
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    int64_t between(int64_t a, int64_t b) { return std::uniform_int_distribution<int64_t>(a, b)(rng_); }
};

bool Soak::fail(const std::string& what) {
    if (fault_.empty())
        fault_ = "seed " + std::to_string(seed_) + " step " + std::to_string(step_) + " board " +
                 std::to_string(board_ms_) + " ms: " + what;
    return false;
}

// "signal N" or "status N" of a wait status.
std::string ended_with(int st) {
    return WIFSIGNALED(st) ? "signal " + std::to_string(WTERMSIG(st)) : "status " + std::to_string(WEXITSTATUS(st));
}

// SIGTERM to pid and its wait status once it ends, `meanwhile` run between
// looks; past limit_s of real time it is killed and the answer is false.
bool end_process(pid_t pid, int limit_s, int* st, const std::function<void()>& meanwhile) {
    kill(pid, SIGTERM);
    const auto end = Clock::now() + std::chrono::seconds(limit_s);
    while (waitpid(pid, st, WNOHANG) != pid) {
        if (Clock::now() >= end) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return false;
        }
        meanwhile();
    }
    return true;
}

// Starts a program in the sandbox with its output appended to log; -1 when it cannot.
pid_t spawn(const std::string& program, const std::string& log) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&fa, STDOUT_FILENO, STDERR_FILENO);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &fa, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

bool Soak::start(bool rebooted) {
    const auto began = Clock::now();
    const std::string board = dir_ + "/.board";
    unlink((board + "/console").c_str());
    unlink((board + "/reboot").c_str());
    const std::string conf = dir_ + "/board.conf";
    std::ofstream(conf) << "virtual_clock = 1\n";
    setenv("VX_SANDBOX", dir_.c_str(), 1);
    setenv("VX_BOARD_CONF", conf.c_str(), 1);
    if (rebooted) setenv("VX_BOARD_REBOOTED", "1", 1);
    if ((pid_ = spawn(camapp_, dir_ + "/camapp.log")) < 0) return fail("cannot start " + camapp_);
    unanswered_ = 0;
    // The board comes up before the program's main: seconds, more under a sanitizer.
    const auto end = began + std::chrono::seconds(300);
    while (Clock::now() < end) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        snprintf(addr.sun_path, sizeof addr.sun_path, "%s/console", board.c_str());
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            // The front-end joins the board once it is up, as the start script has it.
            const bool ok = start_gui();
            real_by_command_["(start-up)"] += std::chrono::duration<double>(Clock::now() - began).count();
            return ok;
        }
        close(fd_);
        fd_ = -1;
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) return pid_ = -1, fail("the program ended before its console");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return fail("no console after 300 s");
}

bool Soak::start_gui() {
    if (guiapp_.empty()) return true;
    if ((gui_pid_ = spawn(guiapp_, dir_ + "/guiapp.log")) < 0) return fail("cannot start " + guiapp_);
    gui_cpu_ns_ = -1;
    return true;
}

// The front-end still runs (its death is a fault of its own).
bool Soak::gui_lives() {
    int st = 0;
    if (gui_pid_ <= 0 || waitpid(gui_pid_, &st, WNOHANG) != gui_pid_) return true;
    gui_pid_ = -1;
    return fail(WIFSIGNALED(st) ? "guiapp died of signal " + std::to_string(WTERMSIG(st))
                                : "guiapp ended with status " + std::to_string(WEXITSTATUS(st)));
}

// SIGTERM to the front-end (it keeps no state to save); it must be gone
// within a bound, by the signal or with status 0.
bool Soak::end_gui() {
    if (gui_pid_ <= 0) return true;
    int st = 0;
    const bool ended =
        end_process(gui_pid_, 60, &st, [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    gui_pid_ = -1;
    if (!ended) return fail("guiapp: no end within 60 s after SIGTERM");
    if (WIFSIGNALED(st) ? WTERMSIG(st) != SIGTERM : WEXITSTATUS(st) != 0)
        return fail("SIGTERM: guiapp ended with " + ended_with(st));
    return true;
}

// One console line and its answer, within bound_s seconds of real time.
bool Soak::ask(const std::string& line, std::string* answer, int bound_s) {
    steps_ << board_ms_ << " " << line << std::endl;  // whole, should the driver itself be stopped
    const auto began = Clock::now();
    struct Count {  // the real time of this line, however it ends
        double& to;
        Clock::time_point from;
        ~Count() { to += std::chrono::duration<double>(Clock::now() - from).count(); }
    } count{real_by_command_[line.substr(0, line.find(' '))], began};
    const std::string out = line + "\n";
    if (fd_ < 0 || write(fd_, out.data(), out.size()) != ssize_t(out.size())) return false;
    answer->clear();
    const auto end = began + std::chrono::seconds(bound_s);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd p{fd_, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, int(left)) <= 0)
            return fail("no answer to \"" + line + "\" within " + std::to_string(bound_s) + " s (hang)");
        char c;
        if (read(fd_, &c, 1) != 1) return false;
        if (c == '\n') break;
        *answer += c;
    }
    steps_ << "  " << *answer << " ("
           << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count() << " ms)"
           << std::endl;
    return true;
}

bool Soak::advance(int64_t ms) {
    std::string a;
    const auto began = Clock::now();
    // The console bounds its own wait (30 s + 40 times the board time); a
    // little more here.
    if (!ask("advance " + std::to_string(ms), &a, int(60 + ms / 25))) return fault_.empty() ? check() : false;
    std::string state = status_.find("camera_led=on") != std::string::npos ? "camera on" : "camera off";
    if (status_.find("usb_streaming=yes") != std::string::npos) state += ", USB streaming";
    if (status_.find("recording=yes") != std::string::npos) state += ", recording";
    auto& [board_s, real_s] = advance_by_state_[state];
    board_s += double(ms) / 1000;
    real_s += std::chrono::duration<double>(Clock::now() - began).count();
    if (a.compare(0, 3, "ok ") != 0) return fail("advance: " + a);
    const size_t g = a.find("grace=");
    if (g != std::string::npos) grace_ += atoi(a.c_str() + g + 6);
    board_ms_ += ms;
    return true;
}

// The program lives (or rebooted itself, and is started again) and its
// console answers.
bool Soak::check() {
    int st = 0;
    pid_t ended = waitpid(pid_, &st, WNOHANG);
    std::string a;
    if (ended != pid_ && ask("status", &a, kStatusBoundS)) {
        if (a.compare(0, 3, "ok ") != 0) return fail("status: " + a);
        status_ = a;
        return gui_lives();
    }
    if (!fault_.empty()) return false;
    // The console went away: the program is ending (a reboot it asked for,
    // or a crash); it must be gone within a bound.
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (ended != pid_ && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ended = waitpid(pid_, &st, WNOHANG);
    }
    if (ended != pid_) return fail("the console closed but the program did not end");
    pid_ = -1;
    close(fd_);
    fd_ = -1;
    if (WIFEXITED(st) && WEXITSTATUS(st) == 0 && access((dir_ + "/.board/reboot").c_str(), F_OK) == 0) {
        ++reboots_;
        // The whole camera restarts: the front-end too.
        return gui_lives() && end_gui() && start(true);
    }
    return fail(WIFSIGNALED(st) ? "the program died of signal " + std::to_string(WTERMSIG(st))
                                : "the program ended with status " + std::to_string(WEXITSTATUS(st)));
}

// The pointer port: a device plugged or pulled, a mouse moved, clicked or
// dragged, a pen's stroke, erasure or shortcut.
void Soak::pointer(std::vector<std::string>* lines, std::vector<int64_t>* holds) {
    static const char* const kDevices[] = {"mouse", "zna1", "zna2", "znb"};
    static const char* const kButtons[] = {"left", "right", "middle"};
    const auto move = [this] {
        return "pointer move " + std::to_string(between(-400, 400)) + " " + std::to_string(between(-300, 300));
    };
    const auto at = [this] { return std::to_string(between(0, 16000)) + " " + std::to_string(between(0, 10000)); };
    switch (pick(8)) {
    case 0:
        *lines = {pick(4) ? std::string("pointer plug ") + kDevices[pick(4)] : "pointer unplug"};
        break;
    case 1:
    case 2:
        *lines = {move()};
        break;
    case 3:
        *lines = {std::string("pointer click ") + kButtons[pick(4) ? 0 : 1 + pick(2)]};
        break;
    case 4: {  // a drag
        const std::string button = kButtons[pick(3)];
        *lines = {"pointer press " + button, move(), move(), "pointer release " + button};
        *holds = {between(20, 300), between(20, 300), between(20, 300)};
        break;
    }
    case 5:
    case 6: {  // a stroke
        *lines = {"pen down " + at()};
        for (int n = 1 + pick(6); n > 0; --n) {
            lines->push_back("pen move " + at());
            holds->push_back(between(10, 200));
        }
        holds->push_back(between(10, 200));
        lines->push_back("pen up");
        break;
    }
    default:
        *lines = {pick(2) ? "pen erase " + at() : "pen shortcut " + std::to_string(pick(4) ? pick(8) : pick(256))};
    }
}

// One random input, as a person (or a plugged device, or a host) gives it.
bool Soak::act() {
    static const char* const kKeys[] = {"power",    "camera",   "hdmiin", "playback", "menu", "snapshot",
                                        "rotate",   "enter",    "freeze", "record",   "near", "far",
                                        "miracast", "usbaudio", "up",     "down",     "left", "right"};
    static const char* const kPlugs[] = {"monitor plug", "monitor unplug", "sd insert",   "sd remove",
                                         "stick insert", "stick remove",   "hdmiin plug", "hdmiin unplug"};
    std::vector<std::string> lines;
    std::vector<int64_t> holds;  // board time after each line but the last
    const int kind = pick(100);
    const std::string key = kKeys[pick(int(sizeof kKeys / sizeof *kKeys))];
    // A person finding the camera in standby mostly switches it on, so the
    // walk spends its time where most of the firmware runs.
    if (status_.find("standby_led=on") != std::string::npos && pick(2)) {
        lines = {"key power"};
    } else if (kind < 38) {
        lines = {"key " + key};
    } else if (kind < 46) {
        lines = {"press " + key, "release"};  // held: autorepeats, long presses
        holds = {between(300, 3000)};
    } else if (kind < 53) {
        lines = {std::string("zoom ") + (pick(2) ? "tele" : "wide"), "zoom off"};
        holds = {between(100, 4000)};
    } else if (kind < 57) {
        lines = {"af press", "af release"};
        holds = {between(50, 1500)};
    } else if (kind < 67) {
        lines = {kPlugs[pick(int(sizeof kPlugs / sizeof *kPlugs))]};
    } else if (kind < 74) {
        pointer(&lines, &holds);
    } else if (kind < 80) {
        char code[8];
        snprintf(code, sizeof code, "%02x", pick(4) ? pick(0x40) : pick(0x100));
        lines = {std::string("ir ") + code};
    } else {
        static const char* const kHost[] = {"host connect", "host disconnect", "host stop", "host status"};
        if (pick(2))
            lines = {std::string("host stream ") + (pick(4) ? "mjpeg " : "yuyv ") + std::to_string(1 + pick(4)) + " " +
                     std::to_string(pick(3) * 15)};
        else
            lines = {kHost[pick(4)]};
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string a;
        if (!ask(lines[i], &a, kStatusBoundS)) return fault_.empty() ? check() : false;
        // A request the board refuses (no frame yet, a negotiation the
        // camera turns down while off) is a figure, not a fault.
        if (a.compare(0, 2, "ok") != 0) ++refused_;
        if (lines[i].rfind("host stream", 0) == 0 && !gadget_answers(a)) return false;
        if (i < holds.size() && !advance(holds[i])) return false;
    }
    return true;
}

// The camera's USB function, while the camera holds it open, answers a host
// (a camera off or in playback takes itself off the bus: -19 at once). A few
// negotiations in a row that time out against it, none taken between, are a
// gadget thread that hangs.
bool Soak::gadget_answers(const std::string& answer) {
    if (answer.compare(0, 2, "ok") == 0) {
        unanswered_ = 0;
        return true;
    }
    if (answer.find("negotiation -110") == std::string::npos) return true;
    std::string left;
    if (!ask("leftovers", &left, kStatusBoundS)) return false;
    if (!vxsoak::usb_function_open(vxsoak::parse_leftovers(left))) return true;
    if (++unanswered_ < kUnansweredLimit) return true;
    return fail("the camera's USB function, open, answered none of " + std::to_string(unanswered_) +
                " host negotiations in a row (hang)");
}

void Soak::sample() {
    Sample s{board_ms_, rss_kb(pid_), gui_pid_ > 0 ? rss_kb(gui_pid_) : 0, "", {}};
    peak_rss_ = std::max(peak_rss_, s.rss_kb);
    gui_peak_rss_ = std::max(gui_peak_rss_, s.gui_rss_kb);
    if (gui_pid_ > 0) {
        // The front-end's polling threads run all the time: CPU time that
        // stands still is a program stopped or all its threads blocked.
        const int64_t ns = vxproc::process_cpu_ns(gui_pid_);
        if (ns >= 0 && ns == gui_cpu_ns_) {
            fail("guiapp's threads stood still since the last sample (hang)");
            return;
        }
        gui_cpu_ns_ = ns;
    }
    std::string a;
    if (!ask("status", &a, kStatusBoundS)) return;
    s.state = vxsoak::board_state(a);
    if (!ask("leftovers", &a, kStatusBoundS)) return;
    s.held = vxsoak::parse_leftovers(a);
    s.state += vxsoak::pipeline_state(s.held);
    memory_ << s.board_ms << " " << s.rss_kb << " " << s.gui_rss_kb << " " << s.state << std::endl;
    samples_.push_back(s);
    const std::string stray = vxsoak::stray_frames(samples_);
    if (!stray.empty()) fail(stray);
}

bool Soak::leak_check() {
    const std::string growth = vxsoak::leak_growth(samples_);
    return growth.empty() || fail(growth);
}

// SIGTERM, with board time moving on while the program stops.
bool Soak::stop() {
    if (pid_ <= 0) return false;
    // The front-end first, as the run command stops the camera.
    if (!gui_lives() || !end_gui()) return false;
    int st = 0;
    const bool ended = end_process(pid_, 300, &st, [this] {
        std::string a;
        // Once its main has returned the console is gone: wait for the exit.
        if (fd_ < 0 || !ask("advance 100", &a, 120)) {
            if (fd_ >= 0) close(fd_);
            fd_ = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    pid_ = -1;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!ended) return fail("no end within 300 s after SIGTERM");
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) return fail("SIGTERM: the program ended with " + ended_with(st));
    const std::string left = slurp(dir_ + "/.board/leftovers");
    if (!left.empty()) return fail("left behind after SIGTERM: " + left);
    return true;
}

void Soak::report(double real_s) {
    printf(
        "soak: seed %u, board time %.1f min in %.1f min of real time, %ld steps, %d reboots, "
        "%d refused requests, %d clock grace waits\n",
        seed_, double(board_ms_) / 60000, real_s / 60, step_, reboots_, refused_, grace_);
    printf("soak: real time by console command:");
    for (const auto& [command, s] : real_by_command_) printf(" [%s %.0f%%]", command.c_str(), 100 * s / real_s);
    printf("\nsoak: board time per real second while advancing:");
    for (const auto& [state, t] : advance_by_state_)
        printf(" [%s: %.2f over %.0f board min]", state.c_str(), t.second > 0 ? t.first / t.second : 0.0, t.first / 60);
    printf("\n");
    for (const bool gui : {false, true}) {
        const char* name = gui ? "guiapp" : "camapp";
        if (gui && guiapp_.empty()) continue;
        printf("soak: %s peak RSS %.1f MB\n", name, double(gui ? gui_peak_rss_ : peak_rss_) / 1024);
        if (samples_.empty()) continue;
        // The first window after start-up and the last one (shorter runs: a third of the run each).
        const int64_t t0 = std::min(kStartupMs, board_ms_ / 10);
        const int64_t win = std::min(kWindowMs, (board_ms_ - t0) / 3);
        long first = 0, last = 0;
        for (const Sample& s : samples_) {
            const long rss = gui ? s.gui_rss_kb : s.rss_kb;
            if (s.board_ms >= t0 && s.board_ms <= t0 + win) first = std::max(first, rss);
            if (s.board_ms >= board_ms_ - win) last = std::max(last, rss);
        }
        if (first > 0 && last > 0)
            printf(
                "soak: %s RSS peak in the first %.0f min after start-up %.1f MB, in the last %.0f min "
                "%.1f MB: %+.2f%% (goal within 1%%)\n",
                name, double(win) / 60000, double(first) / 1024, double(win) / 60000, double(last) / 1024,
                100.0 * double(last - first) / double(first));
        for (const std::string& line : vxsoak::rss_by_state(samples_, gui))
            printf("soak: %s RSS within one state, %s\n", name, line.c_str());
    }
    if (!samples_.empty()) {
        printf("soak: what the board held at the last sample:");
        for (const auto& [kind, n] : samples_.back().held) printf(" [%s: %ld]", kind.c_str(), n);
        printf("\n");
    }
    printf("soak: steps log %s/soak.steps, memory samples %s/soak.memory, program logs %s/camapp.log, %s/guiapp.log\n",
           dir_.c_str(), dir_.c_str(), dir_.c_str(), dir_.c_str());
}

int Soak::run() {
    const auto began = Clock::now();
    steps_.open(dir_ + "/soak.steps");
    memory_.open(dir_ + "/soak.memory");
    memory_ << "# board_ms camapp_rss_kb guiapp_rss_kb board_state" << std::endl;
    bool ok = start(false);
    // Start-up to standby.
    for (int i = 0; ok && i < 120; ++i) {
        std::string a;
        if (!(ok = ask("status", &a, kStatusBoundS))) break;
        if (a.find("standby_led=on") != std::string::npos) break;
        ok = advance(500) && (i < 119 || fail("no standby after 60 s of board time"));
    }
    int64_t next_sample = board_ms_;
    const auto real_end = began + std::chrono::duration<double>(real_limit_ > 0 ? real_limit_ : 1e9);
    while (ok && board_ms_ < target_ms_) {
        if (Clock::now() >= real_end) {
            printf("soak: real-time limit reached before %ld min of board time\n", long(target_ms_ / 60000));
            break;
        }
        ++step_;
        // Mostly short pauses between inputs, sometimes a long one.
        const int64_t pause = pick(10) ? between(50, 3000) : between(5000, 60000);
        ok = act() && advance(pause) && check();
        if (ok && board_ms_ >= next_sample) {
            sample();
            ok = fault_.empty();
            next_sample = board_ms_ + kSampleEveryMs;
        }
    }
    if (ok) ok = leak_check();
    if (ok) {
        for (const char* l : {"release", "af release", "zoom off"}) {
            std::string a;
            ask(l, &a, kStatusBoundS);
        }
        ok = stop();
    } else {
        for (pid_t p : {pid_, gui_pid_})
            if (p > 0) {
                kill(p, SIGKILL);
                waitpid(p, nullptr, 0);
            }
    }
    report(std::chrono::duration<double>(Clock::now() - began).count());
    if (!fault_.empty()) {
        printf("soak: FAULT (%s)\n", fault_.c_str());
        return 1;
    }
    printf("soak: no fault\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef VX_CAMAPP
    std::string camapp = VX_CAMAPP;
#else
    std::string camapp;
#endif
#ifdef VX_GUIAPP
    std::string guiapp = VX_GUIAPP;
#else
    std::string guiapp;
#endif
    std::string dir;
    double real_limit = 0;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--camapp" && i + 1 < argc)
            camapp = argv[++i];
        else if (a == "--guiapp" && i + 1 < argc)
            guiapp = std::string(argv[++i]) == "none" ? "" : argv[i];
        else if (a == "--sandbox" && i + 1 < argc)
            dir = argv[++i];
        else if (a == "--real-limit" && i + 1 < argc)
            real_limit = atof(argv[++i]);
        else
            args.push_back(a);
    }
    const long minutes = args.size() > 0 ? atol(args[0].c_str()) : 10;
    const unsigned long seed = args.size() > 1 ? strtoul(args[1].c_str(), nullptr, 0) : 1;
    if (camapp.empty() || minutes <= 0 || args.size() > 2) {
        fprintf(stderr,
                "usage: %s [--camapp PATH] [--guiapp PATH|none] [--sandbox DIR] [--real-limit MIN] [MINUTES [SEED]]\n",
                argv[0]);
        return 2;
    }
    if (dir.empty()) {
        char tmpl[] = "/tmp/vx-soak-XXXXXX";
        if (!mkdtemp(tmpl)) return perror("mkdtemp"), 2;
        dir = tmpl;
    }
    mkdir(dir.c_str(), 0700);
    mkdir((dir + "/.board").c_str(), 0700);
    signal(SIGPIPE, SIG_IGN);
    return Soak(camapp, guiapp, dir, minutes, uint32_t(seed), real_limit).run();
}

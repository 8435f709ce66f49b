// camapp as a program: started as a process on the simulated board, it
// reaches standby, powers on with the power key, records, streams MJPEG to
// the USB host, shows the page on the monitor and stops with status 0 on
// SIGTERM, leaving nothing behind on the board.
//
// Real clock: the board's virtual clock lives inside the camera's process
// and the test drives it only through the console socket, so the bounds
// below are generous (each is tens of times what an idle machine needs) and
// only end a run that hangs; no assertion depends on how fast it went.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "sim.h"
#include "support/mp4_probe.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Polls cond every 100 ms of real time for at most limit_s seconds.
bool within(int limit_s, const std::function<bool()>& cond) {
    const auto end = Clock::now() + std::chrono::seconds(limit_s);
    while (Clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return cond();
}

std::string slurp(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The camera program in its own sandbox, and the board's console.
class Camera {
public:
    Camera() {
        const std::string log = sb_.dir() + "/camapp.log";
        setenv("VX_SANDBOX", sb_.dir().c_str(), 1);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&fa, STDOUT_FILENO, STDERR_FILENO);
        char* argv[] = {const_cast<char*>(VX_CAMAPP), nullptr};
        if (posix_spawn(&pid_, VX_CAMAPP, &fa, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        unsetenv("VX_SANDBOX");
    }
    ~Camera() {
        if (fd_ >= 0) close(fd_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& dir() const { return sb_.dir(); }
    std::string log() const { return slurp(sb_.dir() + "/camapp.log"); }

    bool connect_console(int limit_s) {
        const std::string path = sb_.dir() + "/.board/console";
        return within(limit_s, [&] {
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd_ = fd, true;
            close(fd);
            return false;
        });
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

    // SIGTERM; the wait status, or -1 when it did not end within limit_s.
    int terminate(int limit_s) {
        close(fd_);
        fd_ = -1;
        kill(pid_, SIGTERM);
        int status = -1;
        const bool ended = within(limit_s, [&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
        if (!ended) return -1;
        pid_ = -1;
        return status;
    }

private:
    vxsim::Sandbox sb_;
    pid_t pid_ = -1;
    int fd_ = -1;
};

// The files of the camera's video folder on the card.
std::vector<fs::path> recordings(const std::string& root) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root + "/mnt/mmc/DCIM_Video", ec); !ec && it != fs::end(it);
         it.increment(ec))
        if (it->path().extension() == ".mp4" && it->path().string().find("/.") == std::string::npos)
            out.push_back(it->path());
    return out;
}

TEST(ProgramTest, BootsPowersOnRecordsStreamsAndStopsCleanly) {
    Camera cam;
    ASSERT_TRUE(cam.connect_console(120)) << cam.log();

    // Standby: its LED lit, the camera LED dark.
    ASSERT_TRUE(within(120, [&] { return cam.status_has("standby_led=on camera_led=off"); })) << cam.log();
    // The power key acts once the lens has found its origins; a person who
    // pressed too early presses again.
    ASSERT_TRUE(within(180, [&] {
        if (cam.status_has("camera_led=on")) return true;
        cam.ask("key power");
        return within(5, [&] { return cam.status_has("standby_led=off camera_led=on"); });
    })) << cam.log();

    // A recording of a few seconds, listed on the card and readable.
    EXPECT_EQ(cam.ask("key record"), "ok");
    ASSERT_TRUE(within(60, [&] { return !recordings(cam.dir()).empty(); })) << cam.log();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(cam.ask("key record"), "ok");
    const fs::path mp4 = recordings(cam.dir()).front();
    vxtest::Probe p;
    ASSERT_TRUE(within(60, [&] { return (p = vxtest::probe(mp4.string())).opened && p.video_frames > 0; }))
        << mp4 << "\n"
        << cam.log();
    EXPECT_TRUE(p.first_is_key);

    // The USB host streams MJPEG and decodes what comes.
    EXPECT_EQ(cam.ask("host stream mjpeg 1").compare(0, 2, "ok"), 0);
    std::string host;
    ASSERT_TRUE(within(60, [&] {
        host = cam.ask("host status");
        return host.find("decoded") != std::string::npos && atoi(host.c_str() + host.find('=') + 1) >= 10;
    })) << host;
    EXPECT_NE(host.find("last=1920x1080 decoded"), std::string::npos) << host;

    // What the monitor and the host see, saved.
    for (const char* what : {"monitor", "usb"}) {
        const std::string a = cam.ask(std::string("save ") + what);
        ASSERT_EQ(a.compare(0, 3, "ok "), 0) << a;
        EXPECT_GT(fs::file_size(a.substr(3)), 10000u) << a;
    }
    EXPECT_NE(cam.ask("save usb ../escape").find("error"), std::string::npos);

    const int st = cam.terminate(120);
    ASSERT_NE(st, -1) << "no end after SIGTERM\n" << cam.log();
    EXPECT_TRUE(WIFEXITED(st)) << st;
    EXPECT_EQ(WEXITSTATUS(st), 0);
    // What the board's test faces show once the program has ended: no thread,
    // frame, channel or descriptor left.
    ASSERT_TRUE(fs::exists(cam.dir() + "/.board/leftovers"));
    EXPECT_EQ(slurp(cam.dir() + "/.board/leftovers"), "");
}

}  // namespace

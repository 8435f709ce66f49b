// The simulated board's test face: what tests and the simulator use to set up
// the board and look at what the firmware did. Firmware code never includes it.
#ifndef VX_SIM_H
#define VX_SIM_H

#include <sys/socket.h>
#include <sys/types.h>
#include <poll.h>
#include <pthread.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vxsim {

// ---- model logs ----
// What the models log for tests. A board run for hours makes millions of
// entries: a log keeps the newest, dropping its older half once it holds
// `limit`, so the board's memory stays bounded however long it runs.
constexpr size_t kLogKept = size_t(1) << 16;
template <class Log, class T>
void log_append(Log& log, T&& item, size_t limit = kLogKept) {
    if (log.size() >= limit) log.erase(log.begin(), log.begin() + long(limit / 2));
    log.push_back(std::forward<T>(item));
}

// ---- sandbox (paths) ----
// Root under which the board file system lives. Default: $VX_SANDBOX, else
// "/tmp/vx-sandbox-<uid>". Relative board paths are taken from the board's
// working directory (default "/app").
void set_root(const std::string& host_dir);
std::string root();
void set_workdir(const std::string& board_dir);
std::string host_path(const std::string& board_path);
// Small helpers for fixtures: write or read a whole board file (parents made).
bool write_file(const std::string& board_path, const std::string& content);
std::string read_file(const std::string& board_path, bool* ok = nullptr);
bool exists(const std::string& board_path);
bool make_dirs(const std::string& board_path);
// Called after the simulated shell wrote a board file (sysfs attributes etc.).
using FileWatch = std::function<void(const std::string& board_path)>;
int watch_file(const std::string& board_path, FileWatch fn);
void unwatch_file(int id);
void notify_file_written(const std::string& board_path);

// A fresh sandbox for one test: a new temporary root (removed at the end),
// the shell log cleared, no file faults, the power on, and the clock left as
// it was.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
    std::string prev_;
};

// ---- file faults ----
// Faults of the board's files, for every file writer of the firmware alike:
// they apply to the calls through the seams (port_open/read/write/fsync/close,
// port_fopen streams, port_rename/unlink/remove/mkdir/rmdir/truncate/chmod)
// and to the simulated shell's own file calls (echo >, touch, rm of a file,
// sync).
// The helpers above (write_file, read_file, ...) are the test's and never fail.
enum class FileOp { Open, Read, Write, Fsync, Close, Rename, Unlink, Mkdir, Rmdir, Truncate, Chmod };
// The next `count` calls of op on the board path (count < 0: every call until
// cleared) fail with err and change nothing, except that a failed close still
// releases the descriptor, as on Linux. A path ending in '/' stands for every
// file below that folder. Descriptor calls match the path the descriptor was
// opened with; rename matches either name; remove counts as Unlink (Rmdir
// for a folder).
void fail_file(FileOp op, const std::string& board_path, int err, int count = -1);
void clear_file_faults();

// Power cut. After `steps` more steps (0: now) the power goes: what had
// reached the disk stays, everything else is lost, and every later file call
// (reads too) fails with EIO until power_restore(). A step is each open, write, fsync, close,
// rename, unlink, mkdir, rmdir, truncate or chmod that succeeds, a stream's
// flush of its buffer, and the shell's sync and file writes; reads are not
// steps. What counts as on disk (a plain, strict model):
// - everything on disk when power_cut_after() is called;
// - a file's data as of its last fsync (or the shell's sync): written but not
//   flushed is lost, so a file cut before its fsync has its old content, or
//   none if it was new;
// - a folder's entries (files made, renamed or removed) as of the last fsync
//   of the folder (opened with O_RDONLY | O_DIRECTORY) or the shell's sync:
//   a rename not followed by one is lost with the power.
// Folders themselves (mkdir, rmdir) and permissions reach the disk at once.
void power_cut_after(int steps);
bool power_is_off();
// Power back on (a restart): the files are as the cut left them.
void power_restore();

// ---- shell ----
struct ShellResult {
    int exit_code = 0;
    std::string out;  // what the command prints (read through popen)
};
// A handler returns true when it knows the command and has carried it out.
using ShellHandler = std::function<bool(const std::string& cmd, ShellResult& r)>;
int shell_add(ShellHandler h);  // newest handlers are asked first
void shell_remove(int id);
// The commands, in order (the newest, log_append); unknown ones as "unknown: <cmd>".
std::vector<std::string> shell_log();
void shell_clear_log();
// Words of a command line with shell quoting, as the board's shell splits them.
std::vector<std::string> shell_words(const std::string& cmd);
// Runs a command the way the firmware's system() would, without the log.
ShellResult shell_run(const std::string& cmd);

// ---- devices ----
// A device model: the face the firmware reaches through port_open/ioctl/... .
// Results are >= 0 or -errno. Every call gets the descriptor, for per-open state.
class Device {
public:
    virtual ~Device() = default;
    // A real descriptor to hand out as is (a pty end, say), or -1 to serve the calls here.
    virtual int open_real(int flags) {
        (void)flags;
        return -1;
    }
    virtual int open(int fd, int flags) {
        (void)fd;
        (void)flags;
        return 0;
    }
    virtual void close(int fd) { (void)fd; }
    virtual ssize_t read(int fd, void* buf, size_t len) {
        (void)fd;
        (void)buf;
        (void)len;
        return -22;
    }
    virtual ssize_t write(int fd, const void* buf, size_t len) {
        (void)fd;
        (void)buf;
        (void)len;
        return -22;
    }
    virtual int ioctl(int fd, unsigned long req, void* arg) {
        (void)fd;
        (void)req;
        (void)arg;
        return -25;
    }
    // True for a request whose answer is a few stores and never waits (an
    // I2C slave selection, say): port_ioctl serves it outside the board's
    // count, whose two reads of the thread's CPU clock (system calls) cost
    // many times the work; what little it takes falls to the caller.
    virtual bool untimed_ioctl(unsigned long req) const {
        (void)req;
        return false;
    }
    // Ready events among those asked for.
    virtual short poll(int fd, short events) {
        (void)fd;
        return events & POLLOUT;
    }
    // True for a model that calls dev_ready() whenever an answer of its poll()
    // may have turned ready: port_poll on the real clock then sleeps until
    // that ring, as a poll on the board sleeps in the kernel, instead of
    // asking the model again every millisecond.
    virtual bool rings_ready() const { return false; }
    // Sockets (port_socket): bind, receive with the sender's address, send to an address.
    virtual int bind(int fd, const sockaddr* addr, socklen_t len) {
        (void)fd;
        (void)addr;
        (void)len;
        return -95;
    }
    virtual ssize_t recvfrom(int fd, void* buf, size_t len, int flags, sockaddr* src, socklen_t* srclen) {
        (void)flags;
        (void)src;
        if (srclen) *srclen = 0;
        return read(fd, buf, len);
    }
    virtual ssize_t sendto(int fd, const void* buf, size_t len, int flags, const sockaddr* dst, socklen_t dstlen) {
        (void)flags;
        (void)dst;
        (void)dstlen;
        return write(fd, buf, len);
    }
};
void dev_register(const std::string& board_path, std::shared_ptr<Device> dev);
// Wakes the port_poll calls that sleep on models which ring (Device::rings_ready),
// so that they ask their models again.
void dev_ready();
// Marks the calling thread as running the simulated board's own code (a
// device model behind a descriptor, a codec) for the scope, so that a
// benchmark can count the firmware's heap allocations apart from the board's.
class BoardCode {
public:
    BoardCode();
    ~BoardCode();
    BoardCode(const BoardCode&) = delete;
    BoardCode& operator=(const BoardCode&) = delete;
};
bool in_board_code();
// The CPU time a thread has spent inside board code, so that a benchmark can
// tell a firmware thread's own share of a core from the models' and codecs'
// it called.
int64_t board_code_cpu_ns(pthread_t thread);
// The same, summed over every thread of the process.
int64_t board_code_cpu_ns_total();
void dev_unregister(const std::string& board_path);
// The model that answers port_socket(domain, type, protocol) for this family
// and protocol; without one port_socket fails (no host sockets).
void socket_register(int domain, int protocol, std::shared_ptr<Device> dev);
void socket_unregister(int domain, int protocol);
int dev_open_count(const std::string& board_path);

// ---- clock ----
// Real mode (default): the host clocks. Virtual mode: time stands until a test
// advances it; sleepers wake in deadline order.
void clock_set_virtual(bool on);
bool clock_is_virtual();
// Moves virtual time on; every sleeper whose deadline falls inside wakes, in
// deadline order, at its own deadline (later deadlines wait for earlier ones
// to be released first). A thread waiting in port_sem_timedwait wakes at the
// step its semaphore was posted, and time moves on only once it sleeps again;
// ns 0 just runs the current instant out.
void clock_advance_ns(int64_t ns);
inline void clock_advance_ms(int64_t ms) { clock_advance_ns(ms * 1000000); }
// Sets the virtual time of day only (the monotonic clock does not move).
void clock_set_realtime(int64_t sec, int64_t usec);
int clock_sleepers();
// Waits on the board clock until ready() holds (checked about every real
// millisecond) or timeout_ns passes (< 0: no limit). For models and seams.
// On a virtual clock with on_steps, ready() is checked only as the clock
// moves (at the start of each advance), never between: what comes from
// outside the board is taken at its next step, as a thread sleeping on the
// clock would find it.
bool clock_wait_for(int64_t timeout_ns, const std::function<bool()>& ready, bool on_steps = false);
// Waits (real time, at most timeout_ms) until at least n threads sleep on the virtual clock.
bool clock_wait_sleepers(int n, int timeout_ms = 5000);
// How often an advance gave up waiting for a released thread to sleep again
// (it waits at most 3 s of real time, 6 s under a sanitizer, once per step): each one is a thread
// that blocked somewhere off the clock, and real time the test paid for it.
int clock_grace_timeouts();

// Virtual mode for a scope: switches it on (time starts at the board's start
// time when the clock was real) and puts back the mode it found at the end.
class VirtualClock {
public:
    VirtualClock();
    ~VirtualClock();
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;
    // Grace time-outs (clock_grace_timeouts) since the guard began.
    int grace_timeouts() const;

private:
    bool was_virtual_;
    int grace0_;
};

// Runs fn in the calling thread while another thread steps the virtual clock
// step_ns at a time until fn returns: for calls that end only once a board
// thread wakes, such as a stop that joins a sleeping thread. Time moves on as
// fast as the board's threads go back to sleep, so no test waits in real time
// for a virtual deadline. A step is taken only while more than `idle` threads
// sleep on the clock: with idle the count of the board's threads that sleep
// while nothing happens, time moves only once fn itself waits on the clock,
// so the time fn takes is the same in every run. Returns the virtual time
// that passed (ns); with the real clock it just runs fn and returns 0.
int64_t run_stepping(const std::function<void()>& fn, int64_t step_ns = 1000000, int idle = 0);
// As run_stepping, but the calling thread is on the clock from the start:
// time moves on only while it sleeps there, so the virtual time fn takes is
// its own and not how fast the PC ran it. For calls that wait on the board
// clock only; a wait off it (a join of a thread still running) costs a grace
// time-out.
int64_t run_on_clock(const std::function<void()>& fn, int64_t step_ns = 1000000);
// Moves the virtual clock on step_ns at a time until ready() holds (checked
// before every step, once the threads the last step released sleep again; a
// step waits for someone asleep on the clock); false when it still does not
// after limit_ns. Each step first lets the threads waiting in clock_wait_for
// look at their condition again, so a model a test changed between steps is
// seen at the next step, not after a real moment.
bool clock_advance_until(const std::function<bool()>& ready, int64_t limit_ns, int64_t step_ns = 1000000);
// Holds the clock (no time passes) and waits up to timeout_ms of real time
// until ready() holds, checked every real millisecond: for what the board's
// threads do at the current instant (a buffer handed on, a thread that ends).
// The limit only ends a test that hangs.
bool clock_hold_until(const std::function<bool()>& ready, int timeout_ms = 60000);

}  // namespace vxsim

#endif

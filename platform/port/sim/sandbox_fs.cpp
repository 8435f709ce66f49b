// PC side of board files: the sandbox's file layer with the test face's file
// faults and power cut (see sim.h for the model of what reaches the disk).
//
// While a power cut is armed, every path a step touches is tracked: the file
// (a Node) that the path names now, and the one its durable folder entry
// names. A node keeps the content that reached the disk. The cut writes the
// durable state of the tracked paths back into the sandbox.
#include "sandbox_fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim.h"

namespace fs = std::filesystem;
using vxsim::FileOp;

namespace {

struct Node {
    std::string durable;  // content as of the last flush
};
using NodeP = std::shared_ptr<Node>;

struct Fault {
    FileOp op;
    std::string path;
    int err;
    int count;  // < 0: until cleared
};

struct OpenFile {
    std::string path;  // board path it was opened with
    bool dir = false;
    NodeP node;  // tracked file, once a cut is armed
};

std::mutex g_mu;
std::vector<Fault> g_faults;
std::map<int, OpenFile> g_fds;
bool g_armed = false;
bool g_off = false;
int g_steps_left = 0;
std::map<std::string, NodeP> g_live;     // path -> the file it names now (null: none)
std::map<std::string, NodeP> g_durable;  // path -> the file its durable entry names

// Normalised board path: the sandbox mapping with its root stripped back off.
std::string board(const char* p) {
    std::string h = vxsim::host_path(p ? p : ""), r = vxsim::root();
    return h.compare(0, r.size(), r) == 0 ? h.substr(r.size()) : h;
}
std::string host(const std::string& board_path) { return vxsim::host_path(board_path); }

std::string parent(const std::string& board_path) {
    size_t slash = board_path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : board_path.substr(0, slash);
}

bool matches(const Fault& f, FileOp op, const std::string& path) {
    if (f.op != op) return false;
    if (!f.path.empty() && f.path.back() == '/') return path.compare(0, f.path.size(), f.path) == 0;
    return f.path == path;
}

// Caller holds g_mu. The errno a step fails with, or 0 to let it run.
int check_locked(FileOp op, const std::string& path, const std::string& other = std::string()) {
    if (g_off) return EIO;
    for (auto it = g_faults.begin(); it != g_faults.end(); ++it) {
        if (!matches(*it, op, path) && (other.empty() || !matches(*it, op, other))) continue;
        int err = it->err;
        if (it->count > 0 && --it->count == 0) g_faults.erase(it);
        return err;
    }
    return 0;
}

bool read_host(const std::string& host_path, std::string& out) {
    int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    out.clear();
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    ::close(fd);
    return n == 0;
}

bool is_regular(const std::string& host_path) {
    struct stat st;
    return ::stat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Caller holds g_mu. Starts tracking a path: what is there now is on disk.
void track_locked(const std::string& path) {
    if (!g_armed || g_live.count(path)) return;
    NodeP n;
    std::string content;
    if (is_regular(host(path)) && read_host(host(path), content)) n = std::make_shared<Node>(Node{content});
    g_live[path] = n;
    g_durable[path] = n;
}

// Caller holds g_mu. The power goes: the sandbox keeps what reached the disk.
void cut_locked() {
    for (auto& kv : g_durable) {
        std::string h = host(kv.first);
        std::error_code ec;
        if (!kv.second) {
            if (is_regular(h)) fs::remove(h, ec);
            continue;
        }
        fs::create_directories(fs::path(h).parent_path(), ec);
        int fd = ::open(h.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) continue;
        const std::string& d = kv.second->durable;
        for (size_t done = 0; done < d.size();) {
            ssize_t n = ::write(fd, d.data() + done, d.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        ::close(fd);
    }
    g_live.clear();
    g_durable.clear();
    g_armed = false;
    g_off = true;
}

// Caller holds g_mu. A step has been taken.
void stepped_locked() {
    if (g_armed && --g_steps_left <= 0) cut_locked();
}

int fail(int err) {
    errno = err;
    return -1;
}

// Runs a path step: the fault check and tracking first, the host call, then
// the bookkeeping of a call that succeeded.
template <class Call, class After>
int path_step(FileOp op, const std::string& path, const std::string& other, Call call, After after) {
    {
        std::lock_guard<std::mutex> lk(g_mu);
        if (int err = check_locked(op, path, other)) return fail(err);
        track_locked(path);
        if (!other.empty()) track_locked(other);
    }
    int r = call();
    if (r < 0) return r;
    int saved = errno;
    std::lock_guard<std::mutex> lk(g_mu);
    after();
    stepped_locked();
    errno = saved;
    return r;
}

auto nothing = [] {};

// Caller holds g_mu. The tracked file behind a descriptor, tracked from now
// on if it was opened before the cut was armed.
NodeP node_locked(OpenFile& f) {
    if (!g_armed || f.dir) return nullptr;
    if (!f.node) {
        track_locked(f.path);
        f.node = g_live[f.path];
    }
    return f.node;
}

}  // namespace

namespace vxsim {

void fail_file(FileOp op, const std::string& board_path, int err, int count) {
    std::string p = board(board_path.c_str());
    if (!board_path.empty() && board_path.back() == '/') p += '/';
    std::lock_guard<std::mutex> lk(g_mu);
    g_faults.push_back({op, p, err, count});
}

void clear_file_faults() {
    std::lock_guard<std::mutex> lk(g_mu);
    g_faults.clear();
}

void power_cut_after(int steps) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_live.clear();
    g_durable.clear();
    g_armed = true;
    g_steps_left = steps;
    if (steps <= 0) cut_locked();
}

bool power_is_off() {
    std::lock_guard<std::mutex> lk(g_mu);
    return g_off;
}

void power_restore() {
    std::lock_guard<std::mutex> lk(g_mu);
    g_live.clear();
    g_durable.clear();
    g_armed = false;
    g_off = false;
}

namespace sandbox_fs {

void reset() {
    clear_file_faults();
    power_restore();
}

int open(const char* board_path, int flags, mode_t mode) {
    std::string path = board(board_path);
    bool existed = false;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        if (int err = check_locked(FileOp::Open, path)) return fail(err);
        track_locked(path);
        existed = g_armed && g_live[path] != nullptr;
    }
    int fd = ::open(host(path).c_str(), flags, mode);
    if (fd < 0) return fd;
    int saved = errno;
    struct stat st;
    bool dir = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    std::lock_guard<std::mutex> lk(g_mu);
    OpenFile f{path, dir, nullptr};
    if (g_armed && !dir) {
        // A file made by this open has nothing on disk yet, nor an entry.
        if (!existed) g_live[path] = std::make_shared<Node>();
        f.node = g_live[path];
    }
    g_fds[fd] = f;
    stepped_locked();
    errno = saved;
    return fd;
}

ssize_t read(int fd, void* buf, size_t len) {
    {
        std::lock_guard<std::mutex> lk(g_mu);
        auto it = g_fds.find(fd);
        if (it != g_fds.end())
            if (int err = check_locked(FileOp::Read, it->second.path)) return fail(err);
    }
    return ::read(fd, buf, len);
}

ssize_t write(int fd, const void* buf, size_t len) {
    bool known = true;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        auto it = g_fds.find(fd);
        if (it == g_fds.end())
            known = false;
        else if (int err = check_locked(FileOp::Write, it->second.path))
            return fail(err);
    }
    ssize_t n = ::write(fd, buf, len);
    if (n < 0 || !known) return n;
    std::lock_guard<std::mutex> lk(g_mu);
    stepped_locked();
    return n;
}

int fsync(int fd) {
    std::string path;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        auto it = g_fds.find(fd);
        if (it != g_fds.end()) {
            path = it->second.path;
            if (int err = check_locked(FileOp::Fsync, path)) return fail(err);
        }
    }
    if (path.empty()) return ::fsync(fd);
    // The sandbox's own durability is of no concern: the flush is the model's.
    std::lock_guard<std::mutex> lk(g_mu);
    auto it = g_fds.find(fd);
    if (it != g_fds.end() && g_armed) {
        if (it->second.dir) {
            // The folder's entries reach the disk.
            for (auto& kv : g_live)
                if (parent(kv.first) == path) g_durable[kv.first] = kv.second;
        } else if (NodeP n = node_locked(it->second)) {
            // Through the descriptor's own link: it may be open for writing only,
            // and renamed since.
            if (!read_host("/proc/self/fd/" + std::to_string(fd), n->durable)) n->durable.clear();
        }
    }
    stepped_locked();
    return 0;
}

int close(int fd) {
    int err = 0;
    bool known = false;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        auto it = g_fds.find(fd);
        if (it != g_fds.end()) {
            known = true;
            err = check_locked(FileOp::Close, it->second.path);
            g_fds.erase(it);
        }
    }
    // The descriptor is released even when the close fails.
    int r = ::close(fd);
    if (err) return fail(err);
    if (r == 0 && known) {
        std::lock_guard<std::mutex> lk(g_mu);
        stepped_locked();
    }
    return r;
}

int rename(const char* from, const char* to) {
    std::string a = board(from), b = board(to);
    return path_step(
        FileOp::Rename, a, b, [&] { return ::rename(host(a).c_str(), host(b).c_str()); },
        [&] {
            if (!g_armed) return;
            g_live[b] = g_live[a];
            g_live[a] = nullptr;
        });
}

int unlink(const char* board_path) {
    std::string p = board(board_path);
    return path_step(
        FileOp::Unlink, p, "", [&] { return ::unlink(host(p).c_str()); },
        [&] {
            if (g_armed) g_live[p] = nullptr;
        });
}

int remove(const char* board_path) {
    std::string p = board(board_path);
    bool file = is_regular(host(p));
    FileOp op = file ? FileOp::Unlink : FileOp::Rmdir;
    return path_step(
        op, p, "", [&] { return ::remove(host(p).c_str()); },
        [&] {
            if (g_armed && file) g_live[p] = nullptr;
        });
}

int mkdir(const char* board_path, mode_t mode) {
    std::string p = board(board_path);
    return path_step(
        FileOp::Mkdir, p, "", [&] { return ::mkdir(host(p).c_str(), mode); }, nothing);
}

int rmdir(const char* board_path) {
    std::string p = board(board_path);
    return path_step(
        FileOp::Rmdir, p, "", [&] { return ::rmdir(host(p).c_str()); }, nothing);
}

int truncate(const char* board_path, off_t len) {
    std::string p = board(board_path);
    return path_step(
        FileOp::Truncate, p, "", [&] { return ::truncate(host(p).c_str(), len); }, nothing);
}

int chmod(const char* board_path, mode_t mode) {
    std::string p = board(board_path);
    return path_step(
        FileOp::Chmod, p, "", [&] { return ::chmod(host(p).c_str(), mode); }, nothing);
}

int sync() {
    std::lock_guard<std::mutex> lk(g_mu);
    if (g_off) return fail(EIO);
    for (auto& kv : g_live) {
        if (kv.second && !read_host(host(kv.first), kv.second->durable)) kv.second->durable.clear();
        g_durable[kv.first] = kv.second;
    }
    stepped_locked();
    return 0;
}

}  // namespace sandbox_fs
}  // namespace vxsim

// ---- stdio streams over the layer ----

namespace {

int cookie_fd(void* c) { return int(reinterpret_cast<intptr_t>(c)); }

ssize_t cookie_read(void* c, char* buf, size_t len) { return vxsim::sandbox_fs::read(cookie_fd(c), buf, len); }

// stdio takes a short write as an error: write it all or say how much went.
// Never negative: stdio adds the result to its buffer pointers (a -1 corrupts
// the stream on a 32-bit system).
ssize_t cookie_write(void* c, const char* buf, size_t len) {
    size_t done = 0;
    while (done < len) {
        ssize_t n = vxsim::sandbox_fs::write(cookie_fd(c), buf + done, len - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    return ssize_t(done);
}

int cookie_seek(void* c, off64_t* pos, int whence) {
    off_t r = ::lseek(cookie_fd(c), off_t(*pos), whence);
    if (r < 0) return -1;
    *pos = r;
    return 0;
}

int cookie_close(void* c) { return vxsim::sandbox_fs::close(cookie_fd(c)); }

}  // namespace

namespace vxsim {
namespace sandbox_fs {

FILE* fopen(const char* board_path, const char* mode) {
    if (!board_path || !mode) return fail(EINVAL), nullptr;
    int flags;
    std::string m;
    switch (mode[0]) {
    case 'r':
        flags = 0;
        m = "r";
        break;
    case 'w':
        flags = O_CREAT | O_TRUNC;
        m = "w";
        break;
    case 'a':
        flags = O_CREAT | O_APPEND;
        m = "a";
        break;
    default:
        return fail(EINVAL), nullptr;
    }
    bool plus = std::strchr(mode, '+') != nullptr;
    flags |= plus ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
    if (plus) m += '+';
    if (std::strchr(mode, 'x')) flags |= O_EXCL;
    if (std::strchr(mode, 'e')) flags |= O_CLOEXEC;
    int fd = open(board_path, flags, 0666);
    if (fd < 0) return nullptr;
    cookie_io_functions_t io = {cookie_read, cookie_write, cookie_seek, cookie_close};
    FILE* f = ::fopencookie(reinterpret_cast<void*>(intptr_t(fd)), m.c_str(), io);
    if (!f) {
        int saved = errno;
        close(fd);
        errno = saved;
    }
    return f;
}

}  // namespace sandbox_fs
}  // namespace vxsim

// PC side of the board file system: board paths live under a sandbox root.
#include "port_path.h"
#include "sandbox_fs.h"
#include "sim.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <fstream>
#include <sstream>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Turns board paths into host paths beneath one root directory and offers file access on top of
// that mapping. A path is made absolute with the working directory, normalised and then prefixed
// with the root; the C functions either do this themselves or hand the board path to sandbox_fs
// unchanged. File watches are a separate table matched on normalised board paths, and they fire
// only through notify_file_written, which write_file does not call. A Sandbox swaps the shared
// root for a fresh temporary directory during its lifetime.
std::mutex g_mu;
std::string g_root;
std::string g_workdir = "/app";

std::string default_root() {
    const char* env = std::getenv("VX_SANDBOX");
    if (env && *env) return env;
    return "/tmp/vx-sandbox-" + std::to_string(getuid());
}

std::string current_root() {
    std::lock_guard<std::mutex> lk(g_mu);
    // An empty root means not chosen yet: the default is worked out on first use and then kept, so
    // later changes to the environment variable have no effect until the root is emptied again.
    if (g_root.empty()) g_root = default_root();
    return g_root;
}

// Collapses ".", ".." and repeated slashes so no board path can leave the
// root. Runs on every file access of the firmware: one pass, no streams.
std::string normalise(const std::string& abs) {
    std::string out;
    // The extra byte is for the leading slash that a relative input gains, as "a" becomes "/a".
    out.reserve(abs.size() + 1);
    size_t i = 0;
    while (i < abs.size()) {
        if (abs[i] == '/') {
            ++i;
            continue;
        }
        size_t end = abs.find('/', i);
        if (end == std::string::npos) end = abs.size();
        const size_t len = end - i;
        if (len == 2 && abs[i] == '.' && abs[i + 1] == '.') {
            // Drops the last kept component: for "/a/./b//../c", out goes "/a", "/a/b", "/a",
            // "/a/c". At the top there is nothing to drop, so "/../x" gives "/x".
            const size_t cut = out.rfind('/');  // npos only while out is empty
            out.resize(cut == std::string::npos ? 0 : cut);
        } else if (!(len == 1 && abs[i] == '.')) {
            out += '/';
            out.append(abs, i, len);
        }
        i = end;
    }
    return out.empty() ? "/" : out;
}

struct Watch {
    int id;
    std::string path;
    vxsim::FileWatch fn;
};
std::mutex g_watch_mu;
std::vector<Watch> g_watches;
int g_watch_next = 1;

}  // namespace

namespace vxsim {

void set_root(const std::string& host_dir) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_root = host_dir;
}

std::string root() { return current_root(); }

void set_workdir(const std::string& board_dir) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_workdir = board_dir;
}

std::string host_path(const std::string& board_path) {
    std::string abs = board_path;
    if (abs.empty() || abs[0] != '/') {
        // The lock must end with this block, because current_root takes the same non-recursive
        // mutex below.
        std::lock_guard<std::mutex> lk(g_mu);
        abs = g_workdir + "/" + abs;
    }
    std::string n = normalise(abs);
    std::string r = current_root();
    // With root "/tmp/r" and working directory "/app", "log/../x" gives "/tmp/r/app/x"; the
    // board's "/" gives the root without a trailing slash.
    return n == "/" ? r : r + n;
}

bool make_dirs(const std::string& board_path) {
    std::error_code ec;
    fs::create_directories(host_path(board_path), ec);
    // Judged by the error code, since create_directories returns false for a directory that
    // already exists.
    return !ec;
}

bool write_file(const std::string& board_path, const std::string& content) {
    std::string h = host_path(board_path);
    std::error_code ec;
    fs::create_directories(fs::path(h).parent_path(), ec);
    std::ofstream f(h, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f << content;
    return bool(f);
}

std::string read_file(const std::string& board_path, bool* ok) {
    std::ifstream f(host_path(board_path), std::ios::binary);
    // Lets the caller tell an empty file from one that could not be opened; both return an empty
    // string.
    if (ok) *ok = bool(f);
    if (!f) return {};
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool exists(const std::string& board_path) { return ::access(host_path(board_path).c_str(), F_OK) == 0; }

int watch_file(const std::string& board_path, FileWatch fn) {
    std::lock_guard<std::mutex> lk(g_watch_mu);
    int id = g_watch_next++;
    g_watches.push_back({id, normalise(board_path), std::move(fn)});
    return id;
}

void unwatch_file(int id) {
    std::lock_guard<std::mutex> lk(g_watch_mu);
    for (auto it = g_watches.begin(); it != g_watches.end(); ++it)
        if (it->id == id) {
            g_watches.erase(it);
            return;
        }
}

void notify_file_written(const std::string& board_path) {
    std::string n = normalise(board_path);
    // Callbacks are copied under the lock and run after it is released, so one may add or remove
    // watches without deadlock. A watch removed after the copy still gets this call.
    std::vector<FileWatch> hit;
    {
        std::lock_guard<std::mutex> lk(g_watch_mu);
        for (auto& w : g_watches)
            if (w.path == n) hit.push_back(w.fn);
    }
    for (auto& fn : hit) fn(n);
}

Sandbox::Sandbox() {
    std::string base = fs::temp_directory_path().string() + "/vxsb-XXXXXX";
    // mkdtemp rewrites the X characters in place, so it needs a writable, null-terminated buffer.
    std::vector<char> tmpl(base.begin(), base.end());
    tmpl.push_back('\0');
    if (!mkdtemp(tmpl.data())) std::abort();
    dir_ = tmpl.data();
    {
        std::lock_guard<std::mutex> lk(g_mu);
        // Sandboxes may nest if they are destroyed in reverse order, as each puts back the root it
        // found. The switch comes before make_dirs, which resolves against the current root.
        prev_ = g_root;
        g_root = dir_;
    }
    sandbox_fs::reset();
    // The board's top folders; deeper ones are made by the models and tests.
    for (const char* d : {"/mnt", "/etc", "/tmp", "/sys", "/proc", "/opt", "/var/log", "/dev", "/app"}) make_dirs(d);
    shell_clear_log();
}

Sandbox::~Sandbox() {
    {
        std::lock_guard<std::mutex> lk(g_mu);
        g_root = prev_;
    }
    sandbox_fs::reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

}  // namespace vxsim

// The pointer lives only until the end of the full expression, so use it directly as a call
// argument and never store it.
#define HOST(p) vxsim::host_path((p) ? (p) : "").c_str()

extern "C" {

int port_path_map(const char* board_path, char* out, size_t len) {
    if (!board_path || !out) {
        errno = EINVAL;
        return -1;
    }
    std::string h = vxsim::host_path(board_path);
    // len must cover the terminator: a 10-character path needs 11 bytes. On failure out is left
    // untouched.
    if (h.size() + 1 > len) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(out, h.c_str(), h.size() + 1);
    return 0;
}

FILE* port_fopen(const char* path, const char* mode) {
    if (!path) {
        errno = EINVAL;
        return nullptr;
    }
    return vxsim::sandbox_fs::fopen(path, mode);
}
int port_access(const char* path, int mode) { return ::access(HOST(path), mode); }
int port_stat(const char* path, struct stat* st) { return ::stat(HOST(path), st); }
int port_lstat(const char* path, struct stat* st) { return ::lstat(HOST(path), st); }
int port_statvfs(const char* path, struct statvfs* st) { return ::statvfs(HOST(path), st); }
// What changes the board's files goes through its file layer (faults, power cut).
int port_unlink(const char* path) { return vxsim::sandbox_fs::unlink(path); }
int port_remove(const char* path) { return vxsim::sandbox_fs::remove(path); }
int port_rename(const char* from, const char* to) { return vxsim::sandbox_fs::rename(from, to); }
int port_mkdir(const char* path, mode_t mode) { return vxsim::sandbox_fs::mkdir(path, mode); }
int port_rmdir(const char* path) { return vxsim::sandbox_fs::rmdir(path); }
int port_mkfifo(const char* path, mode_t mode) { return ::mkfifo(HOST(path), mode); }
int port_chmod(const char* path, mode_t mode) { return vxsim::sandbox_fs::chmod(path, mode); }
int port_truncate(const char* path, off_t len) { return vxsim::sandbox_fs::truncate(path, len); }
DIR* port_opendir(const char* path) { return ::opendir(HOST(path)); }

}  // extern "C"

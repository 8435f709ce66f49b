// PC side of the board shell: commands are carried out on the simulated board.
#include "port_shell.h"
#include "sandbox_fs.h"
#include "sim.h"

#include <fcntl.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A handler is shared by the list and the commands running it, so that a
// removal can see the calls under way. running and removed are under g_mu.
struct Handler {
    int id;
    vxsim::ShellHandler fn;
    int running = 0;
    bool removed = false;
};

std::mutex g_mu;
std::vector<std::shared_ptr<Handler>> g_handlers;
thread_local std::vector<const Handler*> t_inside;  // the handlers this thread is running, innermost last
std::vector<std::string> g_log;
int g_next_id = 1;
std::map<FILE*, int> g_open_pipes;  // popen stream -> exit code

// Writes a whole board file through the file layer, as the shell's redirection does.
bool write_board_file(const std::string& path, const std::string& text, bool append) {
    int fd =
        vxsim::sandbox_fs::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666);
    if (fd < 0) return false;
    bool ok = text.empty() || vxsim::sandbox_fs::write(fd, text.data(), text.size()) == ssize_t(text.size());
    return vxsim::sandbox_fs::close(fd) == 0 && ok;
}

// The plain utilities every board shell has, acting inside the sandbox.
bool builtin(const std::string& cmd, vxsim::ShellResult& r) {
    auto w = vxsim::shell_words(cmd);
    if (w.empty()) return false;
    std::error_code ec;
    const std::string& c = w[0];
    if (c == "sync" && w.size() == 1) {
        r.exit_code = vxsim::sandbox_fs::sync() == 0 ? 0 : 1;
        return true;
    }
    if (c == "echo") {
        // echo TEXT > FILE  |  echo TEXT >> FILE  |  echo TEXT
        size_t redir = w.size();
        for (size_t i = 1; i < w.size(); ++i)
            if (w[i] == ">" || w[i] == ">>") {
                redir = i;
                break;
            }
        std::string text;
        for (size_t i = 1; i < redir; ++i) text += (i > 1 ? " " : "") + w[i];
        text += "\n";
        if (redir == w.size()) {
            r.out = text;
            r.exit_code = 0;
            return true;
        }
        if (redir + 2 != w.size()) return false;
        std::string path = w[redir + 1];
        if (!write_board_file(path, text, w[redir] == ">>")) {
            r.exit_code = 1;
            return true;
        }
        vxsim::notify_file_written(path);
        r.exit_code = 0;
        return true;
    }
    if (c == "rm" && w.size() >= 2) {
        bool force = false, recursive = false;
        size_t i = 1;
        for (; i < w.size() && w[i][0] == '-'; ++i) {
            force |= w[i].find('f') != std::string::npos;
            recursive |= w[i].find('r') != std::string::npos;
        }
        int code = 0;
        for (; i < w.size(); ++i) {
            fs::path p = vxsim::host_path(w[i]);
            auto st = fs::symlink_status(p);
            if (!fs::exists(st)) {
                if (!force) code = 1;
                continue;
            }
            if (!fs::is_directory(st)) {
                if (vxsim::sandbox_fs::unlink(w[i].c_str()) != 0) code = 1;
                continue;
            }
            if (recursive)
                fs::remove_all(p, ec);
            else
                fs::remove(p, ec);
            if (ec) code = 1;
        }
        r.exit_code = code;
        return true;
    }
    if (c == "mkdir" && w.size() >= 2) {
        bool parents = w[1] == "-p";
        int code = 0;
        for (size_t i = parents ? 2 : 1; i < w.size(); ++i) {
            fs::path p = vxsim::host_path(w[i]);
            bool ok = parents ? (fs::create_directories(p, ec), !ec) : fs::create_directory(p, ec);
            if (!ok && !(parents && fs::is_directory(p))) code = 1;
        }
        r.exit_code = code;
        return true;
    }
    if (c == "touch" && w.size() == 2) {
        r.exit_code = write_board_file(w[1], "", true) ? 0 : 1;
        return true;
    }
    if (c == "chmod" && w.size() == 3) {
        char* end = nullptr;
        long mode = std::strtol(w[1].c_str(), &end, 8);
        if (!end || *end) return false;
        fs::permissions(vxsim::host_path(w[2]), fs::perms(mode), ec);
        r.exit_code = ec ? 1 : 0;
        return true;
    }
    if (c == "cat" && w.size() == 2) {
        bool ok = false;
        r.out = vxsim::read_file(w[1], &ok);
        r.exit_code = ok ? 0 : 1;
        return true;
    }
    return false;
}

int wait_status(int exit_code) { return (exit_code & 0xff) << 8; }

}  // namespace

namespace vxsim {

std::vector<std::string> shell_words(const std::string& s) {
    std::vector<std::string> w;
    std::string cur;
    char quote = 0;
    bool have = false;
    for (char c : s) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                cur += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            have = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (have || !cur.empty()) {
                w.push_back(cur);
                cur.clear();
                have = false;
            }
        } else {
            cur += c;
        }
    }
    if (have || !cur.empty()) w.push_back(cur);
    return w;
}

int shell_add(ShellHandler h) {
    std::lock_guard<std::mutex> lk(g_mu);
    int id = g_next_id++;
    g_handlers.push_back(std::make_shared<Handler>(Handler{id, std::move(h)}));
    return id;
}

// A model removes its handler before it goes away, so after this no command
// may be inside the handler any more: a command already past it skips it, and
// one running it is waited for (except this thread's own, further up its stack).
void shell_remove(int id) {
    std::shared_ptr<Handler> h;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        auto it = std::find_if(g_handlers.begin(), g_handlers.end(), [id](const auto& e) { return e->id == id; });
        if (it == g_handlers.end()) return;
        h = *it;
        h->removed = true;
        g_handlers.erase(it);
    }
    const int own = int(std::count(t_inside.begin(), t_inside.end(), h.get()));
    auto done = [&] {
        std::lock_guard<std::mutex> lk(g_mu);
        return h->running == own;
    };
    // On the board clock: the call waited for may itself sleep on it.
    if (!done()) clock_wait_for(-1, done);
}

std::vector<std::string> shell_log() {
    std::lock_guard<std::mutex> lk(g_mu);
    return g_log;
}

void shell_clear_log() {
    std::lock_guard<std::mutex> lk(g_mu);
    g_log.clear();
}

ShellResult shell_run(const std::string& cmd) {
    std::vector<std::shared_ptr<Handler>> hs;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        hs = g_handlers;
    }
    ShellResult r;
    for (auto it = hs.rbegin(); it != hs.rend(); ++it) {
        Handler& h = **it;
        {
            std::lock_guard<std::mutex> lk(g_mu);
            if (h.removed) continue;
            ++h.running;
        }
        r = ShellResult{};
        t_inside.push_back(&h);
        const bool known = h.fn(cmd, r);
        t_inside.pop_back();
        {
            std::lock_guard<std::mutex> lk(g_mu);
            --h.running;
        }
        if (known) return r;
    }
    r = ShellResult{};
    if (builtin(cmd, r)) return r;
    // What a shell answers for a command it cannot find.
    r.exit_code = 127;
    r.out.clear();
    std::fprintf(stderr, "simboard sh: unknown command: %s\n", cmd.c_str());
    return r;
}

}  // namespace vxsim

namespace {
vxsim::ShellResult run_logged(const char* cmd) {
    std::string c = cmd ? cmd : "";
    vxsim::ShellResult r = vxsim::shell_run(c);
    std::lock_guard<std::mutex> lk(g_mu);
    vxsim::log_append(g_log, r.exit_code == 127 ? "unknown: " + c : c);
    return r;
}
}  // namespace

extern "C" {

int port_system(const char* cmd) {
    if (!cmd) return 1;  // a shell is available
    return wait_status(run_logged(cmd).exit_code);
}

FILE* port_popen(const char* cmd, const char* type) {
    if (!cmd || !type || (type[0] != 'r' && type[0] != 'w')) {
        errno = EINVAL;
        return nullptr;
    }
    vxsim::ShellResult r = run_logged(cmd);
    FILE* f = std::tmpfile();
    if (!f) return nullptr;
    if (type[0] == 'r') {
        std::fwrite(r.out.data(), 1, r.out.size(), f);
        std::rewind(f);
    }
    std::lock_guard<std::mutex> lk(g_mu);
    g_open_pipes[f] = r.exit_code;
    return f;
}

int port_pclose(FILE* fp) {
    int code;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        auto it = g_open_pipes.find(fp);
        if (it == g_open_pipes.end()) {
            errno = ECHILD;
            return -1;
        }
        code = it->second;
        g_open_pipes.erase(it);
    }
    std::fclose(fp);
    return wait_status(code);
}

}  // extern "C"

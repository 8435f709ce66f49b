// Core of the kernel layer: kernel log, module load and unload with the
// module's parameters in the board's /sys, user copies and misc devices.
#include <linux/errno.h>
#include <linux/fs.h>
#include <linux/miscdevice.h>
#include <linux/moduleparam.h>
#include <linux/printk.h>
#include <linux/uaccess.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kinternal.h"
#include "sim.h"
#include "vxkernel.h"

namespace {

// ---- kernel log and events ----
std::mutex g_logmu;
std::vector<vxkernel::KLine> g_log;
std::vector<std::string> g_events;
// Kept apart from g_log so that printk_clear does not lose them; leftovers reports them until
// reset.
std::vector<std::string> g_oopses;

// ---- module parameters ----
struct Param {
    std::string module;
    std::string name;
    int* value;
    int initial;  // each load starts from the value the module was built with
    umode_t perm;
    int watch = 0;
};
// Built on first use, so it exists whichever constructor registers first. params_create keeps
// pointers into the vector, so no parameter may be added while a module is loaded.
std::vector<Param>& params() {
    static std::vector<Param> p;  // filled by constructors, before main
    return p;
}

std::string param_path(const Param& p) { return "/sys/module/" + p.module + "/parameters/" + p.name; }

void param_show(const Param& p) {
    vxsim::write_file(param_path(p), std::to_string(__atomic_load_n(p.value, __ATOMIC_RELAXED)) + "\n");
}

// Like the kernel's int parameters: the whole text must be a number.
std::optional<int> parse_int(const std::string& text) {
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    // Base 0 takes the prefixes: 0x10 is 16 and 010 is 8. Trailing newlines and spaces pass, while
    // 12a, an empty text and 3000000000 are refused.
    long v = std::strtol(s, &end, 0);
    if (end == s || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    while (*end == '\n' || *end == ' ') ++end;
    if (*end) return std::nullopt;
    return int(v);
}

// Resets the module's variables to their built-in values and then publishes them as files. The
// watch comes last, once the file holds that value and has its mode.
void params_create(const std::string& module) {
    for (Param& p : params()) {
        if (p.module != module) continue;
        __atomic_store_n(p.value, p.initial, __ATOMIC_RELAXED);
        vxsim::make_dirs("/sys/module/" + module + "/parameters");
        param_show(p);
        ::chmod(vxsim::host_path(param_path(p)).c_str(), p.perm);
        Param* pp = &p;
        p.watch = vxsim::watch_file(param_path(p), [pp](const std::string& path) {
            if (auto v = parse_int(vxsim::read_file(path))) __atomic_store_n(pp->value, *v, __ATOMIC_RELAXED);
            param_show(*pp);  // a refused write leaves the old value
        });
    }
}

void params_remove(const std::string& module) {
    for (Param& p : params())
        if (p.module == module && p.watch) {
            // Watches go before the files: a callback on the deletion would write the file back
            // through param_show.
            vxsim::unwatch_file(p.watch);
            p.watch = 0;
        }
    std::error_code ec;
    std::filesystem::remove_all(vxsim::host_path("/sys/module/" + module), ec);
}

// ---- misc devices ----
std::atomic<unsigned> g_uid{0};

class MiscNode : public vxsim::Device {
public:
    explicit MiscNode(miscdevice* md) : md_(md) {}

    int open(int fd, int flags) override {
        // A caller other than uid 0 needs one of the mode bits for others: 0600 & 0006 is 0 and
        // gives -EACCES, 0666 passes. The open flags are not compared with the bits.
        if (g_uid != 0 && !(md_->mode & 0006)) return -EACCES;
        // The file exists before the driver's open, which may store its state in it, and enters
        // files_ only on success. A refused open is dropped without a release call.
        auto f = std::make_unique<file>();
        f->f_flags = unsigned(flags);
        int r = md_->fops->open ? md_->fops->open(&inode_, f.get()) : 0;
        if (r < 0) return r;
        std::lock_guard<std::mutex> lk(mu_);
        files_[fd] = std::move(f);
        return 0;
    }

    void close(int fd) override {
        // Out of the map before release runs, so the descriptor can no longer be looked up; the
        // file is freed after release returns.
        std::unique_ptr<file> f = take(fd);
        if (f && md_->fops->release) md_->fops->release(&inode_, f.get());
    }

    // The handler runs without mu_ held, so calls on one device can overlap and the driver has to
    // cope with that.
    int ioctl(int fd, unsigned long req, void* arg) override {
        file* f = find(fd);
        if (!f) return -EBADF;
        if (!md_->fops->unlocked_ioctl) return -ENOTTY;
        // The kernel's request word is 32 bits wide.
        return int(md_->fops->unlocked_ioctl(f, unsigned(req), reinterpret_cast<unsigned long>(arg)));
    }

    ssize_t read(int fd, void* buf, size_t len) override {
        file* f = find(fd);
        if (!f || !md_->fops->read) return -EINVAL;
        loff_t pos = 0;
        return md_->fops->read(f, static_cast<char*>(buf), len, &pos);
    }

    ssize_t write(int fd, const void* buf, size_t len) override {
        file* f = find(fd);
        if (!f || !md_->fops->write) return -EINVAL;
        loff_t pos = 0;
        return md_->fops->write(f, static_cast<const char*>(buf), len, &pos);
    }

private:
    file* find(int fd) {
        std::lock_guard<std::mutex> lk(mu_);
        auto it = files_.find(fd);
        return it == files_.end() ? nullptr : it->second.get();
    }
    std::unique_ptr<file> take(int fd) {
        std::lock_guard<std::mutex> lk(mu_);
        auto it = files_.find(fd);
        if (it == files_.end()) return nullptr;
        auto f = std::move(it->second);
        files_.erase(it);
        return f;
    }

    miscdevice* md_;
    inode inode_{};
    std::mutex mu_;
    std::map<int, std::unique_ptr<file>> files_;
};

std::mutex g_miscmu;
std::map<std::string, miscdevice*> g_misc;
// Dynamic minors count down from 63: the first device gets 63, the next 62. They are not given
// back.
int g_next_minor = 63;

// ---- the loaded module ----
std::mutex g_modmu;
struct Loaded {
    std::string name;
    void (*exit)(void);
};
std::optional<Loaded> g_loaded;

}  // namespace

extern "C" {

int printk(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    char* text = nullptr;
    int n = vasprintf(&text, fmt, ap);
    va_end(ap);
    if (n < 0) return 0;
    std::string s(text, size_t(n));
    free(text);
    // Text that starts with a byte of value 1 carries its level in the next character. Both are
    // cut off, so that byte, 3 and "lost" log "lost" at level 3 and return 4. Text without the
    // prefix gets d. Level c continues the previous entry, or starts one as d when the log is
    // empty.
    char level = 'd';
    if (s.size() >= 2 && s[0] == '\001') {
        level = s[1];
        s.erase(0, 2);
    }
    std::lock_guard<std::mutex> lk(g_logmu);
    if (level == 'c' && !g_log.empty())
        g_log.back().text += s;
    else
        vxsim::log_append(g_log, vxkernel::KLine{level == 'c' ? 'd' : level, s});
    return int(s.size());
}

void vxk_param_register(const char* module, const char* name, int* value, umode_t perm) {
    params().push_back({module, name, value, *value, perm});
}

int vxk_access_ok(const void* addr, unsigned long size) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(addr);
    // The first page is refused, so 4095 fails and 4096 passes; the second test refuses a range
    // that wraps past the top of the address space.
    return a >= 4096 && a + size >= a;
}

unsigned long copy_from_user(void* to, const void* from, unsigned long n) {
    if (!vxk_access_ok(from, n)) {
        std::memset(to, 0, n);  // as the kernel: what was not copied reads as zero
        return n;
    }
    std::memcpy(to, from, n);
    return 0;
}

unsigned long copy_to_user(void* to, const void* from, unsigned long n) {
    if (!vxk_access_ok(to, n)) return n;
    std::memcpy(to, from, n);
    return 0;
}

// Keeps the pointer, not a copy: the miscdevice has to live until misc_deregister. A taken name
// gives -EBUSY, and a dynamic minor is written back into the struct.
int misc_register(struct miscdevice* misc) {
    if (!misc || !misc->name || !misc->fops) return -EINVAL;
    const std::string path = std::string("/dev/") + misc->name;
    {
        std::lock_guard<std::mutex> lk(g_miscmu);
        if (g_misc.count(misc->name)) return -EBUSY;
        if (misc->minor == MISC_DYNAMIC_MINOR) misc->minor = g_next_minor--;
        g_misc[misc->name] = misc;
    }
    vxsim::dev_register(path, std::make_shared<MiscNode>(misc));
    ::chmod(vxsim::host_path(path).c_str(), misc->mode ? misc->mode : 0600);
    vxkernel::detail::event(std::string("misc_register ") + misc->name);
    return 0;
}

void misc_deregister(struct miscdevice* misc) {
    const std::string path = std::string("/dev/") + misc->name;
    {
        std::lock_guard<std::mutex> lk(g_miscmu);
        g_misc.erase(misc->name);
    }
    vxsim::dev_unregister(path);
    std::error_code ec;
    std::filesystem::remove(vxsim::host_path(path), ec);
    vxkernel::detail::event(std::string("misc_deregister ") + misc->name);
}

}  // extern "C"

namespace vxkernel {

namespace detail {

void event(const std::string& what) {
    std::lock_guard<std::mutex> lk(g_logmu);
    g_events.push_back(what);
}

void oops(const std::string& what) {
    std::lock_guard<std::mutex> lk(g_logmu);
    vxsim::log_append(g_log, vxkernel::KLine{'0', "BUG: " + what});
    g_oopses.push_back(what);
}

void misc_leftovers(std::vector<std::string>& out) {
    std::lock_guard<std::mutex> lk(g_miscmu);
    for (auto& m : g_misc) out.push_back("misc device " + m.first);
}

}  // namespace detail

std::vector<KLine> printk_log() {
    std::lock_guard<std::mutex> lk(g_logmu);
    return g_log;
}

void printk_clear() {
    std::lock_guard<std::mutex> lk(g_logmu);
    g_log.clear();
}

std::vector<std::string> events() {
    std::lock_guard<std::mutex> lk(g_logmu);
    return g_events;
}

void set_caller_uid(unsigned uid) { g_uid = uid; }

int misc_mode(const std::string& name) {
    std::lock_guard<std::mutex> lk(g_miscmu);
    auto it = g_misc.find(name);
    return it == g_misc.end() ? -1 : int(it->second->mode);
}

// Waits first for the kernel threads, then for the clock sleepers, each with its own limit, so it
// can take about twice timeout_ms. False means something was still busy.
bool settle(int timeout_ms) {
    if (!detail::settle_threads(timeout_ms)) return false;
    if (!vxsim::clock_is_virtual()) return true;
    // The timer and frame-sync threads must be asleep on the clock before a
    // test moves it, or their next deadline would be stepped over.
    for (int waited = 0; waited < timeout_ms; waited += 5) {
        // Counted anew each round, because a thread may arm a timer meanwhile. More sleepers than
        // expected is fine: others may wait on the clock too.
        int expected = detail::timer_clock_sleepers() + detail::sync_clock_sleepers();
        if (vxsim::clock_sleepers() >= expected) return true;
        vxsim::clock_wait_sleepers(expected, 5);
    }
    return false;
}

// One module at a time, else -EEXIST. g_modmu is held through init, so init must not call back
// into load, unload or reset.
int module_load(const char* name, int (*init)(void), void (*exit)(void)) {
    std::lock_guard<std::mutex> lk(g_modmu);
    if (g_loaded) return -EEXIST;
    params_create(name);
    int r = init();
    // Undoes only the parameters and the timer thread; a failing init has to undo its own
    // registrations before it returns.
    if (r) {
        params_remove(name);
        detail::timer_thread_stop();
        return r;
    }
    g_loaded = Loaded{name, exit};
    settle();
    return 0;
}

int module_unload() {
    std::lock_guard<std::mutex> lk(g_modmu);
    if (!g_loaded) return -ENOENT;
    {
        // A device in use holds the module, as on the board.
        std::lock_guard<std::mutex> mlk(g_miscmu);
        for (auto& m : g_misc)
            if (vxsim::dev_open_count("/dev/" + m.first) > 0) return -EBUSY;
    }
    // g_miscmu is released by now, since exit may call misc_deregister, which takes it. The timer
    // thread stops after exit, which may still wait for a running callback.
    g_loaded->exit();
    params_remove(g_loaded->name);
    detail::timer_thread_stop();
    g_loaded.reset();
    return 0;
}

// An empty list means that nothing is still live and no oops was recorded since the last reset.
std::vector<std::string> leftovers() {
    std::vector<std::string> out;
    detail::sched_leftovers(out);
    detail::bus_leftovers(out);
    detail::misc_leftovers(out);
    for (const std::string& o : oopses()) out.push_back("oops: " + o);
    return out;
}

std::vector<std::string> oopses() {
    std::lock_guard<std::mutex> lk(g_logmu);
    return g_oopses;
}

void reset() {
    std::lock_guard<std::mutex> lk(g_modmu);
    // Does nothing while a module is loaded, as its state would be wiped under it.
    if (g_loaded) return;
    {
        std::lock_guard<std::mutex> llk(g_logmu);
        g_log.clear();
        g_events.clear();
        g_oopses.clear();
    }
    g_uid = 0;
    detail::sched_reset();
    detail::bus_reset();
}

}  // namespace vxkernel

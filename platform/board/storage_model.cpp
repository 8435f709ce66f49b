/*
 * Plays the storage commands of a board shell on folders in the sandbox. One state holds what is
 * present and mounted, and turns a change into moved folders, device nodes and a rewritten
 * "/proc/mounts". The shell handler passes a command to run(), which carries it out or returns
 * false for one it does not know; the test calls change the same state under the same mutex. The
 * view has no lasting state: for each read command it builds one from the published nodes and
 * mount table and lets the same run() answer.
 */
#include "storage_model.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <vector>

#include "shell_text.h"

namespace fs = std::filesystem;

namespace vxboard {

namespace {

struct MediumInfo {
    const char* disk;
    const char* part;
    const char* mount_point;
};
// Indexed by StorageModel::Medium, so the rows must keep the order of that enum.
const MediumInfo kMedia[StorageModel::kMediumCount] = {
    {"mmcblk1", "mmcblk1p1", "/mnt/mmc"},
    {"udisk1110", "udisk1110p1", "/mnt/usb"},
    {"mmcblk0", "mmcblk0p1", "/mnt/UDISK"},
};

// Compared as a whole string before any splitting, so a caller must send exactly this text; any
// variant would split into five "&&" parts and be unknown to run().
const char kWriteProtectCmd[] =
    "cd /proc/sys/debug/sunxi_pinctrl && echo pio > dev_name && echo PB2 > sunxi_pin && "
    "echo PB2 0 > function && cat sunxi_pin_configure | grep \"data: 1\" >> /dev/null";
const char kPinctrl[] = "/proc/sys/debug/sunxi_pinctrl";
const char kFolderScript[] = "/mnt/app_data/check_dir.sh";

std::string host(const std::string& board) { return vxsim::host_path(board); }

// "df" or "df <path>"; other forms (options) are not the board's.
bool is_df(const std::vector<std::string>& w) {
    return !w.empty() && w[0] == "df" && (w.size() == 1 || (w.size() == 2 && w[1][0] == '/'));
}

// Board folder holding a medium's files while it is not mounted.
std::string backing(int m) { return std::string("/.vxsim/media/") + kMedia[m].part; }
// Where the root file system's own files wait while a mount covers them.
std::string hidden(int m) { return std::string("/.vxsim/under/") + kMedia[m].part; }

// Errors are dropped, so a missing folder counts as empty. The folder itself stays; only its
// contents go.
void empty_dir(const std::string& board_dir) {
    std::error_code ec;
    for (auto& e : fs::directory_iterator(host(board_dir), ec)) fs::remove_all(e.path(), ec);
}

// Moves the contents of one board folder to another (which is replaced).
void move_dir(const std::string& from, const std::string& to) {
    std::error_code ec;
    // A rename cannot replace a folder that holds files, so the target is removed first; its
    // parent must exist for the rename to work.
    fs::remove_all(host(to), ec);
    fs::create_directories(fs::path(host(to)).parent_path(), ec);
    if (fs::exists(host(from), ec)) fs::rename(host(from), host(to), ec);
    // Makes the target when there was nothing to move: a medium that was never filled mounts as an
    // empty folder.
    fs::create_directories(host(to), ec);
}

}  // namespace

// Everything the commands answer from. Only run() takes the lock; the other methods expect the
// caller to hold mu or to own the state alone. Calling run() with mu held would deadlock, since
// the mutex is not recursive.
struct StorageModel::State {
    struct M {
        bool present = false, mounted = false;
        // In 1K blocks, as df prints them: 7782400 is 7600 MiB.
        int64_t size_kb = 7782400, used_kb = 0;
        std::string df_line;
        int fail_left[kOpCount] = {};  // per command: how many more fail
        int formats = 0;
    } m[kMediumCount];
    bool write_protect = false;
    int folder_script_fails = 0;
    int sync_fails = 0;
    std::mutex mu;  // guards all of the above

    bool run(const std::string& cmd, vxsim::ShellResult& r);

    int by_part(const std::string& dev) const {
        for (int i = 0; i < kMediumCount; ++i)
            if (dev == std::string("/dev/") + kMedia[i].part) return i;
        return -1;
    }
    int by_mount_point(const std::string& mp) const {
        for (int i = 0; i < kMediumCount; ++i)
            if (mp == kMedia[i].mount_point) return i;
        return -1;
    }

    // Writes nodes and mount table anew from the state. It must follow each change of present or
    // mounted, or readers of the sandbox, StorageView among them, go on seeing the old media.
    void publish() const {
        std::string mounts =
            "/dev/root / squashfs ro,relatime 0 0\n"
            "devtmpfs /dev devtmpfs rw,relatime,size=10240k,mode=755 0 0\n"
            "proc /proc proc rw,relatime 0 0\n";
        for (int i = 0; i < kMediumCount; ++i) {
            std::string node = std::string("/dev/") + kMedia[i].disk, part = std::string("/dev/") + kMedia[i].part;
            if (m[i].present) {
                vxsim::write_file(node, "");
                vxsim::write_file(part, "");
            } else {
                // For a node that is not there the call just fails, and the result is ignored.
                std::remove(host(node).c_str());
                std::remove(host(part).c_str());
            }
            if (m[i].mounted)
                mounts += part + " " + kMedia[i].mount_point +
                          " vfat rw,relatime,fmask=0022,dmask=0022,codepage=437,iocharset=utf8 0 0\n";
        }
        vxsim::write_file("/proc/mounts", mounts);
    }

    // A mount is a move: the medium's files go from the backing folder to the mount point, where
    // ordinary file access finds them, and back at unmount. A repeated call must return early,
    // since a second mount would push the mounted files aside as hidden ones. Presence and
    // publishing are left to the caller.
    void set_mounted(int i, bool on) {
        if (m[i].mounted == on) return;
        std::string mp = kMedia[i].mount_point;
        std::error_code ec;
        if (on) {
            // Whatever lay in the mount point is hidden under the medium.
            if (!fs::is_empty(host(mp), ec) && !ec) move_dir(mp, hidden(i));
            // Comes after the hiding, because this move deletes whatever still lies at its target.
            // A mount point that does not exist makes is_empty report an error, and then nothing
            // is hidden.
            move_dir(backing(i), mp);
        } else {
            // The mount point itself leaves with the files, so afterwards the hidden folder is put
            // back or an empty one made. The stick's mount point stays away unless something was
            // hidden under it.
            move_dir(mp, backing(i));
            if (fs::exists(host(hidden(i)), ec))
                move_dir(hidden(i), mp);
            else if (i != kUsb)
                vxsim::make_dirs(mp);  // the root file system's folder stays
        }
        m[i].mounted = on;
    }

    std::string df_line(int i) const {
        if (!m[i].df_line.empty()) return m[i].df_line;
        int64_t total = m[i].size_kb, avail = total - m[i].used_kb;
        // Rounded up, so that a medium with little on it does not show 0%: 1 KB used of 7782400
        // gives (100 + 7782399) / 7782400 = 1. The test for total avoids a division by zero.
        int pct = total > 0 ? int((m[i].used_kb * 100 + total - 1) / total) : 0;
        char buf[256];
        std::snprintf(buf, sizeof buf, "%-20s %9lld %9lld %9lld %3d%% %s",
                      (std::string("/dev/") + kMedia[i].part).c_str(), (long long)m[i].size_kb, (long long)m[i].used_kb,
                      (long long)avail, pct, kMedia[i].mount_point);
        return buf;
    }

    // df [device]: the table the busybox df prints.
    int df(const std::vector<std::string>& w, std::string& out) const {
        std::string head = "Filesystem           1K-blocks      Used Available Use% Mounted on\n";
        const std::string devtmpfs = "devtmpfs                 10240         0     10240   0% /dev\n";
        if (w.size() == 1) {
            out = head + "/dev/root                65536     65536         0 100% /\n" + devtmpfs;
            for (int i = 0; i < kMediumCount; ++i)
                if (m[i].mounted) out += df_line(i) + "\n";
            return 0;
        }
        int i = by_part(w[1]);
        if (i >= 0 && m[i].mounted) {
            out = head + df_line(i) + "\n";
            return 0;
        }
        if (!vxsim::exists(w[1])) return 1;  // "No such file or directory" goes to stderr
        // Reached by a medium that is present but not mounted: its node exists, so df answers with
        // the file system the node lies in, and the caller sees "/dev" instead of the mount point.
        out = head + devtmpfs;
        return 0;
    }
};

// The state is complete and published before the handler is added, so no command can meet a
// half-built board.
StorageModel::StorageModel() : st_(std::make_shared<State>()) {
    {
        std::lock_guard<std::mutex> lk(st_->mu);
        for (int i = 0; i < kMediumCount; ++i)
            if (i != kUsb) vxsim::make_dirs(kMedia[i].mount_point);
        st_->m[kInternal].present = true;
        st_->set_mounted(kInternal, true);
        st_->publish();
    }
    // The handler shares the state: a command still running outlives the model's end.
    handler_ = vxsim::shell_add([st = st_](const std::string& cmd, vxsim::ShellResult& r) { return st->run(cmd, r); });
}

StorageModel::~StorageModel() { vxsim::shell_remove(handler_); }

std::string StorageModel::mount_point(Medium m) { return kMedia[m].mount_point; }

void StorageModel::insert(Medium m, bool mounted) {
    std::lock_guard<std::mutex> lk(st_->mu);
    st_->m[m].present = true;
    vxsim::make_dirs(backing(m));
    st_->set_mounted(m, mounted);
    st_->publish();
}

// Unmounting first saves the files to the backing folder, so a later insert brings the medium back
// with its contents. Sizes and planned failures are kept too.
void StorageModel::remove(Medium m) {
    std::lock_guard<std::mutex> lk(st_->mu);
    st_->set_mounted(m, false);
    st_->m[m].present = false;
    st_->publish();
}

void StorageModel::set_mounted(Medium m, bool mounted) {
    std::lock_guard<std::mutex> lk(st_->mu);
    // A request to mount an absent medium counts as "not mounted", which keeps the rule that a
    // mounted medium is present.
    st_->set_mounted(m, mounted && st_->m[m].present);
    st_->publish();
}

bool StorageModel::present(Medium m) const {
    std::lock_guard<std::mutex> lk(st_->mu);
    return st_->m[m].present;
}

bool StorageModel::mounted(Medium m) const {
    std::lock_guard<std::mutex> lk(st_->mu);
    return st_->m[m].mounted;
}

void StorageModel::set_write_protect(bool on) {
    std::lock_guard<std::mutex> lk(st_->mu);
    st_->write_protect = on;
}

// These figures are just what df reports. Filling or erasing files does not change them; a
// successful mkdosfs sets the used part to 0.
void StorageModel::set_space(Medium m, int64_t size_kb, int64_t used_kb) {
    std::lock_guard<std::mutex> lk(st_->mu);
    st_->m[m].size_kb = size_kb;
    st_->m[m].used_kb = used_kb;
}

void StorageModel::set_df_line(Medium m, const std::string& line) {
    std::lock_guard<std::mutex> lk(st_->mu);
    st_->m[m].df_line = line;
}

// Sets the count rather than adding to it. Each medium has its own counter per command, which
// run() draws down with take_failure.
void StorageModel::fail_op(Medium m, Op op, int n) {
    std::lock_guard<std::mutex> lk(st_->mu);
    st_->m[m].fail_left[op] = n;
}

void StorageModel::fail_mounts(Medium m, int n) { fail_op(m, kMount, n); }
void StorageModel::fail_umounts(Medium m, int n) { fail_op(m, kUmount, n); }
void StorageModel::fail_formats(Medium m, int n) { fail_op(m, kFormat, n); }
void StorageModel::fail_erases(Medium m, int n) { fail_op(m, kErase, n); }

void StorageModel::fail_folder_scripts(int n) {
    std::lock_guard<std::mutex> lk(st_->mu);
    st_->folder_script_fails = n;
}

void StorageModel::fail_syncs(int n) {
    std::lock_guard<std::mutex> lk(st_->mu);
    st_->sync_fails = n;
}

int StorageModel::formats(Medium m) const {
    std::lock_guard<std::mutex> lk(st_->mu);
    return st_->m[m].formats;
}

long StorageModel::fill(Medium m, const std::string& dir, const char* folder_fmt, int first, int last,
                        const char* file_fmt, int files) {
    std::lock_guard<std::mutex> lk(st_->mu);
    // An unmounted medium is filled in its backing folder, from where the next mount moves the
    // files into place.
    std::string top = (st_->m[m].mounted ? kMedia[m].mount_point : backing(m)) + "/" + dir;
    vxsim::make_dirs(top);
    long made = 0;
    char name[256];
    for (int f = first; f <= last; ++f) {
        std::snprintf(name, sizeof name, folder_fmt, f);
        std::string folder = host(top + "/" + name);
        // The result is ignored because the folder may exist already; the open below decides
        // whether it can be used.
        mkdir(folder.c_str(), 0777);
        // With the folder's descriptor, openat and linkat take bare names and need not resolve the
        // whole path for each file.
        int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (dfd < 0) continue;
        // One empty file per folder, linked under every other name: far fewer inodes to make.
        std::string first_name;
        for (int n = 1; n <= files; ++n) {
            std::snprintf(name, sizeof name, file_fmt, n);
            bool ok = first_name.empty() ? (close(openat(dfd, name, O_WRONLY | O_CREAT | O_TRUNC, 0666)) == 0)
                                         : linkat(dfd, first_name.c_str(), dfd, name, 0) == 0;
            // Until one create succeeds, each further name is tried as a new file; after that the
            // names are hard links, so all share one content and a write through one shows in the
            // others. A link name that is already taken fails and is not counted.
            if (ok && first_name.empty()) first_name = name;
            made += ok;
        }
        close(dfd);
    }
    return made;
}

// True means the command belongs to the model, with its outcome in r, failure included; false
// means it is not one of these. The whole write-protect text is tested first, then "&&" chains,
// then pipes, then single commands, so each stage can rely on the earlier separators being absent
// outside quotes.
bool StorageModel::State::run(const std::string& cmd, vxsim::ShellResult& r) {
    std::lock_guard<std::mutex> lk(mu);
    State& s = *this;
    r.exit_code = 0;

    if (cmd == kWriteProtectCmd) {
        vxsim::write_file(std::string(kPinctrl) + "/dev_name", "pio\n");
        vxsim::write_file(std::string(kPinctrl) + "/sunxi_pin", "PB2\n");
        vxsim::write_file(std::string(kPinctrl) + "/function", "PB2 0\n");
        // An input pin reads the card slot's switch.
        std::string conf = std::string("pin[PB2] funciton: 0\npin[PB2] data: ") + (s.write_protect ? "1" : "0") +
                           "\npin[PB2] dlevel: 1\npin[PB2] pull: 1\n";
        vxsim::write_file(std::string(kPinctrl) + "/sunxi_pin_configure", conf);
        // The status is grep's, so 0 means write-protected. The lines "dlevel: 1" and "pull: 1" do
        // not contain "data: 1" and cannot cause a match.
        r.exit_code = grep_match(conf, "data: 1", false) ? 0 : 1;
        return true;
    }

    auto chain = shell_split(cmd, "&&");
    if (chain.size() == 2) {  // cd <dir> && rm -rf *
        auto cd = vxsim::shell_words(chain[0]), rm = vxsim::shell_words(chain[1]);
        if (cd.size() != 2 || cd[0] != "cd" || rm != std::vector<std::string>{"rm", "-rf", "*"}) return false;
        std::error_code ec;
        // A failed cd ends the chain, so nothing may be erased here.
        if (!fs::is_directory(host(cd[1]), ec)) {
            r.exit_code = 2;
            return true;
        }
        empty_dir(cd[1]);
        return true;
    }
    if (chain.size() != 1) return false;

    auto pipe = shell_split(cmd, "|");
    if (pipe.size() == 2) {
        // <ls dir | cat file | df [dev]> | grep [-w] PAT [>> /dev/null]
        auto src = vxsim::shell_words(pipe[0]), g = vxsim::shell_words(pipe[1]);
        bool quiet = g.size() >= 2 && g[g.size() - 2] == ">>" && g.back() == "/dev/null";
        // Cut off before the words are counted: "grep -w PAT >> /dev/null" has five words and must
        // be left with three.
        if (quiet) g.resize(g.size() - 2);
        bool word = g.size() == 3 && g[1] == "-w";
        if (g.empty() || g[0] != "grep" || g.size() != (word ? 3u : 2u)) return false;
        std::string text;
        std::error_code ec;
        if (src.size() == 2 && src[0] == "ls") {
            std::vector<std::string> names;
            for (auto& e : fs::directory_iterator(host(src[1]), ec)) names.push_back(e.path().filename().string());
            // A directory iterator gives no fixed order, while ls sorts by name.
            std::sort(names.begin(), names.end());
            for (auto& n : names) text += n + "\n";
        } else if (src.size() == 2 && src[0] == "cat") {
            text = vxsim::read_file(src[1]);
        } else if (is_df(src)) {
            s.df(src, text);
        } else {
            return false;
        }
        std::string out;
        for (auto& line : text_lines(text))
            if (grep_match(line, g.back(), word)) out += line + "\n";
        // Only the last command's status counts in a pipeline, so a failed df, a missing folder or
        // an unreadable file shows up as no match, status 1.
        r.exit_code = out.empty() ? 1 : 0;
        if (!quiet) r.out = out;
        return true;
    }
    if (pipe.size() != 1) return false;

    auto w = vxsim::shell_words(cmd);
    if (w.empty()) return false;
    if (w == std::vector<std::string>{"sync"}) {
        r.exit_code = take_failure(s.sync_fails) ? 1 : 0;
        return true;
    }
    if (is_df(w)) {
        r.exit_code = s.df(w, r.out);
        return true;
    }
    if (w.size() == 5 && w[0] == "mount" && w[1] == "-t" && w[2] == "vfat") {
        int i = s.by_part(w[3]);
        // The index test must come first, as it guards the array access. A planned failure is used
        // up before the medium is looked at: after fail_mounts(m, 1), a mount attempt without the
        // card consumes it, and the first attempt with the card succeeds.
        if (i < 0 || take_failure(s.m[i].fail_left[kMount]) || !s.m[i].present || s.m[i].mounted ||
            w[4] != kMedia[i].mount_point) {
            r.exit_code = 1;
            return true;
        }
        s.set_mounted(i, true);
        s.publish();
        return true;
    }
    if (w[0] == "umount" && (w.size() == 2 || (w.size() == 3 && w[1] == "-l"))) {
        // Only the mount point is known here; a device path gives -1 and status 1.
        int i = s.by_mount_point(w.back());
        if (i < 0 || take_failure(s.m[i].fail_left[kUmount]) || !s.m[i].mounted) {
            r.exit_code = 1;
            return true;
        }
        s.set_mounted(i, false);
        s.publish();
        return true;
    }
    if (w.size() == 4 && w[0] == "mkdosfs" && w[1] == "-F" && w[2] == "32") {
        int i = s.by_part(w[3]);
        // mkdosfs refuses a device that is mounted.
        if (i < 0 || take_failure(s.m[i].fail_left[kFormat]) || !s.m[i].present || s.m[i].mounted) {
            r.exit_code = 1;
            return true;
        }
        // Past the checks the medium is unmounted, so its files are in the backing folder.
        empty_dir(backing(i));
        s.m[i].used_kb = 0;
        ++s.m[i].formats;
        return true;
    }
    if (w.size() == 3 && w[0] == "rm" && w[1] == "-rf" && w[2].size() > 2 &&
        w[2].compare(w[2].size() - 2, 2, "/*") == 0) {
        std::string dir = w[2].substr(0, w[2].size() - 2);
        int i = s.by_mount_point(dir);
        if (i >= 0 && take_failure(s.m[i].fail_left[kErase])) {
            r.exit_code = 1;
            return true;
        }
        empty_dir(dir);
        return true;
    }
    if (w.size() == 2 && w[0] == "sh" && w[1] == kFolderScript) {
        // Without a mounted card the folders would land in the root file system's own "/mnt/mmc"
        // and be hidden by the next mount.
        if (take_failure(s.folder_script_fails) || !s.m[kSd].mounted) {
            r.exit_code = 1;
            return true;
        }
        for (const char* d : {"/DCIM_Video", "/DCIM_Picture"})
            vxsim::make_dirs(std::string(kMedia[kSd].mount_point) + d);
        return true;
    }
    return false;
}

StorageView::StorageView() {
    handler_ = vxsim::shell_add([](const std::string& cmd, vxsim::ShellResult& r) {
        const auto w = vxsim::shell_words(cmd);
        // Lets only reading commands through, since run() would carry out changes as well: a mount
        // from here would move the owner's folders. Two-part pipelines may pass because run()
        // accepts only ls, cat or df into grep.
        const bool reads = shell_split(cmd, "|").size() == 2 || is_df(w) || w == std::vector<std::string>{"sync"} ||
                           cmd == kWriteProtectCmd;
        if (!reads) return false;
        // Made anew per command, so it follows the owner's latest published state. Only present
        // and mounted come over; sizes, df lines and planned failures have their defaults.
        StorageModel::State s;
        const std::string mounts = vxsim::read_file("/proc/mounts");
        for (int i = 0; i < StorageModel::kMediumCount; ++i) {
            s.m[i].present = vxsim::exists(std::string("/dev/") + kMedia[i].disk);
            // The spaces make the mount point a whole field, so "/mnt/usb2" would not count as
            // "/mnt/usb".
            s.m[i].mounted = mounts.find(std::string(" ") + kMedia[i].mount_point + " ") != std::string::npos;
        }
        return s.run(cmd, r);
    });
}

StorageView::~StorageView() { vxsim::shell_remove(handler_); }

}  // namespace vxboard

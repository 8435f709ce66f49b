/*
 * Merges two sources into one ordered list of entries: GPIO set requests arrive through a watch
 * callback, while shell commands are pulled from the sandbox's shell log. The pull happens just
 * before a GPIO entry is added and whenever the entries are read or cleared, and that keeps the
 * order right. The journal is also a shell handler that answers "reboot" and "dd" itself. Both
 * callbacks hold the shared state weakly and do nothing once it is gone.
 */
#include "board_journal.h"

#include <time.h>

#include <algorithm>
#include <mutex>

#include "port_clock.h"
#include "sim.h"

namespace vxboard {

struct BoardJournal::State {
    std::mutex mu;
    std::vector<int> lines;
    std::vector<Entry> entries;
    size_t shell_seen = 0;  // lines of the shell log taken so far
    int reboots = 0;
    int copy_failures = 0;

    static int64_t now_ms() {
        timespec ts;
        port_clock_gettime(CLOCK_MONOTONIC, &ts);
        return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
    // The shell log holds every command in order; lines not yet taken were
    // run before whatever is being recorded now. Called with mu held.
    void take_shell() {
        std::vector<std::string> log = vxsim::shell_log();
        if (log.size() < shell_seen) shell_seen = 0;  // the log was cleared
        // The time is that of the taking, not of the run: a command run at 1000 ms and first taken
        // by a GPIO set at 1500 ms is stamped 1500.
        for (; shell_seen < log.size(); ++shell_seen) entries.push_back({now_ms(), "sh " + log[shell_seen]});
    }
};

const std::vector<int>& BoardJournal::default_lines() {
    static const std::vector<int> lines = {117, 261, 262, 232, 225, 104, 105, 35, 114, 267, 269, 272};
    return lines;
}

BoardJournal::BoardJournal(GpioModel& gpio, std::vector<int> lines) : gpio_(gpio), st_(std::make_shared<State>()) {
    st_->lines = std::move(lines);
    // Commands run before the journal existed are left out: with 3 lines in the log, the fourth is
    // the first one taken.
    st_->shell_seen = vxsim::shell_log().size();
    std::weak_ptr<State> weak = st_;
    gpio_.watch([weak](const GpioModel::Request& r) {
        auto st = weak.lock();
        if (!st || r.req != GpioModel::kSet) return;
        std::lock_guard<std::mutex> lk(st->mu);
        if (std::find(st->lines.begin(), st->lines.end(), r.gpio) == st->lines.end()) return;
        st->take_shell();
        st->entries.push_back({State::now_ms(), "gpio " + std::to_string(r.gpio) + "=" + std::to_string(r.value)});
    });
    shell_id_ = vxsim::shell_add([weak](const std::string& cmd, vxsim::ShellResult& res) {
        auto st = weak.lock();
        if (!st) return false;
        auto w = vxsim::shell_words(cmd);
        if (w.size() == 1 && w[0] == "reboot") {
            std::lock_guard<std::mutex> lk(st->mu);
            ++st->reboots;
            res.exit_code = 0;
            return true;
        }
        if (w.empty() || w[0] != "dd") return false;
        {
            std::lock_guard<std::mutex> lk(st->mu);
            // A planned failure is used up before the operands are looked at, so even a dd without
            // of= counts. After fail_copies(2) the third dd copies again.
            if (st->copy_failures > 0) {
                --st->copy_failures;
                res.exit_code = 1;
                return true;
            }
        }
        // dd if=SRC of=DST [bs=.. count=.. conv=..]: the whole source to the target.
        std::string src, dst;
        for (size_t i = 1; i < w.size(); ++i) {
            if (w[i].rfind("if=", 0) == 0) src = w[i].substr(3);
            if (w[i].rfind("of=", 0) == 0) dst = w[i].substr(3);
        }
        bool ok = false;
        std::string data = src.empty() ? std::string() : vxsim::read_file(src, &ok);
        // Without if= ok stays false, and the && chain then stops before the write, so a failed
        // read leaves the target untouched.
        res.exit_code = ok && !dst.empty() && vxsim::write_file(dst, data) ? 0 : 1;
        return true;
    });
}

BoardJournal::~BoardJournal() {
    vxsim::shell_remove(shell_id_);
    gpio_.watch(nullptr);
}

std::vector<BoardJournal::Entry> BoardJournal::entries() {
    std::lock_guard<std::mutex> lk(st_->mu);
    st_->take_shell();
    return st_->entries;
}

std::vector<std::string> BoardJournal::lines() {
    std::vector<std::string> out;
    for (const Entry& e : entries()) out.push_back(e.what);
    return out;
}

void BoardJournal::clear() {
    std::lock_guard<std::mutex> lk(st_->mu);
    // Pending commands are taken first; otherwise those run before the clear would turn up in the
    // next entries().
    st_->take_shell();
    st_->entries.clear();
}

int BoardJournal::reboots() const {
    std::lock_guard<std::mutex> lk(st_->mu);
    return st_->reboots;
}

void BoardJournal::fail_copies(int n) {
    std::lock_guard<std::mutex> lk(st_->mu);
    st_->copy_failures = n;
}

}  // namespace vxboard

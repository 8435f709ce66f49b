/*
 * Plays a USB pen tablet and the shell commands that look it up. Plugging creates an event device
 * that takes the pen and shortcut reports; each plug or unplug also rewrites the board's input
 * device list with or without the tablet's entry. The shell handler answers free and a few grep
 * and sed forms by reading the named file at that moment, so it needs no link to the device. It
 * shares only the count of planned failures with the model.
 */
#include "tablet_model.h"

#include <regex.h>

#include <cctype>
#include <mutex>

#include "shell_text.h"

namespace vxboard {

namespace {

const char kMaker[] = "KOVA Co.,Ltd. ";  // the accessory's name is the maker's, then the product

// The sysfs folder of the accessory's input device number n.
std::string input_sysfs(const std::string& n) {
    return std::string(TabletModel::kUsbPath) + "/2-1:1.0/0003:" + TabletModel::kUsbId + ".0001/input/input" + n;
}

}  // namespace

struct TabletModel::State {
    bool run(const std::string& cmd, vxsim::ShellResult& r);

    // Guards free_fails alone; the grep and sed forms use no shared state and take no lock.
    std::mutex mu;
    int free_fails = 0;
};

TabletModel::TabletModel(int event_number) : event_number_(event_number), st_(std::make_shared<State>()) {
    publish();
    // The handler shares the state: a command still running outlives the model's end.
    handler_ = vxsim::shell_add([st = st_](const std::string& cmd, vxsim::ShellResult& r) { return st->run(cmd, r); });
}

TabletModel::~TabletModel() { vxsim::shell_remove(handler_); }

void TabletModel::publish() {
    std::string text = kBoardInputDevices;
    // The entry depends on input_ alone, so plug() and unplug() must change it before they
    // publish.
    if (input_) {
        std::string id = kUsbId;
        // Expects four characters, one separator and four more. The entry gets them in lower case,
        // while the sysfs path keeps the id as it is written.
        std::string vendor = id.substr(0, 4), product = id.substr(5, 4);
        for (auto* s : {&vendor, &product})
            for (char& c : *s) c = char(std::tolower(static_cast<unsigned char>(c)));
        const std::string n = std::to_string(event_number_);
        text += usb_input_entry(vendor, product, "0111", kMaker + product_, input_sysfs(n), 0, event_number_);
    }
    vxsim::write_file(kInputDeviceList, text);
}

void TabletModel::plug(const std::string& product) {
    product_ = product;
    input_ = std::make_unique<InputDeviceModel>("/dev/input/event" + std::to_string(event_number_), kMaker + product);
    publish();
}

void TabletModel::unplug() {
    if (input_) input_->unplug();
    input_.reset();
    publish();
}

void TabletModel::raw(const uint8_t (&rec)[16]) {
    // Without a plugged tablet the record is dropped.
    if (input_) input_->push_raw(rec);
}

void TabletModel::pen(uint8_t pen_event, uint16_t x, uint16_t y) { push_pen_report(input_.get(), pen_event, x, y); }

void TabletModel::shortcut(uint8_t command) { push_shortcut_report(input_.get(), command); }

void TabletModel::status(uint8_t pen_event, uint8_t byte11) {
    uint8_t r[16] = {};
    r[8] = pen_event;
    r[9] = 0x12;
    r[11] = byte11;
    raw(r);
}

// Builds the text of a kernel uevent: "action@devpath", then KEY=value fields, each ended by a
// zero byte. The zeros belong to the message, so a reader must go by its size and not stop at the
// first one.
std::string TabletModel::uevent(const std::string& action) const {
    std::string n = std::to_string(event_number_);
    std::string devpath = input_sysfs(n) + "/event" + n;
    std::string msg = action + "@" + devpath;
    msg.push_back('\0');
    msg += "ACTION=" + action;
    msg.push_back('\0');
    msg += "DEVPATH=" + devpath;
    msg.push_back('\0');
    msg += "SUBSYSTEM=input";
    msg.push_back('\0');
    return msg;
}

// Holds until the next plug or unplug, which writes the list anew.
void TabletModel::set_devices(const std::string& text) { vxsim::write_file(kInputDeviceList, text); }

void TabletModel::fail_frees(int n) {
    std::lock_guard<std::mutex> lk(st_->mu);
    st_->free_fails = n;
}

bool TabletModel::State::run(const std::string& cmd, vxsim::ShellResult& r) {
    if (cmd == "free") {
        std::lock_guard<std::mutex> lk(mu);
        r.exit_code = take_failure(free_fails) ? 1 : 0;
        // The table is printed in either case; only the status shows a planned failure.
        r.out = "              total        used        free\nMem:         120000       60000       60000\n";
        return true;
    }
    auto pipe = shell_split(cmd, "|");
    // The split returns at least one part, so the first element exists even for an empty command.
    auto w = vxsim::shell_words(pipe[0]);
    if (w.size() != 4 || w[1] != "-n") return false;
    bool ok = false;
    std::string text = vxsim::read_file(w[3], &ok);
    auto lines = text_lines(text);
    r.out.clear();
    if (pipe.size() == 2) {
        // grep -n PAT FILE | sed -e 's/:.*//g': the numbers of the matching lines
        if (w[0] != "/bin/grep" || vxsim::shell_words(pipe[1]) != std::vector<std::string>{"sed", "-e", "s/:.*//g"})
            return false;
        for (size_t i = 0; i < lines.size(); ++i)
            if (grep_match(lines[i], w[2], false)) r.out += std::to_string(i + 1) + "\n";
        r.exit_code = ok ? 0 : 2;  // the status is sed's
        return true;
    }
    if (pipe.size() != 1 || w[0] != "/bin/sed") return false;
    r.exit_code = ok ? 0 : 2;
    const std::string& script = w[2];
    if (script.size() >= 3 && script.front() == '/' && script.compare(script.size() - 2, 2, "/p") == 0) {
        // sed's own basic expressions
        regex_t re;
        // Takes what stands between "/" and "/p": "/Bus/p" has 6 characters, so 3 are taken from
        // index 1, "Bus".
        if (regcomp(&re, script.substr(1, script.size() - 3).c_str(), REG_NOSUB) != 0) {
            r.exit_code = 1;
            return true;
        }
        for (auto& l : lines)
            if (regexec(&re, l.c_str(), 0, nullptr, 0) == 0) r.out += l + "\n";
        regfree(&re);
        return true;
    }
    // Digits and one final "p": in "12p" the first non-digit is at 2, the last index. This also
    // ensures that stoul finds a number.
    if (script.size() >= 2 && script.back() == 'p' && script.find_first_not_of("0123456789") == script.size() - 1) {
        size_t n = std::stoul(script);
        // Lines count from 1; a number outside the file prints nothing and leaves the status as it
        // is.
        if (n >= 1 && n <= lines.size()) r.out = lines[n - 1] + "\n";
        return true;
    }
    return false;
}

}  // namespace vxboard

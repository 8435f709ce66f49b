/*
 * Plays the daemon's side of the pairing dialogue over two named pipes. Each service() call drains
 * the request pipe into pending_, cuts complete JSON objects out of it and hands them to
 * request(), which updates the connection state and queues answers with a due time. The same call
 * then sends the queued answers that are due, applying the loss, join and split faults on the way
 * out. Nothing moves between calls, so a delayed answer needs another service() once the clock has
 * passed its due time.
 */
#include "wds_daemon_model.h"

#include <cjson/cJSON.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "port_clock.h"
#include "sim.h"

namespace vxwds {
namespace {

const char kAppToDaemon[] = "/mnt/app_data/APP_MIRACAST";
const char kDaemonToApp[] = "/mnt/app_data/MIRACAST_APP";

int64_t now_ns() {
    timespec ts{};
    port_clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// One message as the daemon prints it.
std::string print(cJSON* msg) {
    // Takes ownership of msg and deletes it, so callers must not use it afterwards. If printing
    // fails the result is an empty string.
    std::string out;
    if (char* text = cJSON_Print(msg)) {
        out = text;
        cJSON_free(text);
    }
    cJSON_Delete(msg);
    return out;
}

// A missing member and one that is not a string both give an empty string, so a PIN sent as a JSON
// number reads as empty.
std::string text_member(const cJSON* msg, const char* key) {
    const cJSON* item = cJSON_GetObjectItem(msg, key);
    return cJSON_IsString(item) && item->valuestring ? item->valuestring : "";
}

}  // namespace

WdsDaemonModel::WdsDaemonModel() {
    vxsim::make_dirs("/mnt/app_data");
    for (const char* p : {kAppToDaemon, kDaemonToApp}) mkfifo(vxsim::host_path(p).c_str(), 0600);
    // Opening a FIFO for both reading and writing succeeds on Linux with no peer present, where a
    // non-blocking write-only open would fail. It also keeps reads from seeing end of file when
    // the front-end closes its end.
    from_app_ = ::open(vxsim::host_path(kAppToDaemon).c_str(), O_RDWR | O_NONBLOCK);
    to_app_ = ::open(vxsim::host_path(kDaemonToApp).c_str(), O_RDWR | O_NONBLOCK);
}

WdsDaemonModel::~WdsDaemonModel() {
    if (from_app_ >= 0) ::close(from_app_);
    if (to_app_ >= 0) ::close(to_app_);
}

void WdsDaemonModel::service() {
    char buf[1024];
    ssize_t n;
    while (from_app_ >= 0 && (n = ::read(from_app_, buf, sizeof buf)) > 0) pending_.append(buf, size_t(n));
    // Requests are cut by their braces, as the daemon's own reader does.
    for (;;) {
        // For example, x{"cmdType":3000}{"cm logs "bad" for the x, then "scan", and keeps {"cm for
        // the next call.
        const size_t open = pending_.find('{');
        if (open == std::string::npos) {
            if (!pending_.empty()) requests_.push_back("bad");
            pending_.clear();
            break;
        }
        if (open > 0) requests_.push_back("bad");
        // The first closing brace ends a request, so requests have to be flat objects.
        const size_t close = pending_.find('}', open);
        if (close == std::string::npos) {
            // The stray text before the brace is dropped here, or the next call would log it as
            // "bad" again.
            pending_.erase(0, open);
            break;
        }
        request(pending_.substr(open, close - open + 1));
        pending_.erase(0, close + 1);
    }
    // Taken after the requests were handled, so with no latency their answers leave in this same
    // call.
    const int64_t t = now_ns();
    std::string joined;
    while (!queue_.empty() && queue_.front().due_ns <= t) {
        const Out out = queue_.front();
        queue_.pop_front();
        // This answer was already counted and passed the loss check when its first half left.
        if (out.piece) {  // the rest of a split answer
            write_now(out.text);
            continue;
        }
        // A lost answer is not counted in sent_.
        if (lose_ > 0) {
            --lose_;
            continue;
        }
        ++sent_;
        if (join_) {
            joined += out.text;
        } else if (split_ && out.text.size() > 1) {
            const size_t half = out.text.size() / 2;
            write_now(out.text.substr(0, half));
            // The second half returns to the front and the loop stops, so no other answer gets
            // between the halves. A 41-byte answer leaves as 20 bytes now and 21 at least 1 ms
            // later.
            queue_.push_front({t + 1000000, out.text.substr(half), true});
            break;
        } else {
            write_now(out.text);
        }
    }
    if (!joined.empty()) write_now(joined);
}

void WdsDaemonModel::request(const std::string& object) {
    cJSON* msg = cJSON_Parse(object.c_str());
    // Text that does not parse gives a null msg, which cJSON's lookup, type check and delete all
    // accept, so it ends as "bad" too.
    const cJSON* type = cJSON_GetObjectItem(msg, "cmdType");
    if (!cJSON_IsNumber(type)) {
        requests_.push_back("bad");
        cJSON_Delete(msg);
        return;
    }
    const int code = type->valueint;
    switch (code) {
    case 3000:
        requests_.push_back("scan");
        answer_list();
        break;
    case 3001: {
        const std::string mac = text_member(msg, "peerName");
        requests_.push_back("connect " + mac);
        // Queued before the peer is looked up, so status 1 precedes the outcome: 2 connected, 3
        // error or 5 PIN wanted.
        answer_status(1);
        const Peer* found = nullptr;
        for (const Peer& p : peers_)
            if (!mac.empty() && p.mac == mac) found = &p;
        if (!found) {
            answer_status(3);
        } else if (!found->pin.empty()) {
            pin_mac_ = mac;
            answer_status(5);
        } else {
            connected_ = mac;
            answer_status(2);
        }
        break;
    }
    case 3002:
        requests_.push_back("disconnect");
        connected_.clear();
        pin_mac_.clear();
        answer_status(0);
        break;
    case 3003:
        requests_.push_back("show");
        break;
    case 3004:
        requests_.push_back("list");
        answer_list();
        break;
    case 3191: {
        const std::string code_text = text_member(msg, "Code");
        requests_.push_back("pin " + code_text);
        const Peer* waiting = nullptr;
        for (const Peer& p : peers_)
            if (!pin_mac_.empty() && p.mac == pin_mac_) waiting = &p;
        // The PIN is compared as text, so "0042" and "42" differ. With no display waiting, any PIN
        // is answered with 3.
        if (waiting && waiting->pin == code_text) {
            connected_ = pin_mac_;
            answer_status(2);
        } else {
            answer_status(3);
        }
        // Cleared after a right or a wrong PIN alike, so another try needs a new connect.
        pin_mac_.clear();
        break;
    }
    default:
        requests_.push_back("unknown " + std::to_string(code));
        break;
    }
    cJSON_Delete(msg);
}

std::string WdsDaemonModel::list_text() const {
    cJSON* msg = cJSON_CreateObject();
    cJSON_AddNumberToObject(msg, "cmdType", 4000);
    cJSON_AddNumberToObject(msg, "peerCount", double(peers_.size()));
    cJSON* names = cJSON_AddArrayToObject(msg, "peerName");
    for (const Peer& p : peers_) cJSON_AddItemToArray(names, cJSON_CreateString((p.name + "\r\n" + p.mac).c_str()));
    return print(msg);
}

void WdsDaemonModel::answer_list() { queue(list_text()); }

void WdsDaemonModel::answer_status(int status) {
    cJSON* msg = cJSON_CreateObject();
    cJSON_AddNumberToObject(msg, "cmdType", 4002);
    cJSON_AddNumberToObject(msg, "status", status);
    queue(print(msg));
}

int WdsDaemonModel::unread() const {
    int n = 0;
    if (to_app_ >= 0) ioctl(to_app_, FIONREAD, &n);
    return n;
}

// Bypasses the queue: the bytes can overtake waiting answers, and neither the faults nor sent_
// apply to them.
void WdsDaemonModel::send_raw(const std::string& bytes) { write_now(bytes); }

void WdsDaemonModel::drop_display() {
    if (connected_.empty()) return;
    connected_.clear();
    answer_status(0);
}

void WdsDaemonModel::queue(const std::string& text) {
    // Later answers never overtake earlier ones.
    int64_t due = now_ns() + int64_t(latency_ms_) * 1000000;
    // If one answer is due in 50 ms and the latency is then set to 0, the next one still waits for
    // those 50 ms.
    if (!queue_.empty() && queue_.back().due_ns > due) due = queue_.back().due_ns;
    queue_.push_back({due, text, false});
}

void WdsDaemonModel::write_now(const std::string& text) {
    if (to_app_ < 0) return;
    const ssize_t n = ::write(to_app_, text.data(), text.size());
    (void)n;  // a full pipe loses the answer, as it would the daemon's
}

}  // namespace vxwds

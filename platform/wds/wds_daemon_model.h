// The wireless-display pairing daemon outside the firmware, on the PC: it
// holds the daemon's ends of the two pipes in the sandbox
// ("/mnt/app_data/APP_MIRACAST" it reads, "/mnt/app_data/MIRACAST_APP" it
// writes), takes the front-end's requests (scan, connect, disconnect, PIN)
// and answers with peer lists and connection states, the way a daemon
// pairing with real displays would: a connect is answered "connecting"
// first, a display that wants a PIN asks for it, a wrong PIN or an unknown
// peer ends in an error.
//
// The model has no thread: service() does the daemon's work of one moment
// (reads what came, sends the answers whose time has come on the board
// clock). Tests call it between clock steps. Faults: slow answers, lost
// answers, bytes of any kind, an answer written in two pieces, answers run
// together in one write, a display that goes away.
#ifndef VXWDS_DAEMON_MODEL_H
#define VXWDS_DAEMON_MODEL_H

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace vxwds {

class WdsDaemonModel {
public:
    struct Peer {
        std::string name;
        std::string mac;
        std::string pin;  // empty: the display pairs without a PIN
    };

    // Makes the pipes (unless they stand) and opens the daemon's ends.
    WdsDaemonModel();
    ~WdsDaemonModel();
    WdsDaemonModel(const WdsDaemonModel&) = delete;
    WdsDaemonModel& operator=(const WdsDaemonModel&) = delete;

    bool ok() const { return from_app_ >= 0 && to_app_ >= 0; }

    // The daemon's work at the current instant of the board clock.
    void service();
    // No answer waiting to go out.
    bool idle() const { return queue_.empty(); }
    // Bytes sent to the front-end and not read by it yet.
    int unread() const;

    // ---- test face ----
    void set_peers(const std::vector<Peer>& peers) { peers_ = peers; }
    // The requests as the daemon understood them, in order: "scan",
    // "connect <mac>", "disconnect", "show", "list", "pin <digits>",
    // "unknown <code>", "bad" (not a message).
    std::vector<std::string> requests() const { return requests_; }
    void clear_requests() { requests_.clear(); }
    // The MAC of the display now connected; empty when none.
    const std::string& connected() const { return connected_; }
    int answers_sent() const { return sent_; }

    // Answers, sent after the latency (or at once with send_now).
    void answer_list();
    void answer_status(int status);
    // Bytes written to the front-end with one write, at once.
    void send_raw(const std::string& bytes);

    // Faults.
    void set_latency_ms(int ms) { latency_ms_ = ms; }  // a slow daemon
    void lose_answers(int n) { lose_ = n; }            // the next n answers never leave
    void split_answers(bool on) { split_ = on; }       // each answer in two writes, 1 ms apart
    void join_answers(bool on) { join_ = on; }         // answers due together leave in one write
    void drop_display();                               // the connected display goes away

private:
    struct Out {
        int64_t due_ns;
        std::string text;
        bool piece;  // the second half of a split answer
    };
    void request(const std::string& object);
    void queue(const std::string& text);
    void write_now(const std::string& text);
    std::string list_text() const;

    int from_app_ = -1;
    int to_app_ = -1;
    std::string pending_;  // request bytes not yet closed by a "}"
    std::vector<Peer> peers_;
    std::vector<std::string> requests_;
    std::deque<Out> queue_;
    std::string connected_;
    std::string pin_mac_;  // the display waiting for its PIN
    int latency_ms_ = 0;
    int lose_ = 0;
    bool split_ = false;
    bool join_ = false;
    int sent_ = 0;
};

}  // namespace vxwds

#endif

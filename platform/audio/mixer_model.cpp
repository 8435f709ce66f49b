#include "mixer_model.h"

#include <cstdlib>

#include "sim.h"

namespace vxaudio {

namespace {

// The codec's controls the board's commands reach.
const int kControls[] = {5, 6, 10, 37, 41, 44, 46, 80, 81, 85, 86};

// The value each routing control has for the inside microphone; the outside
// input takes the other value on all eight.
const std::pair<int, int> kInsideRouting[] = {{80, 1}, {85, 1}, {81, 0}, {86, 0}, {41, 1}, {37, 1}, {44, 0}, {46, 0}};

// The board's mixer, which the codec's capture reads its gain from.
std::mutex g_board_mu;
MixerModel* g_board = nullptr;

bool known(int numid) {
    for (int c : kControls)
        if (c == numid) return true;
    return false;
}

// A whole decimal number, nothing else.
bool parse_int(const std::string& s, int& out) {
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::atoi(s.c_str());
    return true;
}

}  // namespace

MixerModel::MixerModel() {
    handler_ =
        vxsim::shell_add([this](const std::string& cmd, vxsim::ShellResult& r) { return run(cmd, r.exit_code); });
    std::lock_guard<std::mutex> lk(g_board_mu);
    g_board = this;
}

MixerModel::~MixerModel() {
    vxsim::shell_remove(handler_);
    std::lock_guard<std::mutex> lk(g_board_mu);
    if (g_board == this) g_board = nullptr;
}

int MixerModel::board_gain() {
    std::lock_guard<std::mutex> lk(g_board_mu);
    return g_board ? g_board->gain() : -1;
}

bool MixerModel::run(const std::string& cmd, int& exit_code) {
    const std::vector<std::string> w = vxsim::shell_words(cmd);
    if (w.empty() || w[0] != "amixer") return false;
    // Only the board's form: amixer -c 0 cset numid=N V
    int numid = 0, v = 0;
    if (w.size() != 6 || w[1] != "-c" || w[2] != "0" || w[3] != "cset" || w[4].rfind("numid=", 0) != 0 ||
        !parse_int(w[4].substr(6), numid) || !parse_int(w[5], v))
        return false;  // not a form the board uses: the shell reports it unknown
    std::lock_guard<std::mutex> lk(mu_);
    vxsim::log_append(log_, cmd);
    if (!known(numid)) {
        exit_code = 1;  // amixer: no such control on the card
        return true;
    }
    if (fail_) {
        exit_code = fail_;
        return true;
    }
    values_[numid] = v;
    exit_code = 0;
    return true;
}

int MixerModel::value(int numid) const {
    std::lock_guard<std::mutex> lk(mu_);
    auto it = values_.find(numid);
    return it == values_.end() ? -1 : it->second;
}

MixerModel::Routing MixerModel::routing() const {
    int inside = 0, outside = 0;
    for (const auto& [numid, in_value] : kInsideRouting) {
        int v = value(numid);
        if (v < 0) return kUnset;
        (v == in_value ? inside : outside)++;
    }
    if (inside == 8) return kInside;
    if (outside == 8) return kOutside;
    return kMixed;
}

std::vector<std::string> MixerModel::log() const {
    std::lock_guard<std::mutex> lk(mu_);
    return log_;
}

void MixerModel::clear_log() {
    std::lock_guard<std::mutex> lk(mu_);
    log_.clear();
}

void MixerModel::fail_sets(int exit_code) {
    std::lock_guard<std::mutex> lk(mu_);
    fail_ = exit_code;
}

}  // namespace vxaudio

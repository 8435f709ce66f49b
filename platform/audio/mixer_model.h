// The audio codec's mixer (card 0) behind the board's "amixer -c 0 cset
// numid=N V" commands: each control keeps its value, and the test face reads
// the microphone gain and the input routing that the values make.
#ifndef VXAUDIO_MIXER_MODEL_H
#define VXAUDIO_MIXER_MODEL_H

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vxaudio {

class MixerModel {
public:
    // Routing the eight routing controls make together.
    enum Routing { kUnset = -1, kInside = 0, kOutside = 1, kMixed = 2 };

    MixerModel();
    ~MixerModel();
    MixerModel(const MixerModel&) = delete;
    MixerModel& operator=(const MixerModel&) = delete;

    // ---- test face ----
    int value(int numid) const;             // -1 while never set
    int gain() const { return value(10); }  // microphone gain; 0 is the mute
    Routing routing() const;
    std::vector<std::string> log() const;  // the commands carried out, in order
    void clear_log();
    void fail_sets(int exit_code);  // amixer exits with this code (0: succeeds again)

    // The gain of the board's mixer as the codec applies it: control 10 of
    // the newest MixerModel, -1 while there is none or it was never set.
    static int board_gain();

private:
    bool run(const std::string& cmd, int& exit_code);
    mutable std::mutex mu_;
    std::map<int, int> values_;
    std::vector<std::string> log_;
    int fail_ = 0;
    int handler_ = -1;
};

}  // namespace vxaudio

#endif

// The board's two ALSA PCMs on the PC: "hw:audiocodec" (the audio codec's
// capture: the microphone hears a file of samples) and "hw:UAC1Gadget" (the
// USB audio gadget's playback: what is played lands in a file the host side
// reads). An AudioBoard writes the sandbox's own ALSA configuration, which
// routes these names to this library's external PCM plugin "vxsim", and points
// ALSA_CONFIG_PATH at it; the user's ALSA configuration is never read.
//
// Why a plugin of our own rather than ALSA's "file" over "null": those never
// block and have no clock, so a capture would outrun any writer, and they
// cannot overrun, suspend or vanish. Here both sides run on the board clock
// (the virtual clock in tests), and each PCM takes the faults a real device
// shows:
// - The microphone's sound runs from the moment it is set, whether anyone
//   reads it or not: a capture stream hears the sound of the moment it
//   started and delivers 48000 frames a second from then on; a reader that
//   falls behind by more than the buffer overruns (EPIPE) and what came in
//   meanwhile is lost. The codec's gain (mixer control 10, see MixerModel)
//   scales what it captures; 0 mutes.
// - The host takes the gadget's samples at 48000 a second, starting one
//   period after the stream starts; a full buffer makes a write wait for
//   room on the board clock, and a stalled host takes nothing. A blocked
//   write ends at once when the stream is aborted (snd_pcm_abort) or made
//   non-blocking, answering "try again".
#ifndef VXAUDIO_ALSA_BOARD_H
#define VXAUDIO_ALSA_BOARD_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vxaudio {

// One PCM of the board, known to ALSA as "hw:<card>". Each model is a test
// face onto the plugin instances ALSA opens for that card.
class PcmModel {
public:
    struct State;
    explicit PcmModel(const std::string& card);
    ~PcmModel();
    PcmModel(const PcmModel&) = delete;
    PcmModel& operator=(const PcmModel&) = delete;

    // ---- test face ----
    int opens() const;  // successful opens so far
    int closes() const;
    int overruns() const;             // capture: reads that came too late
    int64_t underrun_frames() const;  // playback: frames the host found missing
    bool is_open() const;             // some handle is open now
    unsigned rate() const;            // as installed by the last hw_params (0: none yet)
    unsigned period() const;          // period size in frames, as installed
    unsigned buffer() const;          // buffer size in frames, as installed

    // The next count transfers answer -err: EPIPE is an overrun (capture) or
    // underrun (playback), ESTRPIPE a suspend, EAGAIN "try again"; the
    // stream's state follows (XRUN, SUSPENDED) as a driver's would.
    void fail_transfers(int err, int count = 1);
    // The next count resumes of a suspended stream answer -err (EAGAIN: the
    // device is not awake yet).
    void fail_resume(int err, int count);
    // The system suspends: every open stream of the card is suspended now,
    // between transfers, as after a power-management suspend.
    void suspend();
    // false: the device is gone (unplugged driver): opens fail with -ENODEV,
    // open streams are disconnected and every transfer answers -ENODEV.
    void set_present(bool present);
    // Playback: while stalled the host takes nothing, so once the buffer is
    // full every write blocks.
    void stall(bool on);
    bool wait_stalled(int timeout_ms = 5000) const;  // until a transfer is blocked

    std::shared_ptr<State> state() const { return st_; }

private:
    std::shared_ptr<State> st_;
};

// The sandbox's ALSA set-up; make one inside a vxsim::Sandbox, after it.
class AudioBoard {
public:
    AudioBoard();
    ~AudioBoard();
    AudioBoard(const AudioBoard&) = delete;
    AudioBoard& operator=(const AudioBoard&) = delete;

    PcmModel mic{"audiocodec"};
    PcmModel gadget{"UAC1Gadget"};

    // What the microphone hears from now on, on the board clock (S16_LE mono;
    // silence after it).
    void set_mic_samples(const std::vector<int16_t>& samples);
    // The room, as a fresh board hears it: low noise and a 1 kHz beep for
    // the first 50 ms of every second of board time, when the scene's marker
    // lights (media_sim.h).
    void hear_room();
    // Everything the host side has taken from the gadget by now.
    std::vector<int16_t> host_samples() const;
    static const char* config_board_path() { return "/etc/asound.conf"; }

private:
    std::string prev_env_;
    bool had_env_ = false;
};

// A generated test tone: a sine sweeping from 200 Hz up to 4 kHz over the
// given length at 48000 Hz, so that no two 1024-frame chunks are alike.
std::vector<int16_t> make_tone(size_t frames);

}  // namespace vxaudio

#endif

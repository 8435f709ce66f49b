// The simulated board as a whole, as a program meets it when it starts: the
// lens module loaded with the lens in front of the sensor, GPIO and the keys
// with the "vx_button" input device, the infrared receiver, the storage
// media, the display chips with the monitor on the splitter, the USB gadget
// with a virtual host, the microphone, Wi-Fi, and the board's stored
// pictures. Programs of the simulated flavour bring it up before main
// (board_boot.cpp); tests and tools build one in their own process too.
//
// `command` is the board's console: one line in, one line out. The console
// socket (BoardConsole) carries it to a person or a test in another process.
#ifndef VXBOARD_BOARD_START_H
#define VXBOARD_BOARD_START_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vxlens {
class LensMechanics;
}
namespace vxusbhost {
class UvcGadgetModel;
class UvcHost;
}  // namespace vxusbhost

namespace vxboard {

// The board's set-up: "key = value" lines ('#' starts a comment).
struct BoardConfig {
    bool monitor = true;         // a monitor on the HDMI output
    bool sd = true;              // an SD card in its slot
    bool usb_stick = false;      // a USB stick
    bool hdmi_in = false;        // a source on the HDMI input
    bool hdmi_in_1080 = true;    // ... sending 1080 lines
    bool usb_host = true;        // a computer on the USB port
    bool mic_tone = false;       // the microphone hears a tone for a minute (else the room)
    bool assets = true;          // the stored pictures written when missing
    uint32_t held_keys = 0;      // raw key bits held as the board powers on (console "release" lets go)
    bool host_reader = true;     // the host takes every frame itself (else its owner does)
    bool virtual_clock = false;  // board time moves only by the console's "advance"
    std::string console;         // the console socket (host path; "" for <root>/.board/console)
    std::string out_dir;         // where "save" writes (host path; "" for <root>/.board/saved)
    // On the USB pointer port: none, mouse, zna1, zna2 or znb (pen tablets).
    std::string pointer = "none";
    // The lens unit's manufacturing error, by seed (0: the design itself);
    // -1: the environment's VX_LENS_UNIT, else the default unit.
    long lens_unit = -1;

    // Unknown keys and bad values are errors, listed in *err.
    static BoardConfig parse(const std::string& text, std::string* err);
};

class SimBoard {
public:
    explicit SimBoard(const BoardConfig& cfg);
    ~SimBoard();
    SimBoard(const SimBoard&) = delete;
    SimBoard& operator=(const SimBoard&) = delete;

    const BoardConfig& config() const;
    // The lens module loaded and the lens mechanics on it.
    bool lens_ready() const;

    // One console line; the answer begins "ok" or "error".
    std::string command(const std::string& line);
    static const char* help();

    // What the board still holds for the program (frames, channels, open
    // device nodes, the lens module's threads and timers, threads beyond
    // those the board itself runs); empty when the program let go of all.
    std::vector<std::string> leftovers() const;
    // The models a tool or test drives itself.
    vxusbhost::UvcGadgetModel& gadget();
    vxusbhost::UvcHost& host();
    const vxlens::LensMechanics& lens() const;
    // Board time (monotonic ns) when the frame syncs began.
    int64_t sync_start_ns() const;
    // The threads running now are the board's own (its models' and the
    // console's), whose CPU time the console's "cpu" counts apart.
    void note_board_threads();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// The console socket: a Unix stream socket (owner only) in the sandbox; each
// connection sends lines and reads one answer line per line.
class BoardConsole {
public:
    BoardConsole(SimBoard& board, const std::string& host_path);
    ~BoardConsole();
    BoardConsole(const BoardConsole&) = delete;
    BoardConsole& operator=(const BoardConsole&) = delete;
    bool listening() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// The board's frame and codec memory (ION, the models' pictures) is a
// carveout outside the program's heap; here it is the process's own. Buffers
// of a frame's size and more are mapped apart and given back when freed, so
// that the allocator's arenas do not keep them and the program's resident
// memory is its own. Called before anything is allocated.
void keep_frames_off_the_heap();

}  // namespace vxboard

#endif

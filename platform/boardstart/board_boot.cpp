// The simulated board comes up before a program's main, as a board is up
// before its start-up scripts start the firmware, and goes down after the
// program has ended (returned from main or called exit). The program's entry
// is wrapped (the link's --wrap=main): every static of the program and its
// libraries is built by then. Its set-up is the file $VX_BOARD_CONF ("key = value"
// lines, see board_start.h; $VX_BOARD_REBOOTED set: started again after a
// firmware reboot); the sandbox is $VX_SANDBOX as everywhere.
//
// At the end it writes what the program left behind (frames, channels,
// device descriptors, threads, descriptors) to <root>/.board/leftovers, one
// item a line, and the same to standard error.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board_start.h"
#include "sim.h"

namespace {

struct Boot {
    static Boot* current;

    std::unique_ptr<vxboard::SimBoard> board;
    std::unique_ptr<vxboard::BoardConsole> console;

    Boot() {
        vxboard::keep_frames_off_the_heap();
        vxboard::BoardConfig cfg;
        if (const char* path = getenv("VX_BOARD_CONF")) {
            std::ifstream f(path);
            std::stringstream text;
            text << f.rdbuf();
            std::string err;
            if (!f) err = std::string("cannot read ") + path + "\n";
            cfg = vxboard::BoardConfig::parse(text.str(), &err);
            if (!err.empty()) {
                fprintf(stderr, "board: set-up %s: %s", path, err.c_str());
                exit(2);
            }
        }
        // After a reboot nobody holds the keys held at power-on any more.
        const char* rebooted = getenv("VX_BOARD_REBOOTED");
        if (rebooted && *rebooted) cfg.held_keys = 0;
        vxsim::make_dirs("/.board");
        remove(vxsim::host_path("/.board/leftovers").c_str());
        board = std::make_unique<vxboard::SimBoard>(cfg);
        // A reboot the firmware asks for: the board goes down at once,
        // without the program's stop, and its starter (scripts/run) brings
        // it up again.
        vxsim::shell_add([](const std::string& cmd, vxsim::ShellResult&) {
            if (vxsim::shell_words(cmd) != std::vector<std::string>{"reboot"}) return false;
            vxsim::write_file("/.board/reboot", "1\n");
            fflush(stdout);
            fflush(stderr);
            _exit(0);
        });
        const std::string sock = cfg.console.empty() ? vxsim::host_path("/.board/console") : cfg.console;
        console = std::make_unique<vxboard::BoardConsole>(*board, sock);
        if (!console->listening()) fprintf(stderr, "board: no console at %s\n", sock.c_str());
        board->note_board_threads();
        fprintf(stderr, "board: up in %s (console %s)\n", vxsim::root().c_str(), sock.c_str());
    }

    ~Boot() {
        console.reset();
        std::string text;
        for (const std::string& l : board->leftovers()) text += l + "\n";
        vxsim::write_file("/.board/leftovers", text);
        if (!text.empty()) fprintf(stderr, "board: the program left behind:\n%s", text.c_str());
        board.reset();
    }
};

Boot* Boot::current = nullptr;

}  // namespace

extern "C" int __real_main(int argc, char** argv);

extern "C" int __wrap_main(int argc, char** argv) {
    // The board's console is a serial terminal, where the program's output
    // goes out line by line; a log file in its place would otherwise hold
    // the lines back until a block filled.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    Boot::current = new Boot;
    atexit([] {
        delete Boot::current;
        Boot::current = nullptr;
    });
    return __real_main(argc, argv);
}

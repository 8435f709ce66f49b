// guiapp started as its own process on the simulated board, as the board's
// start script starts it, with the test as the camera on the pipes: a message
// written before it runs waits in the pipe and is painted, and a later code
// repaints. The program saves its screen after every paint
// ($VX_MINIGUI_SNAPSHOT), which the test reads back.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "camera_peer.h"
#include "sim.h"
#include "support/camera_process.h"
#include "vx_gui_code.h"
#include "vx_gui_data.h"
#include "vx_pictures.h"
#include "vx_gui_state.h"

namespace {

// The pixel at (x, y) of a saved screen; 1 when the file cannot be read yet.
uint32_t saved_pixel(const std::string& png, int x, int y) {
    SDL_Surface* s = IMG_Load(png.c_str());
    if (!s) return 1;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    if (!argb) return 1;
    const uint32_t v = static_cast<const uint32_t*>(argb->pixels)[size_t(y) * (argb->pitch / 4) + x];
    SDL_FreeSurface(argb);
    return v;
}

// The program's process, ended with SIGTERM.
class Program {
public:
    Program(const std::string& root, const std::string& snapshot, const std::string& log)
        : pid_(vxtest::spawn_on_board(VX_GUIAPP_PATH, root, "", log, {"VX_MINIGUI_SNAPSHOT=" + snapshot})) {}
    ~Program() {
        if (pid_ < 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    bool ok() const { return pid_ >= 0; }

private:
    const pid_t pid_;
};

TEST(GuiappProcess, PaintsWhatTheCameraSentBeforeItRan) {
    vxsim::Sandbox sandbox;
    ASSERT_TRUE(vxpictures::install(vxsim::root()));
    vxsim::write_file(VX_GUI_SETTINGS_FILE, R"({"volume": 7})");
    vxtest::CameraPeer peer;
    ASSERT_TRUE(peer.ok());
    ASSERT_TRUE(peer.send_code(USBN1080P));

    const std::string snapshot = sandbox.dir() + "/screen.png";
    const std::string log = sandbox.dir() + "/guiapp.log";
    Program program(sandbox.dir(), snapshot, log);
    ASSERT_TRUE(program.ok());
    const uint32_t picture = vxpictures::colour(VX_GUI_INPUT_ERROR);
    // The program runs on the real clock: wait (bounded) for its paints.
    EXPECT_TRUE(vxsim::clock_hold_until([&] { return saved_pixel(snapshot, 960, 540) == picture; }, 30000));
    ASSERT_TRUE(peer.send_code(HDMI_DISINSERT));
    EXPECT_TRUE(vxsim::clock_hold_until([&] { return saved_pixel(snapshot, 960, 540) == 0; }, 30000));
}

}  // namespace

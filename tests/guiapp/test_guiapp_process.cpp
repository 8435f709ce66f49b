// guiapp started as its own process on the simulated board, as the board's
// start script starts it, with the test as the camera on the pipes: a message
// written before it runs waits in the pipe and is painted, and a later code
// repaints. The program saves its screen after every paint
// ($VX_MINIGUI_SNAPSHOT), which the test reads back.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "camera_peer.h"
#include "sim.h"
#include "vx_gui_code.h"
#include "vx_gui_data.h"
#include "vx_pictures.h"
#include "vx_gui_state.h"

extern char** environ;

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

class Program {
public:
    Program(const std::string& root, const std::string& snapshot, const std::string& log) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string s = *e;
            if (s.rfind("VX_SANDBOX=", 0) != 0 && s.rfind("VX_MINIGUI_SNAPSHOT=", 0) != 0) env.push_back(s);
        }
        env.push_back("VX_SANDBOX=" + root);
        env.push_back("VX_MINIGUI_SNAPSHOT=" + snapshot);
        std::vector<char*> envp;
        for (std::string& s : env) envp.push_back(&s[0]);
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        char arg0[] = "guiapp";
        char* argv[] = {arg0, nullptr};
        ok_ = posix_spawn(&pid_, VX_GUIAPP_PATH, &fa, nullptr, argv, envp.data()) == 0;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~Program() {
        if (!ok_) return;
        kill(pid_, SIGTERM);
        int status;
        waitpid(pid_, &status, 0);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    bool ok() const { return ok_; }

private:
    pid_t pid_ = -1;
    bool ok_ = false;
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

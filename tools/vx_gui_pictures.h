// Placeholder pictures of the front-end (PNG under
// "/mnt/app_data/MINIGUI_Image/"): each a plain tile of its own colour with a
// light frame, so a saved screen shows which picture went where. Besides the
// set, two names for tests: one never written and one whose file is damaged.
#ifndef VX_GUI_PICTURES_H
#define VX_GUI_PICTURES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vxassets {

constexpr const char* kGuiMissingPicture = "/mnt/app_data/MINIGUI_Image/Q40R_TEST_Missing.png";
constexpr const char* kGuiCorruptPicture = "/mnt/app_data/MINIGUI_Image/Q40R_TEST_Corrupt.png";

struct GuiPicture {
    std::string path;  // board path
    int width;
    int height;
};

// Every picture of the set (the language pictures in all five folders).
const std::vector<GuiPicture>& gui_pictures();
// The tile's colour (0xAARRGGBB, opaque) a placeholder of this path is filled with.
uint32_t gui_picture_colour(const std::string& path);
// A placeholder PNG; empty when it cannot be made.
std::vector<uint8_t> make_gui_png(const GuiPicture& pic);
// Writes the set and the damaged file; the number written.
int write_gui_pictures(
    const std::function<bool(const std::string& board_path, const std::vector<uint8_t>& data)>& write);

}  // namespace vxassets

#endif

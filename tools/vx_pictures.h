// Placeholder pictures for every PNG the camera program and the front-end
// load from "/mnt/app_data/MINIGUI_Image/": each a block of its own colour
// with its name written on it, at a known size (some odd, some with a
// transparent bottom-right quarter), so a drawn page shows which picture went
// where. The real pictures are not part of this project.
#ifndef VX_PICTURES_H
#define VX_PICTURES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vxpictures {

struct Picture {
    std::string path;  // board path
    int width;
    int height;
    uint8_t r, g, b;          // the block's colour
    bool transparent_corner;  // the bottom-right quarter (x >= w/2, y >= h/2) is fully transparent
};

// Every picture, camera program first, then the front-end's own.
const std::vector<Picture>& pictures();
// The picture at a board path; null when none is made for it.
const Picture* find(const std::string& board_path);
// Draws the picture as RGBA rows (width x height x 4 bytes).
std::vector<uint8_t> render(const Picture& p);
// Makes every picture and writes it to the host path that host_of gives for
// its board path (folders made); the number written.
int write_all(const std::function<std::string(const std::string& board_path)>& host_of);
// Puts the pictures under the sandbox whose host folder is root: drawn once
// per process into a folder of its own (removed at exit), then linked in as
// root/mnt/app_data/MINIGUI_Image. False when they could not be made.
bool install(const std::string& root);

}  // namespace vxpictures

#endif

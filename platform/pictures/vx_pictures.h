// Pictures for every PNG the camera program and the front-end load from
// "/mnt/app_data/MINIGUI_Image/", one per path at the size the program that
// lays it out at its own size needs: each a block of its own colour that
// shows what it is at its size. A button or indicator carries a short word
// under its middle (COPY, DEL, ALL, SD, USB, INT, PLAY, REC, ...), a text
// picture its text in the language of its folder, a window or background
// stays plain (its name small in a corner at most); the top band and the
// middle of a button stay plain, for a probe of its colour. Some of the
// on-screen display's have a transparent bottom-right quarter, the
// front-end's a light frame. Besides the set, two names for tests: one never
// written and one whose file is damaged. The real pictures are not part of
// this project. Board content: the board's start puts them in place,
// tools/mkpictures writes them into a folder.
#ifndef VX_PICTURES_H
#define VX_PICTURES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vxpictures {

constexpr const char* kMissingPicture = "/mnt/app_data/MINIGUI_Image/Q40R_TEST_Missing.png";
constexpr const char* kCorruptPicture = "/mnt/app_data/MINIGUI_Image/Q40R_TEST_Corrupt.png";

struct Picture {
    std::string path;  // board path
    int width;
    int height;
    uint8_t r, g, b;          // the block's colour
    bool transparent_corner;  // the bottom-right quarter (x >= w/2, y >= h/2) is fully transparent
    bool framed;              // a light frame 2 pixels wide
    bool labelled = true;     // shows what it is for (else a plain tile)
};

// Every picture, the on-screen display's first, then the front-end's own.
const std::vector<Picture>& pictures();
// The picture at a board path; null when none is made for it.
const Picture* find(const std::string& board_path);
// The words a picture of this path shows (a button's short word, a text in
// its folder's language); "" for a window, background or bar.
std::string words(const std::string& board_path);
// The colour (0xAARRGGBB, opaque) a picture of this path is filled with.
uint32_t colour(const std::string& board_path);
// Draws the picture as RGBA rows (width x height x 4 bytes).
std::vector<uint8_t> render(const Picture& p);
// The picture as PNG; empty when it cannot be made.
std::vector<uint8_t> encode(const Picture& p);
// A plain framed tile of the path's colour at any size, as PNG (a stored
// photo, or a picture drawn at another size than the set's).
std::vector<uint8_t> make_png(const std::string& board_path, int width, int height);
// Writes every picture and the damaged file; the number written.
int write_all(const std::function<bool(const std::string& board_path, const std::vector<uint8_t>& data)>& write);
// Puts the pictures under the sandbox whose host folder is root: drawn once
// per machine and build of the program into a folder of temporary files
// (sets a day unused are removed), then linked in as
// root/mnt/app_data/MINIGUI_Image where nothing is there yet; a folder that
// is there already is completed in place with the pictures it lacks (those it
// has are kept), and a link left pointing nowhere is replaced by one. False,
// with the cause on stderr, when they could not be put there.
bool install(const std::string& root);

}  // namespace vxpictures

#endif

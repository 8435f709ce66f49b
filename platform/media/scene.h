// The document scene that capture shows: a page with text lines, fine and
// coarse edges, a grey scale and a frame counter in blocks large enough to
// survive compression. Kept apart from capture so that other parts of the
// simulated board (autofocus blur and statistics, placeholder pictures) can
// draw and measure the same page.
#ifndef VXMEDIA_SCENE_H
#define VXMEDIA_SCENE_H

#include <cstdint>

namespace vxscene {

// A semi-planar YUV picture the renderer draws into. Chroma is interleaved
// U,V (or V,U); 4:2:0 (half height) or 4:2:2 (full height).
struct Picture {
    uint8_t* y;
    uint8_t* uv;
    int width;
    int height;
    int y_stride;
    int uv_stride;
    bool chroma_full_height;
    bool chroma_vu = false;  // V before U in each pair
};

struct Look {
    int luma_offset = 0;  // brightness, added to every luma sample
    bool mirror = false;  // left-right
    bool flip = false;    // top-bottom
    double zoom = 1;      // the page's middle shown this many times larger (the lens's magnification)
};

// The page without the counter.
void render_page(const Picture& pic, const Look& look);
// The frame counter (16 bits) in its blocks, placed as the look places the page.
void draw_counter(const Picture& pic, const Look& look, uint32_t count);
// Reads the counter back from a luma plane of the page as drawn without
// mirror or flip (any size, after compression); -1 when it is not there.
int read_counter(const uint8_t* y, int width, int height, int stride);

// The board clock over the page: the time of day of a frame's board time
// (hours, minutes, seconds and hundredths) in lit segments on a dark box
// left of the counter, and the marker right of it, a square lit only in the
// frame whose exposure holds a whole second of board time (when the room's
// microphone hears its beep), so that picture and sound can be lined up.
void draw_clock(const Picture& pic, const Look& look, uint64_t board_us);
void draw_marker(const Picture& pic, const Look& look, bool lit);
// Their boxes in a picture of the size as drawn without mirror or flip.
struct Box {
    int x, y, w, h;
};
Box clock_box(int width, int height);
Box marker_box(int width, int height);
// Whether the marker is lit in a luma plane of the page drawn upright.
bool read_marker(const uint8_t* y, int width, int height, int stride);

// What a computer on the HDMI input sends: its desktop (a blue-green
// background, two windows with title bars and lines of text, a task bar),
// and the task bar's clock (hours, minutes and seconds of board time).
void render_desktop(const Picture& pic);
void draw_desktop_clock(const Picture& pic, uint64_t board_us);

// Paper and ink levels of the page.
constexpr uint8_t kPaper = 220;
constexpr uint8_t kInk = 24;

}  // namespace vxscene

#endif

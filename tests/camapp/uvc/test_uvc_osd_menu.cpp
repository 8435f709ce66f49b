// The on-screen menu in the host's picture: with the host taking MJPEG at
// 1920 x 1080, opening the menu puts the list page into the decoded frames at
// the region's place (640, 352) and closing it takes it away again. The
// frames are saved under the test's output folder for a person to look at.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <sys/stat.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <fstream>

#include "camera_fixture.h"
#include "vx_osd_menu.h"
#include "vx_pictures.h"
#include "vx_region.h"

namespace {

using uvctest::CameraTest;
using Frame = std::vector<uint8_t>;
const std::string kDir = "/mnt/app_data/MINIGUI_Image/";

struct Rgb {
    int r, g, b;
};

// A decoded JPEG frame.
struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;

    explicit Image(const Frame& jpeg) {
        tjhandle tj = tjInitDecompress();
        int sub = 0, cs = 0;
        if (tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &sub, &cs) == 0) {
            rgb.resize(size_t(w) * size_t(h) * 3);
            if (tjDecompress2(tj, jpeg.data(), jpeg.size(), rgb.data(), w, 0, h, TJPF_RGB, 0) != 0) rgb.clear();
        }
        tjDestroy(tj);
        EXPECT_FALSE(rgb.empty());
    }
    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3]; }
    // The mean colour of a block.
    Rgb mean(int x0, int y0, int bw, int bh) const {
        if (rgb.empty()) return Rgb{-1000, -1000, -1000};
        Rgb m{0, 0, 0};
        for (int y = y0; y < y0 + bh; y++)
            for (int x = x0; x < x0 + bw; x++) {
                m.r += at(x, y)[0];
                m.g += at(x, y)[1];
                m.b += at(x, y)[2];
            }
        const int n = bw * bh;
        return Rgb{m.r / n, m.g / n, m.b / n};
    }
};

// A picture's colour as the region holds it (5 bits a channel).
Rgb colour_of(const std::string& name) {
    const vxpictures::Picture* p = vxpictures::find(kDir + name);
    EXPECT_NE(p, nullptr) << name;
    if (!p) return Rgb{0, 0, 0};
    auto q = [](int c) { return (c >> 3) << 3 | c >> 5; };
    return Rgb{q(p->r), q(p->g), q(p->b)};
}

// Within what the encoder's colour conversion and JPEG leave of a colour.
bool near(const Rgb& got, const Rgb& want) {
    const int tol = 24;
    return std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol;
}

// The frame as the host got it (.jpg) and decoded (.png).
void save(const Frame& f, const Image& im, const std::string& name) {
    mkdir(VX_TEST_OUTPUT_DIR, 0755);
    const std::string base = std::string(VX_TEST_OUTPUT_DIR) + "/" + name;
    std::ofstream(base + ".jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
    std::vector<uint8_t> rgb = im.rgb;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(rgb.data(), im.w, im.h, 24, im.w * 3, SDL_PIXELFORMAT_RGB24);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(IMG_SavePNG(s, (base + ".png").c_str()), 0);
    SDL_FreeSurface(s);
}

struct OsdStreamTest : CameraTest {
    void SetUp() override {
        CameraTest::SetUp();
        ASSERT_TRUE(vxpictures::install(sb.dir()));
        g_stSystemData.stOsdData[VX_DATA_CURRENT].s8Language = 1;
        g_stSystemData.stUvcData[VX_DATA_CURRENT].s8Frequency = 1;
        ASSERT_EQ(Vx_Range_Init(), 0);
    }
    // Frames coded before a change may still be on their way to the host:
    // the first of the next frames that shows what is expected (saved under
    // name), and the frame after it shows it as well.
    ::testing::AssertionResult shows(const std::function<bool(const Image&)>& pred, const char* name) {
        const int kLimit = 20;
        for (int i = 0; i < kLimit; i++) {
            const Frame f = take(1)[0];
            const Image im(f);
            if (!pred(im)) continue;
            save(f, im, name);
            if (!pred(Image(take(1)[0]))) return ::testing::AssertionFailure() << "the frame after it differs";
            return ::testing::AssertionSuccess() << "frame " << i;
        }
        return ::testing::AssertionFailure() << "none of " << kLimit << " frames";
    }
};

TEST_F(OsdStreamTest, MenuKeyShowsTheListPageInTheHostsPictureAndClosingRemovesIt) {
    ASSERT_EQ(start_gadget(), 0);
    commit(2, 1, 333333);  // MJPEG 1920x1080 at 30
    // Places of the pages in stream coordinates: the title's plain top band,
    // the background left of the item column, and beside the region.
    const int x0 = 640, y0 = 352;
    const Rgb set = colour_of("Eng/Q40R_SET-TITLE-Set_E.png"), bg = colour_of("Q40R_bg_Window.png");
    auto title = [&](const Image& im) { return im.mean(x0 + 300, y0 + 2, 16, 6); };
    auto inside = [&](const Image& im) { return im.mean(x0 + 24, y0 + 180, 16, 16); };
    auto beside = [&](const Image& im) { return im.mean(x0 - 40, y0 + 180, 16, 16); };
    const Image before(take(2).back());
    EXPECT_FALSE(near(title(before), set));
    EXPECT_FALSE(near(inside(before), bg));

    // The menu key while the host streams: what the key dispatcher does.
    Vx_State_SetOverlay(VX_OVERLAY_OSD);
    ASSERT_EQ(Vx_Range_Open(0, 0, 0, 0), 0);
    EXPECT_TRUE(
        shows([&](const Image& im) { return near(title(im), set) && near(inside(im), bg) && !near(beside(im), bg); },
              "osd_menu_open_1080p"));

    // Enter opens the value page of line 0: the frames carry its title.
    ASSERT_EQ(Vx_OSD_Handle(VX_OSD_KEY_ENTER), 0);
    const Rgb menu = colour_of("Eng/Q40R_SET-TITLE-Menu_E.png");
    EXPECT_TRUE(shows([&](const Image& im) { return near(title(im), menu) && near(inside(im), bg); },
                      "osd_menu_value_page_1080p"));

    // Closed: the camera's picture again where the menu was.
    Vx_Range_Close();
    Vx_State_SetOverlay(VX_OVERLAY_NONE);
    EXPECT_TRUE(shows([&](const Image& im) { return !near(title(im), menu) && !near(inside(im), bg); },
                      "osd_menu_closed_1080p"));
}

}  // namespace

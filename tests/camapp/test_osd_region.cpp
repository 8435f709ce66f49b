// The overlay regions of the USB camera picture: creation, the menu's
// position per stream size, the channel per stream mode (and a mode change
// while a region is shown), and the surfaces' pixels as the regions get them.
#include <thread>

#include "osd_fixture.h"
#include "support/stdout_of.h"

namespace {

using vxtest::kCapDev;
using vxtest::kVenc;
using vxtest::kVipp;
using vxtest::OsdTest;

// Handles 0, 2 and 3 are the menu, the strip and the spare region; the later tests look them up by
// these numbers. The empty attached list shows that creating a region does not yet put it on a
// channel.
TEST_F(OsdTest, ThreeRegionsAreCreatedAndNoneIsShown) {
    struct Case {
        int handle, w, h;
    };
    for (const Case& c : {Case{0, 640, 368}, Case{2, 1920, 64}, Case{3, 640, 64}}) {
        const vxmedia::RegionInfo info = vxmedia::region_info(c.handle);
        EXPECT_TRUE(info.exists) << c.handle;
        EXPECT_EQ(info.width, c.w) << c.handle;
        EXPECT_EQ(info.height, c.h) << c.handle;
        EXPECT_TRUE(info.attached.empty()) << c.handle;
    }
    EXPECT_FALSE(vxmedia::region_info(1).exists);
    // The surfaces are 16-bit ARGB1555 with packed rows.
    const std::vector<SDL_Surface*> s = surfaces();
    // The order is that of surfaces(): menu, wide strip, small strip. Rows hold two bytes a pixel
    // and no padding, so the menu's pitch is 640 * 2 = 1280.
    const int kSizes[3][2] = {{640, 368}, {1920, 64}, {640, 64}};
    for (size_t i = 0; i < s.size(); ++i) {
        ASSERT_NE(s[i], nullptr);
        EXPECT_EQ(s[i]->w, kSizes[i][0]);
        EXPECT_EQ(s[i]->h, kSizes[i][1]);
        EXPECT_EQ(s[i]->pitch, kSizes[i][0] * 2);
        EXPECT_EQ(s[i]->format->Amask, 0x8000u);
        EXPECT_EQ(s[i]->format->Rmask, 0x7C00u);
        EXPECT_EQ(s[i]->format->Gmask, 0x03E0u);
        EXPECT_EQ(s[i]->format->Bmask, 0x001Fu);
    }
}

TEST_F(OsdTest, TheMenuSitsCentredOnMultiplesOf16AndTheStripTopLeft) {
    struct Case {
        int w, h, x, y;
    };
    // x and y are half the space the 640 x 368 menu leaves free, rounded down to a multiple of 16.
    // For 1920 x 1080, (1920 - 640) / 2 = 640 stays, while (1080 - 368) / 2 = 356 becomes 352.
    const Case kCases[] = {
        {640, 480, 0, 48},      {1024, 768, 192, 192},  {1280, 720, 320, 176},   {1280, 960, 320, 288},
        {1920, 1080, 640, 352}, {2048, 1536, 704, 576}, {3840, 2160, 1600, 896},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.w);
        stream(VX_STREAM_MODE_ENC, c.w, c.h);
        vx_region_attach(VX_RGN_MENU);
        vx_region_attach(VX_RGN_NOTIFY);
        const vxmedia::RegionInfo menu = vxmedia::region_info(0), strip = vxmedia::region_info(2);
        ASSERT_EQ(menu.attached.size(), 1u);
        EXPECT_EQ(menu.attached[0].x, c.x);
        EXPECT_EQ(menu.attached[0].y, c.y);
        ASSERT_EQ(strip.attached.size(), 1u);
        EXPECT_EQ(strip.attached[0].x, 0);
        EXPECT_EQ(strip.attached[0].y, 0);
        // Both regions leave the channel here, so the next size starts from a fresh attach and
        // finds a single entry in the list.
        vx_region_detach(VX_RGN_MENU);
        vx_region_detach(VX_RGN_NOTIFY);
        EXPECT_TRUE(vxmedia::region_info(0).attached.empty());
    }
    EXPECT_TRUE(vxmedia::region_faults().empty());
}

TEST_F(OsdTest, TheStreamModeChoosesCaptureOrEncoderChannel) {
    struct Case {
        bool open;
        VX_INT32 mode;
        MOD_ID_E mod;
        int chn, fg_alpha;
        const char* call;
    };
    // Both YUYV modes put the region on the capture channel with foreground alpha 255, both ENC
    // modes on the encoder with alpha 0. Without an open stream the mode is ignored and the
    // encoder channel is taken, as the last row shows.
    const Case kCases[] = {
        {true, VX_STREAM_MODE_ENC, MOD_ID_VENC, kVenc, 0, "&VEnChn1"},
        {true, VX_STREAM_MODE_YUYV, MOD_ID_VIU, kVipp, 255, "&ViChn1"},
        {true, VX_STREAM_MODE_YUYV_VO, MOD_ID_VIU, kVipp, 255, "&ViChn1"},
        {true, VX_STREAM_MODE_ENC_VO, MOD_ID_VENC, kVenc, 0, "&VEnChn1"},
        {false, VX_STREAM_MODE_YUYV, MOD_ID_VENC, kVenc, 0, "&VEnChn1"},  // no stream open
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.mode);
        stream(c.mode, 640, 480, c.open);
        vx_region_attach(VX_RGN_MENU);
        const vxmedia::RegionInfo info = vxmedia::region_info(0);
        ASSERT_EQ(info.attached.size(), 1u);
        EXPECT_EQ(info.attached[0].chn.mModId, c.mod);
        EXPECT_EQ(info.attached[0].chn.mDevId, kCapDev);
        EXPECT_EQ(info.attached[0].chn.mChnId, c.chn);
        EXPECT_EQ(info.attached[0].fg_alpha, c.fg_alpha);
        EXPECT_EQ(info.attached[0].layer, 0);
        EXPECT_TRUE(info.attached[0].show);
        vx_region_detach(VX_RGN_MENU);
        // A refused attach prints the call that failed, naming the channel.
        vxmedia::reset();
        // The reset leaves no region to attach, which makes the call fail and print its own text.
        // The channel argument in that text must agree with the channel chosen above.
        const std::string out = vxtest::stdout_of([] { vx_region_attach(VX_RGN_MENU); });
        EXPECT_NE(out.find(std::string("AW_MPI_RGN_AttachToChn(s32RegionHdl, ") + c.call + ", &stRgnChnAttr)"),
                  std::string::npos)
            << out;
        // Creates the regions again after the reset, since the next case needs an attach that
        // succeeds.
        vx_region_init();
    }
}

TEST_F(OsdTest, AModeChangeWhileShownMovesTheRegionAndTheDetachFindsIt) {
    vx_region_attach(VX_RGN_MENU);
    vx_region_attach(VX_RGN_MENU);  // shown again in place: no second attach
    stream(VX_STREAM_MODE_YUYV, 640, 480);
    vx_region_attach(VX_RGN_MENU);
    vxmedia::RegionInfo info = vxmedia::region_info(0);
    ASSERT_EQ(info.attached.size(), 1u);
    EXPECT_EQ(info.attached[0].chn.mModId, MOD_ID_VIU);
    stream(VX_STREAM_MODE_ENC, 1920, 1080);
    // The mode now points to the encoder while the region is still on the capture channel. The
    // detach therefore has to use the channel remembered from the attach, not one worked out from
    // the current mode.
    vx_region_detach(VX_RGN_MENU);  // leaves the capture channel it is on
    EXPECT_TRUE(vxmedia::region_info(0).attached.empty());
    vx_region_detach(VX_RGN_MENU);  // not shown: nothing to do
    // The message is evaluated just when the check fails, and then the list holds at least one
    // entry, so index 0 exists.
    EXPECT_TRUE(vxmedia::region_faults().empty()) << vxmedia::region_faults()[0];
}

TEST_F(OsdTest, RegionsGetTheSurfacesPixelsAsArgb1555) {
    SDL_Surface* s = vx_screen_surface();
    struct Case {
        int x;
        uint8_t r, g, b, a;
        uint16_t pixel;
    };
    // A channel keeps its top five bits and alpha becomes one bit. For 60, 180, 240 that is 7 <<
    // 10 | 22 << 5 | 30 with 0x8000 for alpha, so 0x9EDE. Alpha 0 clears the top bit but leaves
    // the colour: white gives 0x7FFF.
    const Case kCases[] = {
        {0, 255, 0, 0, 255, 0xFC00},     {1, 0, 255, 0, 255, 0x83E0},    {2, 0, 0, 255, 255, 0x801F},
        {3, 255, 255, 255, 255, 0xFFFF}, {4, 60, 180, 240, 255, 0x9EDE}, {5, 255, 255, 255, 0, 0x7FFF},
        {6, 0, 0, 0, 0, 0x0000},
    };
    for (const Case& c : kCases) {
        // Row 367 is the menu's last, so a copy that stops early or misjudges the row length shows
        // up here.
        SDL_Rect r{c.x, 367, 1, 1};
        SDL_FillRect(s, &r, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
    }
    ASSERT_EQ(vx_region_update(VX_RGN_MENU), 0);
    const vxmedia::RegionInfo info = vxmedia::region_info(0);
    EXPECT_EQ(info.bitmaps, 1);
    for (const Case& c : kCases) EXPECT_EQ(info.pixels[367 * 640 + size_t(c.x)], c.pixel) << c.x;
    EXPECT_EQ(vx_region_update(VX_RGN_SPARE), 0);  // never updated
    EXPECT_EQ(vxmedia::region_info(3).bitmaps, 0);
}

// While the host takes YUYV the strip comes from the 640 x 64 surface into
// the left 640 columns of the 1920 x 64 region; the rest is transparent.
TEST_F(OsdTest, TheSmallStripFillsTheLeftOfTheStripRegion) {
    const std::vector<SDL_Surface*> s = surfaces();
    // Blue in the wide strip and red in the small one tell which surface the region was filled
    // from.
    SDL_FillRect(s[1], nullptr, SDL_MapRGBA(s[1]->format, 0, 0, 255, 255));
    SDL_FillRect(s[2], nullptr, SDL_MapRGBA(s[2]->format, 255, 0, 0, 255));
    struct Case {
        VX_INT32 mode;
        uint16_t left, right;
    };
    // YUYV runs first, so the ENC pass also proves that the wide surface kept its blue and that
    // the transparent right part gets overwritten.
    for (const Case& c : {Case{VX_STREAM_MODE_YUYV, 0xFC00, 0x0000}, Case{VX_STREAM_MODE_ENC, 0x801F, 0x801F}}) {
        stream(c.mode, 640, 480);
        ASSERT_EQ(vx_region_update(VX_RGN_NOTIFY), 0);
        const vxmedia::RegionInfo info = vxmedia::region_info(2);
        for (int y : {0, 63}) {
            // Columns 639 and 640 lie on either side of the small strip's edge, and 1919 is the
            // region's last column.
            EXPECT_EQ(info.pixels[size_t(y) * 1920 + 639], c.left);
            EXPECT_EQ(info.pixels[size_t(y) * 1920 + 640], c.right);
            EXPECT_EQ(info.pixels[size_t(y) * 1920 + 1919], c.right);
        }
    }
}

}  // namespace

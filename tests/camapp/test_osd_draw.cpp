// Drawing on the overlay surfaces: pictures at half, quarter and full size
// (sizes truncated, transparent pixels leave what is below), the glyph text
// (advance, sizes, symbols, characters without a glyph, the work buffer's
// bound), picture tables with an index out of range, and the frame.
#include <string>

#include "osd_fixture.h"
#include "support/stdout_of.h"
#include "vx_bitmap.h"

namespace {

using vxtest::OsdTest;

const std::string kDir = "/mnt/app_data/MINIGUI_Image/";

struct DrawTest : OsdTest {
    SDL_Surface* s = nullptr;
    void SetUp() override {
        OsdTest::SetUp();
        s = vx_screen_surface();
    }
    uint16_t at(int x, int y) const { return pixel(s, x, y); }
};

// The 45 x 45 check mark (its bottom-right quarter transparent) drawn at
// 100, 100 over white: its width and height as drawn, probed along its top
// row and left column, and the transparent corner.
TEST_F(DrawTest, PicturesAreScaledWithTruncatedSizes) {
    const std::string check = kDir + "Q40R_ICON_Check.png";
    const uint16_t c = colour_of(check);
    struct Case {
        int flag;  // -1: vx_draw_image (half); else vx_change_image's flag
        int size;
    };
    for (const Case& k : {Case{-1, 22}, Case{1, 11}, Case{0, 45}}) {
        SCOPED_TRACE(k.flag);
        SDL_FillRect(s, nullptr, 0xFFFF);
        const int r =
            k.flag < 0 ? vx_draw_image(check.c_str(), 100, 100) : vx_change_image(check.c_str(), 100, 100, k.flag);
        ASSERT_EQ(r, 0);
        EXPECT_EQ(at(100, 100), c);
        EXPECT_EQ(at(100 + k.size - 1, 100), c);
        EXPECT_EQ(at(100 + k.size, 100), 0xFFFF);
        EXPECT_EQ(at(100, 100 + k.size - 1), c);
        EXPECT_EQ(at(100, 100 + k.size), 0xFFFF);
        EXPECT_EQ(at(99, 100), 0xFFFF);
        EXPECT_EQ(at(100 + k.size - 1, 100 + k.size - 1), 0xFFFF);  // the transparent corner
    }
    SDL_FillRect(s, nullptr, 0);
    EXPECT_EQ(vx_draw_image((kDir + "Q40R_none.png").c_str(), 0, 0), -1);
    EXPECT_EQ(vx_change_image(nullptr, 0, 0, 1), -1);
    EXPECT_EQ(at(0, 0), 0);
}

struct Glyph {
    const char* file;  // "" for nothing drawn
    bool half;         // half size (else a quarter)
};

// One glyph every 9 pixels from x: its colour at the top left and its
// height (letters and digits 44 high, symbols 45: a quarter is 11, a half 22).
void expect_glyphs(const DrawTest& t, int x, int y, const std::vector<Glyph>& glyphs) {
    for (size_t i = 0; i < glyphs.size(); ++i) {
        SCOPED_TRACE(i);
        const int gx = x + 9 * int(i);
        if (!glyphs[i].file[0]) {
            EXPECT_EQ(t.at(gx, y), 0);
            continue;
        }
        const uint16_t c = OsdTest::colour_of(kDir + glyphs[i].file);
        const int h = glyphs[i].half ? 22 : 11;
        EXPECT_EQ(t.at(gx, y), c);
        EXPECT_EQ(t.at(gx, y + h - 1), c);
        EXPECT_EQ(t.at(gx, y + h), 0);
    }
}

TEST_F(DrawTest, GlyphTextDrawsOnePictureEveryNinePixels) {
    EXPECT_EQ(vx_draw_txt("TQ-HUV517-1037", 20, 100), 14);
    expect_glyphs(*this, 20, 100,
                  {{"Q40R_TEXT_b_Big_T.png", false},
                   {"Q40R_TEXT_b_Big_Q.png", false},
                   {"Q40R_TEXT_s_hyphen.png", true},
                   {"Q40R_TEXT_b_Big_H.png", false},
                   {"Q40R_TEXT_b_Big_U.png", false},
                   {"Q40R_TEXT_b_Big_V.png", false},
                   {"Q40R_TEXT_b_5.png", false},
                   {"Q40R_TEXT_b_1.png", false},
                   {"Q40R_TEXT_b_7.png", false},
                   {"Q40R_TEXT_s_hyphen.png", true},
                   {"Q40R_TEXT_b_1.png", false},
                   {"Q40R_TEXT_b_0.png", false},
                   {"Q40R_TEXT_b_3.png", false},
                   {"Q40R_TEXT_b_7.png", false}});
    EXPECT_EQ(at(20 + 9 * 14, 100), 0);  // nothing after the last
}

TEST_F(DrawTest, GlyphTextSymbolsSpacesAndCharactersWithoutAGlyph) {
    // A MAC address: colons at half size, hex digits and letters at a quarter.
    vx_draw_txt("0a:1F", 0, 0);
    expect_glyphs(*this, 0, 0,
                  {{"Q40R_TEXT_b_0.png", false},
                   {"Q40R_TEXT_b_Small_a.png", false},
                   {"Q40R_TEXT_s_colon.png", true},
                   {"Q40R_TEXT_b_1.png", false},
                   {"Q40R_TEXT_b_Big_F.png", false}});
    // A first character without a glyph keeps only its place; a later one
    // repeats the glyph before it (here the right parenthesis), at a quarter.
    vx_draw_txt("~(A)= b&", 0, 100);
    expect_glyphs(*this, 0, 100,
                  {{"", false},
                   {"Q40R_TEXT_s_paren_L.png", false},
                   {"Q40R_TEXT_b_Big_A.png", false},
                   {"Q40R_TEXT_s_paren_R.png", false},
                   {"Q40R_TEXT_s_paren_R.png", false},
                   {"Q-40R_OSD_J_23.png", false},
                   {"Q40R_TEXT_b_Small_b.png", false},
                   {"Q40R_TEXT_s_and.png", true}});
    // The parenthesis is 18 wide: a quarter is 4.
    EXPECT_EQ(at(9 + 3, 100), colour_of(kDir + "Q40R_TEXT_s_paren_L.png"));
    EXPECT_EQ(at(9 + 4, 100), 0);
}

// The work buffer holds 255 bytes of text: a longer text is cut at the last
// whole character that fits (a two-byte character is never split).
TEST_F(DrawTest, GlyphTextIsCutAtACharacterBoundaryInsideTheBuffer) {
    struct Case {
        std::string text;
        int drawn;
    };
    const std::string e_acute = "\xC3\xA9";
    const Case kCases[] = {
        {std::string(255, 'A'), 255},
        {std::string(300, 'A'), 255},
        {std::string(253, 'A') + e_acute, 255},
        {std::string(254, 'A') + e_acute, 254},
        {std::string(254, 'A') + e_acute + "BB", 254},
        {"", 0},
    };
    for (const Case& c : kCases) EXPECT_EQ(vx_draw_txt(c.text.c_str(), 0, 0), c.drawn) << c.text.size();
    EXPECT_EQ(vx_draw_txt(nullptr, 0, 0), 0);
    // One glyph per character: "é" repeats the A before it, once; so does a
    // lead byte whose character never comes, and the B after it still shows.
    for (const std::string& mid : {e_acute, std::string("\xE0")}) {
        SDL_FillRect(s, nullptr, 0);
        vx_draw_txt(("A" + mid + "B").c_str(), 0, 0);
        expect_glyphs(
            *this, 0, 0,
            {{"Q40R_TEXT_b_Big_A.png", false}, {"Q40R_TEXT_b_Big_A.png", false}, {"Q40R_TEXT_b_Big_B.png", false}});
    }
}

TEST_F(DrawTest, TableIndexesOutOfRangeDrawNothingAndLogOnce) {
    static const VX_INT8* const kWb[] = {"AUTO", "FluorescentLight", "Indoor", "Outdoor"};
    VX_PIC_TABLE_S table = VX_PIC_TABLE("WB", kWb);
    EXPECT_STREQ(vx_pic_entry(&table, 3), "Outdoor");
    const std::string out = vxtest::stdout_of([&] {
        EXPECT_EQ(vx_pic_entry(&table, 4), nullptr);
        EXPECT_EQ(vx_pic_entry(&table, -1), nullptr);
    });
    EXPECT_EQ(out, "osd: WB picture 4 out of range 0..3, not drawn\n");

    VX_INT8 path[160];
    EXPECT_STREQ(vx_lang_image(path, sizeof path, "SET-ITEM-Volume", 1),
                 "/mnt/app_data/MINIGUI_Image/Eng/Q40R_SET-ITEM-Volume_E.png");
    EXPECT_STREQ(vx_lang_image(path, sizeof path, "NO", 4), "/mnt/app_data/MINIGUI_Image/Chi/Q40R_NO_C.png");
    EXPECT_STREQ(vx_lang_image(path, sizeof path, "NO", 5), "");
    EXPECT_EQ(vx_draw_image(path, 0, 0), -1);
    EXPECT_STREQ(vx_plain_image(path, sizeof path, "Q40R_bg_Window.png"),
                 "/mnt/app_data/MINIGUI_Image/Q40R_bg_Window.png");
}

// The frame's four bars, 3 pixels thick, mirrored about x = 320.
TEST_F(DrawTest, TheFrameIsSymmetricAboutTheMiddle) {
    const uint16_t kFrame = 0x9EDE;  // 60, 180, 240 opaque
    ASSERT_EQ(vx_draw_frame(s, 217, 159, 39), 0);
    struct Probe {
        int x, y;
        bool on;
    };
    const Probe kProbes[] = {
        {214, 156, true},  {425, 156, true},  {213, 156, false}, {426, 156, false},  // top bar 214..425
        {214, 158, true},  {214, 159, true},  {217, 159, false}, {216, 170, true},   // left bar 214..216
        {423, 170, true},  {425, 170, true},  {422, 170, false},                     // right bar 423..425
        {214, 195, true},  {300, 197, true},  {300, 198, false}, {300, 194, false},  // bottom bar rows 195..197
        {214, 155, false}, {300, 170, false},
    };
    for (const Probe& p : kProbes) {
        EXPECT_EQ(at(p.x, p.y) == kFrame, p.on) << p.x << "," << p.y;
        EXPECT_EQ(at(639 - p.x, p.y) == kFrame, p.on) << "mirror of " << p.x << "," << p.y;
    }
}

}  // namespace

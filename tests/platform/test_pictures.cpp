// The programs' pictures as the board carries them: each shows what it is at
// its size, and keeps plain the places where a probe looks for its colour.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "vx_pictures.h"

namespace {

const std::string kDir = "/mnt/app_data/MINIGUI_Image/";

// The drawn marks of a picture: black pixels, and where they lie.
struct Marks {
    int count = 0;
    int top = 1 << 30;  // the highest row with a mark
    bool middle = false;
};
Marks marks_of(const vxpictures::Picture& p) {
    const std::vector<uint8_t> px = vxpictures::render(p);
    Marks m;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* o = &px[(size_t(y) * size_t(p.width) + size_t(x)) * 4];
            if (o[0] || o[1] || o[2] || o[3] != 255) continue;
            ++m.count;
            m.top = std::min(m.top, y);
            m.middle |= x == p.width / 2 && y == p.height / 2;
        }
    return m;
}

const vxpictures::Picture& picture(const std::string& name) {
    const vxpictures::Picture* p = vxpictures::find(kDir + name);
    EXPECT_NE(p, nullptr) << name;
    static const vxpictures::Picture none{"", 1, 1, 0, 0, 0, false, false};
    return p ? *p : none;
}

// The browser's buttons, found by a user only by trying each: their word,
// drawn under a plain middle.
TEST(PicturesTest, ButtonsShowWhatTheyDo) {
    const std::map<std::string, std::string> buttons = {
        {"Q40R_ICON_Thumbnail_Copy.png", "COPY"},
        {"Q40R_ICON_Thumbnail_Delete.png", "DEL"},
        {"Q40R_ICON_Thumbnail_AllSelect.png", "ALL"},
        {"Q40R_ICON_Thumbnail_AllCancel.png", "NONE"},
        {"Q40R_ICON_Thumbnail_File_Movie.png", "VIDEO"},
        {"Q40R_ICON_Thumbnail_File_Image.png", "PHOTO"},
        {"Q40R_ICON_Thumbnail_Memory_SD.png", "SD"},
        {"Q40R_ICON_Thumbnail_Memory_USB.png", "USB"},
        {"Q40R_ICON_Thumbnail_Memory_Mainunit.png", "INT"},
        {"Q40R_ICON_Thumbnail_Back.png", "BACK"},
        {"Q40R_ICON_Play.png", "PLAY"},
        {"Q40R_ICON_Pause.png", "PAUSE"},
        {"Q40R_Indicator_REC.png", "REC"},
        {"Q40R_ICON_MenuBACK.png", "BACK"},
    };
    for (const auto& [name, word] : buttons) {
        SCOPED_TRACE(name);
        EXPECT_EQ(vxpictures::words(kDir + name), word);
        const vxpictures::Picture& p = picture(name);
        const Marks m = marks_of(p);
        EXPECT_GT(m.count, p.width * p.height / 50) << "too small to read";
        EXPECT_FALSE(m.middle);
        EXPECT_GT(m.top, p.height / 2);
    }
    // The recording indicator is red.
    EXPECT_EQ(vxpictures::colour(kDir + "Q40R_Indicator_REC.png") & 0xFFFFFF, 0xD82020u);
}

// Texts in the language of their folder; windows and backgrounds plain.
TEST(PicturesTest, TextsSpeakTheirFoldersLanguageAndWindowsArePlain) {
    const struct {
        const char* name;
        const char* words;
    } texts[] = {
        {"Eng/Q40R_SET-ITEM-Volume_E.png", "VOLUME"},
        {"Ger/Q40R_SET-ITEM-Volume_G.png", "LAUTSTAERKE"},
        {"Fre/Q40R_YES_F.png", "OUI"},
        {"Eng/Q40R_TITLE_FileCopy_E.png", "COPY FILES"},
        {"Ger/Q40R_Copy2_G.png", "SD-KARTE"},
        {"Eng/Q40R_SET-ITEM-StillimageQuality_E.png", "STILLIMAGE QUALITY"},
        {"Q40R_TEXT_b_Big_Q.png", "Q"},
        {"Q40R_TEXT_s_percent.png", "%"},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(vxpictures::words(kDir + t.name), t.words);
        const vxpictures::Picture& p = picture(t.name);
        EXPECT_GT(marks_of(p).count, 0);
    }
    for (const char* window : {"Q40R_bg_Window.png", "Q40R_bg_Thumbnail.png", "Q-40R_OSD_grey.png"}) {
        SCOPED_TRACE(window);
        EXPECT_EQ(vxpictures::words(kDir + window), "");
        const vxpictures::Picture& p = picture(window);
        EXPECT_LT(marks_of(p).count, p.width * p.height / 100) << "more than a small name";
    }
}

// Every picture of the set shows its words at its size (none too long for
// it), under a plain top band.
TEST(PicturesTest, EveryPictureShowsItsWordsAtItsSize) {
    for (const vxpictures::Picture& p : vxpictures::pictures()) {
        const std::string w = vxpictures::words(p.path);
        if (w.empty() || w == " ") continue;
        SCOPED_TRACE(p.path + " " + std::to_string(p.width) + "x" + std::to_string(p.height) + " \"" + w + "\"");
        const Marks m = marks_of(p);
        EXPECT_GT(m.count, 0);
        EXPECT_GE(m.top, p.height / 4);
    }
}

}  // namespace

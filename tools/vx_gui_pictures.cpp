/*
 * Builds the list of placeholder pictures once and turns each entry into a PNG in memory. build
 * joins fixed names, letters, digits and the language folders into full board paths, and
 * gui_pictures keeps the result while the program runs. write_gui_pictures then runs each entry
 * through make_gui_png, whose fill colour comes from a hash of the path, and passes the bytes to
 * the caller's write function. It ends with one file cut in half on purpose, which is not in the
 * list. The path decides the colour, so renaming a picture also recolours it.
 */
#include "vx_gui_pictures.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstdio>

namespace vxassets {
namespace {

const char kDir[] = "/mnt/app_data/MINIGUI_Image/";

// One menu language: its folder with the closing slash and the ending put before ".png". The two
// go together, so Ger/ holds names that end in _G.png.
struct Language {
    const char* folder;
    const char* ending;
};
const Language kLanguages[] = {{"Jap/", "_J"}, {"Eng/", "_E"}, {"Ger/", "_G"}, {"Fre/", "_F"}, {"Chi/", "_C"}};

// Pictures shared by every language: name and size.
const GuiPicture kCommon[] = {
    {"Q40R_INPUT_Error_1920.png", 1920, 1080},
    {"Q40R_Message_Loading.png", 640, 360},
    {"Q40R_ICON_PlayEnd.png", 60, 60},
    {"Q40R_bg_Window.png", 640, 360},
    {"Q-40R_OSD_grey.png", 288, 162},
    {"Q-40R_OSD_black.png", 64, 64},
    {"Q-40R_OSD_J_23.png", 17, 54},
    {"Q40R_ICON_Check.png", 54, 54},
    {"Q40R_ICON_Thumbnail_Checkbox.png", 57, 57},
    {"Q40R_ICON_Thumbnail_File_Image.png", 60, 60},
    {"Q40R_ICON_Thumbnail_File_Movie.png", 60, 60},
    // The live tool bar, its pen panel and the status indicators.
    {"Q40R_ICON_Cam.png", 48, 48},
    {"Q40R_ICON_Freeze_n.png", 48, 48},
    {"Q40R_ICON_Freeze_p.png", 48, 48},
    {"Q40R_ICON_Pen_Black.png", 48, 48},
    {"Q40R_ICON_Pen_Blue.png", 48, 48},
    {"Q40R_ICON_Pen_Red.png", 48, 48},
    {"Q40R_ICON_Pset_Color_Black_n.png", 32, 32},
    {"Q40R_ICON_Pset_Color_Black_p.png", 32, 32},
    {"Q40R_ICON_Pset_Color_Blue_n.png", 32, 32},
    {"Q40R_ICON_Pset_Color_Blue_p.png", 32, 32},
    {"Q40R_ICON_Pset_Color_Red_n.png", 32, 32},
    {"Q40R_ICON_Pset_Color_Red_p.png", 32, 32},
    {"Q40R_ICON_Pset_open_L.png", 18, 32},
    {"Q40R_ICON_Pset_open_R.png", 18, 32},
    {"Q40R_ICON_Pset_Width1_n.png", 32, 32},
    {"Q40R_ICON_Pset_Width1_p.png", 32, 32},
    {"Q40R_ICON_Pset_Width2_n.png", 32, 32},
    {"Q40R_ICON_Pset_Width2_p.png", 32, 32},
    {"Q40R_ICON_Pset_Width3_n.png", 32, 32},
    {"Q40R_ICON_Pset_Width3_p.png", 32, 32},
    {"Q40R_ICON_Eraser.png", 48, 48},
    {"Q40R_ICON_Highlight.png", 48, 48},
    {"Q40R_ICON_Mask.png", 48, 48},
    {"Q40R_ICON_Split.png", 48, 48},
    {"Q40R_ICON_PinP.png", 48, 48},
    {"Q40R_ICON_Set.png", 48, 48},
    {"Q40R_Indicator_REC.png", 60, 60},
    {"Q40R_Indicator_RecDateFreezfunc.png", 60, 60},
    {"Q40R_Indicator_Timelapse.png", 60, 60},
    {"Q40R_Indicator_Freeze.png", 60, 60},
    {"Q40R_Indicator_AF.png", 60, 60},
    {"Q40R_Indicator_Error.png", 60, 60},
};

// Pictures drawn in each language's own form: the stem before the ending.
const char* const kPerLanguage[] = {"Q40R_TITLE_FileCopy", "Q40R_Dialog01", "Q40R_RecError01", "Q40R_SET-ITEM-Menu",
                                    "Q40R_SET-ITEM-Volume"};

// The glyph pictures that draw text.
const char* const kSymbols[] = {"space",
                                "Exclamation",
                                "DoubleQuotation",
                                "sharp",
                                "dollar",
                                "percent",
                                "and",
                                "Quotation",
                                "paren_L",
                                "paren_R",
                                "asterisk",
                                "plus",
                                "comma",
                                "hyphen",
                                "dot",
                                "slash",
                                "colon",
                                "semicolon",
                                "AngleBracket_L",
                                "equals",
                                "AngleBracket_R",
                                "Question",
                                "atsign",
                                "LeftSquareBracket",
                                "RightSquareBracket",
                                "Caret",
                                "Underbar",
                                "AcuteAccent",
                                "LeftCurlyBrace",
                                "VerticalBar",
                                "RightCurlyBrace",
                                "Tilde"};

// The settings menu's and the status screens' pictures.
void add_menu_and_status(std::vector<GuiPicture>& v) {
    const char* const items[] = {"Menu",
                                 "Mirror",
                                 "Microscope",
                                 "Flicker",
                                 "Miracast_Auto",
                                 "Miracast",
                                 "Resolution",
                                 "DisplayRatio",
                                 "AudioSwitching",
                                 "AudioOutput",
                                 "Volume",
                                 "USBcamera",
                                 "StillimageQuality",
                                 "VideoQuality",
                                 "VideoMode",
                                 "Timelapse",
                                 "AutoOff",
                                 "Language",
                                 "Sdformat",
                                 "USBformat",
                                 "Angle",
                                 "AutoStartup",
                                 "AF",
                                 "Digitalzoom",
                                 "WB",
                                 "ImageMode",
                                 "ContourCorrection",
                                 "Contrast",
                                 "MF",
                                 "Noise",
                                 "AudioAtUVC",
                                 "ApplyFreezeToRecordedData",
                                 "FreezeForAF",
                                 "R1mode",
                                 "Initialize",
                                 "Info",
                                 "Frequency",
                                 "Ndfilter",
                                 "Set"};
    // Each name here follows "Q40R_" directly, without SET-ITEM- or SET-TITLE-, so the list can
    // mix setting values with messages. RecError starts at 02; RecError01 is already in
    // kPerLanguage and would be listed twice if added.
    const char* const values[] = {"Menu1",
                                  "Menu2",
                                  "OFF",
                                  "ON",
                                  "AUTO",
                                  "Normal16-9",
                                  "Full4-3",
                                  "mic1",
                                  "mic2",
                                  "AudioOutput1",
                                  "AudioOutput2",
                                  "USBCameraMode1",
                                  "USBCameraMode2",
                                  "Quality1",
                                  "Quality2",
                                  "Quality3",
                                  "Quality4",
                                  "Quality5",
                                  "REC1",
                                  "REC2",
                                  "01min",
                                  "10min",
                                  "30min",
                                  "1hour",
                                  "2hour",
                                  "3hour",
                                  "6hour",
                                  "Angle90",
                                  "Angle180",
                                  "Onepush",
                                  "ZOOMsync",
                                  "FluorescentLight",
                                  "Indoor",
                                  "Outdoor",
                                  "Normal",
                                  "BW",
                                  "DLP",
                                  "ColorEmphasis",
                                  "UVCaudio1",
                                  "UVCaudio2",
                                  "NO",
                                  "YES",
                                  "50Hz",
                                  "60Hz",
                                  "ProductName",
                                  "FWver",
                                  "Destination",
                                  "Macaddress",
                                  "Message_Format",
                                  "Message_Initialize",
                                  "Message_R1mode",
                                  "Message_R1mode2",
                                  "Message_LinkSet_DegitalZoom",
                                  "Message_LinkSet_RecDateFreezfunc",
                                  "RecError02",
                                  "RecError03",
                                  "RecError04",
                                  "RecError05",
                                  "RecError06"};
    for (const Language& l : kLanguages) {
        // The folder and the shared start of the name both go into dir, so the lines below add
        // just the part that differs: Eng/ and Mirror give Eng/Q40R_SET-ITEM-Mirror_E.png.
        const std::string dir = std::string(kDir) + l.folder + "Q40R_";
        for (const char* n : items) {
            // The lines for Menu and Volume come from kPerLanguage at 400 x 60, so they are left
            // out here to keep one size for each path. Set gets a title but no line. The names are
            // wrapped in std::string because comparing the bare pointers would compare addresses,
            // not letters.
            if (std::string(n) != "Menu" && std::string(n) != "Volume" && std::string(n) != "Set")
                v.push_back({dir + "SET-ITEM-" + n + l.ending + ".png", 280, 27});
            v.push_back({dir + "SET-TITLE-" + n + l.ending + ".png", 310, 30});
        }
        for (const char* n : values) v.push_back({dir + n + l.ending + ".png", 180, 27});
    }
    // Pictures outside the language folders. The Language_ names carry their own letters, with D
    // where the folder table uses G, so they are written out and not built from kLanguages. Seven
    // names also stand in kCommon with the same sizes; a size changed in one list must be changed
    // in the other, or one path would stand for two different pictures.
    const GuiPicture common[] = {{"Q40R_HD_ALL.png", 180, 27},
                                 {"Q40R_UHD_ALL.png", 180, 27},
                                 {"Q40R_FHD_ALL.png", 180, 27},
                                 {"Q40R_Language_J.png", 180, 27},
                                 {"Q40R_Language_E.png", 180, 27},
                                 {"Q40R_Language_D.png", 180, 27},
                                 {"Q40R_Language_F.png", 180, 27},
                                 {"Q40R_Language_C.png", 180, 27},
                                 {"Q40R_ICON_MenuEND.png", 24, 24},
                                 {"Q40R_ICON_MenuBACK.png", 24, 24},
                                 {"Q40R_ICON_SetMenu_Page-UP.png", 30, 30},
                                 {"Q40R_ICON_SetMenu_Page-DOWN.png", 30, 30},
                                 {"Q40R_ICON_Cam.png", 48, 48},
                                 {"Q40R_Indicator_REC.png", 60, 60},
                                 {"Q40R_Indicator_RecDateFreezfunc.png", 60, 60},
                                 {"Q40R_Indicator_Timelapse.png", 60, 60},
                                 {"Q40R_Indicator_Microscope.png", 60, 60},
                                 {"Q40R_Indicator_Freeze.png", 60, 60},
                                 {"Q40R_Indicator_AF.png", 60, 60},
                                 {"Q40R_Indicator_Capture.png", 60, 60},
                                 {"Q40R_Indicator_Error.png", 60, 60},
                                 {"Q40R_Indicator_ZoomBar_tele.png", 60, 60},
                                 {"Q40R_Indicator_ZoomBar_wide.png", 60, 60},
                                 {"Q40R_Indicator_BrightnessBar_UP.png", 60, 60},
                                 {"Q40R_Indicator_BrightnessBar_DOWN.png", 60, 60},
                                 {"Q40R_Indicator_Bar.png", 30, 372},
                                 {"Q-40R_OSD_blue.png", 18, 18},
                                 {"Q-40R_OSD_blue_zoom.png", 18, 18}};
    for (const GuiPicture& p : common) v.push_back({kDir + p.path, p.width, p.height});
    // Makes the 21 names 00 to 20; %02d keeps the leading zero, so 7 gives Q40R_07_J.png. The _J
    // is a fixed part of the name here, as the files lie outside the language folders.
    for (int i = 0; i <= 20; ++i) {
        char name[32];
        snprintf(name, sizeof name, "Q40R_%02d_J.png", i);
        v.push_back({std::string(kDir) + name, 180, 27});
    }
    // These digits are 48 high, though the symbols that build adds under the same Q40R_TEXT_s_
    // start are 54.
    for (char c = '0'; c <= '9'; ++c) v.push_back({std::string(kDir) + "Q40R_TEXT_s_" + c + ".png", 17, 48});
}

// Joins all the tables into one list. kDir goes in front of each name, so an entry's path is
// complete and can be hashed or written as it stands. Order has no effect on the colours, since
// these depend on the path alone.
std::vector<GuiPicture> build() {
    std::vector<GuiPicture> v;
    for (const GuiPicture& p : kCommon) v.push_back({kDir + p.path, p.width, p.height});
    for (const Language& l : kLanguages)
        for (const char* stem : kPerLanguage)
            v.push_back({std::string(kDir) + l.folder + stem + l.ending + ".png", 400, 60});
    for (char c = 'A'; c <= 'Z'; ++c) v.push_back({std::string(kDir) + "Q40R_TEXT_b_Big_" + c + ".png", 17, 54});
    for (char c = 'a'; c <= 'z'; ++c) v.push_back({std::string(kDir) + "Q40R_TEXT_b_Small_" + c + ".png", 17, 54});
    for (char c = '0'; c <= '9'; ++c) {
        v.push_back({std::string(kDir) + "Q40R_TEXT_b_" + c + ".png", 17, 54});
        v.push_back({std::string(kDir) + "Img/Q40R_FILETEXT_" + c + ".png", 17, 54});
    }
    for (const char* s : kSymbols) v.push_back({std::string(kDir) + "Q40R_TEXT_s_" + s + ".png", 17, 54});
    for (const char* s : {"IMAG", "MOV"}) v.push_back({std::string(kDir) + "Img/Q40R_FILETEXT_" + s + ".png", 72, 54});
    for (const char* s : {"jpg", "jpeg", "mp4"})
        v.push_back({std::string(kDir) + "Img/Q40R_FILETEXT_" + s + ".png", 57, 54});
    add_menu_and_status(v);
    // The highlight tool's first-use hint.
    v.push_back({std::string(kDir) + "Q40R_HighlightRange.png", 300, 300});
    for (const Language& l : kLanguages)
        v.push_back({std::string(kDir) + l.folder + "Q40R_Message_Highlight1" + l.ending + ".png", 840, 45});
    return v;
}

}  // namespace

const std::vector<GuiPicture>& gui_pictures() {
    // Built on the first call and kept; the language makes the building run once even with several
    // threads. Callers get a reference to the same list, so they may hold pointers to its entries
    // while the program runs.
    static const std::vector<GuiPicture> pictures = build();
    return pictures;
}

uint32_t gui_picture_colour(const std::string& path) {
    uint32_t h = 2166136261u;  // FNV-1a: stable from run to run
    // Reading the path as unsigned char keeps bytes above 127 from turning negative and filling
    // the upper bits of the hash. The multiplication wraps at 32 bits, which unsigned arithmetic
    // defines and the hash relies on.
    for (unsigned char c : path) h = (h ^ c) * 16777619u;
    // Keeps the low 24 bits as red, green and blue and sets alpha to full: a hash of 0x12345678
    // gives 0xFF345678.
    return 0xFF000000u | (h & 0x00FFFFFFu);
}

std::vector<uint8_t> make_gui_png(const GuiPicture& pic) {
    std::vector<uint8_t> png;
    // The ARGB8888 format matches the layout of gui_picture_colour, so its value can be used as a
    // pixel without conversion.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, pic.width, pic.height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return png;
    SDL_FillRect(s, nullptr, gui_picture_colour(pic.path));
    // The frame is 2 pixels thick, so a 17 x 54 tile keeps a 13 x 50 middle in its own colour. A
    // tile of 8 pixels or less on either side gets thickness 0: the four rectangles are then empty
    // and nothing is drawn over the colour.
    const int t = pic.width > 8 && pic.height > 8 ? 2 : 0;
    const SDL_Rect sides[] = {{0, 0, pic.width, t},
                              {0, pic.height - t, pic.width, t},
                              {0, 0, t, pic.height},
                              {pic.width - t, 0, t, pic.height}};
    for (const SDL_Rect& r : sides) SDL_FillRect(s, &r, 0xFFF0F0F0u);
    // Written into a buffer larger than any PNG of the tile can be.
    const size_t cap = size_t(pic.width) * pic.height * 4 + 4096;
    png.resize(cap);
    SDL_RWops* out = SDL_RWFromMem(png.data(), int(cap));
    // The 0 tells SDL_image to leave the stream open, because the position read below is the
    // length of the PNG.
    if (out && IMG_SavePNG_RW(s, out, 0) == 0) {
        // Shrinking does not move the buffer, so the stream still points at valid memory until it
        // is closed.
        png.resize(size_t(SDL_RWtell(out)));
    } else {
        png.clear();
    }
    if (out) SDL_RWclose(out);
    SDL_FreeSurface(s);
    return png;
}

int write_gui_pictures(
    const std::function<bool(const std::string& board_path, const std::vector<uint8_t>& data)>& write) {
    int n = 0;
    // write is not called for a picture that could not be made, and one refused write does not
    // stop the rest, so the count shows how many succeeded. A complete run returns the size of the
    // list plus one for the damaged file.
    for (const GuiPicture& p : gui_pictures()) {
        const std::vector<uint8_t> png = make_gui_png(p);
        if (!png.empty() && write(p.path, png)) ++n;
    }
    // A picture cut short, as a copy interrupted by a power cut leaves it.
    std::vector<uint8_t> damaged = make_gui_png({kGuiCorruptPicture, 64, 64});
    // Half the file loses at least the closing IEND chunk, so a reader cannot find a complete
    // picture. An empty result stays empty here and is not written.
    damaged.resize(damaged.size() / 2);
    if (!damaged.empty() && write(kGuiCorruptPicture, damaged)) ++n;
    return n;
}

}  // namespace vxassets

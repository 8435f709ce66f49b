/*
 * Draws the placeholder pictures of the board's user interface as labelled colour blocks and puts
 * them under a given root folder. build lists the board paths, and make gives each a size, a
 * colour and a corner flag worked out from its name and hash; pictures keeps that list and find
 * looks entries up in it. write_all renders each entry and saves it as a PNG at the host path the
 * caller chooses. install writes the whole set into a temporary folder shared by the process,
 * links it into the root it is given and has the folder removed at exit.
 */
#include "vx_pictures.h"

#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <cerrno>
#include <map>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

namespace vxpictures {
namespace {

const std::string kDir = "/mnt/app_data/MINIGUI_Image/";

// 5 x 7 letters for the name written on each picture (letters in capitals).
struct Glyph {
    char c;
    // Seven rows from top to bottom, each five characters wide; '#' is drawn and anything else is
    // left alone. render reads five characters of each row, so a shorter string would be read past
    // its end.
    const char* rows[7];
};
const Glyph kFont[] = {
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'_', {".....", ".....", ".....", ".....", ".....", ".....", "#####"}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {'/', {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."}},
};

// Small letters are looked up as capitals, since the table holds no small ones. A character
// without a glyph gives null, which render takes as a blank the width of a letter.
const Glyph* glyph_of(char c) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    for (const Glyph& g : kFont)
        if (g.c == c) return &g;
    return nullptr;
}

// The sizes the camera's layouts were made for; the first rule that matches
// the file name wins.
struct SizeRule {
    const char* part;
    int w, h;
    // Makes the lower right quarter transparent in render.
    bool corner;
};
// Order matters where one part also covers another. The ten digit rules must stand before
// Q40R_TEXT_s_: Q40R_TEXT_s_7.png is then 17 x 33, while Q40R_TEXT_s_comma.png falls through to 18
// x 45. With the general rule first, the digits would get its size.
const SizeRule kSizes[] = {
    {"Q40R_bg_Window.png", 1280, 736, false},
    {"SET-TITLE-", 1200, 70, false},
    {"SET-ITEM-", 500, 58, false},
    {"Q40R_TEXT_b_", 36, 44, false},
    {"Q-40R_OSD_J_23.png", 36, 44, false},
    {"Q40R_TEXT_s_0.png", 17, 33, true},
    {"Q40R_TEXT_s_1.png", 17, 33, true},
    {"Q40R_TEXT_s_2.png", 17, 33, true},
    {"Q40R_TEXT_s_3.png", 17, 33, true},
    {"Q40R_TEXT_s_4.png", 17, 33, true},
    {"Q40R_TEXT_s_5.png", 17, 33, true},
    {"Q40R_TEXT_s_6.png", 17, 33, true},
    {"Q40R_TEXT_s_7.png", 17, 33, true},
    {"Q40R_TEXT_s_8.png", 17, 33, true},
    {"Q40R_TEXT_s_9.png", 17, 33, true},
    {"Q40R_TEXT_s_", 18, 45, true},
    {"Q40R_ICON_Check.png", 45, 45, true},
    {"Q40R_ICON_Menu", 50, 50, true},
    {"Q40R_ICON_SetMenu_Page-", 61, 61, true},
    {"Q40R_Indicator_Capture.png", 100, 100, true},
    {"Q40R_Indicator_Error.png", 100, 100, true},
    {"RecError", 901, 99, false},
    {"Message_", 627, 161, false},
    {"Dialog01", 627, 161, false},
    {"Q40R_Language_", 160, 60, false},
    {"Q40R_NO_", 180, 70, false},
    {"Q40R_YES_", 180, 70, false},
    {"_ALL.png", 301, 70, false},
};

uint32_t hash_of(const std::string& s) {
    uint32_t h = 2166136261u;
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

// Works out one entry without drawing anything. The size comes from the first matching rule, else
// from language_value, else from the hash; the colour comes from the hash in all cases.
// language_value marks the picture of a setting's value, and a rule still beats it: NO is 180 x
// 70, not 301 x 70.
Picture make(const std::string& path, bool language_value) {
    Picture p{path, 0, 0, 0, 0, 0, false};
    // The rules see the file name alone, so a folder such as Img/ cannot match one. Without a
    // slash, rfind gives npos and adding 1 wraps to 0, which takes the whole string.
    const std::string file = path.substr(path.rfind('/') + 1);
    bool sized = false;
    for (const SizeRule& r : kSizes)
        if (file.find(r.part) != std::string::npos) {
            p.width = r.w;
            p.height = r.h;
            p.transparent_corner = r.corner;
            sized = true;
            break;
        }
    // Hashes the whole path with its folder, so the same menu line in two languages can differ in
    // colour. Size and colour take their numbers from different shifts of this one value.
    const uint32_t h = hash_of(path);
    if (!sized && language_value) {
        p.width = 301;
        p.height = 70;
    } else if (!sized) {
        // Gives widths from 40 to 220 and heights from 24 to 84: a remainder of 100 makes a width
        // of 140. The lower bound on the height leaves room for letters and the plain band in
        // render.
        p.width = 40 + int(h % 181);
        p.height = 24 + int((h >> 8) % 61);
        p.transparent_corner = file.find("ICON") != std::string::npos || file.find("Indicator") != std::string::npos;
    }
    // A colour of its own: hue from the path, strong and never near black.
    const int hue = int((h >> 16) % 1536), x = hue % 256;
    const int seg = hue / 256;
    const int lo = 40 + int((h >> 4) % 40);
    int rgb[3];
    // One value climbs from lo to 215 as x goes from 0 to 255 and the other falls by the same
    // amount. With lo = 40 and x = 44 the change is 175 * 44 / 255 = 30, so up is 70 and down is
    // 185.
    const int up = lo + (215 - lo) * x / 255, down = 215 - (215 - lo) * x / 255;
    // In each part one channel stays at 215, one stays at lo and the third moves. Neighbouring
    // parts meet at the same colour: part 0 ends with red and green at 215, which is where part 1
    // starts. The hue 300 above gives 185, 215, 40.
    switch (seg) {
    case 0:
        rgb[0] = 215, rgb[1] = up, rgb[2] = lo;
        break;
    case 1:
        rgb[0] = down, rgb[1] = 215, rgb[2] = lo;
        break;
    case 2:
        rgb[0] = lo, rgb[1] = 215, rgb[2] = up;
        break;
    case 3:
        rgb[0] = lo, rgb[1] = down, rgb[2] = 215;
        break;
    case 4:
        rgb[0] = up, rgb[1] = lo, rgb[2] = 215;
        break;
    // Part 5, the last one, since hue stays below 1536. It ends at 215, lo, lo, where part 0
    // begins. Using default also means rgb is set on each path.
    default:
        rgb[0] = 215, rgb[1] = lo, rgb[2] = down;
        break;
    }
    p.r = uint8_t(rgb[0]);
    p.g = uint8_t(rgb[1]);
    p.b = uint8_t(rgb[2]);
    return p;
}

// Collects the set in the order it will be written. A name added here needs no size, as make falls
// back to the hash, but a picture whose size matters needs a rule in kSizes too.
std::vector<Picture> build() {
    std::vector<Picture> out;
    auto plain = [&](const std::string& file) { out.push_back(make(kDir + file, false)); };
    // Glyph text.
    for (char c = 'A'; c <= 'Z'; ++c) plain(std::string("Q40R_TEXT_b_Big_") + c + ".png");
    for (char c = 'a'; c <= 'z'; ++c) plain(std::string("Q40R_TEXT_b_Small_") + c + ".png");
    for (char c = '0'; c <= '9'; ++c) plain(std::string("Q40R_TEXT_b_") + c + ".png");
    for (const char* s : {"and",
                          "AngleBracket_L",
                          "AngleBracket_R",
                          "asterisk",
                          "atsign",
                          "colon",
                          "comma",
                          "dot",
                          "DoubleQuotation",
                          "Exclamation",
                          "hyphen",
                          "paren_L",
                          "paren_R",
                          "percent",
                          "Question",
                          "Quotation",
                          "sharp",
                          "slash",
                          "Underbar",
                          "AcuteAccent",
                          "Caret",
                          "dollar",
                          "equals",
                          "LeftCurlyBrace",
                          "LeftSquareBracket",
                          "plus",
                          "RightCurlyBrace",
                          "RightSquareBracket",
                          "semicolon",
                          "space",
                          "Tilde",
                          "VerticalBar",
                          "Yen"})
        plain(std::string("Q40R_TEXT_s_") + s + ".png");
    plain("Q-40R_OSD_J_23.png");
    for (char c = '0'; c <= '9'; ++c) plain(std::string("Q40R_TEXT_s_") + c + ".png");
    // Menu, notify strip and dialog: pictures without a language.
    for (const char* s :
         {"Q40R_ICON_Cam.png", "Q40R_ICON_Check.png", "Q40R_ICON_MenuBACK.png", "Q40R_ICON_MenuEND.png",
          "Q40R_ICON_SetMenu_Page-DOWN.png", "Q40R_ICON_SetMenu_Page-UP.png", "Q40R_bg_Window.png", "Q40R_HD_ALL.png",
          "Q40R_UHD_ALL.png", "Q40R_FHD_ALL.png", "Q40R_Language_J.png", "Q40R_Language_E.png", "Q40R_Language_D.png",
          "Q40R_Language_F.png", "Q40R_Language_C.png", "Q40R_Indicator_Capture.png", "Q40R_Indicator_Error.png"})
        plain(s);
    // Pictures of each menu language.
    static const char* const kLines[] = {"Menu",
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
                                         "Ndfilter"};
    // Passed to lang with true, so a name no rule matches becomes 301 x 70. The dialog, message
    // and RecError names do match rules and take their sizes from there.
    static const char* const kValues[] = {"Menu1",
                                          "Menu2",
                                          "OFF",
                                          "ON",
                                          "50Hz",
                                          "60Hz",
                                          "Normal16-9",
                                          "Full4-3",
                                          "mic1",
                                          "mic2",
                                          "AudioOutput1",
                                          "AudioOutput2",
                                          "USBCameraMode1",
                                          "USBCameraMode2",
                                          "USBCameraMode3",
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
                                          "AUTO",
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
                                          "ProductName",
                                          "FWver",
                                          "Destination",
                                          "Macaddress",
                                          "Message_Format",
                                          "Dialog01",
                                          "Message_Initialize",
                                          "Message_R1mode",
                                          "Message_R1mode2",
                                          "Message_LinkSet_RecDateFreezfunc",
                                          "Message_LinkSet_DegitalZoom",
                                          "RecError01",
                                          "RecError02",
                                          "RecError03",
                                          "RecError04",
                                          "RecError05",
                                          "RecError06"};
    // folders and letters run side by side: the same index must mean the same language in both,
    // and the loop bound 5 is their length. A sixth language needs a change in all three places.
    const char* const folders[] = {"Jap/", "Eng/", "Ger/", "Fre/", "Chi/"};
    const char* const letters[] = {"J", "E", "G", "F", "C"};
    for (int l = 0; l < 5; ++l) {
        // Builds the full path, so with l = 2 the name OFF gives Ger/Q40R_OFF_G.png under kDir.
        auto lang = [&](const std::string& name, bool value) {
            out.push_back(make(kDir + folders[l] + "Q40R_" + name + "_" + letters[l] + ".png", value));
        };
        for (const char* line : kLines) lang(std::string("SET-ITEM-") + line, false);
        for (const char* line : kLines) lang(std::string("SET-TITLE-") + line, false);
        // Set has a title picture but no menu line, so it is not part of kLines, which feeds both
        // loops above.
        lang("SET-TITLE-Set", false);
        for (const char* v : kValues) lang(v, true);
    }
    // The front-end's pictures without a language.
    static const char* const kFrontEnd[] = {"Q-40R_OSD_black.png",
                                            "Q-40R_OSD_blue.png",
                                            "Q-40R_OSD_blue_zoom.png",
                                            "Q-40R_OSD_grey.png",
                                            "Q40R_HighlightRange.png",
                                            "Q40R_ICON_Eraser.png",
                                            "Q40R_ICON_FF.png",
                                            "Q40R_ICON_Freeze_n.png",
                                            "Q40R_ICON_Freeze_p.png",
                                            "Q40R_ICON_Highlight.png",
                                            "Q40R_ICON_List.png",
                                            "Q40R_ICON_Mask.png",
                                            "Q40R_ICON_Pause.png",
                                            "Q40R_ICON_Pen_Black.png",
                                            "Q40R_ICON_Pen_Blue.png",
                                            "Q40R_ICON_Pen_Red.png",
                                            "Q40R_ICON_PinP.png",
                                            "Q40R_ICON_Play.png",
                                            "Q40R_ICON_PlayEnd.png",
                                            "Q40R_ICON_Pset_Color_Black_n.png",
                                            "Q40R_ICON_Pset_Color_Black_p.png",
                                            "Q40R_ICON_Pset_Color_Blue_n.png",
                                            "Q40R_ICON_Pset_Color_Blue_p.png",
                                            "Q40R_ICON_Pset_Color_Red_n.png",
                                            "Q40R_ICON_Pset_Color_Red_p.png",
                                            "Q40R_ICON_Pset_Width1_n.png",
                                            "Q40R_ICON_Pset_Width1_p.png",
                                            "Q40R_ICON_Pset_Width2_n.png",
                                            "Q40R_ICON_Pset_Width2_p.png",
                                            "Q40R_ICON_Pset_Width3_n.png",
                                            "Q40R_ICON_Pset_Width3_p.png",
                                            "Q40R_ICON_Pset_open_L.png",
                                            "Q40R_ICON_Pset_open_R.png",
                                            "Q40R_ICON_REW.png",
                                            "Q40R_ICON_Set.png",
                                            "Q40R_ICON_Split.png",
                                            "Q40R_ICON_Split_Enter.png",
                                            "Q40R_ICON_Switching.png",
                                            "Q40R_ICON_Thumbnail_AllCancel.png",
                                            "Q40R_ICON_Thumbnail_AllSelect.png",
                                            "Q40R_ICON_Thumbnail_Back.png",
                                            "Q40R_ICON_Thumbnail_Cam.png",
                                            "Q40R_ICON_Thumbnail_Checkbox.png",
                                            "Q40R_ICON_Thumbnail_Copy.png",
                                            "Q40R_ICON_Thumbnail_Delete.png",
                                            "Q40R_ICON_Thumbnail_File_Image.png",
                                            "Q40R_ICON_Thumbnail_File_Movie.png",
                                            "Q40R_ICON_Thumbnail_HDMI.png",
                                            "Q40R_ICON_Thumbnail_Memory_Mainunit.png",
                                            "Q40R_ICON_Thumbnail_Memory_SD.png",
                                            "Q40R_ICON_Thumbnail_Memory_USB.png",
                                            "Q40R_ICON_Thumbnail_Page-FF.png",
                                            "Q40R_ICON_Thumbnail_Page-REW.png",
                                            "Q40R_ICON_Thumbnail_SelectMode.png",
                                            "Q40R_ICON_Vol.png",
                                            "Q40R_INPUT_Error_1920.png",
                                            "Q40R_INPUT_Error_960.png",
                                            "Q40R_Indicator_AF.png",
                                            "Q40R_Indicator_Bar.png",
                                            "Q40R_Indicator_BrightnessBar_DOWN.png",
                                            "Q40R_Indicator_BrightnessBar_UP.png",
                                            "Q40R_Indicator_Freeze.png",
                                            "Q40R_Indicator_Microscope.png",
                                            "Q40R_Indicator_REC.png",
                                            "Q40R_Indicator_RecDateFreezfunc.png",
                                            "Q40R_Indicator_Split.png",
                                            "Q40R_Indicator_Timelapse.png",
                                            "Q40R_Indicator_ZoomBar_tele.png",
                                            "Q40R_Indicator_ZoomBar_wide.png",
                                            "Q40R_Message_Loading.png",
                                            "Q40R_MiracastPIN2.png",
                                            "Q40R_MiracastPIN_textbox.png",
                                            "Q40R_bar1.png",
                                            "Q40R_bg_Thumbnail.png",
                                            "Q40R_bg_Thumbnail_V1.png"};
    for (const char* s : kFrontEnd) plain(s);
    // to_string gives no leading zero, so one is put in front below 10: the names run from
    // Q40R_00_J.png to Q40R_20_J.png.
    for (int n = 0; n <= 20; ++n) plain("Q40R_" + std::string(n < 10 ? "0" : "") + std::to_string(n) + "_J.png");
    for (char c = '0'; c <= '9'; ++c) plain(std::string("Img/Q40R_FILETEXT_") + c + ".png");
    for (const char* s : {"IMAG", "MOV", "jpg", "jpeg", "mp4"}) plain(std::string("Img/Q40R_FILETEXT_") + s + ".png");
    return out;
}

// Creates each folder above file, from the top down, but not the last part of the path. For
// /a/b/c.png it makes /a and /a/b. A folder that is already there is fine; another error stops it
// and may leave the upper folders made.
bool make_dirs(const std::string& file) {
    for (size_t i = 1; (i = file.find('/', i)) != std::string::npos; ++i) {
        const std::string dir = file.substr(0, i);
        if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

}  // namespace

const std::vector<Picture>& pictures() {
    // Built on first use and not changed afterwards. find keeps pointers into this vector, so
    // adding or removing entries later could leave them dangling.
    static const std::vector<Picture> all = build();
    return all;
}

const Picture* find(const std::string& board_path) {
    static const std::map<std::string, const Picture*> index = [] {
        std::map<std::string, const Picture*> m;
        // emplace keeps the first entry if a path came twice. The pointers must lead into the list
        // held by pictures, which is why the loop variable is a reference and not a copy.
        for (const Picture& p : pictures()) m.emplace(p.path, &p);
        return m;
    }();
    auto it = index.find(board_path);
    return it == index.end() ? nullptr : it->second;
}

std::vector<uint8_t> render(const Picture& p) {
    // Four bytes for each pixel in the order red, green, blue, alpha, with no gap between rows;
    // write_all depends on both when it wraps the buffer in a surface.
    std::vector<uint8_t> px(size_t(p.width) * size_t(p.height) * 4);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            uint8_t* o = &px[(size_t(y) * size_t(p.width) + size_t(x)) * 4];
            // The clear part starts at half the width and height, rounded down: in a 45 x 45 icon
            // it covers x and y from 22 to 44. Its colour bytes are still set and just alpha is 0.
            const bool clear = p.transparent_corner && x >= p.width / 2 && y >= p.height / 2;
            o[0] = p.r;
            o[1] = p.g;
            o[2] = p.b;
            o[3] = clear ? 0 : 255;
        }
    // The name (without the folder, "Q40R_" and ".png") in black, as large as
    // fits, under a plain band at the top that probes can rely on.
    std::string name = p.path.substr(p.path.rfind('/') + 1);
    if (name.rfind("Q40R_", 0) == 0) name = name.substr(5);
    if (name.size() > 4) name.resize(name.size() - 4);
    const int n = int(name.size());
    // A letter takes 6 columns, 5 and a gap, and the text may use three fifths of the height. For
    // SET-ITEM-Menu_J, 15 characters on 500 x 58, the width allows 498 / 90 = 5 and the height 34
    // / 7 = 4, so scale is 4. The max guards against dividing by zero for an empty name.
    int scale = std::min((p.width - 2) / std::max(1, 6 * n), (p.height * 3 / 5) / 7);
    // At scale 1 a long name may be wider than the picture; the bounds check in the drawing loop
    // then cuts it off. On a picture 36 pixels wide, TEXT_b_Big_A shows just its first six
    // characters.
    if (scale < 1) scale = 1;
    // Leaves a tenth of the height, at least one pixel, under the text. In the example above 58 -
    // 28 - 5 puts the first letter row at 25, so rows 0 to 24 stay plain.
    const int top = p.height - 7 * scale - std::max(1, p.height / 10);
    if (top < p.height / 4) return px;  // no room under the band: the block alone
    for (int i = 0; i < n; ++i) {
        const Glyph* g = glyph_of(name[size_t(i)]);
        if (!g) continue;
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 5; ++c) {
                if (g->rows[r][c] != '#') continue;
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx) {
                        const int x = 1 + (6 * i + c) * scale + dx, y = top + r * scale + dy;
                        if (x >= p.width || y >= p.height) continue;
                        uint8_t* o = &px[(size_t(y) * size_t(p.width) + size_t(x)) * 4];
                        // Letters are opaque even in the transparent corner, so a pixel there is
                        // clear only where no letter covers it.
                        o[0] = o[1] = o[2] = 0;
                        o[3] = 255;
                    }
            }
    }
    return px;
}

// Saves the pictures one by one and goes on after a failure, so callers must compare the count
// with the size of pictures() to know if the set is complete. host_of may return an empty string
// to leave a picture out.
int write_all(const std::function<std::string(const std::string& board_path)>& host_of) {
    int written = 0;
    for (const Picture& p : pictures()) {
        const std::string host = host_of(p.path);
        if (host.empty() || !make_dirs(host)) continue;
        std::vector<uint8_t> px = render(p);
        // The surface uses the memory of px without copying it, so px must live until
        // SDL_FreeSurface. RGBA32 names the byte order in memory, which fits what render writes on
        // both little and big endian machines.
        SDL_Surface* s =
            SDL_CreateRGBSurfaceWithFormatFrom(px.data(), p.width, p.height, 32, p.width * 4, SDL_PIXELFORMAT_RGBA32);
        if (!s) continue;
        if (IMG_SavePNG(s, host.c_str()) == 0) ++written;
        SDL_FreeSurface(s);
    }
    return written;
}

// Makes the set reachable under root through a symbolic link. The files are written once and
// shared by later roots, so a file changed through one root changes for the others too. The lock
// covers the whole call: a second thread waits until the set is complete.
bool install(const std::string& root) {
    static std::mutex mu;
    static std::string cache;  // the host folder holding mnt/app_data/MINIGUI_Image
    std::lock_guard<std::mutex> lk(mu);
    if (cache.empty()) {
        // An array, not a pointer to a literal, because mkdtemp writes the chosen name over the
        // six X.
        char tmpl[] = "/tmp/vx-pictures-XXXXXX";
        if (!::mkdtemp(tmpl)) return false;
        const std::string dir = tmpl;
        // One missing picture fails the call. cache is still empty then, so the next call starts
        // again with a new folder.
        if (write_all([&](const std::string& board) { return dir + board; }) != int(pictures().size())) return false;
        cache = dir;
        // atexit takes a plain function, so the lambda may not capture; a static pointer can be
        // used without that. cache was constructed before the handler was registered, and exit
        // runs these in reverse order, so the string still exists when the folder is removed.
        static const std::string* gone = &cache;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*gone, ec);
        });
    }
    const std::string link = root + "/mnt/app_data/MINIGUI_Image";
    // Given the link's own path, make_dirs creates the folders down to mnt/app_data and does not
    // make the last name, which symlink needs to be free.
    if (!make_dirs(link)) return false;
    // A name already taken counts as success, so a second install into the same root works;
    // whatever stands there is left as it is.
    return ::symlink((cache + kDir.substr(0, kDir.size() - 1)).c_str(), link.c_str()) == 0 || errno == EEXIST;
}

}  // namespace vxpictures

/*
 * Generates a fixed catalogue of PNG pictures, a flat colour derived from the path with words
 * drawn on top, and puts them under a given root folder. Tables of names and sizes are joined once
 * by build into one list, which pictures and find hand out. For each entry render paints the
 * pixels, encode turns them into a PNG and write_all passes the result to a callback. install asks
 * drawn_set for a finished set in the temporary folder, drawing it through write_all if there is
 * none, and then links the root to it or copies in what is missing. The list must stay unchanged
 * after its first use, because the index behind find keeps pointers into it.
 */
#include "vx_pictures.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

namespace vxpictures {
namespace {

// Starts with a slash so that it can be appended directly to a root or draft folder, and ends with
// one so that a file name can follow. install cuts the last slash off, since it needs the path of
// the folder entry itself.
const std::string kDir = "/mnt/app_data/MINIGUI_Image/";
// Runs parallel to kLanguageLetters: index l must mean the same language in both, and also in the
// columns of Words::text, because stem_of returns this index and look uses it to pick the column.
const char* const kLanguageFolders[] = {"Jap/", "Eng/", "Ger/", "Fre/", "Chi/"};
const char* const kLanguageLetters[] = {"J", "E", "G", "F", "C"};

// 5 x 7 letters for the name written on each picture (letters in capitals).
struct Glyph {
    // The key glyph_of compares with. Letters are stored as capitals, so a row for a small letter
    // would not be found.
    char c;
    // Seven strings of five characters, top row first; '#' is ink and everything else is left as
    // background. write_text reads exactly five columns of each row, so a shorter string would be
    // read past its end.
    const char* rows[7];
};
// Searched from the top by glyph_of, so the order carries no meaning and a second row for the same
// character would have no effect.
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
    {'<', {"...#.", "..#..", ".#...", "#....", ".#...", "..#..", "...#."}},
    {'>', {".#...", "..#..", "...#.", "....#", "...#.", "..#..", ".#..."}},
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
    {'=', {".....", ".....", "#####", ".....", "#####", ".....", "....."}},
    {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
    {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
    {';', {".....", ".##..", ".##..", ".....", ".##..", "..#..", ".#..."}},
    {',', {".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."}},
    {'(', {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."}},
    {')', {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."}},
    {'[', {".###.", ".#...", ".#...", ".#...", ".#...", ".#...", ".###."}},
    {']', {".###.", "...#.", "...#.", "...#.", "...#.", "...#.", ".###."}},
    {'{', {"...##", "..#..", "..#..", ".#...", "..#..", "..#..", "...##"}},
    {'}', {"##...", "..#..", "..#..", "...#.", "..#..", "..#..", "##..."}},
    {'%', {"##..#", "##..#", "...#.", "..#..", ".#...", "#..##", "#..##"}},
    {'&', {".##..", "#..#.", "#.#..", ".#...", "#.#.#", "#..#.", ".##.#"}},
    {'*', {".....", "#.#.#", ".###.", "#####", ".###.", "#.#.#", "....."}},
    {'@', {".###.", "#...#", "#.###", "#.#.#", "#.###", "#....", ".###."}},
    {'#', {".#.#.", ".#.#.", "#####", ".#.#.", "#####", ".#.#.", ".#.#."}},
    {'$', {"..#..", ".####", "#.#..", ".###.", "..#.#", "####.", "..#.."}},
    {'~', {".....", ".....", ".#...", "#.#.#", "...#.", ".....", "....."}},
    {'|', {"..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'^', {"..#..", ".#.#.", "#...#", ".....", ".....", ".....", "....."}},
    {'\'', {"..#..", "..#..", ".#...", ".....", ".....", ".....", "....."}},
    {'"', {".#.#.", ".#.#.", ".#.#.", ".....", ".....", ".....", "....."}},
    {'`', {".#...", "..#..", "...#.", ".....", ".....", ".....", "....."}},
    {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
};

// Small letters are folded to capitals before the search, so 'a' and 'A' give the same drawing.
// The result points into the static table and is not owned by the caller; nullptr means that the
// character has no drawing, which write_text turns into an empty cell.
const Glyph* glyph_of(char c) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    for (const Glyph& g : kFont)
        if (g.c == c) return &g;
    return nullptr;
}

// The sizes the camera's layouts were made for; the first rule that matches
// the file name wins.
struct SizeRule {
    // Looked for anywhere in the file name, with case respected, so a short part such as
    // "_ALL.png" covers several pictures.
    const char* part;
    int w, h;
    // True makes the lower right quarter of the picture transparent and moves its words into the
    // left half.
    bool corner;
};
// Special rules have to stand before general ones. "Q40R_TEXT_s_5.png" stops at its own row and
// becomes 17 x 33, while "Q40R_TEXT_s_dot.png" runs on to "Q40R_TEXT_s_" and becomes 18 x 45; with
// the general row first, the digits would take the symbols' size.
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

// The 32-bit FNV-1a hash: xor in a byte, then multiply, with the overflow wrapping as unsigned
// arithmetic defines. It gives the same number on each run and machine, which std::hash does not
// promise, so colours and derived sizes stay put between builds. Bytes are read as unsigned char
// to keep those above 127 from being sign-extended.
uint32_t hash_of(const std::string& s) {
    uint32_t h = 2166136261u;
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

// A colour of its own: hue from the path, strong and never near black.
uint32_t colour_from(uint32_t h) {
    // The hue circle has six segments of 256 steps, hence 1536. The upper half of the hash chooses
    // the place on it: hue 300 gives segment 1 and x = 44.
    const int hue = int((h >> 16) % 1536), x = hue % 256;
    const int seg = hue / 256;
    // The darkest channel lies between 40 and 79, taken from lower bits of the hash than the hue,
    // so two paths with the same hue can still differ.
    const int lo = 40 + int((h >> 4) % 40);
    int rgb[3];
    // up climbs from lo to 215 as x goes from 0 to 255, and down falls the same way. With lo = 40
    // and x = 44 the step is 175 * 44 / 255 = 30, so up is 70 and down is 185.
    const int up = lo + (215 - lo) * x / 255, down = 215 - (215 - lo) * x / 255;
    // In each segment one channel stays at 215, one at lo and the third moves. The end of a
    // segment equals the start of the next, for example 215, 215, lo between the first two, so the
    // circle has no jumps. Hue 300 with lo = 40 becomes red 185, green 215, blue 40.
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
    default:
        rgb[0] = 215, rgb[1] = lo, rgb[2] = down;
        break;
    }
    // Packed as alpha, red, green, blue from the top byte down, with alpha full; tile unpacks the
    // channels by the same shifts.
    return 0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]);
}

// Fills in a Picture with the colour of its path. It leaves the labelled member alone, and
// make_png changes that one afterwards.
Picture tile(const std::string& path, int w, int h, bool corner, bool framed) {
    const uint32_t c = colour(path);
    return Picture{path, w, h, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), corner, framed};
}

// A picture the on-screen display reads, at the size its layouts were made for.
Picture osd_picture(const std::string& path, bool language_value) {
    // When there is no slash, rfind gives npos and adding 1 wraps to 0, so the whole string is
    // taken as the file name.
    const std::string file = path.substr(path.rfind('/') + 1);
    for (const SizeRule& r : kSizes)
        if (file.find(r.part) != std::string::npos) return tile(path, r.w, r.h, r.corner, false);
    // Reached only when no rule matched. "Q40R_NO_G.png" has already left with 180 x 70, while
    // "Q40R_OFF_G.png" gets the general value size here.
    if (language_value) return tile(path, 301, 70, false, false);
    // A name outside the rules gets a size from its hash: width 40 to 220, height 24 to 84. It
    // looks arbitrary but is the same for the same path each time.
    const uint32_t h = hash_of(path);
    const bool corner = file.find("ICON") != std::string::npos || file.find("Indicator") != std::string::npos;
    return tile(path, 40 + int(h % 181), 24 + int((h >> 8) % 61), corner, false);
}

// The on-screen display's pictures (the camera program's menu, notify strip
// and text).
void add_osd(std::vector<Picture>& out) {
    // Adds one picture that lies directly in kDir; false keeps it from taking the size meant for
    // language values.
    auto plain = [&](const std::string& file) { out.push_back(osd_picture(kDir + file, false)); };
    // Glyph text.
    for (char c = 'A'; c <= 'Z'; ++c) plain(std::string("Q40R_TEXT_b_Big_") + c + ".png");
    // The capital and small series have separate files, "Big_A" and "Small_a", although both are
    // drawn with the same capital glyph.
    for (char c = 'a'; c <= 'z'; ++c) plain(std::string("Q40R_TEXT_b_Small_") + c + ".png");
    for (char c = '0'; c <= '9'; ++c) plain(std::string("Q40R_TEXT_b_") + c + ".png");
    // A name added here also needs a row in kSymbols; without one, look would write the name
    // itself on the picture instead of the character.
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
    // The digits have the same file prefix as the symbols above but their own rows in kSizes, and
    // they need no row in kSymbols because their name is already the character.
    for (char c = '0'; c <= '9'; ++c) plain(std::string("Q40R_TEXT_s_") + c + ".png");
    // Menu, notify strip and dialog: pictures without a language.
    for (const char* s :
         {"Q40R_ICON_Check.png", "Q40R_ICON_MenuBACK.png", "Q40R_ICON_MenuEND.png", "Q40R_ICON_SetMenu_Page-DOWN.png",
          "Q40R_ICON_SetMenu_Page-UP.png", "Q40R_bg_Window.png", "Q40R_HD_ALL.png", "Q40R_UHD_ALL.png",
          "Q40R_FHD_ALL.png", "Q40R_Language_J.png", "Q40R_Language_E.png", "Q40R_Language_D.png",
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
    // The settings and messages that appear once per language. They are passed as values, so 301 x
    // 70 applies unless a rule in kSizes names them, as it does for "RecError01" (901 x 99) and
    // "Dialog01" (627 x 161).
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
    // The bound must match the length of kLanguageFolders and kLanguageLetters.
    for (int l = 0; l < 5; ++l) {
        // Builds the full path of one language's picture: l = 2 and name "ON" give
        // "Ger/Q40R_ON_G.png" below kDir. stem_of takes the same pattern apart again, so a change
        // to one needs the same change in the other.
        auto lang = [&](const std::string& name, bool value) {
            out.push_back(
                osd_picture(kDir + kLanguageFolders[l] + "Q40R_" + name + "_" + kLanguageLetters[l] + ".png", value));
        };
        // Each menu line yields two pictures, an item (500 x 58) and a title (1200 x 70), told
        // apart by the prefix that kSizes looks for.
        for (const char* line : kLines) lang(std::string("SET-ITEM-") + line, false);
        for (const char* line : kLines) lang(std::string("SET-TITLE-") + line, false);
        // The title of the settings screen itself has no item of the same name, so it is added
        // apart from kLines.
        lang("SET-TITLE-Set", false);
        for (const char* v : kValues) lang(v, true);
    }
}

// The front-end's own pictures (those the on-screen display does not read),
// at the sizes of the boxes it draws them in.
struct Sized {
    // In the tables a bare file name or just the middle of one; in the lists that front_end_sizes
    // returns, the full path below kDir. The add functions do the conversion, so a table row must
    // not contain the folder.
    std::string path;
    int width;
    int height;
};

// The folder and name ending that belong together, for loops that need no language number. It
// holds the same pairs as kLanguageFolders and kLanguageLetters, with the underscore already in
// the ending.
struct Language {
    const char* folder;
    const char* ending;
};
// A language added here has to be added to the two parallel arrays and to the Words columns too,
// or its pictures would be listed without their language being recognised by stem_of.
const Language kLanguages[] = {{"Jap/", "_J"}, {"Eng/", "_E"}, {"Ger/", "_G"}, {"Fre/", "_F"}, {"Chi/", "_C"}};

// Pictures shared by every language: name and size.
const Sized kCommon[] = {
    {"Q40R_INPUT_Error_1920.png", 1920, 1080},
    {"Q40R_Message_Loading.png", 640, 360},
    {"Q40R_ICON_PlayEnd.png", 60, 60},
    {"Q-40R_OSD_grey.png", 288, 162},
    {"Q-40R_OSD_black.png", 64, 64},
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
    {"Q40R_HighlightRange.png", 300, 300},
    {"Q40R_ICON_Split.png", 48, 48},
    {"Q40R_ICON_PinP.png", 48, 48},
    {"Q40R_ICON_Set.png", 48, 48},
    {"Q40R_Indicator_REC.png", 60, 60},
    {"Q40R_Indicator_RecDateFreezfunc.png", 60, 60},
    {"Q40R_Indicator_Timelapse.png", 60, 60},
    {"Q40R_Indicator_Freeze.png", 60, 60},
    {"Q40R_Indicator_AF.png", 60, 60},
};

// Pictures drawn in each language's own form: the stem before the ending.
const char* const kPerLanguage[] = {"Q40R_TITLE_FileCopy", "Q40R_Message_Highlight1"};

// The status screens' pictures.
void add_status(std::vector<Sized>& v) {
    // Kept local as bare names; the loop below puts kDir in front.
    const Sized common[] = {{"Q40R_Indicator_Microscope.png", 60, 60},
                            {"Q40R_Indicator_ZoomBar_tele.png", 60, 60},
                            {"Q40R_Indicator_ZoomBar_wide.png", 60, 60},
                            {"Q40R_Indicator_BrightnessBar_UP.png", 60, 60},
                            {"Q40R_Indicator_BrightnessBar_DOWN.png", 60, 60},
                            {"Q40R_Indicator_Bar.png", 30, 372},
                            {"Q-40R_OSD_blue.png", 18, 18},
                            {"Q-40R_OSD_blue_zoom.png", 18, 18}};
    for (const Sized& p : common) v.push_back({kDir + p.path, p.width, p.height});
    // Gives 21 pictures, "Q40R_00_J.png" to "Q40R_20_J.png". They carry the "_J" ending but lie
    // outside the language folders, which is why look recognises them by their shape instead of by
    // language. The longest name takes 13 characters and a terminator, well inside the buffer.
    for (int i = 0; i <= 20; ++i) {
        char name[32];
        snprintf(name, sizeof name, "Q40R_%02d_J.png", i);
        v.push_back({std::string(kDir) + name, 180, 27});
    }
}

// The playback browser's, the video bar's and the picture picker's pictures.
void add_browser(std::vector<Sized>& v) {
    const Sized common[] = {{"Q40R_bg_Thumbnail.png", 1920, 1080},
                            {"Q40R_bg_Thumbnail_V1.png", 1920, 1080},
                            {"Q40R_ICON_Thumbnail_Page-REW.png", 60, 60},
                            {"Q40R_ICON_Thumbnail_Page-FF.png", 60, 60},
                            {"Q40R_ICON_Thumbnail_Memory_Mainunit.png", 60, 60},
                            {"Q40R_ICON_Thumbnail_Memory_SD.png", 60, 60},
                            {"Q40R_ICON_Thumbnail_Memory_USB.png", 60, 60},
                            {"Q40R_ICON_Thumbnail_SelectMode.png", 60, 60},
                            {"Q40R_ICON_Thumbnail_Back.png", 60, 60},
                            {"Q40R_ICON_Thumbnail_AllSelect.png", 60, 60},
                            {"Q40R_ICON_Thumbnail_AllCancel.png", 60, 60},
                            {"Q40R_ICON_Thumbnail_Copy.png", 60, 60},
                            {"Q40R_ICON_Thumbnail_Delete.png", 60, 60},
                            {"Q40R_ICON_Thumbnail_Cam.png", 60, 60},
                            {"Q40R_ICON_Thumbnail_HDMI.png", 60, 60},
                            {"Q40R_ICON_Split_Enter.png", 120, 60},
                            {"Q40R_INPUT_Error_960.png", 960, 540},
                            {"Q40R_ICON_Vol.png", 48, 48},
                            {"Q40R_ICON_REW.png", 48, 48},
                            {"Q40R_ICON_Pause.png", 48, 48},
                            {"Q40R_ICON_Play.png", 48, 48},
                            {"Q40R_ICON_FF.png", 48, 48},
                            {"Q40R_ICON_RepeatOFF.png", 48, 48},
                            {"Q40R_ICON_RepeatON.png", 48, 48},
                            {"Q40R_bar1.png", 762, 30}};
    for (const Sized& p : common) v.push_back({kDir + p.path, p.width, p.height});
    // Only the middle of the name is given here; the loop adds folder, prefix and ending, so
    // twelve rows and five languages make sixty pictures. "Copy1" for German becomes
    // "Ger/Q40R_Copy1_G.png".
    const Sized language[] = {{"TITLE_FileSelection", 840, 45},
                              {"TITLE_ComparisonImage", 840, 45},
                              {"TITLE_FileDelete", 310, 30},
                              {"Copy1", 180, 27},
                              {"Copy2", 180, 27},
                              {"Copy3", 180, 27},
                              {"Message_File1", 315, 27},
                              {"Message_File2", 315, 27},
                              {"Message_File3", 315, 27},
                              {"Message_File4", 315, 27},
                              {"Message_File5", 315, 27},
                              {"Message_File6", 315, 27}};
    for (const Language& l : kLanguages)
        for (const Sized& p : language)
            v.push_back({std::string(kDir) + l.folder + "Q40R_" + p.path + l.ending + ".png", p.width, p.height});
}

// The wireless-display pairing screen.
void add_pairing(std::vector<Sized>& v) {
    // The three list backgrounds and the text box also stand in kPlain, so they get no centred
    // words; the two PIN pictures are treated as buttons.
    const Sized common[] = {{"Q40R_ICON_List.png", 48, 48},
                            {"Q40R_MiracastList_n.png", 500, 90},
                            {"Q40R_MiracastList_c.png", 500, 90},
                            {"Q40R_MiracastList_e.png", 500, 90},
                            {"Q40R_MiracastPIN_textbox.png", 260, 57},
                            {"Q40R_MiracastPIN1.png", 130, 190},
                            {"Q40R_MiracastPIN2.png", 130, 190}};
    for (const Sized& p : common) v.push_back({kDir + p.path, p.width, p.height});
    // None of these stems has a row in kWords, so the words come from the name in every language:
    // "Message_Miracast2" reads "MIRACAST 2".
    const Sized language[] = {{"TITLE_Miracast2", 310, 30},   {"TITLE_Miracast3", 310, 30},
                              {"Message_Miracast2", 500, 27}, {"Message_Miracast4", 360, 27},
                              {"Message_Miracast5", 150, 27}, {"Message_Miracast6", 150, 27},
                              {"Message_Miracast7", 500, 27}};
    for (const Language& l : kLanguages)
        for (const Sized& p : language)
            v.push_back({std::string(kDir) + l.folder + "Q40R_" + p.path + l.ending + ".png", p.width, p.height});
}

// The picture-in-picture and split views' own pictures.
void add_views(std::vector<Sized>& v) {
    const Sized views[] = {{"Q40R_Indicator_Split.png", 60, 60}, {"Q40R_ICON_Switching.png", 48, 48}};
    for (const Sized& p : views) v.push_back({kDir + p.path, p.width, p.height});
}

// Collects the front-end's list with full paths. Paths may repeat here or match one of the
// on-screen display's; build sorts that out, and the earlier entry wins.
std::vector<Sized> front_end_sizes() {
    std::vector<Sized> v;
    for (const Sized& p : kCommon) v.push_back({kDir + p.path, p.width, p.height});
    // Every stem in kPerLanguage gets the same 400 x 60 box. The stems already contain "Q40R_", so
    // unlike in the other language loops no prefix is added.
    for (const Language& l : kLanguages)
        for (const char* stem : kPerLanguage)
            v.push_back({std::string(kDir) + l.folder + stem + l.ending + ".png", 400, 60});
    // The pieces for file names lie in a folder "Img/" of their own, which is not a language
    // folder, so stem_of reports no language for them.
    for (char c = '0'; c <= '9'; ++c) v.push_back({std::string(kDir) + "Img/Q40R_FILETEXT_" + c + ".png", 17, 54});
    for (const char* s : {"IMAG", "MOV"}) v.push_back({std::string(kDir) + "Img/Q40R_FILETEXT_" + s + ".png", 72, 54});
    for (const char* s : {"jpg", "jpeg", "mp4"})
        v.push_back({std::string(kDir) + "Img/Q40R_FILETEXT_" + s + ".png", 57, 54});
    add_status(v);
    add_browser(v);
    add_views(v);
    add_pairing(v);
    return v;
}

// Every picture once: the on-screen display's first, as it blits them at
// (a half or a quarter of) their own size and so decides the size of a path
// both programs read; the front-end scales every picture into a box of its own.
std::vector<Picture> build() {
    std::vector<Picture> out;
    add_osd(out);
    // Holds the paths already in the list. It must be filled from the display's entries before the
    // front-end's are looked at, otherwise a shared path would be listed twice.
    std::set<std::string> have;
    for (const Picture& p : out) have.insert(p.path);
    // insert reports true only for a path not seen before, so a repeated path keeps its first
    // size. What is added here is framed and has no transparent quarter, unlike the pictures from
    // osd_picture, which have no frame.
    for (const Sized& s : front_end_sizes())
        if (have.insert(s.path).second) out.push_back(tile(s.path, s.width, s.height, false, true));
    return out;
}

// Makes the folders above a path but not its last part: "/a/b/c.png" makes "/a" and "/a/b". The
// search starts at 1 to pass over the leading slash, which would give an empty name. Folders that
// exist already are accepted; on another error errno is left as mkdir set it, and install reads it
// for its message.
bool make_dirs(const std::string& file) {
    for (size_t i = 1; (i = file.find('/', i)) != std::string::npos; ++i) {
        const std::string dir = file.substr(0, i);
        if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// What a picture is for, told by its file name.
enum class Kind {
    Plain,   // a window, background, bar or fill: its name small in a corner at most
    Button,  // an icon or indicator: a short word under its middle
    Text,    // words of the menu, a title or a message, in its folder's language
};

// The file name without its folder, "Q40R_" (or "Q-40R_"), the language
// ending and ".png".
std::string stem_of(const std::string& path, int* language) {
    // Expects a path with a folder in it, as the listed pictures have. The ending is judged
    // together with the folder: "Ger/Q40R_ON_G.png" gives "ON" with language 2, but
    // "Q40R_TEXT_b_Big_J.png" directly in kDir keeps its "_J", which there is the letter shown.
    std::string name = path.substr(path.rfind('/') + 1);
    for (const char* pre : {"Q40R_", "Q-40R_"})
        if (name.rfind(pre, 0) == 0) name = name.substr(strlen(pre));
    // Takes off four characters without looking at them, so the name is assumed to end in ".png";
    // a name of four characters or fewer stays as it is.
    if (name.size() > 4) name.resize(name.size() - 4);
    *language = -1;
    const size_t slash = path.rfind('/');
    for (int l = 0; l < 5; ++l) {
        // The slash in front makes the whole folder name count, so a folder that merely ends in
        // "Jap" does not match.
        const std::string folder = std::string("/") + kLanguageFolders[l];
        const std::string ending = std::string("_") + kLanguageLetters[l];
        // Folder and ending must both fit. The size test on the slash keeps the start of the
        // comparison inside the path, and the one on the name makes sure that something is left
        // once the two characters of the ending are gone.
        if (slash >= folder.size() - 1 && path.compare(slash + 1 - folder.size(), folder.size(), folder) == 0 &&
            name.size() > 2 && name.compare(name.size() - 2, 2, ending) == 0) {
            // The loop goes on after a match, but no other language folder can fit the same path,
            // so at most one ending is removed.
            name.resize(name.size() - 2);
            *language = l;
        }
    }
    return name;
}

// The buttons' and indicators' words.
struct Label {
    // Used for two tables: in kButtons the word is what a button says, in kSymbols it is the
    // single character a glyph picture shows. The stem is compared as a whole, not as a prefix.
    const char* stem;
    const char* word;
};
// Stems are in the form stem_of returns, without "Q40R_" and ".png". The "Language_J" kind of stem
// keeps its letter because those pictures lie outside the language folders. A stem missing here is
// not an error: the picture is then treated as text and its name is spelled out.
const Label kButtons[] = {
    {"ICON_Thumbnail_Copy", "COPY"},
    {"ICON_Thumbnail_Delete", "DEL"},
    {"ICON_Thumbnail_AllSelect", "ALL"},
    {"ICON_Thumbnail_AllCancel", "NONE"},
    {"ICON_Thumbnail_SelectMode", "SEL"},
    {"ICON_Thumbnail_Back", "BACK"},
    {"ICON_Thumbnail_Memory_Mainunit", "INT"},
    {"ICON_Thumbnail_Memory_SD", "SD"},
    {"ICON_Thumbnail_Memory_USB", "USB"},
    {"ICON_Thumbnail_File_Image", "PHOTO"},
    {"ICON_Thumbnail_File_Movie", "VIDEO"},
    {"ICON_Thumbnail_Page-REW", "<"},
    {"ICON_Thumbnail_Page-FF", ">"},
    {"ICON_Thumbnail_Cam", "CAM"},
    {"ICON_Thumbnail_HDMI", "HDMI"},
    {"ICON_Thumbnail_Checkbox", "[ ]"},
    {"ICON_PlayEnd", "END"},
    {"ICON_Split_Enter", "OK"},
    {"ICON_Vol", "VOL"},
    {"ICON_REW", "<<"},
    {"ICON_Pause", "PAUSE"},
    {"ICON_Play", "PLAY"},
    {"ICON_FF", ">>"},
    {"ICON_RepeatOFF", "ONCE"},
    {"ICON_RepeatON", "LOOP"},
    {"ICON_Cam", "CAM"},
    {"ICON_Freeze_n", "FRZ"},
    {"ICON_Freeze_p", "FRZ"},
    {"ICON_Pen_Black", "PEN"},
    {"ICON_Pen_Blue", "PEN"},
    {"ICON_Pen_Red", "PEN"},
    {"ICON_Pset_Color_Black_n", "BLK"},
    {"ICON_Pset_Color_Black_p", "BLK"},
    {"ICON_Pset_Color_Blue_n", "BLU"},
    {"ICON_Pset_Color_Blue_p", "BLU"},
    {"ICON_Pset_Color_Red_n", "RED"},
    {"ICON_Pset_Color_Red_p", "RED"},
    {"ICON_Pset_open_L", "<"},
    {"ICON_Pset_open_R", ">"},
    {"ICON_Pset_Width1_n", "1"},
    {"ICON_Pset_Width1_p", "1"},
    {"ICON_Pset_Width2_n", "2"},
    {"ICON_Pset_Width2_p", "2"},
    {"ICON_Pset_Width3_n", "3"},
    {"ICON_Pset_Width3_p", "3"},
    {"ICON_Eraser", "ERASE"},
    {"ICON_Highlight", "SPOT"},
    {"ICON_Mask", "MASK"},
    {"ICON_Split", "SPLIT"},
    {"ICON_PinP", "PIP"},
    {"ICON_Set", "SET"},
    {"ICON_Switching", "SWAP"},
    {"ICON_List", "LIST"},
    {"ICON_Check", "OK"},
    {"ICON_MenuBACK", "BACK"},
    {"ICON_MenuEND", "END"},
    {"ICON_SetMenu_Page-DOWN", "DOWN"},
    {"ICON_SetMenu_Page-UP", "UP"},
    {"Indicator_REC", "REC"},
    {"Indicator_RecDateFreezfunc", "FRZ"},
    {"Indicator_Timelapse", "TL"},
    {"Indicator_Freeze", "FRZ"},
    {"Indicator_AF", "AF"},
    {"Indicator_Microscope", "MICRO"},
    {"Indicator_ZoomBar_tele", "T"},
    {"Indicator_ZoomBar_wide", "W"},
    {"Indicator_BrightnessBar_UP", "+"},
    {"Indicator_BrightnessBar_DOWN", "-"},
    {"Indicator_Split", "SPLIT"},
    {"Indicator_Capture", "SNAP"},
    {"Indicator_Error", "ERR"},
    {"MiracastPIN1", "PIN"},
    {"MiracastPIN2", "PIN"},
    {"HD_ALL", "HD"},
    {"FHD_ALL", "FHD"},
    {"UHD_ALL", "UHD"},
    {"Language_J", "NIHONGO"},
    {"Language_E", "ENGLISH"},
    {"Language_D", "DEUTSCH"},
    {"Language_F", "FRANCAIS"},
    {"Language_C", "ZHONGWEN"},
};

// Pictures without words.
const char* const kPlain[] = {"bg_Window",      "bg_Thumbnail",       "bg_Thumbnail_V1", "OSD_grey",
                              "OSD_black",      "OSD_blue",           "OSD_blue_zoom",   "HighlightRange",
                              "bar1",           "Indicator_Bar",      "MiracastList_n",  "MiracastList_c",
                              "MiracastList_e", "MiracastPIN_textbox"};

// The symbol glyphs' characters.
const Label kSymbols[] = {
    {"and", "&"},
    {"AngleBracket_L", "<"},
    {"AngleBracket_R", ">"},
    {"asterisk", "*"},
    {"atsign", "@"},
    {"colon", ":"},
    {"comma", ","},
    {"dot", "."},
    {"DoubleQuotation", "\""},
    {"Exclamation", "!"},
    {"hyphen", "-"},
    {"paren_L", "("},
    {"paren_R", ")"},
    {"percent", "%"},
    {"Question", "?"},
    {"Quotation", "'"},
    {"sharp", "#"},
    {"slash", "/"},
    {"Underbar", "_"},
    {"AcuteAccent", "`"},
    {"Caret", "^"},
    {"dollar", "$"},
    {"equals", "="},
    {"LeftCurlyBrace", "{"},
    {"LeftSquareBracket", "["},
    {"plus", "+"},
    {"RightCurlyBrace", "}"},
    {"RightSquareBracket", "]"},
    {"semicolon", ";"},
    {"space", " "},
    {"Tilde", "~"},
    {"VerticalBar", "|"},
    {"Yen", "Y"},
};

// Words of each language (Japanese and Chinese in Latin letters: the
// pictures' letters are the only ones drawn here); a text without a row
// here reads as its name, in English words.
struct Words {
    // The stem without the language ending, compared as a whole and with case respected.
    const char* stem;
    // Indexed by the language number from stem_of, so the order has to follow kLanguageFolders.
    // Characters without a row in kFont would show as gaps.
    const char* text[5];  // Jap, Eng, Ger, Fre, Chi
};
// Consulted only for pictures in a language folder, and only after the plain, button and glyph
// cases in look have been ruled out. A "SET-TITLE-" stem does not find the "SET-ITEM-" row of the
// same name; "SET-TITLE-Volume" therefore reads "VOLUME" in each language.
const Words kWords[] = {
    {"SET-ITEM-Menu", {"MENYU", "MENU", "MENUE", "MENU", "CAIDAN"}},
    {"SET-ITEM-Mirror", {"MIRA", "MIRROR", "SPIEGELN", "MIROIR", "JINGXIANG"}},
    {"SET-ITEM-Flicker", {"FURIKKA", "FLICKER", "FLIMMERN", "SCINTILLEMENT", "SHANSHUO"}},
    {"SET-ITEM-Resolution", {"KAIZODO", "RESOLUTION", "AUFLOESUNG", "RESOLUTION", "FENBIANLV"}},
    {"SET-ITEM-Volume", {"ONRYO", "VOLUME", "LAUTSTAERKE", "VOLUME", "YINLIANG"}},
    {"SET-ITEM-Language", {"GENGO", "LANGUAGE", "SPRACHE", "LANGUE", "YUYAN"}},
    {"SET-ITEM-AutoOff", {"OTO OFU", "AUTO OFF", "AUTO AUS", "ARRET AUTO", "ZIDONG GUANJI"}},
    {"SET-ITEM-Sdformat", {"SD FOMATTO", "SD FORMAT", "SD FORMATIEREN", "FORMATER SD", "SD GESHIHUA"}},
    {"SET-ITEM-USBformat", {"USB FOMATTO", "USB FORMAT", "USB FORMATIEREN", "FORMATER USB", "USB GESHIHUA"}},
    {"SET-ITEM-Initialize", {"SHOKIKA", "INITIALIZE", "ZURUECKSETZEN", "REINITIALISER", "CHUSHIHUA"}},
    {"SET-ITEM-Info", {"JOHO", "INFORMATION", "INFORMATION", "INFORMATIONS", "XINXI"}},
    {"SET-ITEM-Contrast", {"KONTORASUTO", "CONTRAST", "KONTRAST", "CONTRASTE", "DUIBIDU"}},
    {"SET-ITEM-Digitalzoom", {"DEJITARU ZUMU", "DIGITAL ZOOM", "DIGITALZOOM", "ZOOM NUMERIQUE", "SHUZI BIANJIAO"}},
    {"SET-ITEM-WB", {"HOWAITO BARANSU", "WHITE BALANCE", "WEISSABGLEICH", "BALANCE DES BLANCS", "BAI PINGHENG"}},
    {"SET-TITLE-Set", {"SETTEI", "SETTINGS", "EINSTELLUNGEN", "REGLAGES", "SHEZHI"}},
    {"ON", {"ON", "ON", "EIN", "MARCHE", "KAI"}},
    {"OFF", {"OFU", "OFF", "AUS", "ARRET", "GUAN"}},
    {"YES", {"HAI", "YES", "JA", "OUI", "SHI"}},
    {"NO", {"IIE", "NO", "NEIN", "NON", "FOU"}},
    {"TITLE_FileSelection",
     {"FAIRU SENTAKU", "FILE SELECTION", "DATEIAUSWAHL", "CHOIX DES FICHIERS", "WENJIAN XUANZE"}},
    {"TITLE_FileDelete", {"FAIRU SAKUJO", "DELETE FILES", "DATEIEN LOESCHEN", "SUPPRIMER", "SHANCHU WENJIAN"}},
    {"TITLE_FileCopy", {"FAIRU KOPI", "COPY FILES", "DATEIEN KOPIEREN", "COPIER", "FUZHI WENJIAN"}},
    {"Copy1", {"HONTAI", "INTERNAL", "INTERN", "INTERNE", "NEIBU"}},
    {"Copy2", {"SD KADO", "SD CARD", "SD-KARTE", "CARTE SD", "SD KA"}},
    {"Copy3", {"USB MEMORI", "USB STICK", "USB-STICK", "CLE USB", "U PAN"}},
    {"Message_File1", {"SAKUJO SHIMASU KA?", "DELETE THE FILES?", "DATEIEN LOESCHEN?", "SUPPRIMER ?", "SHANCHU?"}},
    {"Message_File2", {"KOPI SHIMASU KA?", "COPY THE FILES?", "DATEIEN KOPIEREN?", "COPIER ?", "FUZHI?"}},
    {"Message_File3", {"KANRYO", "DONE", "FERTIG", "TERMINE", "WANCHENG"}},
    {"Message_File4", {"SHIPPAI", "FAILED", "FEHLGESCHLAGEN", "ECHEC", "SHIBAI"}},
    {"Message_File5", {"HIRAKEMASEN", "CANNOT OPEN THE FILE", "DATEI NICHT LESBAR", "FICHIER ILLISIBLE", "WUFA DAKAI"}},
};

// A name as English words: "SET-ITEM-StillimageQuality" reads "STILLIMAGE
// QUALITY", "RecError01" "REC ERROR 01".
std::string words_of(std::string name) {
    // The prefixes tell the sort of picture rather than what it says, so they are dropped before
    // the name is split into words.
    for (const char* pre : {"SET-ITEM-", "SET-TITLE-", "TITLE_", "Message_"})
        if (name.rfind(pre, 0) == 0) name = name.substr(strlen(pre));
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        // The first character has a space as its predecessor, so no word break can be found in
        // front of it.
        const char c = name[i], before = i ? name[i - 1] : ' ';
        if (c == '_' || c == '-') {
            out += ' ';
            continue;
        }
        // The ctype functions are defined only for values of unsigned char and EOF, hence the
        // casts here and below.
        const bool upper = isupper(static_cast<unsigned char>(c)), digit = isdigit(static_cast<unsigned char>(c));
        // A space goes before a capital that follows a small letter and before a digit that
        // follows a letter, but not between a digit and a letter or inside a run of capitals.
        // "AudioAtUVC" becomes "AUDIO AT UVC", "Normal16-9" becomes "NORMAL 16 9", and "50Hz"
        // stays together as "50HZ".
        if (i && ((upper && islower(static_cast<unsigned char>(before))) ||
                  (digit && isalpha(static_cast<unsigned char>(before)))))
            out += ' ';
        out += char(toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// What the picture shows and how.
Kind look(const std::string& path, std::string* text) {
    // The tests below run from exact names to prefixes to the general case, and the first match
    // ends the search. Plain and button stems have to come first, because the last step accepts
    // any name and would write it out as text.
    int language = -1;
    const std::string stem = stem_of(path, &language);
    text->clear();
    for (const char* p : kPlain)
        if (stem == p) return Kind::Plain;
    // The comma expression stores the word and then returns the kind; the same form is used
    // further down.
    for (const Label& l : kButtons)
        if (stem == l.stem) return *text = l.word, Kind::Button;
    // The character is what follows the last underscore: "TEXT_b_Big_A" gives "A", "TEXT_b_7"
    // gives "7".
    if (stem.rfind("TEXT_b_", 0) == 0) {
        *text = stem.substr(stem.rfind('_') + 1);
        return Kind::Text;
    }
    if (stem.rfind("TEXT_s_", 0) == 0) {
        // Everything after the seven characters of "TEXT_s_" is the name. Cutting at the last
        // underscore, as above, would reduce "AngleBracket_L" to "L" and miss its row in kSymbols.
        const std::string sym = stem.substr(7);
        *text = sym;  // the digits
        // A name with a row is replaced by its character; the digits have none and keep the text
        // set above. "space" becomes a single blank, for which write_text draws nothing.
        for (const Label& l : kSymbols)
            if (sym == l.stem) *text = l.word;
        return Kind::Text;
    }
    if (stem.rfind("FILETEXT_", 0) == 0) {
        *text = stem.substr(9);
        // Small first letters mark an extension, so "jpg" is shown as ".jpg", while "IMAG", "MOV"
        // and the digits stay as they are.
        if (islower(static_cast<unsigned char>((*text)[0]))) *text = "." + *text;  // the name's extension
        return Kind::Text;
    }
    // The status screens' numbers ("07_J").
    if (language < 0 && stem.size() == 4 && isdigit(static_cast<unsigned char>(stem[0])) && stem.substr(2) == "_J")
        return *text = stem.substr(0, 2), Kind::Text;
    // These two stand in kDir and have no language, so their words are fixed here instead of in
    // kWords.
    if (stem == "INPUT_Error_1920" || stem == "INPUT_Error_960") return *text = "NO INPUT SIGNAL", Kind::Text;
    if (stem == "Message_Loading") return *text = "LOADING", Kind::Text;
    // The check also protects the column index, which is -1 for a picture outside the language
    // folders.
    if (language >= 0)
        for (const Words& w : kWords)
            if (stem == w.stem) return *text = w.text[language], Kind::Text;
    *text = words_of(stem);
    // What is left is spelled from its name: "RecError01" becomes "REC ERROR 01", and so does a
    // language picture without a row in kWords, whatever its language.
    return Kind::Text;
}

// Lines of text in the box (x0, y0, w x h) of the picture, black, as large as
// fits (words wrapped onto up to three lines), centred; pixels of the
// transparent corner stay clear.
void write_text(const Picture& p, std::vector<uint8_t>& px, const std::string& text, int x0, int y0, int w, int h) {
    std::vector<std::string> words;
    // Splitting on white space also drops repeated blanks; a word itself is not broken.
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    if (text == " " || words.empty()) return;
    std::vector<std::string> lines;
    // Zero stands for no layout found yet.
    int scale = 0;
    // More lines than words would leave lines empty, so the number of words is a limit too.
    for (int rows = 1; rows <= 3 && rows <= int(words.size()); ++rows) {
        // The narrowest greedy split into this many lines: widths tried from
        // the longest word up.
        size_t longest = 0, total = 0;
        // total is the length of the text on one line plus one, so a width of total certainly fits
        // on one line and the search below is sure to end with a split.
        for (const std::string& word : words) longest = std::max(longest, word.size()), total += word.size() + 1;
        // Starting at the longest word means that no word can be wider than the line. The first
        // width that needs no more than the allowed lines is the narrowest one, and so allows the
        // largest letters in that direction.
        for (size_t width = longest; width <= total; ++width) {
            std::vector<std::string> split(1);
            for (const std::string& word : words) {
                // The 1 is the blank between words. A line that is still empty takes the word
                // without this test, so no empty line is produced.
                if (!split.back().empty() && split.back().size() + 1 + word.size() > width) split.emplace_back();
                split.back() += (split.back().empty() ? "" : " ") + word;
            }
            if (int(split.size()) > rows) continue;
            // Whole pixels per unit, limited by width and height. "SD FORMAT" in the 498 x 42 box
            // of a 500 x 58 picture gives min(498 / 53, 42 / 7) = 6 on one line, but only min(498
            // / 35, 42 / 16) = 2 on two, so one line is used.
            const int s = std::min(w / std::max(1, 6 * int(width) - 1), h / (9 * int(split.size()) - 2));
            // Strictly greater, so that when two layouts allow the same size the one with fewer
            // lines stays.
            if (s > scale) scale = s, lines = split;
            break;
        }
    }
    // The box is too small even at one pixel per unit; the picture stays without words rather than
    // with unreadable ones.
    if (scale < 1) return;
    const int height = (9 * int(lines.size()) - 2) * scale;
    for (size_t li = 0; li < lines.size(); ++li) {
        const std::string& line = lines[li];
        const int n = int(line.size());
        // The last gap is not counted when centring. In the example above the line is 53 * 6 = 318
        // pixels wide, so it starts at 1 + (498 - 318) / 2 = 91. Each further line starts nine
        // units lower.
        const int left = x0 + (w - (6 * n - 1) * scale) / 2, top = y0 + (h - height) / 2 + int(li) * 9 * scale;
        for (int i = 0; i < n; ++i) {
            const Glyph* g = glyph_of(line[size_t(i)]);
            // An unknown character keeps its cell, so the letters after it do not shift and the
            // centring stays right.
            if (!g) continue;
            for (int r = 0; r < 7; ++r)
                for (int c = 0; c < 5; ++c) {
                    if (g->rows[r][c] != '#') continue;
                    // One '#' becomes a square of scale x scale pixels, which keeps the edges
                    // sharp without any smoothing.
                    for (int dy = 0; dy < scale; ++dy)
                        for (int dx = 0; dx < scale; ++dx) {
                            const int x = left + (6 * i + c) * scale + dx, y = top + r * scale + dy;
                            // Keeps the write inside px whatever box the caller gave, since the
                            // index below is computed without a check of its own.
                            if (x < 0 || y < 0 || x >= p.width || y >= p.height) continue;
                            // Writing here would set alpha to 255 and make part of the transparent
                            // quarter visible. The condition has to agree with the one for clear
                            // in render.
                            if (p.transparent_corner && x >= p.width / 2 && y >= p.height / 2) continue;
                            uint8_t* o = &px[(size_t(y) * size_t(p.width) + size_t(x)) * 4];
                            // Black and fully opaque, in the byte order red, green, blue, alpha
                            // that render uses.
                            o[0] = o[1] = o[2] = 0;
                            o[3] = 255;
                        }
                }
        }
    }
}

// The words on the picture, where probes of its colour do not look: a plain
// band at the top and its middle stay clear. A button's word stands under its
// middle; a text fills the picture below the band; a window has at most its
// name small in its bottom-left corner.
void write_words(const Picture& p, std::vector<uint8_t>& px) {
    // Called by render after the background is painted, since the letters overwrite finished
    // pixels.
    std::string text;
    const Kind kind = look(p.path, &text);
    const int w = p.width, h = p.height;
    // The pictures with a transparent quarter show their words in the quarter
    // left of it.
    const int right = p.transparent_corner ? w / 2 : w;
    switch (kind) {
    case Kind::Plain: {
        int language = -1;
        const std::string name = stem_of(p.path, &language);
        // The box is exactly one letter row high, which forces one pixel per unit. It starts 3
        // pixels from the left and ends 3 above the bottom, so the name needs 6 pixels per letter
        // plus 6; a narrower picture or one lower than 40 gets no name. "OSD_grey" at 288 x 162
        // has room for it, "bar1" at 762 x 30 does not.
        if (w >= 6 * int(name.size()) + 6 && h >= 40) write_text(p, px, name, 3, h - 10, 6 * int(name.size()), 7);
        break;
    }
    case Kind::Button:
        // A band from 55 to about 95 percent of the height. For a 60 x 60 picture the box is 58 x
        // 23 from y = 33, so "CAM" is drawn at min(58 / 17, 23 / 7) = 3 pixels per unit and the
        // row through the middle keeps the plain colour.
        write_text(p, px, text, 1, h * 11 / 20, right - 2, h * 2 / 5 - 1);
        break;
    case Kind::Text:
        // The top quarter stays free. With a transparent corner the words have to end at half the
        // height as well: at 17 x 33 the box is 6 x 8 from y = 8, just enough for one letter at
        // one pixel per unit.
        write_text(p, px, text, 1, h / 4, right - 2, p.transparent_corner ? h / 4 : h * 3 / 4 - 1);
        break;
    }
}

// True means that every byte was accepted and the file closed without an error. A file cut short
// by a failure is left in place; drawn_set then sees too low a count and removes the whole draft.
bool write_file(const std::string& host, const std::vector<uint8_t>& data) {
    FILE* f = std::fopen(host.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose can still fail while it writes out buffered data, so its result counts. It stands
    // first in the condition so that the file is closed even when fwrite fell short.
    return std::fclose(f) == 0 && ok;
}

// Reports on stderr and returns false each time, so a caller can report and leave in one
// statement.
bool failed(const std::string& what, const std::string& path, const std::string& why) {
    std::fprintf(stderr, "pictures: cannot %s %s: %s\n", what.c_str(), path.c_str(), why.c_str());
    return false;
}

// Copies every file of the drawn set that the folder lacks, each under a
// name of its own first so that a program reading it meanwhile never finds
// half a picture; pictures already there are kept.
bool complete(const std::filesystem::path& drawn, const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    // The overloads with an error code are used so that these file system failures end in a
    // message and false instead of an exception.
    std::error_code ec;
    // A folder is visited before its contents, so the target folder exists by the time its files
    // are copied. An error ends the loop and is picked up after it.
    for (fs::recursive_directory_iterator it(drawn, ec), end; !ec && it != end; it.increment(ec)) {
        // The path below the drawn folder is kept, so "Ger/x.png" there ends up as "Ger/x.png" in
        // the target.
        const fs::path to = folder / fs::relative(it->path(), drawn, ec);
        if (it->is_directory(ec)) {
            fs::create_directories(to, ec);
            if (ec) return failed("make", to.string(), ec.message());
            continue;
        }
        if (fs::exists(to, ec)) continue;
        // Lies in the same folder as the target, because a rename replaces in one step only within
        // one file system. The process number keeps two programs that fill the folder at once from
        // writing to the same partial file.
        const fs::path part = to.string() + ".part" + std::to_string(::getpid());
        fs::copy_file(it->path(), part, fs::copy_options::overwrite_existing, ec);
        if (!ec) fs::rename(part, to, ec);
        if (ec) {
            fs::remove(part, ec);
            return failed("copy", to.string(), ec ? ec.message() : "rename failed");
        }
    }
    // Reached with an error when the folder could not be opened or the walk broke off, in which
    // case some files may be missing.
    if (ec) return failed("read", drawn.string(), ec.message());
    return true;
}

// A folder of this user's that nobody else can write to.
bool ours(const std::string& dir) {
    // lstat looks at the entry itself, so a symbolic link fails the folder test even when it leads
    // to a folder. The mask 022 is the write permission of group and others; a path that does not
    // exist also gives false.
    struct stat st {};
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 022) == 0;
}

// The drawn set's folder name: the user's, and the drawing code's (a changed
// drawing draws another set).
std::string set_name() { return "vx-pictures-" + std::to_string(::getuid()) + "-" VX_PICTURES_KEY; }

// Sets a day unused (left by earlier builds, or a draw cut short) go.
void prune(const std::filesystem::path& tmp) {
    namespace fs = std::filesystem;
    // The dash after the user number matters: without it user 100 would also match the sets of
    // user 1000. Drafts begin with the same name, so abandoned ones are found too.
    const std::string mine = "vx-pictures-" + std::to_string(::getuid()) + "-";
    // Age is measured by the folder's modification time, which drawn_set renews each time it hands
    // out a set.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    std::error_code ec;
    for (fs::directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Kept apart from ec, since an error on one entry must not stop the walk over the others.
        std::error_code e2;
        if (name.compare(0, mine.size(), mine) != 0 || !ours(it->path().string())) continue;
        // On an error last_write_time returns the smallest possible time, which would count as
        // old, so e2 has to be checked after the call. A failed removal is ignored; a later draw
        // tries again.
        if (fs::last_write_time(it->path(), e2) < old && !e2) fs::remove_all(it->path(), e2);
    }
}

// The host folder holding mnt/app_data/MINIGUI_Image, drawn once per machine
// and build, since drawing takes seconds and every program start needs it: a
// process draws into a folder of its own and renames it into place whole, so
// another finds either no set or every picture. Each use marks the set as
// used. "" with the cause in *why when no set can be had.
std::string drawn_set(std::string* why) {
    namespace fs = std::filesystem;
    // One draft per process and a final rename are what let several programs start at the same
    // time without a lock.
    std::error_code ec;
    const fs::path tmp = fs::temp_directory_path(ec);
    const std::string name = set_name();
    if (ec) {
        *why = "no folder for temporary files";
        return "";
    }
    const std::string dir = (tmp / name).string();
    // A folder under the final name is taken as complete without counting its files, because it
    // gets that name only after write_all has delivered the full number. Renewing its time keeps
    // prune from removing it.
    if (ours(dir)) {
        ::utimensat(AT_FDCWD, dir.c_str(), nullptr, 0);
        return dir;
    }
    // Done only when a set has to be drawn, so the usual start with a set at hand does not search
    // the temporary folder.
    prune(tmp);
    // mkdtemp replaces the six X in place, so draft holds the real name afterwards. The draft is
    // made next to its final place so that the rename stays within one file system.
    std::string draft = dir + "-draw-XXXXXX";
    if (!::mkdtemp(&draft[0])) {
        *why = std::string("cannot make ") + draft + ": " + std::strerror(errno);
        return "";
    }
    // Board paths begin with a slash and can follow the draft folder directly. The folders are
    // made anew for each picture, which costs little as existing ones are accepted.
    const int n = write_all([&](const std::string& board, const std::vector<uint8_t>& data) {
        return make_dirs(draft + board) && write_file(draft + board, data);
    });
    // The extra one is the damaged picture that write_all adds after the listed ones. A change to
    // what write_all counts has to be made here too, or each draw would be thrown away as
    // incomplete.
    if (n != int(pictures().size()) + 1) {
        fs::remove_all(draft, ec);
        *why = std::to_string(n) + " of " + std::to_string(pictures().size() + 1) + " written";
        return "";
    }
    // Renaming onto a folder with files in it fails, so a set that is already in place is not
    // replaced.
    if (::rename(draft.c_str(), dir.c_str()) != 0) {
        fs::remove_all(draft, ec);  // another process was first
        // When the folder now there passes the same test as at the start, the other process's set
        // is used and the lost race is not an error.
        if (!ours(dir)) {
            *why = dir + " is not a folder of this user's";
            return "";
        }
    }
    return dir;
}

}  // namespace

// Built on the first call; C++ makes the start of a local static safe when several threads arrive
// together. The reference and the addresses of the elements stay valid until the program ends.
const std::vector<Picture>& pictures() {
    static const std::vector<Picture> all = build();
    return all;
}

// The index is built once from pictures and points into its vector, so a lookup copies nothing and
// the caller must not free the result. nullptr means that the path is not in the catalogue; the
// path has to match in full, including kDir.
const Picture* find(const std::string& board_path) {
    static const std::map<std::string, const Picture*> index = [] {
        std::map<std::string, const Picture*> m;
        for (const Picture& p : pictures()) m.emplace(p.path, &p);
        return m;
    }();
    auto it = index.find(board_path);
    return it == index.end() ? nullptr : it->second;
}

// Gives the text that write_words would place, for a path that need not be in the list. A plain
// picture gives "", even when its name is drawn small in the corner.
std::string words(const std::string& board_path) {
    std::string text;
    return look(board_path, &text) == Kind::Plain ? "" : text;
}

// A pure function of the path, so a test or another program can work out the expected colour
// without opening the picture. The value has alpha in the top byte, then red, green and blue.
uint32_t colour(const std::string& board_path) {
    // The recording indicator is red, as a person looks for it.
    if (board_path == kDir + "Q40R_Indicator_REC.png") return 0xFFD82020u;
    return colour_from(hash_of(board_path));
}

std::vector<uint8_t> render(const Picture& p) {
    // Four bytes per pixel, rows from top to bottom with no padding between them; encode relies on
    // this when it gives the row length as width * 4.
    std::vector<uint8_t> px(size_t(p.width) * size_t(p.height) * 4);
    // The front-end's tiles carry a light frame.
    const int t = p.framed && p.width > 8 && p.height > 8 ? 2 : 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            uint8_t* o = &px[(size_t(y) * size_t(p.width) + size_t(x)) * 4];
            // Starts at half the size rounded down: in a picture 17 x 33 it covers columns from 8
            // and rows from 16.
            const bool clear = p.transparent_corner && x >= p.width / 2 && y >= p.height / 2;
            // With t = 0 none of the four comparisons can be true, so an unframed picture needs no
            // case of its own.
            const bool edge = x < t || y < t || x >= p.width - t || y >= p.height - t;
            o[0] = edge ? 0xF0 : p.r;
            o[1] = edge ? 0xF0 : p.g;
            o[2] = edge ? 0xF0 : p.b;
            // Only alpha changes in the transparent quarter; the colour bytes stay the picture's
            // own.
            o[3] = clear ? 0 : 255;
        }
    // Last, because the background loop writes every pixel and would wipe out the letters.
    if (p.labelled) write_words(p, px);
    return px;
}

// Returns an empty vector when a surface, a stream or the PNG cannot be made; write_all takes that
// as a picture not written.
std::vector<uint8_t> encode(const Picture& p) {
    std::vector<uint8_t> png;
    // The surface made below uses this memory without copying it, so px has to live until
    // SDL_FreeSurface, which does not release it.
    std::vector<uint8_t> px = render(p);
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormatFrom(px.data(), p.width, p.height, 32, p.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) return png;
    // Written into a buffer larger than any PNG of the picture can be.
    const size_t cap = px.size() + 4096;
    png.resize(cap);
    SDL_RWops* out = SDL_RWFromMem(png.data(), int(cap));
    // The 0 tells the library to leave the stream open: its position is needed next, as it is the
    // length of the PNG, and the stream is closed once further down. Cutting the buffer to that
    // length drops the unused rest.
    if (out && IMG_SavePNG_RW(s, out, 0) == 0)
        png.resize(size_t(SDL_RWtell(out)));
    else
        png.clear();
    if (out) SDL_RWclose(out);
    SDL_FreeSurface(s);
    return png;
}

std::vector<uint8_t> make_png(const std::string& board_path, int width, int height) {
    // A framed tile in the path's colour at the size asked for, whether or not the path is in the
    // list. Words are switched off, so just the colour and the frame show; sides of 8 pixels or
    // fewer have no frame either.
    Picture p = tile(board_path, width, height, false, true);
    p.labelled = false;
    return encode(p);
}

int write_all(const std::function<bool(const std::string& board_path, const std::vector<uint8_t>& data)>& write) {
    // Counts the pictures that were encoded and accepted by write. A failure does not stop the
    // run, so the caller has to compare the count with the number of pictures plus one to learn
    // whether the set is whole.
    int n = 0;
    for (const Picture& p : pictures()) {
        const std::vector<uint8_t> png = encode(p);
        if (!png.empty() && write(p.path, png)) ++n;
    }
    // A picture cut short, as a copy interrupted by a power cut leaves it.
    std::vector<uint8_t> damaged = make_png(kCorruptPicture, 64, 64);
    // Half of a valid PNG still has the right beginning but breaks off in the middle, so it looks
    // like a picture until it is decoded.
    damaged.resize(damaged.size() / 2);
    if (!damaged.empty() && write(kCorruptPicture, damaged)) ++n;
    return n;
}

// Tries the cheapest way first: a new link, then a folder already linked to this set, and last a
// real folder that is filled up. False comes after a message on stderr; calling it again on a
// finished root is harmless.
bool install(const std::string& root) {
    namespace fs = std::filesystem;
    std::string why;
    const std::string cache = drawn_set(&why);
    if (cache.empty()) return failed("draw", "the pictures", why);
    // The final slash is cut off both paths so that symlink creates an entry named MINIGUI_Image;
    // with the slash the path would ask for a folder that must already exist.
    const fs::path drawn = cache + kDir.substr(0, kDir.size() - 1);
    const fs::path folder = root + kDir.substr(0, kDir.size() - 1);
    // make_dirs stops before the last part, which leaves that name free for the link.
    if (!make_dirs(folder.string())) return failed("make", folder.parent_path().string(), std::strerror(errno));
    // A sandbox of its own: linked to the drawn set.
    if (::symlink(drawn.c_str(), folder.c_str()) == 0) return true;
    // Something already standing there is handled below; other errors, such as missing permission,
    // end the attempt.
    if (errno != EEXIST) return failed("link", folder.string(), std::strerror(errno));
    std::error_code ec;
    // Follows links on both sides, so it is true when the folder is already a link to this very
    // set.
    if (fs::equivalent(folder, drawn, ec)) return true;
    // A link to a set since removed points nowhere: a folder instead.
    if (fs::is_symlink(fs::symlink_status(folder, ec)) && !fs::exists(folder, ec)) {
        // Removes the link itself. It has to go first, because no folder can be made under a name
        // that a dangling link still holds.
        fs::remove(folder, ec);
        if (ec) return failed("replace", folder.string(), ec.message());
    }
    fs::create_directories(folder, ec);
    if (ec) return failed("make", folder.string(), ec.message());
    // For a folder with contents of its own: files already there win over the drawn ones of the
    // same name.
    return complete(drawn, folder);
}

}  // namespace vxpictures

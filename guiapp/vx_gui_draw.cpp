// Drawing the screens share: a picture into a box, a text as a row of glyph
// pictures, a recording's file name, the three thumbnail grids, the file
// under the focus frame and the room left on a medium. Every picture is read
// from the file system on each paint: the board has no room to cache them.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "vx_gui_object.h"
#include "port_dev.h"
#include "vx_gui_state.h"
#include "vx_mmc.h"

// The last good answer of each medium; room_state leaves a record untouched when its query fails.
VX_MMC_MEM_S stMmcInfo, stUsbInfo, stUDISKInfo;

namespace {

// Vx_SHOW_Image compares paths with this text and the next one to keep these two pictures in the
// box they are given on the play screen, so a caller must pass exactly the same path.
const char kLoading[] = VX_GUI_IMAGE_DIR "Q40R_Message_Loading.png";
const char kPlayEnd[] = VX_GUI_IMAGE_DIR "Q40R_ICON_PlayEnd.png";
const char kFileText[] = VX_GUI_IMAGE_DIR "Img/Q40R_FILETEXT_";
const VX_INT32 kTextMax = 254;      // longest text or path drawn
// In kilobytes: 10240 is the 10M named in the messages.
const VX_INT32 kMinRoomKb = 10240;  // less than this is no room for a recording
const VX_INT32 kThumbW = 288, kThumbH = 162;
// The columns are 303 apart, a 288 wide picture and a gap of 15. Vx_Get_FileNum divides by the
// same 303, so the two must change together.
const VX_INT32 kGridX[5] = {210, 513, 816, 1119, 1422};
// Four rows of five columns make 20 cells; VX_GUI_PAGE_FILES must not exceed that, or the row
// lookup in thumb_grid runs past the table.
const VX_INT32 kBrowserRows[4] = {161, 338, 515, 692};
const VX_INT32 kPickerRows[4] = {252, 424, 596, 768};

struct Symbol {
    char c;
    const char *name;
};
// The names are the endings of the glyph files, so they must match the files' spelling and case.
const Symbol kSymbols[] = {
    {' ', "space"},
    {'!', "Exclamation"},
    {'"', "DoubleQuotation"},
    {'#', "sharp"},
    {'$', "dollar"},
    {'%', "percent"},
    {'&', "and"},
    {'\'', "Quotation"},
    {'(', "paren_L"},
    {')', "paren_R"},
    {'*', "asterisk"},
    {'+', "plus"},
    {',', "comma"},
    {'-', "hyphen"},
    {'.', "dot"},
    {'/', "slash"},
    {':', "colon"},
    {';', "semicolon"},
    {'<', "AngleBracket_L"},
    {'=', "equals"},
    {'>', "AngleBracket_R"},
    {'?', "Question"},
    {'@', "atsign"},
    {'[', "LeftSquareBracket"},
    {']', "RightSquareBracket"},
    {'^', "Caret"},
    {'_', "Underbar"},
    {'`', "AcuteAccent"},
    {'{', "LeftCurlyBrace"},
    {'|', "VerticalBar"},
    {'}', "RightCurlyBrace"},
    {'~', "Tilde"},
};

// Builds the file name from the character's class: 'A' gives Q40R_TEXT_b_Big_A.png, '7' gives
// Q40R_TEXT_b_7.png and '-' gives Q40R_TEXT_s_hyphen.png. It works on single bytes, so a UTF-8
// character of three bytes is drawn as three fallback glyphs.
std::string glyph_path(unsigned char c) {
    const std::string dir = VX_GUI_IMAGE_DIR "Q40R_TEXT_";
    if (c >= 'A' && c <= 'Z') return dir + "b_Big_" + char(c) + ".png";
    if (c >= 'a' && c <= 'z') return dir + "b_Small_" + char(c) + ".png";
    if (c >= '0' && c <= '9') return dir + "b_" + char(c) + ".png";
    for (const Symbol &s : kSymbols)
        if (s.c == char(c)) return dir + "s_" + s.name + ".png";
    return dir + "s_AngleBracket_R.png";  // backslash, control and non-ASCII characters
}

// Sets full alpha so that the fill is opaque; the brush colour and the alpha stay changed on the
// DC afterwards.
VX_VOID fill_black(HDC hdc, int x, int y, int w, int h) {
    SetBrushColor(hdc, 0xFF000000);
    SetMemDCAlpha(hdc, MEMDC_FLAG_SRCALPHA, 255);
    FillBox(hdc, x, y, w, h);
}

// The still picture's box on the screen for its shape, with black bars beside it.
VX_VOID fit_still(HDC hdc, const VX_INT8 *path, const BITMAP &bmp, int &x, int &y, int &w, int &h) {
    const VX_INT32 W = VX_INT32(bmp.bmWidth), H = VX_INT32(bmp.bmHeight);
    printf("FILE: source/main, LINE: %d:  The file %s Width = %d,Height = %d. \n\n", __LINE__, path, W, H);
    x = 0;
    y = 0;
    w = 1920;
    h = 1080;
    VX_INT32 s32Bar = 0;  // width of each black bar; 0 fills the screen
    // The shapes are matched exactly, in whole numbers, after a truncating division. A 4000 by
    // 3000 picture fails the first two tests (2250 and 7104), then 4000 / 4 * 3 is 3000, so the
    // bars are 240 and the picture is 1440 wide. A shape that matches none is stretched over the
    // full screen.
    if (H == (W / 16) * 9)
        s32Bar = 0;
    else if (H == (W / 9) * 16)
        s32Bar = 656;
    else if (H == (W / 4) * 3)
        s32Bar = 240;
    else if (H == (W / 3) * 4)
        s32Bar = 555;
    if (s32Bar == 0) return;
    x = s32Bar;
    w = 1920 - 2 * s32Bar;
    fill_black(hdc, 0, 0, s32Bar, 1080);
    fill_black(hdc, x + w, 0, 1920 - x - w, 1080);
}

// One grid of thumbnails: pictures and names while `full`, then the
// per-screen marks; rows is the grid's row table.
template <typename Marks>
VX_VOID thumb_grid(HDC hdc, const VX_INT32 *rows, bool full, Marks marks) {
    // Pages count from 1. This is the number of files from the start of this page to the end of
    // the listing, so a page past the end gives zero or less and draws nothing.
    const VX_INT32 s32OnPage = FileCount - VX_GUI_PAGE_FILES * (ThumbnailPage - 1);
    for (VX_INT32 n = 0; n < VX_GUI_PAGE_FILES && n < s32OnPage; ++n) {
        const VX_INT32 x = kGridX[n % 5], y = rows[n / 5];
        // Without `full` no file is opened and the pictures of an earlier paint stay; only the
        // marks are drawn again.
        if (full) {
            char path[sizeof ThumbPath[0]];
            memcpy(path, ThumbPath[n], sizeof path);  // the page's paths may lack their end
            path[sizeof path - 1] = '\0';
            // Opened only to learn whether the thumbnail exists; Vx_SHOW_Image opens the path
            // again by itself.
            const int fd = port_open(path, O_RDONLY);
            if (fd < 0) {
                MiniguiTest::Vx_SHOW_Image(hdc, VX_GUI_IMAGE_DIR "Q-40R_OSD_grey.png", x, y, kThumbW, kThumbH);
                // The 60 pixel icon is centred on the grey box: (288 - 60) / 2 is 114 and (162 -
                // 60) / 2 is 51.
                MiniguiTest::Vx_SHOW_Image(hdc,
                                           Play_Thumbnail == 1 ? VX_GUI_IMAGE_DIR "Q40R_ICON_Thumbnail_File_Movie.png"
                                                               : VX_GUI_IMAGE_DIR "Q40R_ICON_Thumbnail_File_Image.png",
                                           x + 114, y + 51, 60, 60);
                printf("FILE: source/main, LINE: %d: \n Failed to open\n\n", __LINE__);
            } else {
                port_close(fd);
                MiniguiTest::Vx_SHOW_Image(hdc, path, x, y, kThumbW, kThumbH);
            }
            // Drawn after the picture so that the name lies on top, and also for a missing
            // thumbnail, since it needs only the path.
            MiniguiTest::Vx_SHOW_FileName(hdc, path, x, y);
        }
        // The marks come last to lie over the picture; n is the place on this page, not in the
        // whole listing.
        marks(n, x, y);
    }
}

const char kCheckbox[] = VX_GUI_IMAGE_DIR "Q40R_ICON_Thumbnail_Checkbox.png";

// Free room of one medium against the least usable. A medium that does not
// answer is in error: the room of an earlier answer says nothing about it now.
VX_INT32 room_state(int (*query)(VX_MMC_MEM_S *), VX_MMC_MEM_S &rec, VX_INT32 s32Result, int line_err, const char *err,
                    const char *full) {
    // Queried into a local record so that a failed query cannot overwrite the last good answer.
    VX_MMC_MEM_S stNow;
    memset(&stNow, 0, sizeof stNow);
    if (query(&stNow) != 0) {
        printf("FILE: source/main, LINE: %d: \n %s \n\n", line_err, err);
        return 1;
    }
    rec = stNow;
    // Exactly 10240 still counts as no room. This test comes before s32Result is used, so a full
    // card gives 0 even when it is write-protected.
    if (rec.s32Available <= kMinRoomKb) {
        printf("FILE: source/main, LINE: %d: \n %s \n\n", __LINE__, full);
        return 0;
    }
    return s32Result;
}

}  // namespace

// Loads, draws and frees the picture within one call. A path that cannot be opened paints nothing
// and leaves what was on the screen; one that opens but does not decode blackens its box, or on
// the play screen sets fileerror instead.
VX_VOID MiniguiTest::Vx_SHOW_Image(HDC hdc, const VX_INT8 *path, int x, int y, int w, int h) {
    const int fd = port_open(path, O_RDONLY);
    if (fd < 0) {
        printf("FILE: source/main, LINE: %d:  The file name is %s Failed to open\n\n", __LINE__, path);
        return;
    }
    BITMAP stBitmap;
    if (LoadBitmapFromFile(hdc, &stBitmap, path) != ERR_BMP_OK) {
        printf("FILE: source/main, LINE: %d:  The file name is %s Failed to open\n\n", __LINE__, path);
        if (GUI == GUI_PLAYIMAGE)
            fileerror = 1;
        else
            fill_black(hdc, x, y, w, h);
        port_close(fd);
        return;
    }
    // On the play screen a picture other than these two is taken for the still itself: fit_still
    // replaces the caller's box, so an icon drawn through here would be stretched over the screen.
    if (GUI == GUI_PLAYIMAGE && strcmp(path, kLoading) != 0 && strcmp(path, kPlayEnd) != 0)
        fit_still(hdc, path, stBitmap, x, y, w, h);
    FillBoxWithBitmap(hdc, x, y, w, h, &stBitmap);
    UnloadBitmap(&stBitmap);
    port_close(fd);
}

VX_VOID MiniguiTest::Vx_TXTtoImage(HDC hdc, const VX_INT8 *text, int x, int y, int w, int h) {
    if (!text) return;
    char acText[kTextMax + 1];
    snprintf(acText, sizeof acText, "%s", text);
    const size_t len = strlen(acText);
    for (size_t i = 0; acText[i] != '\0'; ++i) {
        // A 17 character name is still drawn in full; from 18 on, x already stands after the
        // sixteenth glyph when the dots begin.
        if (GUI == GUI_MIRACAST && i == 16 && len > 17) {  // long peer names: 16 characters and three dots
            for (int k = 0; k < 3; ++k) Vx_SHOW_Image(hdc, VX_GUI_IMAGE_DIR "Q40R_TEXT_s_dot.png", x + k * w, y, w, h);
            return;
        }
        Vx_SHOW_Image(hdc, glyph_path(acText[i]).c_str(), x, y, w, h);
        x += w;
    }
}

// Draws the name over a thumbnail from ready-made pieces: a leading strip, a prefix picture,
// digits and an extension picture. IMAG0001.jpg takes 17 + 72 + 4 * 17 + 57 = 214 of the
// thumbnail's 288 pixels.
VX_VOID MiniguiTest::Vx_SHOW_FileName(HDC hdc, const VX_INT8 *path, int x, int y) {
    if (!path) return;
    char acPath[kTextMax + 1];
    snprintf(acPath, sizeof acPath, "%s", path);
    const char *name = strrchr(acPath, '/');
    name = name ? name + 1 : acPath;
    Vx_SHOW_Image(hdc, VX_GUI_IMAGE_DIR "Q-40R_OSD_J_23.png", x, y, 17, 54);
    x += 17;
    const size_t len = strlen(name);
    if (len < 9 || name[8] != '.' || (name[0] != 'I' && name[0] != 'M')) return;
    for (size_t j = 0; j < len; ++j) {
        const char c = name[j];
        // The prefix picture covers the first four characters at once. The letters after the first
        // match no branch below and draw nothing, so they do not move x.
        if (j == 0 && (strncmp(name, "IMAG", 4) == 0 || strncmp(name, "MOV_", 4) == 0)) {
            Vx_SHOW_Image(hdc, (std::string(kFileText) + (c == 'I' ? "IMAG" : "MOV") + ".png").c_str(), x, y, 72, 54);
            x += 72;
        } else if (c >= '0' && c <= '9') {
            Vx_SHOW_Image(hdc, (std::string(kFileText) + c + ".png").c_str(), x, y, 17, 54);
            x += 17;
        } else if (c == '.') {
            // On the photo side the third letter of the extension, at index 11, tells jpg from
            // jpeg. The test is for lower case, so another spelling leaves the extension out.
            const char *ext = nullptr;
            if (Play_Thumbnail == 1)
                ext = "mp4";
            else if (len > 11 && name[11] == 'g')
                ext = "jpg";
            else if (len > 11 && name[11] == 'e')
                ext = "jpeg";
            if (ext) Vx_SHOW_Image(hdc, (std::string(kFileText) + ext + ".png").c_str(), x, y, 57, 54);
            return;
        }
    }
}

VX_VOID MiniguiTest::Vx_SHOW_Thumb_PlayBack(HWND, HDC hdc) {
    thumb_grid(hdc, kBrowserRows, true, [](VX_INT32, VX_INT32, VX_INT32) {});
}

VX_VOID MiniguiTest::Vx_SHOW_Thumb_PBfile(HWND, HDC hdc) {
    thumb_grid(hdc, kBrowserRows, PlakBackFIRST == 1, [hdc](VX_INT32 n, VX_INT32 x, VX_INT32 y) {
        // The empty box is painted first on each pass, so a removed check disappears without the
        // thumbnail being drawn again.
        Vx_SHOW_Image(hdc, kCheckbox, x + 226, y + 100, 57, 57);
        if (Check[n] == 1) Vx_SHOW_Image(hdc, VX_GUI_IMAGE_DIR "Q40R_ICON_Check.png", x + 228, y + 102, 54, 54);
    });
}

VX_VOID MiniguiTest::Vx_SHOW_Thumb_ImgChoice(HWND, HDC hdc) {
    thumb_grid(hdc, kPickerRows, ImgChoiceFIRST == 1, [hdc](VX_INT32 n, VX_INT32 x, VX_INT32 y) {
        Vx_SHOW_Image(hdc, kCheckbox, x + 226, y + 100, 57, 57);
        VX_INT32(*slots)[2] = nullptr;
        VX_INT32 s32Slots = 0;
        // In other modes the slot count stays 0, so the null table is never read and only the
        // checkboxes show.
        if (MiniGuiMode == MODE_PINP) {
            slots = PINPBuffer;
            s32Slots = 2;
        } else if (MiniGuiMode == MODE_SPLIT) {
            slots = SplitBuffer;
            s32Slots = 4;
        }
        for (VX_INT32 k = 0; k < s32Slots; ++k) {
            // The second value is the file's index in the whole listing, counted from 0, so a mark
            // stays with its file when the page changes.
            if (slots[k][0] != 73 || slots[k][1] != n + VX_GUI_PAGE_FILES * (ThumbnailPage - 1)) continue;
            // Slots are shown from 1; with at most four of them the number stays a single digit
            // picture.
            const std::string digit = std::string(VX_GUI_IMAGE_DIR "Q40R_TEXT_b_") + char('1' + k) + ".png";
            Vx_SHOW_Image(hdc, digit.c_str(), x + 246, y + 102, 17, 54);
        }
    });
}

// Turns the focus frame's position back into a place on the page, the reverse of thumb_grid's
// layout. In the browser a frame at 1119, 515 is in the third row, base 10, and (1119 - 210) / 303
// is 3, giving 13. A height that matches no row counts as the first row.
VX_INT32 MiniguiTest::Vx_Get_FileNum() {
    const VX_INT32 *rows = GUI == GUI_IMAGECHOICE ? kPickerRows : kBrowserRows;
    VX_INT32 s32Base = 0;
    for (VX_INT32 r = 0; r < 4; ++r)
        if (Frame_dy == rows[r]) s32Base = 5 * r;
    // A frame off the grid (arrows, buttons) still names a place on the page.
    VX_INT32 s32Column = (Frame_dx - 210) / 303;
    if (s32Column < 0) s32Column = 0;
    if (s32Column > 4) s32Column = 4;
    printf("FILE: source/main, LINE: %d: \n Get filenum is %d \n\n", __LINE__, s32Base + s32Column);
    return s32Base + s32Column;
}

// Gives 0 for too little room, 1 for a medium that does not answer or a write-protected card, and
// 2 for a usable one.
VX_INT32 MiniguiTest::Vx_Get_MemoryState(int storage) {
    switch (storage) {
    case 0:
        return room_state(Vx_UDISK_Get_Info, stUDISKInfo, 2, __LINE__, "Get UDISK info error",
                          "UDISK available size < 10M");
    case 1: {
        VX_INT32 s32Result = 2;
        if (Vx_Mmc_Write_Protected() == 1) {
            printf("FILE: source/main, LINE: %d: \n SD card write protection \n\n", __LINE__);
            s32Result = 1;
        }
        // A protected card is still queried, so stMmcInfo is brought up to date and a failed query
        // or lack of room is still noticed.
        return room_state(Vx_Mmc_Get_Info, stMmcInfo, s32Result, __LINE__, "Get SD card info error",
                          "SD card available size < 10M");
    }
    case 2:
        return room_state(Vx_Usb_Get_Info, stUsbInfo, 2, __LINE__, "Get SD card info error",
                          "USB drive available size < 10M");
    default:
        return 2;
    }
}

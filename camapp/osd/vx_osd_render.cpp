// The on-screen menu's pages. Every picture is looked up through a bounded
// table: a copy outside its table (a white-balance code 4 has no picture, a
// value page may be reported at any row) draws nothing and is logged once per
// table, and the rest of the page is drawn.
#include "vx_osd_render.h"

#include <stdio.h>
#include <string.h>

#include "vx_bitmap.h"
#include "vx_region.h"
#include "vx_settings.h"
#include "vx_system_state.h"

namespace {

using H = VX_OSD_MENU_HDL_S;
using Op = VX_OSD_OP_S;

// Picture tables: entries ending in ".png" lie in the picture folder as
// named, the others are names of the menu language's pictures. An index
// outside a table names nothing (logged once per table).
typedef VX_PIC_TABLE_S Table;

// clang-format off
#define VX_LINE_NAMES(X)                                                                                   \
    X("Menu") X("Mirror") X("Microscope") X("Flicker") X("Miracast_Auto") X("Miracast") X("Resolution")     \
    X("DisplayRatio") X("AudioSwitching") X("AudioOutput") X("Volume") X("USBcamera")                       \
    X("StillimageQuality") X("VideoQuality") X("VideoMode") X("Timelapse") X("AutoOff") X("Language")       \
    X("Sdformat") X("USBformat") X("Angle") X("AutoStartup") X("AF") X("Digitalzoom") X("WB")               \
    X("ImageMode") X("ContourCorrection") X("Contrast") X("MF") X("Noise") X("AudioAtUVC")                  \
    X("ApplyFreezeToRecordedData") X("FreezeForAF") X("R1mode") X("Initialize") X("Info") X("Frequency")    \
    X("Ndfilter")
// clang-format on
#define VX_ITEM(n)  "SET-ITEM-" n,
// Adjacent literals join, so the entry Menu becomes SET-TITLE-Menu. Item and title names come from
// one list and so share their index, which is the menu line, with 36 and 37 for the two Flicker
// items.
#define VX_TITLE(n) "SET-TITLE-" n,
const VX_INT8 *const kItemNames[] = {VX_LINE_NAMES(VX_ITEM) ""};
const VX_INT8 *const kTitleNames[] = {VX_LINE_NAMES(VX_TITLE) "SET-TITLE-Set"};
constexpr VX_INT32 kTitleSet = 38;  // the list page's title, after the 38 names

// In the value tables from here on the index is the display copy itself, so the order of the names
// has to follow the values of the setting.
const VX_INT8 *const kMenuNames[] = {"Menu1", "Menu2"};
const VX_INT8 *const kOffOnNames[] = {"OFF", "ON"};
const VX_INT8 *const kHzNames[] = {"50Hz", "60Hz"};
const VX_INT8 *const kRatioNames[] = {"Normal16-9", "Full4-3"};
const VX_INT8 *const kMicNames[] = {"mic1", "mic2"};
const VX_INT8 *const kAudioOutNames[] = {"AudioOutput1", "AudioOutput2"};
const VX_INT8 *const kUsbNames[] = {"USBCameraMode1", "USBCameraMode2", "USBCameraMode3"};
// Has the length of kUsbNames but repeats the second name, so a copy of 2 shows the same picture
// as 1.
const VX_INT8 *const kUsbJapNames[] = {"USBCameraMode1", "USBCameraMode2", "USBCameraMode2"};
const VX_INT8 *const kStillNames[] = {"Quality3", "Quality2"};
const VX_INT8 *const kVideoQNames[] = {"Quality1", "Quality2", "Quality3", "Quality4", "Quality5"};
const VX_INT8 *const kVideoModeNames[] = {"REC1", "REC2"};
const VX_INT8 *const kLapseNames[] = {"01min", "10min", "30min", "1hour", "3hour", "6hour"};
const VX_INT8 *const kAutoOffNames[] = {"OFF", "30min", "1hour", "2hour", "3hour"};
const VX_INT8 *const kAngleNames[] = {"Angle90", "Angle180"};
const VX_INT8 *const kAfNames[] = {"Onepush", "ZOOMsync"};
const VX_INT8 *const kWbNames[] = {"AUTO", "FluorescentLight", "Indoor", "Outdoor"};
const VX_INT8 *const kPictureNames[] = {"Normal", "BW", "DLP", "ColorEmphasis"};
const VX_INT8 *const kAudioUvcNames[] = {"UVCaudio1", "UVCaudio2"};
// A table may mix both sorts of entry: AUTO is looked up by language, the other three are fixed
// pictures.
const VX_INT8 *const kResolutionNames[] = {"AUTO", "Q40R_HD_ALL.png", "Q40R_UHD_ALL.png", "Q40R_FHD_ALL.png"};
const VX_INT8 *const kLanguageNames[] = {"Q40R_Language_J.png", "Q40R_Language_E.png", "Q40R_Language_D.png",
                                         "Q40R_Language_F.png", "Q40R_Language_C.png"};
const VX_INT8 *const kNoYesNames[] = {"NO", "YES"};
const VX_INT8 *const kInfoNames[] = {"ProductName", "FWver", "Destination", "Macaddress"};
const VX_INT8 *const kMessageNames[] = {"Message_Format",
                                        "Dialog01",
                                        "Message_Initialize",
                                        "Message_R1mode",
                                        "Message_R1mode2",
                                        "Message_LinkSet_RecDateFreezfunc",
                                        "Message_LinkSet_DegitalZoom"};
// Digit d stands at index d, so the results of digits serve directly as table indexes.
const VX_INT8 *const kDigitNames[] = {
    "Q40R_TEXT_s_0.png", "Q40R_TEXT_s_1.png", "Q40R_TEXT_s_2.png", "Q40R_TEXT_s_3.png", "Q40R_TEXT_s_4.png",
    "Q40R_TEXT_s_5.png", "Q40R_TEXT_s_6.png", "Q40R_TEXT_s_7.png", "Q40R_TEXT_s_8.png", "Q40R_TEXT_s_9.png"};

Table kItems = VX_PIC_TABLE("menu item", kItemNames);
Table kTitles = VX_PIC_TABLE("menu title", kTitleNames);
Table kMenu = VX_PIC_TABLE("menu mode", kMenuNames);
Table kOffOn = VX_PIC_TABLE("off/on", kOffOnNames);
Table kHz = VX_PIC_TABLE("frequency", kHzNames);
Table kRatio = VX_PIC_TABLE("display ratio", kRatioNames);
Table kMic = VX_PIC_TABLE("microphone", kMicNames);
Table kAudioOut = VX_PIC_TABLE("audio output", kAudioOutNames);
Table kUsb = VX_PIC_TABLE("USB camera", kUsbNames);
Table kUsbJap = VX_PIC_TABLE("USB camera", kUsbJapNames);
Table kStill = VX_PIC_TABLE("still quality", kStillNames);
Table kVideoQ = VX_PIC_TABLE("video quality", kVideoQNames);
Table kVideoMode = VX_PIC_TABLE("video mode", kVideoModeNames);
Table kLapse = VX_PIC_TABLE("time-lapse", kLapseNames);
Table kAutoOff = VX_PIC_TABLE("auto-off", kAutoOffNames);
Table kAngle = VX_PIC_TABLE("angle", kAngleNames);
Table kAf = VX_PIC_TABLE("AF", kAfNames);
Table kWb = VX_PIC_TABLE("WB", kWbNames);
Table kPicture = VX_PIC_TABLE("picture mode", kPictureNames);
Table kAudioUvc = VX_PIC_TABLE("audio at USB", kAudioUvcNames);
Table kResolution = VX_PIC_TABLE("resolution", kResolutionNames);
Table kLanguage = VX_PIC_TABLE("menu language", kLanguageNames);
Table kNoYes = VX_PIC_TABLE("no/yes", kNoYesNames);
Table kInfo = VX_PIC_TABLE("information", kInfoNames);
Table kMessages = VX_PIC_TABLE("message", kMessageNames);
Table kDigits = VX_PIC_TABLE("digit", kDigitNames);
// These values must match the order of kMessageNames; the entry at index 1 has no constant here.
enum { MSG_FORMAT = 0, MSG_INITIALIZE = 2, MSG_R1 = 3, MSG_R1_RESTART = 4, MSG_FREEZE = 5, MSG_DZOOM = 6 };

const char kBackground[] = "Q40R_bg_Window.png";
const char kCheck[] = "Q40R_ICON_Check.png";
const char kBack[] = "Q40R_ICON_MenuBACK.png";
const char kEnd[] = "Q40R_ICON_MenuEND.png";
const char kPageDown[] = "Q40R_ICON_SetMenu_Page-DOWN.png";
const char kPageUp[] = "Q40R_ICON_SetMenu_Page-UP.png";

bool ends_png(const char *s) {
    const size_t n = strlen(s);
    // The length is tested first because s + n - 4 would point before the string for a name
    // shorter than four characters.
    return n >= 4 && strcmp(s + n - 4, ".png") == 0;
}

std::string plain(const char *name) {
    VX_INT8 buf[256];
    // The path is copied into the returned string, so nothing refers to buf once the function
    // ends.
    return vx_plain_image(buf, sizeof buf, name);
}

// The path of entry idx in the menu language, or "" where there is none.
std::string lookup(Table &t, VX_INT32 idx, VX_INT32 lang) {
    // Language 0 swaps the USB table here, recognised by its address, so callers pass kUsb for
    // every language.
    const VX_INT8 *e = vx_pic_entry(lang == 0 && &t == &kUsb ? &kUsbJap : &t, idx);
    if (!e) return "";
    if (ends_png(e)) return plain(e);
    VX_INT8 buf[256];
    return vx_lang_image(buf, sizeof buf, e, lang);
}

// Collects drawing operations in paint order, later ones landing on top of earlier ones. The
// record is held by reference, so it must outlive the page and stay unchanged while the page is
// built.
struct Page {
    const H &h;
    VX_INT32 lang;
    VX_OSD_PLAN ops;

    VX_VOID pic(Op::Kind k, const std::string &path, VX_INT32 x, VX_INT32 y) {
        // An entry without a picture drops out here, since lookup gives it an empty path. Text,
        // frame and corner operations do not pass this test.
        if (!path.empty()) ops.push_back(Op{k, path, x, y, 0});
    }
    VX_VOID half(Table &t, VX_INT32 idx, VX_INT32 x, VX_INT32 y) { pic(Op::HALF, lookup(t, idx, lang), x, y); }
    VX_VOID icon(const char *name, VX_INT32 x, VX_INT32 y) { pic(Op::HALF, plain(name), x, y); }
    VX_VOID text(const std::string &s, VX_INT32 x, VX_INT32 y) { ops.push_back(Op{Op::TEXT, s, x, y, 0}); }
    VX_VOID frame(VX_INT32 x, VX_INT32 y, VX_INT32 h) { ops.push_back(Op{Op::FRAME, "", x, y, h}); }
    VX_VOID corner() { ops.push_back(Op{Op::CORNER, "", 0, 0, 0}); }

    // A column of choices at x, y0 + 42 j with the check mark on row cur.
    VX_VOID choices(Table &t, VX_INT32 n, VX_INT32 y0, VX_INT32 x, VX_INT32 cur) {
        for (VX_INT32 j = 0; j < n; j++) half(t, j, x, y0 + 42 * j);
        // The mark comes after the rows so that it lies on top. In a column starting at 75, row 3
        // has its mark at y 201. A cur outside the rows, such as -1, gives no mark.
        if (cur >= 0 && cur < n) pic(Op::QUARTER, plain(kCheck), 397, y0 + 42 * cur);
    }
    // A number's digits: one at x_one, or two at x1 and x2.
    VX_VOID number(const std::vector<VX_INT32> &d, Op::Kind k, VX_INT32 x1, VX_INT32 x2, VX_INT32 x_one, VX_INT32 y) {
        // An empty list adds nothing, which is how digits reports a value it has no digits for.
        if (d.size() == 1) pic(k, lookup(kDigits, d[0], lang), x_one, y);
        if (d.size() == 2) {
            pic(k, lookup(kDigits, d[0], lang), x1, y);
            pic(k, lookup(kDigits, d[1], lang), x2, y);
        }
    }
};

// The digits a number line shows for its copy.
std::vector<VX_INT32> digits(VX_INT32 line, VX_INT32 v) {
    // Each result is an index into kDigits: volume 10 gives 1 and 0, contour 12 gives 1 and 2,
    // contrast 20 gives 2 and 0.
    switch (line) {
    case VX_OSD_VOLUME:
        if (v <= 9) return {v};
        if (v == 10) return {1, 0};
        return {};
    case VX_OSD_CONTOUR:
        if (v >= 1 && v <= 9) return {v};
        if (v >= 10 && v <= 15) return {1, v % 10};
        return {};
    case VX_OSD_CONTRAST:
        if (v <= 9) return {v};
        // Contrast has no upper test: a copy of 150 gives 15 and 0, and since 15 is outside the
        // digit table only the 0 is drawn.
        return {v / 10, v % 10};
    case VX_OSD_NOISE:
        if (v <= 5) return {v};
        return {};
    default:
        return {};
    }
}

// These lines are drawn digit by digit and therefore have no entry in values_of.
bool is_number(VX_INT32 line) {
    return line == VX_OSD_VOLUME || line == VX_OSD_CONTOUR || line == VX_OSD_CONTRAST || line == VX_OSD_NOISE;
}

// The value table of a line's choices, or null.
Table *values_of(VX_INT32 line) {
    // The case numbers are menu lines and must stay in step with kLines. Null is the answer for
    // number lines, actions, Flicker, the confirm lines, Info and the corner.
    switch (line) {
    case 0:
        return &kMenu;
    case 4:
    case 21:
    case 23:
    case 28:
    case 31:
    case 32:
    case 33:
        return &kOffOn;
    case 6:
        return &kResolution;
    case 7:
        return &kRatio;
    case 8:
        return &kMic;
    case 9:
        return &kAudioOut;
    case 11:
        return &kUsb;
    case 12:
        return &kStill;
    case 13:
        return &kVideoQ;
    case 14:
        return &kVideoMode;
    case 15:
        return &kLapse;
    case 16:
        return &kAutoOff;
    case 17:
        return &kLanguage;
    case 20:
        return &kAngle;
    case 22:
        return &kAf;
    case 24:
        return &kWb;
    case 25:
        return &kPicture;
    case 30:
        return &kAudioUvc;
    default:
        return nullptr;
    }
}

VX_VOID list_page(Page &p) {
    const H &h = p.h;
    p.half(kTitles, kTitleSet, 0, 0);
    p.icon(kEnd, 609, 3);
    // The page is read from s8MenuPage and not worked out from the line, so the list stays put
    // while the corner is selected.
    const VX_INT32 page = h.s8MenuPage;
    if (page < 1 || page > 4) return;
    const VX_INT32 rows = page == 4 ? 6 : 10;
    for (VX_INT32 i = 0; i < rows; i++) {
        const VX_INT32 line = 10 * (page - 1) + i, y = 38 + 32 * i;
        p.half(kItems, line, 90, y);
        if (is_number(line)) {
            // The list shows the noise level as one digit whatever it is.
            const VX_INT32 v = Vx_Osd_Copy(&h, line, 0);
            // A noise level of 7 shows here although digits would give nothing for it; above 9 it
            // is outside the digit table and is not drawn.
            p.number(line == VX_OSD_NOISE ? std::vector<VX_INT32>{v} : digits(line, v), Op::HALF, 370, 383, 370, y);
        } else if (Table *t = values_of(line)) {
            // Lines 34 and 35 and the actions show no value; the choices
            // show their copy's picture (line 11 with three per language).
            p.half(*t, Vx_Osd_Copy(&h, line, 0), 370, y);
        }
    }
}

VX_VOID value_page(Page &p) {
    const H &h = p.h;
    const VX_INT32 line = h.s32Line;
    p.half(kTitles, line, 0, 0);
    p.icon(kBack, 609, 3);
    // Lines without a copy give -1, which no row of a column matches.
    const VX_INT32 cur = Vx_Osd_Copy(&h, line, 0);
    switch (line) {
    case VX_OSD_MIRROR:
    case VX_OSD_MICROSCOPE:
    case VX_OSD_MIRACAST:
        return;
    case VX_OSD_FLICKER:
        // Flicker shows its two items like a short list with their values; they are changed one
        // level down.
        p.half(kItems, VX_OSD_LINE_FREQ, 90, 166);
        p.half(kItems, VX_OSD_LINE_ND, 90, 198);
        p.half(kHz, h.s8Frequency, 370, 166);
        p.half(kOffOn, h.bNDFilter, 370, 198);
        return;
    case VX_OSD_VOLUME:
    case VX_OSD_CONTOUR:
    case VX_OSD_CONTRAST:
    case VX_OSD_NOISE:
        p.icon(kPageUp, 305, 113);
        p.icon(kPageDown, 305, 217);
        // Two digits stand at 302 and 319; a single one goes to 312, between those places.
        p.number(digits(line, cur), Op::FULL, 302, 319, 312, 153);
        return;
    case VX_OSD_SDFORMAT:
    case VX_OSD_USBFORMAT:
    case VX_OSD_INITIALIZE:
        p.half(kMessages, line == VX_OSD_INITIALIZE ? MSG_INITIALIZE : MSG_FORMAT, 163, 117);
        // The -1 leaves out the check mark, since a question has no stored answer to show.
        p.choices(kNoYes, 2, 159, 230, -1);
        return;
    case VX_OSD_DIGITALZOOM:
    case VX_OSD_RECFREEZE:
    case VX_OSD_R1MODE:
        // These pages carry a message above their rows, so they do not use the general layout at
        // the end.
        p.choices(kOffOn, 2, 159, 230, cur);
        if (line == VX_OSD_R1MODE)
            p.half(kMessages, MSG_R1, 163, 117);
        else
            p.half(kMessages, line == VX_OSD_RECFREEZE ? MSG_FREEZE : MSG_DZOOM, 163, 90);
        return;
    case VX_OSD_INFO: {
        // The texts come from the system data and not from the display copies, so this page
        // depends on more than the menu record.
        const VX_OSD_DATA_S &osd = g_stSystemData.stOsdData[VX_DATA_CURRENT];
        // strnlen stops at the size of the array, so a field filled to its last byte without a
        // terminator is not read past its end.
        const std::string texts[4] = {
            g_stSystemState.s32FwVariant == 1 ? "PX-40K" : "Q-40K",
            std::string(osd.as8Version, strnlen(osd.as8Version, sizeof osd.as8Version)),
            std::string(osd.as8Nation, strnlen(osd.as8Nation, sizeof osd.as8Nation)),
            std::string(g_stSystemState.as8MacAttr,
                        strnlen(g_stSystemState.as8MacAttr, sizeof g_stSystemState.as8MacAttr)),
        };
        for (VX_INT32 v = 0; v < 4; v++) {
            p.half(kInfo, v, 184, 117 + 42 * v);
            p.text(texts[v], 364, 117 + 42 * v);
        }
        return;
    }
    default:
        break;
    }
    Table *t = values_of(line);
    // A position report may name the corner as the line. It has no table, so the page then shows
    // the back icon and no rows.
    if (!t) return;
    // The row count follows the menu's line table and not the picture table: the USB camera table
    // has three names, but its page offers two rows.
    const VX_INT32 n = Vx_Osd_LastValue(line) + 1;
    // Two rows start at y 159. Longer columns start at 75, which puts the sixth row of Timelapse
    // at 285.
    if (n == 2)
        p.choices(*t, 2, 159, 217, cur);
    else
        p.choices(*t, n, 75, 217, cur);
}

VX_VOID sub_page(Page &p) {
    const H &h = p.h;
    p.icon(kBack, 609, 3);
    // R1 mode uses the sub level for this notice alone and gets no title.
    if (h.s32Line == VX_OSD_R1MODE) p.half(kMessages, MSG_R1_RESTART, 163, 159);
    if (h.s32Line == VX_OSD_FLICKER && (h.s32Value == 0 || h.s32Value == 1)) {
        p.half(kTitles, h.s32Value == 0 ? VX_OSD_LINE_FREQ : VX_OSD_LINE_ND, 0, 0);
        // s32Value doubles as the item number for Vx_Osd_Copy, so the check mark follows the
        // frequency on 0 and the ND filter on 1.
        p.choices(h.s32Value == 0 ? kHz : kOffOn, 2, 159, 217, Vx_Osd_Copy(&h, VX_OSD_FLICKER, h.s32Value));
    }
}

// The frame of the selected position; none where the page has no row for it.
VX_VOID selection(Page &p) {
    const H &h = p.h;
    const VX_INT32 line = h.s32Line;
    switch (h.s8MenuLevel) {
    case VX_OSD_LEVEL_LIST:
        if (line == VX_OSD_CORNER) return p.corner();
        if (line >= 0 && line < VX_OSD_LINES) p.frame(90, 38 + 32 * (line % 10), 29);
        return;
    case VX_OSD_LEVEL_VALUE: {
        const VX_INT32 v = h.s32Value;
        // Info has no row to select, so the frame sits on the corner icon whatever the value is.
        if (v == VX_OSD_CORNER || line == VX_OSD_INFO) return p.corner();
        if (line < 0 || line >= VX_OSD_LINES || v < 0 || v > Vx_Osd_LastValue(line)) return;
        // The last position of these lines is 0, so a value of 0 passes the test above and they
        // need one of their own.
        if (line == VX_OSD_MIRROR || line == VX_OSD_MICROSCOPE || line == VX_OSD_MIRACAST) return;
        if (line == VX_OSD_FLICKER) return p.frame(90, 166 + 32 * v, 29);
        // Value 0 frames the upper arrow at y 113 and value 1 the lower one at 217.
        if (is_number(line)) return p.frame(305, v == 0 ? 113 : 217, 32);
        if (line == VX_OSD_SDFORMAT || line == VX_OSD_USBFORMAT || line == VX_OSD_INITIALIZE)
            return p.frame(230, 159 + 42 * v, 39);
        // In the longer columns the frame begins 3 above its row: row 2 is drawn at 159 and framed
        // at 156.
        if (Vx_Osd_LastValue(line) > 1) return p.frame(217, 72 + 42 * v, 39);
        return p.frame(217, 159 + 42 * v, 39);
    }
    case VX_OSD_LEVEL_SUB:
        if (h.s32Sub == VX_OSD_CORNER) return p.corner();
        if ((h.s32Value == 0 || h.s32Value == 1) && (h.s32Sub == 0 || h.s32Sub == 1))
            p.frame(217, 159 + 42 * h.s32Sub, 39);
        return;
    default:
        return;
    }
}

}  // namespace

// Builds the list of operations and paints nothing. The background goes in first and the selection
// last, so that the frame lies on top; an unknown level leaves just the background. A caller that
// passes the shared record must hold the display lock.
VX_OSD_PLAN Vx_Osd_MenuPlan(const VX_OSD_MENU_HDL_S *pstHdl) {
    Page p{*pstHdl, pstHdl->s8Language, {}};
    p.icon(kBackground, 0, 0);
    switch (pstHdl->s8MenuLevel) {
    case VX_OSD_LEVEL_LIST:
        list_page(p);
        break;
    case VX_OSD_LEVEL_VALUE:
        value_page(p);
        break;
    case VX_OSD_LEVEL_SUB:
        sub_page(p);
        break;
    default:
        break;
    }
    selection(p);
    return p.ops;
}

// Results of the drawing calls are not looked at, so a picture that fails does not stop the ones
// after it.
VX_VOID Vx_Osd_DrawPlan(const VX_OSD_PLAN &plan) {
    for (const Op &op : plan) {
        switch (op.eKind) {
        case Op::HALF:
            vx_draw_image(op.strArg.c_str(), op.s32X, op.s32Y);
            break;
        case Op::QUARTER:
        case Op::FULL:
            // QUARTER, used for check marks, passes flag 1; FULL, used for the digits of a value
            // page, passes 0.
            vx_change_image(op.strArg.c_str(), op.s32X, op.s32Y, op.eKind == Op::QUARTER ? 1 : 0);
            break;
        case Op::TEXT:
            vx_draw_txt(op.strArg.c_str(), op.s32X, op.s32Y);
            break;
        case Op::FRAME:
            vx_draw_frame(vx_screen_surface(), op.s32X, op.s32Y, op.s32H);
            break;
        case Op::CORNER:
            vx_draw_corner_frame(vx_screen_surface());
            break;
        }
    }
}

VX_INT32 vx_draw_menu(VX_VOID) {
    std::lock_guard<std::recursive_mutex> lk(vx_osd_mutex());
    // One lock spans planning and drawing, so the position and copies cannot change in between.
    // The region update is left to the caller.
    Vx_Osd_DrawPlan(Vx_Osd_MenuPlan(&stOsdMenuHdl));
    return VX_SUCCESS;
}

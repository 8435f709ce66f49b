// The settings menu's three layers: the item list with the current values,
// one item's value rows (or stepper, or the information page), and the two
// flicker sub-items; layers 2 and 3 send the chosen setting to the camera.
#include <string.h>

#include <atomic>

#include "vx_gui_object.h"
#include "vx_gui_data.h"
#include "vx_gui_fifo.h"
#include "vx_gui_menu.h"
#include "vx_gui_state.h"

namespace {

// A value table: picture stems in the language's folder, or whole names
// ending in ".png" shared by every language; "" draws nothing.
struct Table {
    // The identifier as text, filled in by VX_TABLE; it goes to Vx_Gui_Index along with the value
    // being looked up.
    const VX_INT8 *name;
    int count;
    const VX_INT8 *const *entries;
};

// Defines two constants per table, the entry array and the Table pointing at it. The count comes
// from the array's size, so a value is added by adding its entry; the position of an entry is the
// value it stands for, which makes the order part of the camera codes.
#define VX_TABLE(id, ...)                          \
    const VX_INT8 *const id##_e[] = {__VA_ARGS__}; \
    const Table id = {#id, int(sizeof id##_e / sizeof id##_e[0]), id##_e}

VX_TABLE(Q40R_Menu, "Menu1", "Menu2");
VX_TABLE(Q40R_OnOff, "OFF", "ON");
VX_TABLE(Q40R_Resolv, "AUTO", "Q40R_HD_ALL.png", "Q40R_UHD_ALL.png", "Q40R_FHD_ALL.png");
// The empty entries keep values 2 to 4 inside the count, so they pass the index check and
// entry_picture then gives no picture for them.
VX_TABLE(Q40R_Proportion, "Normal16-9", "Full4-3", "", "", "");
VX_TABLE(Q40R_Vol, "mic1", "mic2");
VX_TABLE(Q40R_AudioOut, "AudioOutput1", "AudioOutput2");
VX_TABLE(Q40R_UsbCamera, "USBCameraMode1", "USBCameraMode2");
VX_TABLE(Q40R_Quality_Image, "Quality3", "Quality2");
VX_TABLE(Q40R_Quality_Video, "Quality1", "Quality2", "Quality3", "Quality4", "Quality5");
VX_TABLE(Q40R_REC, "REC1", "REC2");
VX_TABLE(Q40R_Timeplus, "01min", "10min", "30min", "1hour", "3hour", "6hour");
VX_TABLE(Q40R_AutoOFF, "OFF", "30min", "1hour", "2hour", "3hour", "");
VX_TABLE(Q40R_Language, "Q40R_Language_J.png", "Q40R_Language_E.png", "Q40R_Language_D.png", "Q40R_Language_F.png",
         "Q40R_Language_C.png");
VX_TABLE(Q40R_Angle, "Angle90", "Angle180");
VX_TABLE(Q40R_AFMode, "Onepush", "ZOOMsync");
VX_TABLE(Q40R_WB, "AUTO", "FluorescentLight", "Indoor", "Outdoor");
VX_TABLE(Q40R_ImageMode, "Normal", "BW", "DLP", "ColorEmphasis");
VX_TABLE(Q40R_UVCVoice, "UVCaudio1", "UVCaudio2");
VX_TABLE(Q40R_Other, "NO", "YES");
VX_TABLE(Q40R_Hz, "50Hz", "60Hz");
// This table and the next hold plain words that draw_info writes as text, not picture stems.
VX_TABLE(Q40R_Destination, "JAPAN", "EUROPE", "NORTH AMERICA", "SINGAPORE", "MALAYSIA");
VX_TABLE(Q40R_ProductName, "Q-40K", "PX-40K");

// The 36 lines and the two flicker sub-items: their picture names.
const VX_INT8 *const kItems[38] = {"Menu",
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

// A line's value: the table it is drawn from, its variable, the code its
// value is sent with (code + value; 0 none), and for a number its range.
struct Line {
    // The pointer is also compared as an identity: lines sharing Q40R_Other are treated as yes/no
    // questions by layers 1 and 2.
    const Table *table;  // null: a number (small digits) or no value
    // Null where the line holds no setting: layer 1 then shows no value, and layer 2 draws no
    // check mark and sends nothing by the general rule.
    std::atomic<VX_INT32> *var;
    // The values of one line take consecutive codes, so the variable must stay in its range.
    // Volume 10 sends 3074 + 10 = 3084, and 3085 already belongs to VideoQuality 0.
    int code;
    int lo, hi;  // numbers only
    bool upper;  // value rows start at y 435 (else 519)
};

// Runs parallel to the first 36 names of kItems: the index is the line number in both. Inserting
// or moving a row means changing kItems, kLineR1, kLineInfo, the numbered cases in layer 2 and the
// line tests in layer 1 along with it.
const Line kLines[36] = {
    {&Q40R_Menu, &Menu, 3057, 0, 0, false},
    {nullptr, nullptr, 0, 0, 0, false},
    {nullptr, nullptr, 0, 0, 0, false},
    {nullptr, nullptr, 0, 0, 0, false},
    {&Q40R_OnOff, &Miracast_Auto, 3059, 0, 0, false},
    {nullptr, nullptr, 0, 0, 0, false},
    {&Q40R_Resolv, &Resolution, 3065, 0, 0, true},
    {&Q40R_Proportion, &DisplayRatio, 3070, 0, 0, false},
    {&Q40R_Vol, &AudioSwitching, 3072, 0, 0, false},
    {&Q40R_AudioOut, &AudioOut, 3203, 0, 0, false},
    {nullptr, &Volume, 3074, 0, 10, false},
    {&Q40R_UsbCamera, &UsbCamera, 3244, 0, 0, false},
    {&Q40R_Quality_Image, &ImageQuality, 3209, 0, 0, false},
    {&Q40R_Quality_Video, &VideoQuality, 3085, 0, 0, true},
    {&Q40R_REC, &REC, 3090, 0, 0, false},
    {&Q40R_Timeplus, &Timelapse, 3092, 0, 0, true},
    {&Q40R_AutoOFF, &AutoOff, 3098, 0, 0, true},
    {&Q40R_Language, &Language, 3103, 0, 0, true},
    {&Q40R_Other, nullptr, 0, 0, 0, false},
    {&Q40R_Other, nullptr, 0, 0, 0, false},
    {&Q40R_Angle, &Angle, 3108, 0, 0, false},
    {&Q40R_OnOff, &AutoStartup, 3110, 0, 0, false},
    {&Q40R_AFMode, &AF, 3112, 0, 0, false},
    {&Q40R_OnOff, &Digitalzoom, 3114, 0, 0, false},
    {&Q40R_WB, &WB, 3116, 0, 0, true},
    {&Q40R_ImageMode, &VideoMode, 3211, 0, 0, true},
    {nullptr, &ContourCorrection, 3225, 1, 15, false},
    {nullptr, &Contrast, 3137, 0, 20, false},
    {&Q40R_OnOff, &MF, 3158, 0, 0, false},
    {nullptr, &Noise, 3160, 0, 5, false},
    {&Q40R_UVCVoice, &UVCVoice, 3250, 0, 0, false},
    {&Q40R_OnOff, &RECFreeze, 3256, 0, 0, false},
    {&Q40R_OnOff, &DoubleAF, 3258, 0, 0, false},
    {&Q40R_OnOff, &R1, 0, 0, 0, false},
    {&Q40R_Other, nullptr, 0, 0, 0, false},
    {nullptr, nullptr, 0, 0, 0, false},
};

// This row has code 0 because layer 2 sends it in a branch of its own, with 3207 + R1.
const int kLineR1 = 33;
const int kLineInfo = 35;

// Turns a value into a picture path, or "" when the index is refused or the entry is empty. In
// Q40R_Resolv, value 0 gives "AUTO" from the language's folder and value 1 gives the shared
// Q40R_HD_ALL.png.
std::string entry_picture(const Table &t, VX_INT32 s32Value) {
    const VX_INT32 i = Vx_Gui_Index(s32Value, t.count, t.name);
    if (i < 0 || t.entries[i][0] == '\0') return "";
    const size_t n = strlen(t.entries[i]);
    // The length test comes first because n - 4 would point before the start of a short stem such
    // as "ON".
    if (n > 4 && strcmp(t.entries[i] + n - 4, ".png") == 0) return Vx_Gui_Picture(t.entries[i]);
    return Vx_Gui_LangPicture(t.entries[i]);
}

// Joins a prefix and an item name: "SET-ITEM-" with 3 gives "SET-ITEM-Flicker". Indexes 36 and 37
// are the flicker sub-items, and callers pass -1 when they have no valid line.
std::string item_picture(const VX_INT8 *ps8Kind, int s32Index) {
    const VX_INT32 i = Vx_Gui_Index(s32Index, 38, "Q40R_SET_ITEM");
    return i < 0 ? "" : Vx_Gui_LangPicture(std::string(ps8Kind) + kItems[i]);
}

// A number in small digits 17 x 48: one digit centred, two side by side.
VX_VOID draw_number(HDC hdc, const Line &l) {
    // Read once, so the range check and both digits work on the same value even if the variable
    // changes meanwhile.
    const VX_INT32 v = l.var->load();
    // The value is shifted to count from 0 before the check: ContourCorrection runs 1 to 15, so 15
    // is checked as index 14 of 15.
    if (Vx_Gui_Index(v - l.lo, l.hi - l.lo + 1, "Q40R_Num") < 0 || (v == 0 && l.lo > 0)) return;
    char name[32];
    if (v < 10) {
        snprintf(name, sizeof name, "Q40R_TEXT_s_%d.png", int(v));
        Vx_Gui_Draw(hdc, Vx_Gui_Picture(name), 952, 513, 17, 48);
        return;
    }
    // Tens on the left, units directly beside them: 15 puts "1" at x 942 and "5" at 959, 17 pixels
    // further on.
    snprintf(name, sizeof name, "Q40R_TEXT_s_%d.png", int(v / 10));
    Vx_Gui_Draw(hdc, Vx_Gui_Picture(name), 942, 513, 17, 48);
    snprintf(name, sizeof name, "Q40R_TEXT_s_%d.png", int(v % 10));
    Vx_Gui_Draw(hdc, Vx_Gui_Picture(name), 959, 513, 17, 48);
}

// A line's current value in layer 1.
VX_VOID draw_value(HDC hdc, int line, int y) {
    const Line &l = kLines[line];
    if (!l.var) return;
    if (l.table) {
        Vx_Gui_Draw(hdc, entry_picture(*l.table, l.var->load()), 1010, y, 180, 27);
        return;
    }
    char name[32];
    const VX_INT32 v = l.var->load();
    // Checks against 0 to 20 for every number line, not the line's own range; 20 is the highest
    // limit in kLines (Contrast). A line with a higher limit needs this count raised and pictures
    // to match.
    if (Vx_Gui_Index(v, 21, "Q40R_Num") < 0) return;
    // Here a number is one ready picture with two digits in its name, 7 being Q40R_07_J.png,
    // unlike the separate digits of the stepper.
    snprintf(name, sizeof name, "Q40R_%02d_J.png", int(v));
    Vx_Gui_Draw(hdc, Vx_Gui_Picture(name), 1010, y, 180, 27);
}

VX_VOID draw_text(HDC hdc, const VX_INT8 *ps8Text, int x, int y) {
    MiniguiTest::Vx_TXTtoImage(hdc, ps8Text, x, y, 9, 30);
}

// The information page: product, firmware, destination and address; the
// region digit is character 10 of the firmware text.
VX_VOID draw_info(HDC hdc) {
    const VX_INT8 *ps8Fw = VX_Get_FWver();
    // A firmware text of 10 characters or fewer has no region digit and gives -1. A character that
    // is no digit gives a number outside the table, 'A' for instance 17.
    const VX_INT32 s32Region = strlen(ps8Fw) > 10 ? VX_INT32(ps8Fw[10]) - '0' : -1;
    const VX_INT8 *const apLabels[] = {"ProductName", "FWver", "Destination", "Macaddress"};
    for (int i = 0; i < 4; ++i) Vx_Gui_Draw(hdc, Vx_Gui_LangPicture(apLabels[i]), 824, 477 + 42 * i, 180, 27);
    // Region 2 (NORTH AMERICA) selects PX-40K; the other regions, an unknown one included, show
    // Q-40K.
    draw_text(hdc, Q40R_ProductName.entries[s32Region == 2 ? 1 : 0], 1004, 477);
    draw_text(hdc, ps8Fw, 1004, 519);
    // With an unknown region the label stays and its value is left blank.
    const VX_INT32 d = Vx_Gui_Index(s32Region, Q40R_Destination.count, "Destination");
    if (d >= 0) draw_text(hdc, Q40R_Destination.entries[d], 1004, 561);
    draw_text(hdc, VX_Get_Macaddress(), 1004, 603);
}

// The common frame: a memory context with the brush, the indicator area
// refreshed, the whole layer only on its first paint, one blit.
template <typename Content>
VX_VOID paint_layer(HDC hdc, VX_INT32 &s32First, const std::string &title, const VX_INT8 *ps8Corner, int s32CornerY,
                    Content content) {
    // Drawing goes to this context first, so the screen receives the finished layer in one copy
    // instead of piece by piece.
    const HDC mem = CreateCompatibleDCEx(hdc, 0, 0);
    SetBrushColor(mem, MOUSE_Insert == 1 ? 0x30000000 : 0);
    SetMemDCAlpha(mem, MEMDC_FLAG_NONE, 255);
    FillBox(mem, 15, 15, 210, 75);
    if (s32First == 1) {
        FillBox(mem, 0, 0, 1920, 1080);
        Vx_Gui_Draw(mem, Vx_Gui_Picture("Q40R_bg_Window.png"), VX_MENU_CENTRE_X, VX_MENU_CENTRE_Y, 640, 360);
        Vx_Gui_Draw(mem, title, VX_MENU_CENTRE_X, VX_MENU_CENTRE_Y, 310, 30);
        Vx_Gui_Draw(mem, Vx_Gui_Picture(ps8Corner), VX_CORNER_X, s32CornerY, 24, 24);
        // The content runs only when s32First is 1. Layers 2 and 3 send their setting from inside
        // it, so a repaint with the flag at 0 sends nothing.
        content(mem);
    }
    BitBlt(mem, 0, 0, 1920, 1080, hdc, 0, 0, 0);
    DeleteMemDC(mem);
    // Drawn straight on the target after the blit, which would otherwise cover it.
    MiniguiTest::Vx_MINIGUI_ShowLogo(hdc);
    // The flag is the caller's own LayerNFIRST, passed by reference; it has to be set to 1 again
    // before the layer is painted whole once more.
    s32First = 0;
}

// True for a pending change confirmed with key 5 while the frame is off the corner icon's column.
// Layers 2 and 3 clear PageChange after painting, so one change gives at most one message.
bool may_send() { return key == 5 && Frame_dx != VX_CORNER_X && PageChange == 1; }

}  // namespace

// Gives access to the live setting, not a copy: a store through it is what the layers draw and
// send next. Null for a line out of range or one without a variable.
std::atomic<VX_INT32> *Vx_Gui_MenuVariable(VX_INT32 s32Line) {
    return s32Line >= 0 && s32Line < 36 ? kLines[s32Line].var : nullptr;
}

// True just for the stepper lines (Volume, ContourCorrection, Contrast, Noise); otherwise the two
// outputs are left untouched.
VX_BOOL Vx_Gui_MenuRange(VX_INT32 s32Line, VX_INT32 *ps32Lo, VX_INT32 *ps32Hi) {
    if (s32Line < 0 || s32Line >= 36 || kLines[s32Line].table || !kLines[s32Line].var) return FALSE;
    *ps32Lo = kLines[s32Line].lo;
    *ps32Hi = kLines[s32Line].hi;
    return TRUE;
}

VX_VOID MiniguiTest::Vx_MINIGUI_SetMenu_Layer1(HWND hwnd, HDC hdc) {
    paint_layer(hdc, Layer1FIRST, Vx_Gui_LangPicture("SET-TITLE-Set"), "Q40R_ICON_MenuEND.png", VX_CORNER_Y,
                [](HDC mem) {
                    // The page arrows are for a pointer, so they appear while one is attached.
                    if (MOUSE_Insert == 1) {
                        Vx_Gui_Draw(mem, Vx_Gui_Picture("Q40R_ICON_SetMenu_Page-UP.png"), 1243, 398, 30, 30);
                        Vx_Gui_Draw(mem, Vx_Gui_Picture("Q40R_ICON_SetMenu_Page-DOWN.png"), 1243, 683, 30, 30);
                    }
                    // Layerpage counts from 1; pages 1 to 4 become 0 to 3.
                    const VX_INT32 p = Vx_Gui_Index(Layerpage - 1, 4, "Layerpage");
                    if (p < 0) return;
                    for (int k = 0; k < 10 && 10 * p + k < 36; ++k) {
                        const int line = 10 * p + k, y = 398 + 32 * k;
                        Vx_Gui_Draw(mem, item_picture("SET-ITEM-", line), 730, y, 280, line >= 34 ? 30 : 27);
                        if (kLines[line].table != &Q40R_Other) draw_value(mem, line, y);
                    }
                });
    Vx_MINIGUI_SetFrame(hwnd, hdc, 1);
}

// Paints the item's values, then its extras by line number, and last sends the setting if a change
// is pending. A refused item leaves an empty window with the back icon.
VX_VOID MiniguiTest::Vx_MINIGUI_SetMenu_Layer2(HWND hwnd, HDC hdc, int item) {
    const VX_INT32 line = Vx_Gui_Index(item, 36, "Q40R_SET_TITLE");
    bool bR1Changed = false;
    paint_layer(hdc, Layer2FIRST, item_picture("SET-TITLE-", line), "Q40R_ICON_MenuBACK.png", 360, [&](HDC mem) {
        if (line < 0) return;
        const Line &l = kLines[line];
        const int y0 = l.upper ? 435 : 519;
        if (l.table) {
            const int x = l.table == &Q40R_Other ? 870 : 857;
            // L2mx limits the rows shown for the item, so trailing entries of a table can stay
            // hidden.
            for (int i = 0; i < L2mx && i < l.table->count; ++i)
                Vx_Gui_Draw(mem, entry_picture(*l.table, i), x, y0 + 42 * i, 180, 27);
            // Checked against L2mx too, so the mark is not put below the last row shown. It sits
            // 42 pixels lower per value: value 2 on an upper line is at 435 + 84 = 519.
            if (l.var && Vx_Gui_Index(l.var->load(), L2mx, l.table->name) >= 0)
                Vx_Gui_Draw(mem, Vx_Gui_Picture("Q40R_ICON_Check.png"), 1037, y0 + 42 * l.var->load(), 27, 27);
        } else if (l.var) {  // a number: the stepper
            Vx_Gui_Draw(mem, Vx_Gui_Picture("Q40R_ICON_SetMenu_Page-UP.png"), 945, 473, 30, 30);
            Vx_Gui_Draw(mem, Vx_Gui_Picture("Q40R_ICON_SetMenu_Page-DOWN.png"), 945, 577, 30, 30);
            draw_number(mem, l);
        }
        switch (line) {
        // Flicker has neither table nor variable in kLines, so its two sub-items and their current
        // values are drawn here.
        case 3:
            Vx_Gui_Draw(mem, item_picture("SET-ITEM-", 36), 730, 526, 280, 27);
            Vx_Gui_Draw(mem, item_picture("SET-ITEM-", 37), 730, 558, 280, 27);
            Vx_Gui_Draw(mem, entry_picture(Q40R_Hz, HZ - 1), 1010, 526, 180, 27);
            Vx_Gui_Draw(mem, entry_picture(Q40R_OnOff, ND), 1010, 558, 180, 27);
            break;
        case 18:
        case 19:
            Vx_Gui_Draw(mem, Vx_Gui_LangPicture("Message_Format"), 803, 477, 315, 27);
            break;
        case 34:
            Vx_Gui_Draw(mem, Vx_Gui_LangPicture("Message_Initialize"), 803, 477, 315, 27);
            break;
        // The two-line messages start higher, at 450, and end at 504, clear of the value rows that
        // begin at 519.
        case 23:
            Vx_Gui_Draw(mem, Vx_Gui_LangPicture("Message_LinkSet_DegitalZoom"), 803, 450, 315, 54);
            break;
        case 31:
            Vx_Gui_Draw(mem, Vx_Gui_LangPicture("Message_LinkSet_RecDateFreezfunc"), 803, 450, 315, 54);
            break;
        case kLineR1:
            Vx_Gui_Draw(mem, Vx_Gui_LangPicture("Message_R1mode"), 803, 477, 315, 27);
            break;
        case kLineInfo:
            draw_info(mem);
            break;
        default:
            break;
        }
        // Everything above is drawn whether or not there is something to send; merely opening the
        // page ends here.
        if (!may_send()) return;
        if (line == kLineR1) {
            // Only a change: the camera restarts on it.
            VX_UINT8 &u8Saved = g_stSystemData.stSysData[1].bModeR1;
            // Compared with the saved setting, so confirming the value already in force does not
            // restart the camera.
            if (R1 == VX_INT32(u8Saved)) return;
            VX_Send_SET_MESSAGE(3207 + R1);
            // Updating the saved copy makes the next paint find no difference, so the same change
            // is not sent again.
            u8Saved = VX_UINT8(R1.load());
            // Covers the rows drawn above: the window is rebuilt with just the back icon and the
            // second message.
            FillBox(mem, 0, 0, 1920, 1080);
            Vx_Gui_Draw(mem, Vx_Gui_Picture("Q40R_bg_Window.png"), VX_MENU_CENTRE_X, VX_MENU_CENTRE_Y, 640, 360);
            Vx_Gui_Draw(mem, Vx_Gui_Picture("Q40R_ICON_MenuBACK.png"), VX_CORNER_X, 360, 24, 24);
            Vx_Gui_Draw(mem, Vx_Gui_LangPicture("Message_R1mode2"), 803, 519, 315, 27);
            bR1Changed = true;
        } else if (kLines[line].code != 0 && kLines[line].var) {
            // Read once so that the Miracast test and the code sent agree on the value.
            const VX_INT32 v = kLines[line].var->load();
            if (line == 4 && v == 1) Miracast_AutoConnect = 1;
            VX_Send_SET_MESSAGE(kLines[line].code + v);
        }
    });
    // Cleared on every paint, even one that sent nothing, so a change has to be pending together
    // with Layer2FIRST at 1 to be sent.
    PageChange = 0;
    // Done after the paint because may_send reads Frame_dx. With the frame in the corner column,
    // may_send stays false until the frame moves away.
    if (bR1Changed) {
        Frame_dx = VX_CORNER_X;
        Frame_dy = VX_CORNER_Y;
        Frame_dw = Frame_dh = 24;
    }
    Vx_MINIGUI_SetFrame(hwnd, hdc, 2);
}

// The flicker sub-items: 0 is the mains frequency (HZ), 1 the ND switch. Their names follow the 36
// lines in kItems, hence 36 + sub for the title.
VX_VOID MiniguiTest::Vx_MINIGUI_SetMenu_Layer3(HWND hwnd, HDC hdc, int flicker) {
    const VX_INT32 sub = Vx_Gui_Index(flicker, 2, "Flicker");
    paint_layer(hdc, Layer3FIRST, item_picture("SET-TITLE-", sub < 0 ? -1 : 36 + sub), "Q40R_ICON_MenuBACK.png", 360,
                [&](HDC mem) {
                    if (sub < 0) return;
                    const Table &t = sub == 0 ? Q40R_Hz : Q40R_OnOff;
                    for (int i = 0; i < 2; ++i) Vx_Gui_Draw(mem, entry_picture(t, i), 857, 519 + 42 * i, 180, 27);
                    // HZ counts from 1 (50 Hz), ND from 0.
                    const VX_INT32 v = sub == 0 ? HZ - 1 : ND.load();
                    if (Vx_Gui_Index(v, 2, sub == 0 ? "HZ" : "ND") >= 0)
                        Vx_Gui_Draw(mem, Vx_Gui_Picture("Q40R_ICON_Check.png"), 1037, 519 + 42 * v, 27, 27);
                    // HZ counts from 1, so its codes are 3061 and 3062; ND gives 3063 and 3064.
                    // The base 3060 itself is Miracast_Auto switched on (3059 + 1).
                    if (may_send()) VX_Send_SET_MESSAGE(sub == 0 ? 3060 + HZ : 3063 + ND);
                });
    PageChange = 0;
    Vx_MINIGUI_SetFrame(hwnd, hdc, 3);
}

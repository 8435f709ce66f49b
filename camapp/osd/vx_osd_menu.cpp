// The on-screen menu's position and key state machine. Every public call does
// its whole change, drawing and region update under one lock, so a key on the
// main thread and a position report from the front-end never mix their pages.
#include "vx_osd_menu.h"

#include <stdio.h>

#include <mutex>

#include "vx_data.h"
#include "vx_gui_code.h"
#include "vx_notify.h"
#include "vx_osd_render.h"
#include "vx_peer_calls.h"
#include "vx_region.h"
#include "vx_settings.h"
#include "vx_system_state.h"

VX_OSD_MENU_HDL_S stOsdMenuHdl;

namespace {

// The kind decides what enter does on a value page: nothing, open the sub level, take the row,
// step a number, answer NO or YES, or go back.
enum Kind { kAction, kFlicker, kChoice, kNumber, kConfirm, kInfo };

// What a line's value page holds, its last position and its display copy.
struct Line {
    Kind kind;
    VX_INT32 last;
    // At most one of the two member pointers is set, matching the width of the copy; both are null
    // for lines that have no single copy.
    VX_UINT8 VX_OSD_MENU_HDL_S::*u8;
    VX_INT32 VX_OSD_MENU_HDL_S::*i32;
    VX_INT32 min, max;  // number lines
};

using H = VX_OSD_MENU_HDL_S;
// The overload follows the member's type, so a byte copy cannot end up behind the word pointer.
constexpr Line choice(VX_INT32 last, VX_UINT8 H::*c) { return {kChoice, last, c, nullptr, 0, 0}; }
constexpr Line choice(VX_INT32 last, VX_INT32 H::*c) { return {kChoice, last, nullptr, c, 0, 0}; }
// The last position is 1 because the page has two arrows, 0 for up and 1 for down, whatever the
// range of the number.
constexpr Line number(VX_UINT8 H::*c, VX_INT32 min, VX_INT32 max) { return {kNumber, 1, c, nullptr, min, max}; }
constexpr Line only(Kind k, VX_INT32 last) { return {k, last, nullptr, nullptr, 0, 0}; }

// The index is the line number, so a row cannot move without changing the line constants and the
// renderer's tables too. For choices the last position is the number of rows minus 1, as in
// Timelapse with 5 for six rows.
const Line kLines[VX_OSD_LINES] = {
    choice(1, &H::bMenuMode),          // 0 Menu
    only(kAction, 0),                  // 1 Mirror
    only(kAction, 0),                  // 2 Microscope
    only(kFlicker, 1),                 // 3 Flicker
    choice(1, &H::bAutoMiracast),      // 4 Miracast_Auto
    only(kAction, 0),                  // 5 Miracast
    choice(3, &H::s8Resolution),       // 6 Resolution
    choice(1, &H::s8ViewingAngle),     // 7 DisplayRatio
    choice(1, &H::bInOutSwitch),       // 8 AudioSwitching
    choice(1, &H::bAudioSwitch),       // 9 AudioOutput
    number(&H::s8Volume, 0, 10),       // 10 Volume
    choice(1, &H::sUsbMode),           // 11 USBcamera
    choice(1, &H::s8PhotoQuality),     // 12 StillimageQuality
    choice(4, &H::s8VideoRecQuality),  // 13 VideoQuality
    choice(1, &H::bVideoMode),         // 14 VideoMode
    choice(5, &H::s8TimePluse),        // 15 Timelapse
    choice(4, &H::s8PowerOff),         // 16 AutoOff
    choice(4, &H::s8Language),         // 17 Language
    only(kConfirm, 1),                 // 18 Sdformat
    only(kConfirm, 1),                 // 19 USBformat
    choice(1, &H::s8RotateAngle),      // 20 Angle
    choice(1, &H::bAutoStart),         // 21 AutoStartup
    choice(1, &H::bAFMode),            // 22 AF
    choice(1, &H::bDigitalZoom),       // 23 Digitalzoom
    choice(3, &H::s8WBMode),           // 24 WB
    choice(3, &H::s8PictureMode),      // 25 ImageMode
    number(&H::s8Sharpness, 1, 15),    // 26 ContourCorrection
    number(&H::s8Contrast, 0, 20),     // 27 Contrast
    choice(1, &H::bMFMode),            // 28 MF
    number(&H::s8DeNoise, 0, 5),       // 29 Noise
    choice(1, &H::bRecAudioOut),       // 30 AudioAtUVC
    choice(1, &H::bRecFreeze),         // 31 ApplyFreezeToRecordedData
    choice(1, &H::bDoubleAF),          // 32 FreezeForAF
    choice(1, &H::bModeR1),            // 33 R1mode
    only(kConfirm, 1),                 // 34 Initialize
    only(kInfo, 0),                    // 35 Info
};

// Null for anything outside 0..35, the corner position 255 included; callers use it as their range
// check.
const Line *line_of(VX_INT32 s32Line) { return s32Line >= 0 && s32Line < VX_OSD_LINES ? &kLines[s32Line] : nullptr; }

// The line must have a copy: with both pointers null the second branch would go through a null
// member pointer.
VX_INT32 get(const H &h, const Line &l) { return l.u8 ? VX_INT32(h.*l.u8) : h.*l.i32; }
VX_VOID put(H &h, const Line &l, VX_INT32 v) {
    if (l.u8)
        h.*l.u8 = VX_UINT8(v);
    else
        h.*l.i32 = v;
}

VX_UINT8 page_of(VX_INT32 s32Line) { return VX_UINT8(s32Line / 10 + 1); }

// A new position; on the corner icon the list keeps the page it shows.
VX_VOID set_position(H &h, VX_INT32 s32Level, VX_INT32 s32Line, VX_INT32 s32Value, VX_INT32 s32Sub) {
    h.s8MenuLevel = VX_UINT8(s32Level);
    h.s32Line = s32Line;
    h.s32Value = s32Value;
    h.s32Sub = s32Sub;
    if (s32Line != VX_OSD_CORNER) h.s8MenuPage = page_of(s32Line);
}

// The copies from one element of the settings record.
VX_VOID fill_copies(H &h, VX_INT32 e) {
    const VX_OSD_DATA_S &osd = g_stSystemData.stOsdData[e];
    const VX_UVC_DATA_S &uvc = g_stSystemData.stUvcData[e];
    const VX_SYS_DATA_S &sys = g_stSystemData.stSysData[e];
    h.s8ViewingAngle = VX_UINT8(osd.s8ViewingAngle);
    h.s8Resolution = VX_UINT8(osd.s8Resolution);
    // The record counts from 1 and the page rows from 0, so a stored 2 becomes row 1. A stored 0
    // would wrap to 255, which has no frequency picture.
    h.s8Frequency = VX_UINT8(uvc.s8Frequency - 1);
    h.bNDFilter = VX_INT32(uvc.bNDFilter);
    h.bMFMode = VX_INT32(osd.bMFMode);
    h.bAFMode = VX_INT32(osd.bAFMode);
    h.s8VideoRecQuality = VX_UINT8(osd.s8VideoRecQuality);
    h.s8PhotoQuality = VX_UINT8(osd.s8PhotoQuality);
    h.s8Language = VX_UINT8(osd.s8Language);
    h.s8Contrast = VX_UINT8(uvc.s8Contrast);
    h.s8Sharpness = VX_UINT8(uvc.s8Sharpness);
    h.s8DeNoise = VX_UINT8(uvc.s8DeNoise);
    h.s8WBMode = VX_UINT8(uvc.s8WBMode);
    h.s8PictureMode = VX_UINT8(uvc.s8PictureMode);
    h.s8RotateAngle = VX_UINT8(osd.s8RotateAngle);
    h.bVideoMode = VX_INT32(osd.bVideoMode);
    h.s8TimePluse = VX_UINT8(osd.s8TimePluse);
    h.s8PowerOff = VX_UINT8(osd.s8PowerOff);
    h.bDigitalZoom = VX_INT32(osd.bDigitalZoom);
    h.s8Volume = VX_UINT8(osd.s8Volume);
    h.bAutoMiracast = VX_INT32(osd.bAutoMiracast);
    h.bAutoStart = VX_INT32(osd.bAutoStart);
    h.bMenuMode = VX_INT32(osd.bMenuMode);
    h.bInOutSwitch = VX_INT32(sys.bInOutSwitch);
    h.bAudioSwitch = VX_INT32(sys.bAudioSwitch);
    h.sUsbMode = VX_INT32(osd.sUsbMode);
    h.bRecAudioOut = VX_INT32(osd.bRecAudioOut);
    h.bModeR1 = VX_INT32(sys.bModeR1);
    h.bRecFreeze = VX_INT32(osd.bRecFreeze);
    h.bDoubleAF = VX_INT32(osd.bDoubleAF);
}

// Leaves the display copies and the notify index alone.
VX_VOID reset_position(H &h) {
    h.s8MenuLevel = VX_OSD_LEVEL_LIST;
    h.s8MenuPage = 1;
    h.s32SaveIndex = 0;
    h.s32Line = 0;
    h.s32Value = 0;
    h.s32Sub = 0;
}

// The region is updated only after the whole page is drawn. Callers already hold the lock, and
// vx_draw_menu takes it again, which needs the mutex to be recursive.
VX_VOID redraw(VX_VOID) {
    vx_draw_menu();
    vx_region_update(VX_RGN_MENU);
}

// A number line's step: past either end it wraps to the other, and a copy
// that arrived outside the range comes back into it.
VX_INT32 step_number(const Line &l, VX_INT32 v, VX_INT32 d) {
    // On Volume, 10 plus 1 passes the maximum and gives 0, and 0 minus 1 gives 10. A copy of 200
    // goes to 0 on a step up and to 10 on a step down.
    v += d;
    if (v < l.min || v > l.max) return d > 0 ? l.min : l.max;
    return v;
}

VX_VOID confirm_initialize(H &h) {
    // The language call runs before the current record is read below, so the copies show whatever
    // language it leaves there.
    Vx_Data_LanguageFollowFW();
    fill_copies(h, VX_DATA_FACTORY);
    const VX_OSD_DATA_S &osd = g_stSystemData.stOsdData[VX_DATA_CURRENT];
    // Language, AF mode and frequency are taken from the current record after the factory fill;
    // placed before it, they would be overwritten.
    h.s8Language = VX_UINT8(osd.s8Language);
    h.bAFMode = VX_INT32(osd.bAFMode);
    h.s8Frequency = VX_UINT8(g_stSystemData.stUvcData[VX_DATA_CURRENT].s8Frequency - 1);
}

// The moves that the three levels share: right remembers the position and
// selects the corner icon, left returns from it.
VX_VOID corner_key(VX_INT32 s32Key, VX_INT32 &pos, VX_INT32 &save) {
    if (s32Key == VX_OSD_KEY_RIGHT) {
        if (pos != VX_OSD_CORNER) save = pos;
        pos = VX_OSD_CORNER;
    } else if (pos == VX_OSD_CORNER) {
        pos = save;
    }
}

// Each returns false where the key does nothing at all (no redraw).
bool list_key(H &h, VX_INT32 s32Key) {
    VX_INT32 &line = h.s32Line;
    switch (s32Key) {
    case VX_OSD_KEY_UP:
        if (line == VX_OSD_CORNER) return false;
        if (--line < 0 || line >= VX_OSD_LINES) line = VX_OSD_LINES - 1;
        h.s8MenuPage = page_of(line);
        return true;
    case VX_OSD_KEY_DOWN:
        if (++line >= VX_OSD_LINES || line < 0) line = 0;
        h.s8MenuPage = page_of(line);
        return true;
    case VX_OSD_KEY_RIGHT:
    case VX_OSD_KEY_LEFT:
        corner_key(s32Key, line, h.s32SaveIndex);
        return true;
    case VX_OSD_KEY_ENTER:
        if (line == VX_OSD_MIRROR || line == VX_OSD_MICROSCOPE) {
            // Closing resets the record that line refers to, so line reads 0 from here on and the
            // branch returns at once. The false result keeps the closed menu from being drawn
            // again.
            Vx_Range_Close();
            VX_Send_SET_MESSAGE(KEYSURE);
            Vx_State_SetOverlay(VX_OVERLAY_NONE);
            return false;
        }
        if (line == VX_OSD_MIRACAST) {
            // In other modes the key has no effect and the menu stays open.
            if (Vx_State_GetMode() == VX_MODE_MIRACAST) {
                Vx_Range_Close();
                Vx_State_SetOverlay(VX_OVERLAY_GUI);
            }
            return false;
        }
        if (!line_of(line)) return false;  // the corner icon: the front-end closes the menu
        h.s8MenuLevel = VX_OSD_LEVEL_VALUE;
        // The page opens on its first row, not on the row of the current setting; a check mark
        // shows that one where the page has it.
        h.s32Value = 0;
        return true;
    default:
        return false;
    }
}

bool value_enter(H &h) {
    const VX_INT32 line = h.s32Line;
    const VX_INT32 value = h.s32Value;
    const Line *l = line_of(line);
    // s32Line is kept, so the list comes back with the entry this page belongs to still selected.
    if (value == VX_OSD_CORNER || !l) {
        h.s8MenuLevel = VX_OSD_LEVEL_LIST;
        h.s32Value = 0;
        return true;
    }
    switch (l->kind) {
    case kAction:
        return true;
    case kFlicker:
        h.s8MenuLevel = VX_OSD_LEVEL_SUB;
        h.s32Sub = 0;
        return true;
    case kNumber:
        // Row 0 steps up and row 1 steps down. The level does not change, so the key can be
        // pressed repeatedly.
        if (value == 0 || value == 1) put(h, *l, step_number(*l, get(h, *l), value == 0 ? 1 : -1));
        return true;
    case kConfirm:
        // The format lines go back to the list with either answer and change nothing here; only
        // YES on Initialize refills the copies.
        if (line == VX_OSD_INITIALIZE && value == 1) confirm_initialize(h);
        h.s8MenuLevel = VX_OSD_LEVEL_LIST;
        h.s32Value = 0;
        return true;
    case kInfo:
        h.s8MenuLevel = VX_OSD_LEVEL_LIST;
        h.s32Value = 0;
        return true;
    case kChoice:
        // A position report may carry any value; only a row the page has is taken.
        if (value < 0 || value > l->last) return true;
        if (line == VX_OSD_R1MODE) {
            // The notice depends on the stored setting, not on the display copy: with 0 stored,
            // choosing 1 opens it even if the copy is already 1.
            if (value != VX_INT32(g_stSystemData.stSysData[VX_DATA_CURRENT].bModeR1)) h.s8MenuLevel = VX_OSD_LEVEL_SUB;
            h.bModeR1 = value;
        } else if (line == VX_OSD_DIGITALZOOM || line == VX_OSD_RECFREEZE) {
            // These two settings move together: ON on either page sets both copies to 1.
            h.bDigitalZoom = value;
            h.bRecFreeze = value;
        } else {
            put(h, *l, value);
        }
        return true;
    }
    return true;
}

bool value_key(H &h, VX_INT32 s32Key) {
    const Line *l = line_of(h.s32Line);
    VX_INT32 &value = h.s32Value;
    switch (s32Key) {
    case VX_OSD_KEY_UP:
    case VX_OSD_KEY_DOWN:
        if (value == VX_OSD_CORNER) return false;
        // These pages have no rows to move between; true still redraws them.
        if (!l || l->kind == kAction || l->kind == kInfo) return true;
        // With a last position of 5, up from 0 gives -1 and then 5, and down from 5 gives 6 and
        // then 0. A reported row past the end also comes back into the page.
        value += s32Key == VX_OSD_KEY_UP ? -1 : 1;
        if (value < 0) value = l->last;
        if (value > l->last) value = 0;
        return true;
    case VX_OSD_KEY_RIGHT:
    case VX_OSD_KEY_LEFT:
        corner_key(s32Key, value, h.s32SaveIndex);
        return true;
    case VX_OSD_KEY_ENTER:
        return value_enter(h);
    default:
        return false;
    }
}

bool sub_key(H &h, VX_INT32 s32Key) {
    VX_INT32 &sub = h.s32Sub;
    switch (s32Key) {
    case VX_OSD_KEY_UP:
    case VX_OSD_KEY_DOWN:
        if (sub == VX_OSD_CORNER) return false;
        // Two rows need no more than a toggle; any position other than 0 goes to 0.
        if (h.s32Value == 0 || h.s32Value == 1) sub = sub == 0 ? 1 : 0;
        return true;
    case VX_OSD_KEY_RIGHT:
    case VX_OSD_KEY_LEFT:
        corner_key(s32Key, sub, h.s32SaveIndex);
        return true;
    case VX_OSD_KEY_ENTER:
        if (sub == VX_OSD_CORNER) {
            // Initialize goes straight back to the list. The other lines return to their value
            // page, where s32Value still selects the row they came from.
            h.s8MenuLevel = h.s32Line == VX_OSD_INITIALIZE ? VX_OSD_LEVEL_LIST : VX_OSD_LEVEL_VALUE;
            sub = 0;
        } else if (h.s32Line == VX_OSD_FLICKER) {
            // s32Value tells which Flicker item was opened. The row is stored as it is, since the
            // frequency copy counts from 0 as well.
            if (h.s32Value == 0)
                h.s8Frequency = VX_UINT8(sub);
            else if (h.s32Value == 1)
                h.bNDFilter = sub;
            else
                sub = 0;
        }
        return true;
    default:
        return false;
    }
}

// The record dialog: up and down toggle NO and YES, nothing else moves.
VX_VOID dialog_key(H &h, VX_INT32 s32Key) {
    if (s32Key != VX_OSD_KEY_UP && s32Key != VX_OSD_KEY_DOWN) return;
    // The dialog borrows s32Line, so the value here is a row of the dialog and not a menu line;
    // anything but 1 turns into 1.
    h.s32Line = h.s32Line == 1 ? 0 : 1;
    vx_draw_choosehdmi();
    vx_region_update(VX_RGN_MENU);
}

bool position_valid(VX_INT32 s32Level, VX_INT32 s32Line, VX_INT32 s32Value, VX_INT32 s32Sub) {
    // The value limit of 5 fits the longest page, Timelapse, so row 5 also passes for a page with
    // two rows; value_enter makes the tighter check.
    auto in = [](VX_INT32 v, VX_INT32 last) { return (v >= 0 && v <= last) || v == VX_OSD_CORNER; };
    return s32Level >= VX_OSD_LEVEL_LIST && s32Level <= VX_OSD_LEVEL_SUB && in(s32Line, VX_OSD_LINES - 1) &&
           in(s32Value, 5) && in(s32Sub, 1);
}

}  // namespace

// The renderer adds 1 to this for the number of rows, and leaves out the selection frame for a
// value above it.
VX_INT32 Vx_Osd_LastValue(VX_INT32 s32Line) {
    const Line *l = line_of(s32Line);
    return l ? l->last : 0;
}

VX_INT32 Vx_Osd_Copy(const VX_OSD_MENU_HDL_S *pstHdl, VX_INT32 s32Line, VX_INT32 s32Item) {
    const Line *l = line_of(s32Line);
    if (!l) return -1;
    if (l->kind == kFlicker) return s32Item == 0 ? VX_INT32(pstHdl->s8Frequency) : pstHdl->bNDFilter;
    // The pointers are tested before get is called because action, confirm and info lines have
    // neither.
    return l->u8 || l->i32 ? get(*pstHdl, *l) : -1;
}

VX_INT32 Vx_Range_Init(VX_VOID) {
    std::lock_guard<std::recursive_mutex> lk(vx_osd_mutex());
    reset_position(stOsdMenuHdl);
    fill_copies(stOsdMenuHdl, VX_DATA_CURRENT);
    return vx_overlay_init();
}

VX_INT32 Vx_Range_Exit(VX_VOID) { return VX_SUCCESS; }

VX_INT32 Vx_Range_Open(VX_INT32 s32Level, VX_INT32 s32Line, VX_INT32 s32Value, VX_INT32 s32Sub) {
    std::lock_guard<std::recursive_mutex> lk(vx_osd_mutex());
    H &h = stOsdMenuHdl;
    h.s32SaveIndex = 0;
    set_position(h, s32Level, s32Line, s32Value, s32Sub);
    // Refilling on each opening drops choices that were shown earlier but never reached the
    // settings record.
    fill_copies(h, VX_DATA_CURRENT);
    redraw();
    if (Vx_State_GetMode() != VX_MODE_REC_DIALOG) vx_region_attach(VX_RGN_MENU);
    return VX_SUCCESS;
}

VX_INT32 Vx_Range_Close(VX_VOID) {
    std::lock_guard<std::recursive_mutex> lk(vx_osd_mutex());
    // Only the position is reset; the display copies stay as they are until the next opening.
    reset_position(stOsdMenuHdl);
    vx_region_detach(VX_RGN_MENU);
    return VX_SUCCESS;
}

VX_INT32 Vx_Range_Get_MenuIndex(VX_UINT8 *pu8Level, VX_INT32 *ps32Line, VX_INT32 *ps32Value, VX_INT32 *ps32Sub) {
    // One lock covers all four reads, so they describe the same position.
    std::lock_guard<std::recursive_mutex> lk(vx_osd_mutex());
    *pu8Level = stOsdMenuHdl.s8MenuLevel;
    *ps32Line = stOsdMenuHdl.s32Line;
    *ps32Value = stOsdMenuHdl.s32Value;
    *ps32Sub = stOsdMenuHdl.s32Sub;
    return VX_SUCCESS;
}

VX_INT32 Vx_Range_Set_MenuIndex(VX_INT32 s32Level, VX_INT32 s32Line, VX_INT32 s32Value, VX_INT32 s32Sub,
                                VX_INT32 s32Set) {
    if (!position_valid(s32Level, s32Line, s32Value, s32Sub)) {
        printf("menu position %d %d %d %d refused\n", s32Level, s32Line, s32Value, s32Sub);
        return VX_FAILURE;
    }
    std::lock_guard<std::recursive_mutex> lk(vx_osd_mutex());
    set_position(stOsdMenuHdl, s32Level, s32Line, s32Value, s32Sub);
    // The handler locks again and redraws by itself where the key calls for it, so no redraw is
    // needed on this path.
    if (s32Set == 1) return Vx_OSD_Handle(VX_OSD_KEY_ENTER);
    redraw();
    return VX_SUCCESS;
}

VX_INT32 Vx_OSD_Handle(VX_INT32 s32Key) {
    std::lock_guard<std::recursive_mutex> lk(vx_osd_mutex());
    H &h = stOsdMenuHdl;
    // Tested before the level, because the dialog keeps its choice in s32Line and the list code
    // would take 0 or 1 for menu lines.
    if (Vx_State_GetMode() == VX_MODE_REC_DIALOG) {
        dialog_key(h, s32Key);
        return VX_SUCCESS;
    }
    bool draw = false;
    switch (h.s8MenuLevel) {
    case VX_OSD_LEVEL_LIST:
        draw = list_key(h, s32Key);
        break;
    case VX_OSD_LEVEL_VALUE:
        draw = value_key(h, s32Key);
        break;
    case VX_OSD_LEVEL_SUB:
        draw = sub_key(h, s32Key);
        break;
    default:
        break;
    }
    // False covers ignored keys as well as a menu that the key has just closed.
    if (draw) redraw();
    return VX_SUCCESS;
}

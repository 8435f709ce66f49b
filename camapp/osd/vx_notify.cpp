/*
 * Draws short notices over the camera picture, and a two-choice dialog, under the display lock.
 * Vx_Range_SD_Error and Vx_Range_Capture put a number in stOsdMenuHdl.s32NotifyIndex, call the
 * drawing functions that read it back, then update and attach the strip's region. The drawing
 * functions only paint a surface, so a region update has to follow them. The dialog shares the
 * menu's region and takes its selected row from s32Line.
 */
#include "vx_notify.h"

#include <stdio.h>

#include "vx_bitmap.h"
#include "vx_osd_menu.h"
#include "vx_region.h"

namespace {

const VX_INT8 *const kIndicators[] = {"Q40R_Indicator_Capture.png", "Q40R_Indicator_Error.png"};
const VX_INT8 *const kMessages[] = {"RecError01", "RecError02", "RecError03", "RecError04", "RecError05", "RecError06"};
VX_PIC_TABLE_S s_indicators = VX_PIC_TABLE("indicator", kIndicators);
VX_PIC_TABLE_S s_messages = VX_PIC_TABLE("error message", kMessages);

constexpr VX_INT32 kMessageX = 75, kMessageY = 7;
constexpr VX_INT32 kDialogRowH = 42, kDialogFrameX = 217, kDialogFrameY = 159, kDialogFrameH = 39;

// Shows the strip as drawn.
VX_VOID show_strip() {
    // Updating before attaching brings a hidden strip up with the new picture.
    vx_region_update(VX_RGN_NOTIFY);
    vx_region_attach(VX_RGN_NOTIFY);
}

}  // namespace

VX_INT32 vx_draw_notify(VX_VOID) {
    std::lock_guard<std::recursive_mutex> lk(vx_osd_mutex());
    SDL_Surface *strip = vx_notify_surface();
    if (!strip) return -1;
    SDL_FillRect(strip, nullptr, 0);
    VX_INT8 path[128];
    vx_plain_image(path, sizeof path, vx_pic_entry(&s_indicators, stOsdMenuHdl.s32NotifyIndex));
    return vx_draw_image_on(strip, path, 0, 0);
}

// Run this after vx_draw_notify, which clears the strip; this one paints over what is there. The
// index is offset by 2 because 0 and 1 are the indicators, so 2 gives RecError01 and 7 gives
// RecError06.
VX_INT32 vx_draw_message(VX_VOID) {
    std::lock_guard<std::recursive_mutex> lk(vx_osd_mutex());
    printf("vx_draw_message\n");
    VX_INT8 path[160];
    vx_lang_image(path, sizeof path, vx_pic_entry(&s_messages, stOsdMenuHdl.s32NotifyIndex - 2),
                  stOsdMenuHdl.s8Language);
    SDL_Surface *pic = vx_bitmap_load(path);
    if (!pic) {
        printf("Load image: %s err\r\n", path);
        return -1;
    }
    printf("load deta = %s, w = %d, h = %d", path, pic->w, pic->h);
    SDL_Surface *strip = vx_notify_surface();
    if (strip) vx_bitmap_fillbox(strip, kMessageX, kMessageY, pic->w, pic->h, pic);
    // The loaded picture belongs to this function and is released once its pixels are on the
    // strip.
    vx_bitmap_unload(pic);
    return 0;
}

VX_INT32 Vx_Range_SD_Error(VX_INT32 s32Type) {
    std::lock_guard<std::recursive_mutex> lk(vx_osd_mutex());
    if (s32Type == 0) return vx_region_detach(VX_RGN_NOTIFY);
    stOsdMenuHdl.s32NotifyIndex = 1;
    vx_draw_notify();
    printf("   stOsdMenuHdl.s32NotifyIndex  = %d\n", stOsdMenuHdl.s32NotifyIndex);
    if (s32Type > 1) {
        // Both drawing functions read the same field, so it holds 1 for the icon first and the
        // message number only afterwards.
        stOsdMenuHdl.s32NotifyIndex = s32Type;
        vx_draw_message();
    }
    show_strip();
    return 0;
}

VX_INT32 Vx_Range_Capture(VX_INT32 s32On) {
    std::lock_guard<std::recursive_mutex> lk(vx_osd_mutex());
    if (s32On == 0) return vx_region_detach(VX_RGN_NOTIFY);
    stOsdMenuHdl.s32NotifyIndex = 0;
    vx_draw_notify();
    show_strip();
    return 0;
}

VX_INT32 vx_draw_choosehdmi(VX_VOID) {
    std::lock_guard<std::recursive_mutex> lk(vx_osd_mutex());
    const VX_INT32 lang = stOsdMenuHdl.s8Language;
    VX_INT8 path[160];
    vx_draw_image(vx_plain_image(path, sizeof path, "Q40R_bg_Window.png"), 0, 0);
    vx_draw_image(vx_lang_image(path, sizeof path, "Dialog01", lang), 163, 90);
    vx_draw_image(vx_lang_image(path, sizeof path, "NO", lang), 230, kDialogFrameY);
    vx_draw_image(vx_lang_image(path, sizeof path, "YES", lang), 230, kDialogFrameY + kDialogRowH);
    // Row 0 puts the frame at y 159 and row 1 at 201, level with NO and YES.
    vx_draw_frame(vx_screen_surface(), kDialogFrameX, kDialogFrameY + kDialogRowH * stOsdMenuHdl.s32Line,
                  kDialogFrameH);
    return 0;
}

VX_INT32 Vx_Range_Choose(VX_VOID) {
    std::lock_guard<std::recursive_mutex> lk(vx_osd_mutex());
    vx_draw_choosehdmi();
    vx_region_update(VX_RGN_MENU);
    vx_region_attach(VX_RGN_MENU);
    return 0;
}

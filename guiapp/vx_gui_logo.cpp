// The live tool bar at the left edge and the status indicators at the top
// left corner that every screen over the live picture shows.
#include <stdio.h>

#include "vx_gui_object.h"
#include "vx_gui_fifo.h"
#include "vx_gui_state.h"

namespace {

// The tool bar's icon table (the entries the bar draws).
const char *const kIcons[] = {"Q40R_ICON_Cam.png",
                              nullptr,
                              nullptr,
                              nullptr,
                              "Q40R_ICON_Freeze_n.png",
                              "Q40R_ICON_Freeze_p.png",
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              "Q40R_ICON_Pen_Black.png",
                              "Q40R_ICON_Pen_Blue.png",
                              "Q40R_ICON_Pen_Red.png",
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              "Q40R_ICON_Pset_Color_Black_n.png",
                              "Q40R_ICON_Pset_Color_Black_p.png",
                              "Q40R_ICON_Pset_Color_Blue_n.png",
                              "Q40R_ICON_Pset_Color_Blue_p.png",
                              "Q40R_ICON_Pset_Color_Red_n.png",
                              "Q40R_ICON_Pset_Color_Red_p.png",
                              "Q40R_ICON_Pset_open_L.png",
                              "Q40R_ICON_Pset_open_R.png",
                              "Q40R_ICON_Pset_Width1_n.png",
                              "Q40R_ICON_Pset_Width1_p.png",
                              "Q40R_ICON_Pset_Width2_n.png",
                              "Q40R_ICON_Pset_Width2_p.png",
                              "Q40R_ICON_Pset_Width3_n.png",
                              "Q40R_ICON_Pset_Width3_p.png"};
// The count takes in the empty slots as well, 35 entries in all, because callers address the table
// by fixed positions such as 4 + FREEZE. Removing a nullptr would shift every picture behind it.
const VX_INT32 kIconCount = sizeof kIcons / sizeof kIcons[0];

// A negative index and an empty slot both fall back to entry 0, so a bad state value still draws a
// picture and a null pointer never reaches the %s below.
VX_VOID icon(HDC hdc, VX_INT32 entry, int x, int y, int w, int h) {
    // Values from outside (pen state, freeze) may be past the table: its first picture then.
    const VX_INT32 i = Vx_Gui_Index(entry, kIconCount, "tool bar icon");
    char path[128];
    snprintf(path, sizeof path, VX_GUI_IMAGE_DIR "%s", kIcons[i < 0 || !kIcons[i] ? 0 : i]);
    MiniguiTest::Vx_SHOW_Image(hdc, path, x, y, w, h);
}

VX_VOID picture(HDC hdc, const char *name, int x, int y, int w, int h) {
    char path[128];
    snprintf(path, sizeof path, VX_GUI_IMAGE_DIR "%s", name);
    MiniguiTest::Vx_SHOW_Image(hdc, path, x, y, w, h);
}

// Either kind of recording occupies the first indicator slot, so this test decides whether the
// indicators after it move one slot to the right.
bool recording() { return videotape == 1 || timelapsetape == 1; }

// The pen panel: three colours and three widths, the chosen ones selected.
VX_VOID pen_panel(HDC hdc) {
    // Each entry is the unselected picture and the selected one follows it directly: pencolour 1
    // turns the middle entry 23 into 24, the selected blue.
    static const VX_INT32 kColourEntry[3] = {25, 23, 21};  // red, blue, black
    static const VX_INT32 kWidthEntry[3] = {29, 31, 33};
    // A value outside 0..2 selects nothing; its whole row then shows entry 0 three times, while
    // the other row is drawn as usual.
    const bool bColour = pencolour >= 0 && pencolour <= 2, bWidth = penWidth >= 0 && penWidth <= 2;
    for (VX_INT32 i = 0; i < 3; ++i) {
        const int x = 138 + 38 * i;
        icon(hdc, bColour ? kColourEntry[i] + (i == pencolour) : 0, x, 575, 32, 32);
        icon(hdc, bWidth ? kWidthEntry[i] + (i == penWidth) : 0, x, 613, 32, 32);
    }
}

}  // namespace

// Slots are 60 wide with a gap of 15, so the second starts at 90. Video wins over time lapse when
// both flags are set, and RECFreeze matters only during video. Freeze and AF share one position.
VX_VOID MiniguiTest::Vx_MINIGUI_ShowLogo(HDC hdc) {
    if (videotape == 1)
        picture(hdc, RECFreeze == 1 ? "Q40R_Indicator_RecDateFreezfunc.png" : "Q40R_Indicator_REC.png", 15, 15, 60, 60);
    else if (timelapsetape == 1)
        picture(hdc, "Q40R_Indicator_Timelapse.png", 15, 15, 60, 60);
    const int x = recording() ? 90 : 15;
    if (FREEZE == 1) picture(hdc, "Q40R_Indicator_Freeze.png", x, 15, 60, 60);
    if (AFTAPE == 1) picture(hdc, "Q40R_Indicator_AF.png", x, 15, 60, 60);
}

// The bar is composed in a memory context and copied to the screen in one step, then the
// indicators and the focus frame are drawn straight onto the screen. That order keeps them on top
// of the bar.
VX_VOID MiniguiTest::Vx_MINIGUI_LogoMenu(HWND hwnd, HDC hdc) {
    const HDC hMem = CreateCompatibleDCEx(hdc, 1920, 1080);
    SetBrushColor(hMem, MOUSE_Insert == 1 ? 0x30000000 : 0);
    SetMemDCAlpha(hMem, MEMDC_FLAG_SRCALPHA, 255);
    printf("\n DrawBF_State = %d, LMenuFIRST = %d \n", DrawBF_State, LMenuFIRST);
    // LMenuFIRST is a one-shot request for the icons: the key handlers set it before invalidating,
    // and it is cleared below once served.
    if (LMenuFIRST == 1) {
        FillBox(hMem, 0, 0, 1920, 1080);
        if (MOUSE_Insert == 1) {
            // The pen layer goes in before the icons, so strokes drawn under the bar don't cover
            // its buttons.
            if (DrawBF_State == 1)
                BitBlt(hDrawDC, 0, 0, 1920, 1080, hMem, 0, 0, 0);
            else
                printf("FILE: source/main, LINE: %d: \n Drawbuffer failed to open.\n\n", __LINE__);
            if (penopen == 1) pen_panel(hMem);
            // The icon table runs black, blue, red from 13, the reverse of pencolour: 0 gives 15
            // (red) and 2 gives 13 (black).
            icon(hMem, pencolour >= 0 && pencolour <= 2 ? 15 - pencolour : 0, 60, 567, 48, 48);
            icon(hMem, penopen == 0 || penopen == 1 ? 27 + penopen : 0, 114, 575, 18, 32);
            picture(hMem, "Q40R_ICON_Eraser.png", 60, 627, 48, 48);
            icon(hMem, FREEZE == 0 || FREEZE == 1 ? 4 + FREEZE : 0, 60, 687, 48, 48);
            picture(hMem, "Q40R_ICON_Highlight.png", 60, 747, 48, 48);
            picture(hMem, "Q40R_ICON_Mask.png", 60, 807, 48, 48);
        }
        // These three buttons are drawn with and without a pointer device. Without one they are
        // the whole bar, which is why the arrow keys step through just three positions.
        picture(hMem, "Q40R_ICON_Split.png", 60, 867, 48, 48);
        picture(hMem, "Q40R_ICON_PinP.png", 60, 927, 48, 48);
        picture(hMem, "Q40R_ICON_Set.png", 60, 987, 48, 48);
    }
    LMenuFIRST = 0;
    BitBlt(hMem, 0, 0, 1920, 1080, hdc, 0, 0, 0);
    DeleteMemDC(hMem);
    Vx_MINIGUI_ShowLogo(hdc);
    if (key == 6) {  // a refused snapshot or recording
        // Each indicator already shown pushes this one on by 75: recording with freeze gives 90 +
        // 75 = 165, so it ends at 225. Clearing key afterwards keeps the next paint from showing
        // it again.
        const int x = (recording() ? 90 : 15) + (FREEZE == 1 ? 75 : 0);
        picture(hdc, "Q40R_Indicator_Error.png", x, 15, 60, 60);
        key = 0;
    }
    if (MOUSE_Insert == 0) {
        // Wipe the frame of the button it was on before it moves.
        VX_INT32 y1 = 0, y2 = 0;
        // Frame_dy still holds the old position here, because the arrow keys change only MenuLv.
        // For 867 the top bar lies at 864 and the bottom one at 915, three pixels around the
        // 48-pixel button.
        if (Frame_dy == 867 || Frame_dy == 927 || Frame_dy == 987) {
            y1 = Frame_dy - 3;
            y2 = Frame_dy + 48;
        }
        SetBrushColor(hdc, 0);
        FillBox(hdc, 57, y1, 51, 3);
        FillBox(hdc, 60, y2, 51, 3);
        FillBox(hdc, 108, y1, 3, 51);
        FillBox(hdc, 57, y1 + 3, 3, 51);
        Vx_MINIGUI_SetFrame(hwnd, hdc, 0);
    }
}

// The status and mode screens over the live picture: the indicators in the
// top-left corner, the zoom and brightness bars, the storage error with its
// message, the microscope and mirror screens and the record dialog.
#include "vx_gui_object.h"
#include "vx_gui_fifo.h"
#include "vx_gui_menu.h"
#include "vx_gui_state.h"

// Every painter hands a lambda to compose, which redraws the whole 1920 x 1080 picture off screen
// and copies it in one blit, so an indicator that no longer applies vanishes by not being drawn.
// The painters choose what to draw from shared screen variables such as videotape, FREEZE and
// MiniGuiMode, and mode_indicator hands back the next free X of the icon row. Whatever goes
// straight on the target, such as the logo or the frame, has to follow compose, because the blit
// covers the full screen.
VX_INT32 Err_dx;

namespace {

const int kBarBottom = 721;  // the bar fills upwards from here
// Leaves 5 pixels spare at each end of the bar picture, which spans Y 354 to 726: the full fill
// starts at 721 - 362 = 359.
const int kBarHeight = 362;

std::string indicator(const VX_INT8 *ps8Name) {
    return Vx_Gui_Picture((std::string("Q40R_Indicator_") + ps8Name + ".png").c_str());
}
std::string rec_indicator() { return indicator(RECFreeze == 1 ? "RecDateFreezfunc" : "REC"); }

// A screen composed in a memory context filled with the brush and copied
// with one blit.
template <typename Content>
VX_VOID compose(HDC hdc, uint32_t u32Brush, Content content) {
    const HDC mem = CreateCompatibleDCEx(hdc, 0, 0);
    SetBrushColor(mem, u32Brush);
    SetMemDCAlpha(mem, MEMDC_FLAG_NONE, 255);
    FillBox(mem, 0, 0, 1920, 1080);
    content(mem);
    BitBlt(mem, 0, 0, 1920, 1080, hdc, 0, 0, 0);
    DeleteMemDC(mem);
}

VX_VOID icon(HDC hdc, const std::string &path, int x) { Vx_Gui_Draw(hdc, path, x, 15, 60, 60); }

// The first indicator for recording, time-lapse or the microscope; the next free X.
int mode_indicator(HDC hdc, bool bMicroscope) {
    // The tests are in order of priority: recording hides time-lapse, and time-lapse hides the
    // microscope. An icon is 60 wide, so the next one starts at 15 + 60 + 15 = 90; when none is
    // drawn the caller gets 15 and takes the first slot itself.
    if (videotape == 1)
        icon(hdc, rec_indicator(), 15);
    else if (timelapsetape == 1)
        icon(hdc, indicator("Timelapse"), 15);
    else if (bMicroscope && MiniGuiMode == MODE_MICROSCOPE)
        icon(hdc, indicator("Microscope"), 15);
    else
        return 15;
    return 90;
}

VX_VOID blue(HDC hdc, const VX_INT8 *ps8Name, int top, int h) {
    Vx_Gui_Draw(hdc, Vx_Gui_Picture(ps8Name), 36, top, 18, h);
}

// The bar's frame, two end pictures and the empty bar.
VX_VOID bar(HDC hdc, const VX_INT8 *ps8Up, const VX_INT8 *ps8Down) {
    mode_indicator(hdc, true);
    Vx_Gui_Draw(hdc, indicator(ps8Up), 15, 294, 60, 60);
    Vx_Gui_Draw(hdc, indicator(ps8Down), 15, 726, 60, 60);
    Vx_Gui_Draw(hdc, indicator("Bar"), 30, 354, 30, 372);
}

}  // namespace

VX_VOID MiniguiTest::Vx_MINIGUI_ZOOM(HDC hdc) {
    compose(hdc, 0, [](HDC mem) {
        VX_INT32 s32Max = 0, s32Level = Optical_Lv;
        // With FPS_State at 60 the digital part is left out even if Digitalzoom is 1. Another
        // Digitalzoom value leaves s32Max at 0, which shows the empty bar alone.
        if (Digitalzoom == 0 || FPS_State == 60) {
            s32Max = 8;
        } else if (Digitalzoom == 1) {
            s32Max = 14;
            s32Level = Optical_Lv + Digital_Lv;
        }
        bar(mem, "ZoomBar_tele", "ZoomBar_wide");
        // A level past the range's top would fill above the bar: nothing drawn.
        if (s32Max == 0 || s32Level < 1 || s32Level > s32Max) return;
        if (s32Level == 1) {
            Vx_Gui_Draw(mem, Vx_Gui_Picture("Q-40R_OSD_blue.png"), 0, 0, 1, 1);
        } else if (s32Level <= 8) {
            // Level 1 is the empty end, so the range has s32Max - 1 steps. Level 5 of 8 gives 4 *
            // 362 / 7 = 206 pixels, level 5 of 14 gives 4 * 362 / 13 = 111.
            const int h = (s32Level - 1) * kBarHeight / (s32Max - 1);
            blue(mem, "Q-40R_OSD_blue.png", kBarBottom - h, h);
        } else {
            // 2896 is 8 * kBarHeight, the share of the eight optical levels. For level 11 of 14,
            // optical is 206 and total is 284: the first picture fills Y 515 to 721 and the zoom
            // picture the 78 pixels above it, from 437.
            const int optical = 2896 / s32Max, total = s32Level * kBarHeight / s32Max;
            blue(mem, "Q-40R_OSD_blue.png", kBarBottom - optical, optical);
            blue(mem, "Q-40R_OSD_blue_zoom.png", kBarBottom - total, total - optical);
        }
    });
}

VX_VOID MiniguiTest::Vx_MINIGUI_LIGHT(HDC hdc, int light) {
    compose(hdc, 0, [light](HDC mem) {
        bar(mem, "BrightnessBar_UP", "BrightnessBar_DOWN");
        // Levels 1 to 12 fill the bar, so 6 gives 181 pixels and 12 the full 362. Level 0 is valid
        // and leaves the bar empty.
        if (light == 0 || Vx_Gui_Index(light, 13, "LIGHT") < 0) return;
        const int h = light * kBarHeight / 12;
        blue(mem, "Q-40R_OSD_blue.png", kBarBottom - h, h);
    });
}

VX_VOID MiniguiTest::Vx_MINIGUI_FREEZE(HDC hdc, int freeze) {
    compose(hdc, 0, [freeze](HDC mem) {
        // mode_indicator runs as an argument, so its icon is drawn first and its result places the
        // freeze icon. When freeze is not 1 the blank picture wipes both.
        if (freeze == 1) icon(mem, indicator("Freeze"), mode_indicator(mem, false));
    });
}

VX_VOID MiniguiTest::Vx_MINIGUI_CAPTURE(HDC hdc) {
    compose(hdc, 0, [](HDC mem) {
        icon(mem, indicator("Capture"), 15);
        if (FREEZE == 1) icon(mem, indicator("Freeze"), 90);
    });
}

VX_VOID MiniguiTest::Vx_MINIGUI_VIDEOTAPE(HDC hdc) {
    compose(hdc, 0, [](HDC mem) {
        icon(mem, rec_indicator(), 15);
        if (FREEZE == 1) icon(mem, indicator("Freeze"), 90);
    });
}

VX_VOID MiniguiTest::Vx_MINIGUI_TimelapseMode(HDC hdc) {
    compose(hdc, 0, [](HDC mem) {
        icon(mem, indicator("Timelapse"), 15);
        if (FREEZE == 1) icon(mem, indicator("Freeze"), 90);
    });
}

VX_VOID MiniguiTest::Vx_MINIGUI_FOCUS(HDC hdc) {
    compose(hdc, 0, [](HDC mem) { icon(mem, indicator("AF"), mode_indicator(mem, true)); });
}

VX_VOID MiniguiTest::Vx_MINIGUI_MEMORY_ERROR(HDC hdc) {
    compose(hdc, 0, [](HDC mem) {
        int x = mode_indicator(mem, false);
        if (FREEZE == 1) {
            icon(mem, indicator("Freeze"), x);
            x += 75;
        }
        icon(mem, indicator("Error"), x);
        // The error icon lands at 15, 90 or 165, depending on how many icons precede it; the
        // message text starts at its right edge, 60 further on.
        Err_dx = x;
        // Copied once so that the test and the index below use the same value. Codes 2 to 7 become
        // indexes 0 to 5 and the pictures RecError01 to RecError06; lower codes show the icon
        // without text.
        const VX_INT32 s32Msg = Err_Message;
        if (s32Msg < 2) return;
        const VX_INT32 i = Vx_Gui_Index(s32Msg - 2, 6, "Q40R_RecError");
        if (i < 0) return;
        const std::string stem = "RecError0" + std::to_string(i + 1);
        Vx_Gui_Draw(mem, Vx_Gui_LangPicture(stem), Err_dx + 60, 22, 840, 45);
    });
}

VX_VOID MiniguiTest::Vx_MINIGUI_MicroscopeOrMirror(HWND hwnd, HDC hdc) {
    const bool bControls = MENUSHOW == 1;
    const bool bMicroscope = GUI == GUI_MICROSCOPE;
    compose(hdc, bControls && MOUSE_Insert == 1 ? 0x30000000 : 0, [&](HDC mem) {
        if (bControls) Vx_Gui_Draw(mem, Vx_Gui_Picture("Q40R_ICON_Cam.png"), 60, 987, 48, 48);
        if (bMicroscope) icon(mem, indicator("Microscope"), 15);
    });
    if (!bMicroscope) {
        Vx_MINIGUI_ShowLogo(hdc);
    } else {
        if (FREEZE == 1) icon(hdc, indicator("Freeze"), 90);
        if (bControls && AFTAPE == 1) icon(hdc, indicator("AF"), 90);
    }
    if (bControls) Vx_MINIGUI_SetFrame(hwnd, hdc, 255);
}

VX_VOID MiniguiTest::Vx_MINIGUI_Record_DialogBox(HWND hwnd, HDC hdc) {
    compose(hdc, 0, [](HDC mem) {
        Vx_Gui_Draw(mem, Vx_Gui_Picture("Q40R_bg_Window.png"), 640, 360, 640, 360);
        Vx_Gui_Draw(mem, Vx_Gui_LangPicture("Dialog01"), 803, 450, 315, 54);
        Vx_Gui_Draw(mem, Vx_Gui_LangPicture("NO"), 870, 519, 180, 27);
        Vx_Gui_Draw(mem, Vx_Gui_LangPicture("YES"), 870, 561, 180, 27);
    });
    Vx_MINIGUI_ShowLogo(hdc);
    Vx_MINIGUI_SetFrame(hwnd, hdc, 13);
}

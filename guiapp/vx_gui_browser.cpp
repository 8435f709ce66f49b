// The playback browser's screens: the thumbnail page, select mode with its
// copy and delete dialogs, the full-screen photo, the video controls and the
// picture picker of the views; the selection they keep and the play time the
// camera reports. A page is composed in a memory context and copied with one
// blit; the loading notice goes straight to the screen first, so that it
// shows while the thumbnails decode.
#include "vx_gui_browser.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <limits>
#include <string>

#include "vx_gui_object.h"
#include "port_clock.h"
#include "port_dev.h"
#include "vx_gui_code.h"
#include "vx_gui_fifo.h"
#include "vx_gui_menu.h"
#include "vx_gui_state.h"

VX_INT32 *CheckBuffer;
VX_INT32 CheckSize, CheckFree, Select_all;
// Entry i belongs to entry i of PINPBuffer or SplitBuffer: Vx_MINIGUI_ImageFileLocation() moves
// path and buffer entry together, so that a slot's kind, value and path keep matching.
VX_INT8 PINPImage[2][VX_GUI_PATH_LEN], SplitImage[4][VX_GUI_PATH_LEN];

namespace {

const uint32_t kGrey = 0xFF5A5A66;     // a button that cannot be used yet
const uint32_t kVeil = 0x30000000;     // the faint layer under controls and tiles
const VX_INT32 kResultTicks = 200;     // a copy or delete result stays 2 s
const VX_INT32 kProgressWidth = 750;   // the time bar's inside
const VX_INT64 kShortestShown = 1000;  // a clip's shown duration is at least 1 s

// The real duration of a clip shorter than kShortestShown (0 for longer ones):
// its positions are shown scaled to the 1 s bar, so that its end fills the
// bar and puts the play button back, as a longer clip's end does.
std::atomic<VX_INT64> s_shortClip{0};

std::string pic(const VX_INT8 *ps8Name) { return Vx_Gui_Picture(ps8Name); }
std::string thumb_icon(const std::string &name) { return pic(("Q40R_ICON_Thumbnail_" + name + ".png").c_str()); }
VX_VOID draw(HDC hdc, const std::string &path, int x, int y, int w, int h) { Vx_Gui_Draw(hdc, path, x, y, w, h); }
VX_VOID box(HDC hdc, uint32_t u32Colour, int x, int y, int w, int h) {
    SetBrushColor(hdc, u32Colour);
    FillBox(hdc, x, y, w, h);
}

VX_VOID loading_start(HDC hdc) {
    Loading = 1;
    VX_Send_SET_MESSAGE(INGLOADING);
    draw(hdc, pic("Q40R_Message_Loading.png"), 730, 310, 460, 460);
}
// Painters may call it whether or not they put up a notice: with Loading at 0 no LOADINGOVER is
// sent.
VX_VOID loading_end() {
    if (Loading == 0) return;
    VX_Send_SET_MESSAGE(LOADINGOVER);
    Loading = 0;
}

// A whole-screen memory context: composed by `content`, copied to the screen.
template <typename Content>
VX_VOID compose(HDC hdc, Content content) {
    // Zero width and height give the memory context the size of the screen context, so the
    // painters use the same coordinates in both.
    const HDC mem = CreateCompatibleDCEx(hdc, 0, 0);
    SetMemDCAlpha(mem, MEMDC_FLAG_NONE, 255);
    content(mem);
    BitBlt(mem, 0, 0, 1920, 1080, hdc, 0, 0, 0);
    DeleteMemDC(mem);
}

// Background, title, page arrows and camera button of the file pages.
VX_VOID page_frame(HDC mem, const VX_INT8 *ps8Background, const VX_INT8 *ps8Title) {
    draw(mem, pic(ps8Background), 0, 0, 1920, 1080);
    draw(mem, Vx_Gui_LangPicture(ps8Title), 0, 7, 840, 45);
    draw(mem, thumb_icon("Page-REW"), 60, 510, 60, 60);
    draw(mem, thumb_icon("Page-FF"), 1812, 510, 60, 60);
    draw(mem, pic("Q40R_ICON_Cam.png"), 60, 987, 48, 48);
}

const VX_INT8 *const kStorageIcon[3] = {"Memory_Mainunit", "Memory_SD", "Memory_USB"};

VX_VOID storage_icon(HDC mem) {
    const VX_INT32 m = Vx_Gui_Index(Memory, 3, "Memory");
    if (m >= 0) draw(mem, thumb_icon(kStorageIcon[m]), 840, 950, 60, 60);
}

// Entry i lies at 830 + 60 * i, so the list covers y 830, 890 and 950, the last over the storage
// button itself. list_button() turns these three values back into the storage number, so both must
// change together.
VX_VOID storage_popup(HDC mem) {
    if (Memory_Open != 1) return;
    for (VX_INT32 i = 2; i >= 0; --i) draw(mem, thumb_icon(kStorageIcon[i]), 840, 830 + 60 * i, 60, 60);
}

// The centre window with a title picture.
VX_VOID dialog(HDC mem, const VX_INT8 *ps8Title) {
    draw(mem, pic("Q40R_bg_Window.png"), 640, 360, 640, 360);
    draw(mem, Vx_Gui_LangPicture(ps8Title), 640, 360, 310, 30);
}
VX_VOID no_yes(HDC mem) {
    draw(mem, Vx_Gui_LangPicture("NO"), 870, 519, 180, 27);
    draw(mem, Vx_Gui_LangPicture("YES"), 870, 561, 180, 27);
}
std::string message_file(VX_INT32 n) { return Vx_Gui_LangPicture("Message_File" + std::to_string(n)); }

// Paints the step held in copymode: 1 asks for the destination, 2 asks for consent, 3 reports the
// result. run_copy() leaves copystate at 2 after a full copy; 0 and 1 both give the failure
// picture.
VX_VOID copy_dialog(HWND hwnd, HDC mem) {
    dialog(mem, "TITLE_FileCopy");
    if (copymode == 1) {
        // The two storages other than the one shown, in storage order.
        VX_INT32 y = 477;
        // With Memory 1, Copy1 lands at y 477 and Copy3 at 519. dialog_ok() works out the
        // destination from these two rows, so the order here must stay the same as there.
        for (VX_INT32 s = 0; s < 3; ++s) {
            if (s == Memory) continue;
            draw(mem, Vx_Gui_LangPicture("Copy" + std::to_string(s + 1)), 870, y, 180, 27);
            y += 42;
        }
    } else if (copymode == 2) {
        draw(mem, message_file(2), 803, 477, 315, 27);
        no_yes(mem);
    } else if (copymode == 3) {
        if (copystate == 0 || copystate == 1) draw(mem, message_file(4), 809, 519, 315, 27);
        if (copystate == 2) draw(mem, message_file(3), 809, 519, 315, 27);
        // 3 records that the result has been painted; dialog_ok() and select_arrow() close the
        // dialog only from this value.
        copystate = 3;
        SetTimerEx(hwnd, VX_TIMER_ONESHOT, kResultTicks, nullptr);
    }
}

// run_delete() starts with deletestate 1 and drops it to 0 when something could not be deleted,
// which picks the message. The painter then sets 2, the value that lets a key close the dialog.
VX_VOID delete_dialog(HWND hwnd, HDC mem) {
    dialog(mem, "TITLE_FileDelete");
    if (deletemode == 1) {
        draw(mem, message_file(1), 803, 477, 315, 27);
        no_yes(mem);
    } else if (deletemode == 2) {
        if (deletestate == 0) draw(mem, message_file(4), 803, 519, 315, 27);
        if (deletestate == 1) draw(mem, message_file(3), 803, 519, 315, 27);
        deletestate = 2;
        SetTimerEx(hwnd, VX_TIMER_ONESHOT, kResultTicks, nullptr);
    }
}

// A control is known by the top left corner of the focus frame, so moving a button on the page
// means changing the comparisons as well.
bool at(VX_INT32 x, VX_INT32 y) { return Frame_dx == x && Frame_dy == y; }
// Listing index of the page's entry n.
VX_INT32 page_index(VX_INT32 n) { return (ThumbnailPage - 1) * VX_GUI_PAGE_FILES + n; }

// The view's slots: picture-in-picture 2, split 4, else none.
VX_INT32 slots(VX_INT32 (*&buffer)[2], VX_INT8 (*&images)[VX_GUI_PATH_LEN]) {
    // The two references are set only for the picture-in-picture and split views. On a result of 0
    // they keep what the caller gave them, so the count must be tested before they are used.
    if (MiniGuiMode == MODE_PINP) {
        buffer = PINPBuffer;
        images = PINPImage;
        return 2;
    }
    if (MiniGuiMode == MODE_SPLIT) {
        buffer = SplitBuffer;
        images = SplitImage;
        return 4;
    }
    return 0;
}

}  // namespace

// ---- selection ----

VX_INT32 Vx_Check_Alloc(VX_INT32 count) {
    // Drops an earlier selection first, so that opening select mode again does not leak its
    // buffer; this also resets Check, CheckNum and Select_all, and leaves CheckSize at 0 should
    // the allocation fail.
    Vx_Check_Release();
    const VX_INT32 n = std::max(count, 0);
    // One entry more than needed keeps the request above zero bytes: malloc(0) may return null,
    // which an empty listing would then report as out of memory. CheckSize leaves the spare entry
    // out.
    CheckBuffer = static_cast<VX_INT32 *>(malloc(sizeof(VX_INT32) * size_t(n + 1)));
    if (!CheckBuffer) return -1;
    std::fill(CheckBuffer, CheckBuffer + n, -1);
    CheckSize = n;
    CheckFree = 1;
    return 0;
}

VX_VOID Vx_Check_Release(VX_VOID) {
    free(CheckBuffer);
    CheckBuffer = nullptr;
    CheckSize = CheckFree = 0;
    Vx_Check_Clear();
}

// Empties the selection but keeps the buffer and its size, so select mode can go on with it.
// Without a buffer only the marks and counters are reset.
VX_VOID Vx_Check_Clear(VX_VOID) {
    if (CheckBuffer) std::fill(CheckBuffer, CheckBuffer + CheckSize, -1);
    memset(Check, 0, sizeof Check);
    CheckNum = Select_all = 0;
}

VX_VOID Vx_Check_SelectAll(VX_VOID) {
    if (!CheckBuffer) return;
    // The buffer was sized when select mode opened; the listing may have grown since.
    CheckNum = std::min(FileCount, CheckSize);
    // The entries become plain listing indices: with 7 files and a CheckSize of 5, CheckNum is 5
    // and the buffer holds 0 to 4.
    for (VX_INT32 i = 0; i < CheckNum; ++i) CheckBuffer[i] = i;
    Select_all = 1;
    // On a short last page this also marks places that have no file; Vx_MINIGUI_FileLocation()
    // returns for those before it looks at Check.
    for (VX_INT32 &c : Check) c = 1;
}

// The selection covers the whole listing while Check covers one page only, so the marks must be
// rebuilt after each page turn. Indices of other pages fall outside the range test and stay in the
// selection unmarked.
VX_VOID Vx_Check_PageMarks(VX_VOID) {
    memset(Check, 0, sizeof Check);
    for (VX_INT32 i = 0; CheckBuffer && i < CheckNum; ++i) {
        const VX_INT32 n = CheckBuffer[i] - page_index(0);
        if (n >= 0 && n < VX_GUI_PAGE_FILES) Check[n] = 1;
    }
}

// ---- OK on a thumbnail or a picker item ----

VX_VOID Vx_MINIGUI_FileLocation(HDC hdc) {
    FileNum = MiniguiTest::Vx_Get_FileNum();
    // FileNum is the place on the page and p the index in the whole listing. Check and TotalPath
    // take the first, FileCount and CheckBuffer the second.
    const VX_INT32 p = page_index(FileNum);
    if (GUI == GUI_PLAYBACK && Play_Thumbnail == 0) {
        if (p >= FileCount) return;
        // The two failures differ: a file that cannot be opened is only logged and the page stays,
        // while one that opens but does not decode sets fileerror, which open_file() turns into
        // the notice.
        const int fd = port_open(TotalPath[FileNum], O_RDONLY);
        if (fd < 0) {
            printf("The file name is %s Failed to open\n", TotalPath[FileNum]);
            return;
        }
        BITMAP stBitmap;
        if (LoadBitmapFromFile(hdc, &stBitmap, TotalPath[FileNum]) != ERR_BMP_OK) {
            fileerror = 1;
        } else {
            // The decoding was only a test; the painter of the photo screen loads the picture
            // again from its path.
            UnloadBitmap(&stBitmap);
            MENUSHOW = 0;
            GUI = GUI_PLAYIMAGE;
            MiniGuiMode = MODE_PLAYIMAGE;
            VX_Send_SET_MESSAGE(IMAGE_PLAY);
            Memory_Open = PlayOpen = 0;
            PlakBackFIRST = 1;
        }
        port_close(fd);
    } else if (GUI == GUI_PLAYBACK && Play_Thumbnail == 1) {
        if (p >= FileCount) return;
        // Nothing is opened here for a video: open_file() sees the changed GUI and sends the play
        // command.
        GUI = GUI_PLAYVIDEO;
        MiniGuiMode = MODE_PLAYVIDEO;
        MENUSHOW = 0;
    } else if (GUI == GUI_PLAYBACK_FILE) {
        if (p >= FileCount || p >= CheckSize || !CheckBuffer) return;
        if (Check[FileNum] == 0) {
            if (CheckNum >= CheckSize) return;
            Check[FileNum] = 1;
            CheckBuffer[CheckNum++] = p;
            // Choosing the last free file by hand counts as select all: the button turns into
            // AllCancel, and run_delete() then takes its own full listing instead of CheckBuffer.
            if (CheckNum >= FileCount) Select_all = 1;
            return;
        }
        VX_INT32 *pEnd = CheckBuffer + CheckNum;
        VX_INT32 *pAt = std::find(CheckBuffer, pEnd, p);
        if (pAt != pEnd) {
            // Closes the gap and keeps the click order: from 4, 9, 2 the removal of 9 leaves 4, 2,
            // -1 and CheckNum 2. The ranges overlap, which std::copy allows because the target
            // begins before the source.
            std::copy(pAt + 1, pEnd, pAt);
            CheckBuffer[--CheckNum] = -1;
        }
        Check[FileNum] = 0;
        Select_all = 0;
    }
}

// A slot holds a kind, 'C', 'H' or 'I', and a value: the listing index for a picture, 70
// otherwise. A free slot has 70 in both. The first SPNum slots are the used ones, without gaps.
VX_VOID Vx_MINIGUI_ImageFileLocation(VX_VOID) {
    VX_INT32(*buffer)[2] = nullptr;
    VX_INT8(*images)[VX_GUI_PATH_LEN] = nullptr;
    const VX_INT32 s32Slots = slots(buffer, images);
    VX_INT32 kind = 0, value = 70;
    if (at(665, 80)) {
        // The switch is flipped before the slots are searched, so bOff below means that this key
        // press has just turned the tile off.
        Display_CAM = !Display_CAM;
        kind = 'C';
    } else if (at(968, 80)) {
        Display_HDMI = !Display_HDMI;
        kind = 'H';
    } else {
        static const VX_INT32 kRows[4] = {252, 424, 596, 768};
        const VX_INT32 *pRow = std::find(kRows, kRows + 4, Frame_dy);
        // Frame positions that are not on a picture row, or lie left of the first column, are
        // buttons; leaving here also keeps FileNum from going negative.
        if (pRow == kRows + 4 || Frame_dx < 210) return;
        // Five columns 303 apart: a frame at x 816, y 424 gives (816 - 210) / 303 = 2 plus 5 * 1,
        // so FileNum 7.
        FileNum = (Frame_dx - 210) / 303 + 5 * VX_INT32(pRow - kRows);
        if (FileNum >= VX_GUI_PAGE_FILES || page_index(FileNum) >= FileCount) return;
        kind = 'I';
        value = page_index(FileNum);
    }
    if (s32Slots == 0) return;
    // A source already in the slots leaves them; the later slots move down.
    const bool bOff = (kind == 'C' && !Display_CAM) || (kind == 'H' && !Display_HDMI);
    for (VX_INT32 i = 0; i < SPNum && i < s32Slots; ++i) {
        // A picture matches by its listing index, so a second OK takes it out. A camera or HDMI
        // entry matches only when its tile was just switched off.
        if (buffer[i][0] != kind || (kind == 'I' ? buffer[i][1] != value : !bOff)) continue;
        // With camera, picture 3 and HDMI in a split view, removing the picture moves HDMI from
        // the third slot to the second, and the last slot is set free. SPNum goes from 3 to 2.
        for (VX_INT32 j = i; j + 1 < s32Slots; ++j) {
            buffer[j][0] = buffer[j + 1][0];
            buffer[j][1] = buffer[j + 1][1];
            memcpy(images[j], images[j + 1], VX_GUI_PATH_LEN);
        }
        buffer[s32Slots - 1][0] = buffer[s32Slots - 1][1] = 70;
        snprintf(images[s32Slots - 1], VX_GUI_PATH_LEN, " ");
        --SPNum;
        return;
    }
    if (SPNum >= s32Slots || bOff) return;  // full: a tile switched on stays on without a slot
    buffer[SPNum][0] = kind;
    buffer[SPNum][1] = value;
    // The path is copied because TotalPath is indexed by the place on the page shown, while the
    // slot must outlast a page turn.
    if (kind == 'I') snprintf(images[SPNum], VX_GUI_PATH_LEN, "%s", TotalPath[FileNum]);
    ++SPNum;
}

// ---- play time ----

VX_VOID MiniguiTest::Vx_Set_VideoTime(int total, VX_INT64 ms) {
    // total 1 brings the duration, 0 the position; other values are ignored. The duration has to
    // come first, since it decides how the positions are scaled.
    if (total == 1) {
        // At least 1 is stored for a short clip, even with a duration of 0 or less: 0 means no
        // scaling, and the value is a divisor below.
        s_shortClip = ms < kShortestShown ? std::max<VX_INT64>(ms, 1) : 0;
        TIMEMAX = std::max(ms, kShortestShown);
        if (ms < kShortestShown) TIMENOW = kShortestShown;
    } else if (total == 0) {
        // Read once, so that the test, the limit and the division use the same value. In a clip of
        // 400 ms the position 200 becomes 200 * 1000 / 400 = 500, half of the 1 s bar, and
        // positions past 400 give 1000.
        const VX_INT64 s64Short = s_shortClip;
        TIMENOW = s64Short ? std::min(std::max<VX_INT64>(ms, 0), s64Short) * kShortestShown / s64Short : ms;
    }
}

// ---- painters ----

VX_VOID MiniguiTest::Vx_MINIGUI_PlayBack(HWND hwnd, HDC hdc) {
    // PlakBackFIRST tells how much an OK repaints: 1 asks for the whole page, 2 for the lists just
    // opened. PLAYBACK paints the whole page whatever it holds.
    const bool bFull = Message == PLAYBACK || (Message == KEYSURE && PlakBackFIRST == 1);
    const bool bPopups =
        Message == KEYSURE && (PlakBackFIRST == 2 || Frame_dy == 510 || Frame_dx == 930 || Frame_dx == 840);
    if (bFull) loading_start(hdc);
    compose(hdc, [&](HDC mem) {
        if (bFull) {
            page_frame(mem, "Q40R_bg_Thumbnail.png", "TITLE_FileSelection");
            storage_icon(mem);
            draw(mem, thumb_icon(Play_Thumbnail == 1 ? "File_Movie" : "File_Image"), 930, 950, 60, 60);
            if (FileCount > 0) Vx_SHOW_Thumb_PlayBack(hwnd, mem);
            draw(mem, thumb_icon("SelectMode"), 1020, 950, 60, 60);
            if (fileerror == 1) {
                draw(mem, pic("Q40R_bg_Window.png"), 640, 360, 640, 360);
                draw(mem, message_file(5), 803, 519, 315, 27);
                printf("fileerror = %d\n", fileerror);
            }
        }
        if (bPopups) {
            storage_popup(mem);
            if (PlayOpen == 1) {
                draw(mem, thumb_icon("File_Image"), 930, 950, 60, 60);
                draw(mem, thumb_icon("File_Movie"), 930, 890, 60, 60);
            }
        }
    });
    // The request is used up; the next OK composes the page again only if its handler asks for it.
    PlakBackFIRST = 0;
    // The focus frame goes on the screen after the blit, which covers the full 1920 by 1080 and
    // would wipe out an earlier one.
    Vx_MINIGUI_SetFrame(hwnd, hdc, 4);
    loading_end();
}

VX_VOID MiniguiTest::Vx_MINIGUI_PlayBack_File(HWND hwnd, HDC hdc) {
    const bool bFull = Message == KEYSURE && PlakBackFIRST == 1;
    // With a dialog open the page is repainted without the loading notice, which would otherwise
    // lie where the window is.
    if (bFull && copymode == 0 && deletemode == 0) loading_start(hdc);
    compose(hdc, [&](HDC mem) {
        if (bFull) {
            page_frame(mem, "Q40R_bg_Thumbnail.png", "TITLE_FileSelection");
            draw(mem, thumb_icon("Back"), 750, 950, 60, 60);
        }
        draw(mem, thumb_icon(Select_all == 1 ? "AllCancel" : "AllSelect"), 840, 950, 60, 60);
        // Grey boxes stand for copy and delete while nothing is chosen; select_ok() refuses both
        // buttons under the same condition.
        if (CheckNum == 0) {
            box(mem, kGrey, 930, 950, 60, 60);
            box(mem, kGrey, 1020, 950, 60, 60);
        } else {
            draw(mem, thumb_icon("Copy"), 930, 950, 60, 60);
            draw(mem, thumb_icon("Delete"), 1020, 950, 60, 60);
        }
        if (Message == KEYSURE) {
            Vx_SHOW_Thumb_PBfile(hwnd, mem);
            PlakBackFIRST = 0;
        }
        if (copymode > 0) copy_dialog(hwnd, mem);
        if (deletemode > 0) delete_dialog(hwnd, mem);
    });
    // A result offers no choice, so it gets no focus frame.
    if (copymode != 3 && deletemode != 2) Vx_MINIGUI_SetFrame(hwnd, hdc, 8);
    loading_end();
}

VX_VOID MiniguiTest::Vx_MINIGUI_PlayImage(HWND hwnd, HDC hdc) {
    // FileNum is limited to the places of a page before it is used as an array index.
    VX_INT8 *ps8Path = TotalPath[std::min(std::max(FileNum, 0), VX_GUI_PAGE_FILES - 1)];
    if (fileerror == 1) {
        SetTimerEx(hwnd, VX_TIMER_ONESHOT, VX_PHOTO_ERROR_TICKS, nullptr);
        printf("The %s is Cannot open\n", ps8Path);
        return;
    }
    if (MENUSHOW == 0) loading_start(hdc);
    const HDC mem = CreateCompatibleDCEx(hdc, 0, 0);
    SetMemDCAlpha(mem, MEMDC_FLAG_NONE, 255);
    box(mem, 0xFF000000, 0, 0, 1920, 1080);
    Vx_SHOW_Image(mem, ps8Path, 0, 0, 1920, 1080);
    // Tested again because the picture is decoded only now. On failure the screen keeps what it
    // showed, and the timer is started instead of the blit.
    if (fileerror == 1) {
        SetTimerEx(hwnd, VX_TIMER_ONESHOT, VX_PHOTO_ERROR_TICKS, nullptr);
        printf("The %s is Cannot open\n", ps8Path);
    } else {
        if (MENUSHOW == 1) draw(mem, pic("Q40R_ICON_PlayEnd.png"), 60, 987, 60, 60);
        BitBlt(mem, 0, 0, 1920, 1080, hdc, 0, 0, 0);
        if (MENUSHOW == 1) Vx_MINIGUI_SetFrame(hwnd, hdc, 7);
    }
    DeleteMemDC(mem);
    loading_end();
}

VX_VOID MiniguiTest::Vx_MINIGUI_PlayVideo(HWND hwnd, HDC hdc) {
    if (MENUSHOW == 0) {  // the video layer shows through
        SetBrushColor(hdc, 0);
        FillBox(hdc, 0, 0, 1920, 1080);
        return;
    }
    compose(hdc, [](HDC mem) {
        box(mem, MOUSE_Insert == 1 ? kVeil : 0, 0, 0, 1920, 1080);
        if (Volumeshow == 1) {
            draw(mem, pic("Q40R_ICON_SetMenu_Page-UP.png"), 69, 483, 30, 30);
            draw(mem, pic("Q40R_ICON_SetMenu_Page-DOWN.png"), 69, 885, 30, 30);
            draw(mem, pic("Q40R_Indicator_Bar.png"), 69, 513, 30, 372);
            const VX_INT32 v = Vx_Gui_Index(Volume, 11, "Volume");
            // The bar grows upward from y 879: volume 5 gives a height of 180 from y 699, volume
            // 10 a height of 361 from 518. Both divisions round toward zero, so the lower edge
            // stays put.
            if (v > 0) draw(mem, pic("Q-40R_OSD_blue.png"), 74, 879 + (-361 * v) / 10, 19, v * 361 / 10);
        }
        draw(mem, pic("Q40R_ICON_Vol.png"), 60, 927, 48, 48);
        draw(mem, pic("Q40R_ICON_PlayEnd.png"), 60, 987, 48, 48);
        draw(mem, pic("Q40R_ICON_REW.png"), 864, 927, 48, 48);
        draw(mem, pic(videoplay == 1 ? "Q40R_ICON_Pause.png" : "Q40R_ICON_Play.png"), 936, 927, 48, 48);
        draw(mem, pic("Q40R_ICON_FF.png"), 1008, 927, 48, 48);
        draw(mem, pic(Repeat == 1 ? "Q40R_ICON_RepeatON.png" : "Q40R_ICON_RepeatOFF.png"), 1200, 927, 48, 48);
        draw(mem, pic("Q40R_bar1.png"), 579, 980, 762, 30);
        // Both times come from the pipe: a position past the duration fills the bar, no more.
        const VX_INT64 now = TIMENOW, max = std::max<VX_INT64>(TIMEMAX, 1);
        // The width runs from 0 to 750: 30000 of 120000 ms gives 187. The product is taken in
        // integers only while it cannot overflow; larger positions go through double, where the
        // lost precision does not show.
        VX_INT64 w = 0;
        if (now >= max)
            w = kProgressWidth;
        else if (now > 0)
            w = now <= std::numeric_limits<VX_INT64>::max() / kProgressWidth
                    ? now * kProgressWidth / max
                    : VX_INT64(double(now) / max * kProgressWidth);
        if (w >= 1) draw(mem, pic("Q-40R_OSD_blue.png"), 585, 986, int(w), 18);
    });
    Vx_MINIGUI_SetFrame(hwnd, hdc, 6);
}

VX_VOID MiniguiTest::Vx_MINIGUI_ImageChoice(HWND hwnd, HDC hdc) {
    const bool bFull = Message == KEYSURE && ImgChoiceFIRST == 1;
    // The HDMI messages are tested as a range, so a code placed between these two also repaints
    // the tile.
    const bool bHdmi = Message >= HDMI_DISINSERT && Message <= HDMI_INSERT_RES1080;
    if (bFull) loading_start(hdc);
    compose(hdc, [&](HDC mem) {
        if (bFull) {
            page_frame(mem, "Q40R_bg_Thumbnail_V1.png", "TITLE_ComparisonImage");
            storage_icon(mem);
            box(mem, kVeil, 665, 80, 288, 162);
            draw(mem, thumb_icon("Cam"), 665, 80, 60, 60);
        }
        if (bFull || bHdmi) {
            box(mem, kVeil, 968, 80, 288, 162);
            const VX_INT32 s = HDMI_State;
            if (s == 0 || s == 1) draw(mem, pic("Q-40R_OSD_black.png"), 968, 80, 288, 162);
            if (s == 2) draw(mem, pic("Q40R_INPUT_Error_960.png"), 968, 80, 288, 162);
            draw(mem, thumb_icon("HDMI"), 968, 80, 60, 60);
        }
        // The view can be entered once two slots are filled; until then its button is grey.
        if (SPNum >= 2)
            draw(mem, pic("Q40R_ICON_Split_Enter.png"), 960, 950, 120, 60);
        else
            box(mem, kGrey, 960, 950, 120, 60);
        if (Message == KEYSURE || bHdmi) {
            draw(mem, thumb_icon("Checkbox"), 891, 180, 57, 57);
            draw(mem, thumb_icon("Checkbox"), 1194, 180, 57, 57);
            VX_INT32(*buffer)[2] = nullptr;
            VX_INT8(*images)[VX_GUI_PATH_LEN] = nullptr;
            const VX_INT32 n = slots(buffer, images);
            for (VX_INT32 i = 0; i < n && i < SPNum; ++i) {
                // The tile shows its place in the view, counted from 1: HDMI in slot 1 gets the
                // digit 2. One character is enough, since a view has at most four slots.
                const std::string digit = pic((std::string("Q40R_TEXT_b_") + char('1' + i) + ".png").c_str());
                if (buffer[i][0] == 'C') draw(mem, digit, 911, 182, 17, 54);
                if (buffer[i][0] == 'H') draw(mem, digit, 1206, 182, 17, 54);
            }
            Vx_SHOW_Thumb_ImgChoice(hwnd, mem);
        }
        if (Message == KEYSURE && (ImgChoiceFIRST == 2 || Frame_dy == 510 || Frame_dx == 840)) storage_popup(mem);
    });
    ImgChoiceFIRST = 0;
    VX_Send_SET_MESSAGE(PLAYCHOICE);
    Vx_MINIGUI_SetFrame(hwnd, hdc, 12);
    // After a loading notice the painter waits half a second before it sends LOADINGOVER, so that
    // message follows PLAYCHOICE with a gap; the calling thread is blocked meanwhile.
    if (Loading == 1) {
        port_usleep(500000);
        loading_end();
    }
}

VX_VOID Vx_Browser_ResetState(VX_VOID) {
    Vx_Check_Release();
    memset(PINPImage, 0, sizeof PINPImage);
    memset(SplitImage, 0, sizeof SplitImage);
    s_shortClip = 0;
}

// The playback browser's keys. Positions are the focus frame's: OK acts on
// the control the frame is on; the arrows are recorded in `key` and the
// screen's painter moves the frame.
#include "vx_gui_browser_keys.h"

#include <stdio.h>
#include <string.h>

#include "vx_gui_object.h"
#include "port_shell.h"
#include "vx_gui_browser.h"
#include "vx_gui_code.h"
#include "vx_gui_fifo.h"
#include "vx_gui_files.h"
#include "vx_gui_menu.h"
#include "vx_gui_state.h"
#include "vx_mmc.h"

// Raised by run_delete() when it refuses because the card is write protected.
VX_INT32 SDLOCK;

namespace {

struct Box {
    VX_INT32 x, y, w, h;
};

const Box kFirstThumb = {210, 161, 288, 162};
// The same place holds the file kind button on the thumbnail page and the copy button in select
// mode, so dialog_ok() uses it too.
const Box kKindButton = {930, 950, 60, 60};
const Box kBack = {60, 987, 48, 48};
const VX_INT32 kPage = VX_GUI_PAGE_FILES;

// The size matters as well as the place: on_thumbnail() accepts only a frame of 288 by 162.
VX_VOID set_frame(const Box &b) {
    Frame_dx = b.x;
    Frame_dy = b.y;
    Frame_dw = b.w;
    Frame_dh = b.h;
}
bool at(VX_INT32 x, VX_INT32 y) { return Frame_dx == x && Frame_dy == y; }
// Relies on the four arrow codes being consecutive from KEYUP to KEYRIGH; the handlers also derive
// key, 1 to 4, from that order.
bool is_arrow(VX_INT32 s32Code) { return s32Code >= KEYUP && s32Code <= KEYRIGH; }
VX_VOID repaint(HWND hwnd, bool bErase = false) { InvalidateRect(hwnd, nullptr, bErase ? TRUE : FALSE); }

// Reads the page's entries from what the globals say, so ThumbnailPage, Memory and Play_Thumbnail
// must be set before the call. Pages count from 1, hence the first page begins at 0.
VX_VOID load_page() {
    BeginCount = kPage * (ThumbnailPage - 1);
    MiniguiTest::Vx_Get_File(Play_Thumbnail);
}
VX_VOID first_page() {
    ThumbnailPage = 1;
    load_page();
}
// Depends on FileCount, so it has to follow the loading of the page. An empty listing has no
// thumbnail to stand on, and the frame goes to the file kind button.
VX_VOID focus_first() { set_frame(FileCount > 0 ? kFirstThumb : kKindButton); }
// The reverse of reading FileNum from the frame: 7 is column 2 of row 1, so x is 210 + 606 = 816
// and y is 161 + 177 = 338.
VX_VOID focus_file() { set_frame({210 + 303 * (FileNum % 5), 161 + 177 * (FileNum / 5), 288, 162}); }
VX_VOID close_lists() { Memory_Open = PlayOpen = 0; }

// Accepts the corners of a grid of five columns, x 210 to 1422, and four rows, y 161 to 692.
// Whether a file lies there is tested later, in Vx_MINIGUI_FileLocation().
bool on_thumbnail() {
    if (Frame_dw != 288 || Frame_dh != 162) return false;
    return Frame_dx >= 210 && Frame_dx <= 1422 && (Frame_dx - 210) % 303 == 0 && Frame_dy >= 161 && Frame_dy <= 692 &&
           (Frame_dy - 161) % 177 == 0;
}

// Only the result of the call counts; the figures it fills in are thrown away.
bool readable(int (*info)(VX_MMC_MEM_S *)) {
    VX_MMC_MEM_S stInfo;
    memset(&stInfo, 0, sizeof stInfo);
    return info(&stInfo) == 0;
}

// The storage to show: the SD card, else the USB stick, else the internal
// storage. `bChecked` adds the presence and mount tests before the read.
VX_VOID choose_storage(bool bChecked) {
    // The tests run from left to right and stop at the first that fails, so the information call
    // is made only for a storage that passed the earlier ones.
    if ((!bChecked || (Vx_Mmc_Check_Connect() == 1 && Vx_Mmc_Check_Mount() == 1)) && readable(Vx_Mmc_Get_Info)) {
        Memory = VX_GUI_MEMORY_MMC;
        printf("\n SD Connect \n");
    } else if ((!bChecked || (Vx_Usb_Check_Connect() == 1 && Vx_Usb_Check_Mount() == 1)) && readable(Vx_Usb_Get_Info)) {
        Memory = VX_GUI_MEMORY_USB;
        printf("\n USB Connect \n");
    } else {
        Memory = VX_GUI_MEMORY_UDISK;
    }
}

VX_VOID open_browser(HWND hwnd) {
    Loading = 0;
    key = 0;
    MENUSHOW = 0;
    // PLAYBACK can arrive in select mode; its selection and full listing are given back before GUI
    // changes, since GUI is what tells that they are held.
    if (GUI == GUI_PLAYBACK_FILE) Vx_Gui_BrowserRelease();
    memset(Check, 0, sizeof Check);
    choose_storage(false);
    // The listing is read after the storage was chosen, and the frame is placed after the listing
    // is known.
    first_page();
    GUI = GUI_PLAYBACK;
    MiniGuiMode = MODE_PLAYBACK;
    close_lists();
    Select_all = 0;
    focus_first();
    repaint(hwnd);
}

VX_VOID file_error(HWND hwnd) {
    MiniGuiMode = MODE_PLAYBACK;
    MENUSHOW = 0;
    key = 0;
    printf("\n FileNum = %d is error\n", FileNum);
    PlakBackFIRST = 1;
    fileerror = 1;
    // A viewer falls back to its page with the frame on the file that failed, and the page is read
    // again. From select mode or a screen outside the browser only the flags are set.
    if (GUI == GUI_PLAYVIDEO || GUI == GUI_PLAYIMAGE) {
        GUI = GUI_PLAYBACK;
        focus_file();
        load_page();
    }
    if (GUI != GUI_PLAYBACK) return;
    // 500 ticks of 10 ms keep the notice up for 5 s; OK in playback_ok() removes it earlier and
    // stops the timer.
    SetTimerEx(hwnd, VX_TIMER_ONESHOT, 500, nullptr);
    repaint(hwnd);
}

// Only a change of the storage on show matters: a USB stick plugged in while the card is shown
// leaves the page alone.
bool storage_changed(VX_INT32 s32Code) {
    if (s32Code == MMC_CONNECT || s32Code == MMC_DISCONNECT) return Memory == VX_GUI_MEMORY_MMC;
    if (s32Code == USB_CONNECT || s32Code == USB_DISCONNECT) return Memory == VX_GUI_MEMORY_USB;
    return false;
}

// The storage shown went or came: the best one's first page.
VX_VOID storage_change(HWND hwnd) {
    // From the thumbnail page the kind returns to pictures; from the viewers and select mode the
    // kind in use is kept.
    if (GUI == GUI_PLAYBACK) Play_Thumbnail = 0;
    if (GUI == GUI_PLAYBACK_FILE) Vx_Gui_BrowserRelease();
    GUI = GUI_PLAYBACK;
    MiniGuiMode = MODE_PLAYBACK;
    PlakBackFIRST = 1;
    Select_all = 0;
    MENUSHOW = 0;
    close_lists();
    // Presence and mount are tested here because the storage may just have been pulled out.
    choose_storage(true);
    first_page();
    focus_first();
    repaint(hwnd);
}

VX_INT32 last_page() {
    // A remainder means one partly filled page after the ThmPageCount full ones. An empty listing
    // still has page 1, so ThumbnailPage cannot become 0.
    const VX_INT32 s32Last = FileCount % kPage == 0 ? ThmPageCount : ThmPageCount + 1;
    return s32Last < 1 ? 1 : s32Last;
}

// The page arrows: false when they do nothing (one page only).
bool turn_page() {
    if (FileCount <= kPage) return false;
    // x 60 is the left arrow, which goes from page 1 to the last page. The right arrow returns to
    // page 1 once the listing ends on the page shown.
    if (Frame_dx == 60)
        ThumbnailPage = ThumbnailPage <= 1 ? last_page() : ThumbnailPage - 1;
    else if (FileCount <= kPage * ThumbnailPage)
        ThumbnailPage = 1;
    else if (ThmPageCount >= ThumbnailPage)
        ++ThumbnailPage;
    PlakBackFIRST = 1;
    close_lists();
    load_page();
    return true;
}
bool on_page_arrow() { return at(60, 510) || at(1812, 510); }

// The drop-down lists of the storage (840) and of the file kind (930).
bool list_button() {
    // An open list is tested before the button, because y 950 is both: with the list open OK there
    // picks its lowest entry, otherwise it opens the list.
    if (Frame_dx == 840 && Memory_Open == 1) {
        const VX_INT32 s32Pick = Frame_dy == 830 ? 0 : Frame_dy == 890 ? 1 : Frame_dy == 950 ? 2 : -1;
        if (s32Pick < 0) return false;
        Memory = s32Pick;
    } else if (Frame_dx == 930 && PlayOpen == 1) {
        if (Frame_dy != 890 && Frame_dy != 950) return false;
        Play_Thumbnail = Frame_dy == 890 ? 1 : 0;
    } else if ((Frame_dx == 840 || Frame_dx == 930) && Frame_dy == 950) {
        (Frame_dx == 840 ? Memory_Open : PlayOpen) = 1;
        // 2 makes the painter draw the lists rather than the whole page with its loading notice.
        PlakBackFIRST = 2;
        return true;
    } else {
        return false;
    }
    // The chosen entry may lie above the button; the frame goes back to the button because the
    // list closes.
    Frame_dy = 950;
    close_lists();
    first_page();
    PlakBackFIRST = 1;
    return true;
}

VX_VOID open_file(HWND hwnd) {
    const HDC hdc = GetClientDC(hwnd);
    // The call reports through globals: GUI has changed if the file can be shown, and fileerror is
    // 1 if it could not be decoded.
    Vx_MINIGUI_FileLocation(hdc);
    ReleaseDC(hdc);
    if (GUI == GUI_PLAYVIDEO) {
        videoplay = 1;
        // The player is given the index in the whole listing, not the place on the page.
        VX_Send_VIDEO_Play(kPage * (ThumbnailPage - 1) + FileNum, Memory);
        Volumeshow = 0;
        close_lists();
        set_frame(kBack);
        // The time bar starts empty instead of at the position of the clip played before.
        TIMENOW = 0;
        repaint(hwnd);
    } else if (fileerror == 1) {
        PlakBackFIRST = 1;
        key = 0;
        // Message is changed from KEYSURE, under which this repaint was asked for, and a timer of
        // 3 s is started for the notice.
        Message = FILE_ERROR;
        SetTimerEx(hwnd, VX_TIMER_ONESHOT, 300, nullptr);
        repaint(hwnd);
    } else {
        repaint(hwnd, GUI == GUI_PLAYIMAGE);
    }
}

VX_VOID enter_select_mode() {
    memset(Check, 0, sizeof Check);
    load_page();
    // Done before GUI changes: without memory the thumbnail page simply stays open.
    if (Vx_Check_Alloc(FileCount) != 0) return;
    GUI = GUI_PLAYBACK_FILE;
    PlakBackFIRST = 1;
    set_frame(kFirstThumb);
    CheckNum = 0;
    close_lists();
    copymode = copystate = copystorage = deletemode = deletestate = 0;
}

VX_VOID to_live(HWND hwnd) {
    GUI = GUI_NONE;
    MiniGuiMode = MODE_CAMERA;
    BeginCount = 0;
    VX_Send_SET_MESSAGE(CamMode);
    repaint(hwnd, true);
}

VX_VOID playback_ok(HWND hwnd) {
    // The notice takes the first OK wherever the frame is, so the control under it does not act.
    if (fileerror == 1) {  // the notice goes; the page is drawn again
        fileerror = 0;
        PlakBackFIRST = 1;
        key = 0;
        KillTimer(hwnd, VX_TIMER_ONESHOT);
        Message = PLAYBACK;
        repaint(hwnd);
        return;
    }
    if (at(kBack.x, kBack.y)) return to_live(hwnd);
    if (on_thumbnail()) return open_file(hwnd);
    if (on_page_arrow()) {
        if (turn_page()) repaint(hwnd);
        return;
    }
    if (at(1020, 950)) {
        if (FileCount > 0) enter_select_mode();
    } else {
        list_button();
    }
    repaint(hwnd);
}

VX_VOID playback_arrow(VX_INT32 s32Code, HWND hwnd) {
    key = s32Code - KEYUP + 1;
    const bool bVertical = s32Code == KEYUP || s32Code == KEYDOWN;
    const bool bClosedList = (Frame_dx == 840 && Memory_Open == 0) || (Frame_dx == 930 && PlayOpen == 0);
    const bool bButton = Frame_dy == 950 && (bClosedList || Frame_dx == 1020);
    // With no files there is nothing above the bottom row, so up and down are dropped there. An
    // open list still lets them through to move between its entries.
    if (FileCount == 0 && bVertical && (bButton || at(kBack.x, kBack.y))) {
        key = 0;
        return;
    }
    repaint(hwnd);
}

// ---- the video and photo screens ----

VX_VOID back_to_page(VX_INT32 s32Code) {
    GUI = GUI_PLAYBACK;
    MiniGuiMode = MODE_PLAYBACK;
    MENUSHOW = 0;
    // FileNum may have moved on in the viewer, so the frame goes to the file last shown rather
    // than the one opened.
    focus_file();
    VX_Send_SET_MESSAGE(s32Code);
    load_page();
    PlakBackFIRST = 1;
}

VX_VOID video_ok(HWND hwnd) {
    // With the bar hidden its buttons cannot be pressed, though the frame still has their
    // coordinates.
    if (MENUSHOW != 1) return;
    if (at(kBack.x, kBack.y)) {
        back_to_page(VIDEO_OVER);
        return repaint(hwnd, true);
    }
    if (at(60, 927)) {
        Volumeshow = Volumeshow == 1 ? 0 : 1;
    } else if (Frame_dx == 69 && Volumeshow == 1 && (Frame_dy == 483 || Frame_dy == 885)) {
        // Volume stays within 0 to 10, and the message is VOLUMELV0 plus the level, which needs
        // eleven consecutive codes. At either end the unchanged level is sent again.
        const VX_INT32 v = Volume;
        if (Frame_dy == 483 && v < 10) Volume = v + 1;
        if (Frame_dy == 885 && v > 0) Volume = v - 1;
        VX_Send_SET_MESSAGE(VOLUMELV0 + Volume);
    } else if (at(864, 927)) {
        VX_Send_SET_MESSAGE(BACKWARD_PLAY);
    } else if (at(1008, 927)) {
        VX_Send_SET_MESSAGE(FORWARD_PLAY);
    } else if (at(936, 927)) {
        // The same message goes out for pausing and for going on; only videoplay, which picks the
        // icon, tells them apart here.
        videoplay = videoplay == 1 ? 0 : 1;
        VX_Send_SET_MESSAGE(VIDEO_STOP);
    } else if (at(1200, 927)) {
        Repeat = Repeat == 1 ? 0 : 1;
        VX_Send_SET_MESSAGE(Repeat == 1 ? REPEAT_ON : REPEAT_OFF);
    }
    repaint(hwnd);
}

// Left and right with the bar hidden: the next or previous file of the
// whole listing, across pages and round its ends.
VX_VOID step_file(bool bRight) {
    if (FileCount <= 0) return;
    // Works on the index in the whole listing and splits it again afterwards: right from the last
    // file gives index 0, so FileNum 0 on page 1. An index beyond the end steps left to the last
    // file.
    VX_INT32 s32Index = kPage * (ThumbnailPage - 1) + FileNum;
    if (bRight)
        s32Index = s32Index + 1 >= FileCount ? 0 : s32Index + 1;
    else
        s32Index = s32Index <= 0 || s32Index > FileCount ? FileCount - 1 : s32Index - 1;
    FileNum = s32Index % kPage;
    const VX_INT32 s32Page = s32Index / kPage + 1;
    // On the same page TotalPath already holds the file; only a new page has to be read.
    if (s32Page == ThumbnailPage) return;
    ThumbnailPage = s32Page;
    PlakBackFIRST = 1;
    load_page();
}

VX_VOID viewer_key(VX_INT32 s32Code, HWND hwnd) {
    const bool bVideo = GUI == GUI_PLAYVIDEO;
    if (s32Code == KEYSURE) {
        if (bVideo) return video_ok(hwnd);
        if (MENUSHOW == 1 && at(kBack.x, kBack.y)) {
            back_to_page(IMAGE_OVER);
            repaint(hwnd, true);
        }
        return;
    }
    if (s32Code == MENUOVER) {  // the bar went: the screen without it
        repaint(hwnd);
        return;
    }
    if (!is_arrow(s32Code)) return;
    const bool bSide = s32Code == KEYLEFT || s32Code == KEYRIGH;
    if (MENUSHOW != 1) {
        key = 0;
        if (!bSide) return;
        if (bVideo) videoplay = 1;
        step_file(s32Code == KEYRIGH);
        // A single photo would only be decoded again, so it is left alone. A video needs no
        // repaint, since the screen without the bar is empty.
        if (!bVideo && FileCount > 1) repaint(hwnd);
        return;
    }
    key = 0;
    // The photo bar has one button, so its arrows do nothing. On the video bar the buttons from x
    // 864 on stand in one row, and up and down have no target there.
    if (!bVideo || (!bSide && Frame_dx >= 864)) return;
    key = s32Code - KEYUP + 1;
    repaint(hwnd);
}

// ---- select mode ----

VX_VOID close_delete() {
    deletestate = deletemode = 0;
    PlakBackFIRST = 1;
    set_frame({840, 950, 60, 60});
}
VX_VOID close_copy() {
    copymode = copystate = copystorage = 0;
    PlakBackFIRST = 1;
    set_frame({840, 950, 60, 60});
}

// Called after the loops, which still need CheckBuffer and the full listing that are cleared and
// freed here. The sync comes before the page is read again.
VX_VOID after_batch() {
    port_system("sync");
    Vx_Check_Clear();
    ThumbnailPage = 1;
    Vx_Free_AllFile();
    load_page();
    PlakBackFIRST = 1;
}

VX_VOID run_delete() {
    deletemode = 2;
    deletestate = 1;
    // Refused before the listing is read; the selection stays, because after_batch() is skipped.
    if (Memory == VX_GUI_MEMORY_MMC && Vx_Mmc_Write_Protected() == 1) {
        printf("SD write is protected\r");
        SDLOCK = 1;
        deletestate = 0;
        return;
    }
    if (Vx_Get_AllFile(Memory) != 0) {
        deletestate = 0;
        return;
    }
    // Select all goes by the full listing just read, so its count may exceed the CheckNum of the
    // page's selection.
    const VX_INT32 s32Count = Select_all == 1 ? AllFileNum : CheckNum;
    for (VX_INT32 i = 0; i < s32Count; ++i) {
        const VX_INT32 n = Select_all == 1 ? i : CheckBuffer[i];
        // Skips free entries, which are -1, and indices beyond a listing that has become shorter.
        if (n < 0 || n >= AllFileNum) continue;
        // A file that stays is reported; the rest of the selection still goes.
        if (Vx_Storage_DeleteFile(Play_Thumbnail, AllTotal_Buffer[n]) != 0) deletestate = 0;
        if (Vx_Storage_DeleteFile(Play_Thumbnail, AllThumb_Buffer[n]) != 0) deletestate = 0;
    }
    after_batch();
}

// The copying notice, drawn at once: the copy runs before the next paint.
VX_VOID copying_notice(HWND hwnd) {
    const HDC hdc = GetClientDC(hwnd);
    const HDC mem = CreateCompatibleDCEx(hdc, 0, 0);
    Vx_Gui_Draw(mem, Vx_Gui_Picture("Q40R_bg_Window.png"), 640, 360, 640, 360);
    Vx_Gui_Draw(mem, Vx_Gui_LangPicture("TITLE_FileCopy"), 640, 360, 310, 30);
    Vx_Gui_Draw(mem, Vx_Gui_LangPicture("Message_File6"), 811, 519, 315, 27);
    BitBlt(mem, 640, 360, 640, 360, hdc, 640, 360, 0);
    DeleteMemDC(mem);
    ReleaseDC(hdc);
}

// Copies the selection into copystorage, last chosen first; each file then
// its thumbnail, each after a room check. The first failure ends the batch.
VX_VOID run_copy(HWND hwnd) {
    copymode = 3;
    // 2 is the only state that lets the copy begin, and it stays as the success value if no file
    // fails.
    copystate = MiniguiTest::Vx_Get_MemoryState(copystorage);
    if (copystate != 2) return;
    copying_notice(hwnd);
    if (Vx_Get_AllFile(Memory) != 0) {
        copystate = 0;
        return;
    }
    const VX_INT32 s32Shown = Memory;
    // The copy call takes no storage, so Memory names the destination during the batch. It must be
    // put back before after_batch(), which loads the page of the storage on show.
    Memory = copystorage;
    bCopyMode = 1;
    for (VX_INT32 i = CheckNum - 1; i >= 0; --i) {
        const VX_INT32 n = CheckBuffer[i];
        if (n < 0 || n >= AllFileNum) continue;
        const VX_INT8 *ps8Failed = nullptr;
        // The conditions stop at the first failure: no copy without room for it, and no thumbnail
        // unless its file was copied.
        if (Vx_Decode_Getsize(copystorage, AllTotal_Buffer[n]) != 1 ||
            Vx_Storage_CopyFile(Play_Thumbnail, AllTotal_Buffer[n], 0) != 0)
            ps8Failed = AllTotal_Buffer[n];
        else if (Vx_Decode_Getsize(copystorage, AllThumb_Buffer[n]) != 1 ||
                 Vx_Storage_CopyFile(Play_Thumbnail, AllThumb_Buffer[n], 1) != 0)
            ps8Failed = AllThumb_Buffer[n];
        if (ps8Failed) {
            copystate = 0;
            printf("\n Capy is %s fail \n", ps8Failed);
            break;
        }
    }
    Memory = s32Shown;
    after_batch();
}

// OK while a dialog is open; false when none is.
bool dialog_ok(HWND hwnd) {
    // A dialog swallows OK even when the frame matches none of its answers, so the page's controls
    // below it stay dead.
    if (deletemode != 0) {
        if (deletemode == 1 && Frame_dy == 519) {
            deletemode = 0;
            PlakBackFIRST = 1;
            set_frame({1020, 950, 60, 60});
        } else if (deletemode == 1 && Frame_dy == 561) {
            run_delete();
        } else if (deletestate == 2) {
            close_delete();
        }
        return true;
    }
    if (copymode == 0) return false;
    if (copymode == 1 && (Frame_dy == 477 || Frame_dy == 519)) {
        // The rows follow copy_dialog(), which leaves out the storage shown: with the card on
        // show, 477 is the internal storage and 519 the USB stick.
        if (Frame_dy == 477)
            copystorage = Memory == VX_GUI_MEMORY_UDISK ? VX_GUI_MEMORY_MMC : VX_GUI_MEMORY_UDISK;
        else
            copystorage = Memory == VX_GUI_MEMORY_USB ? VX_GUI_MEMORY_MMC : VX_GUI_MEMORY_USB;
        // The next question has its answers at 519 and 561; the frame is put on NO, so a second OK
        // does not start the copy.
        Frame_dy = 519;
        copymode = 2;
    } else if (copymode == 2 && Frame_dy == 519) {
        copymode = 0;
        PlakBackFIRST = 1;
        set_frame(kKindButton);
    } else if (copymode == 2 && Frame_dy == 561) {
        run_copy(hwnd);
    } else if (copymode == 3 && copystate == 3) {
        close_copy();
    }
    return true;
}

VX_VOID select_ok(HWND hwnd) {
    // The camera button leaves for the live picture whatever question is open.
    if (at(kBack.x, kBack.y)) {
        Vx_Gui_BrowserRelease();
        Select_all = 0;
        return to_live(hwnd);
    }
    if (dialog_ok(hwnd)) return repaint(hwnd);
    if (on_page_arrow()) {
        if (!turn_page()) return;
        // Check still holds the marks of the page just left.
        Vx_Check_PageMarks();
        return repaint(hwnd);
    }
    if (on_thumbnail()) {
        const HDC hdc = GetClientDC(hwnd);
        Vx_MINIGUI_FileLocation(hdc);
        ReleaseDC(hdc);
    } else if (at(840, 950)) {
        if (FileCount <= 0) return;
        if (Select_all == 1)
            Vx_Check_Clear();
        else
            Vx_Check_SelectAll();
    } else if (at(750, 950)) {
        // Release also clears the marks, so the thumbnail page starts without a selection.
        Vx_Gui_BrowserRelease();
        load_page();
        GUI = GUI_PLAYBACK;
        close_lists();
        Select_all = 0;
        PlakBackFIRST = 1;
        focus_first();
    } else if (at(1020, 950) && CheckNum >= 1) {
        // The frame starts on NO, as a guard against a repeated OK.
        set_frame({870, 519, 180, 27});
        deletemode = 1;
    } else if (at(930, 950) && CheckNum >= 1) {
        set_frame({870, 477, 180, 27});
        copymode = 1;
    }
    repaint(hwnd);
}

VX_VOID select_arrow(VX_INT32 s32Code, HWND hwnd) {
    if (copymode == 3 || deletemode == 2) {
        // The arrow closes the result itself, so the timer must not fire later on the page.
        KillTimer(hwnd, VX_TIMER_ONESHOT);
        printf("\n KillTimer \n");
        key = 0;
        if (deletestate == 2)
            close_delete();
        else if (copystate == 3)
            close_copy();
        else
            Message = KEYSURE;
        return repaint(hwnd);
    }
    key = s32Code - KEYUP + 1;
    const bool bVertical = s32Code == KEYUP || s32Code == KEYDOWN;
    const bool bQuestion = copymode != 0 || deletemode != 0;
    // The answers of a dialog stand one above the other, so left and right are ignored there.
    if ((bQuestion && !bVertical) || (bVertical && !bQuestion && FileCount <= 0)) {
        key = 0;
        return;
    }
    repaint(hwnd);
}

}  // namespace

VX_VOID Vx_Gui_BrowserRelease(VX_VOID) {
    Vx_Check_Release();
    Vx_Free_AllFile();
}

// PLAYBACK and FILE_ERROR are taken on whatever screen is open. Other codes return FALSE outside
// the browser's four screens; inside them TRUE is returned even for codes that do nothing.
VX_BOOL Vx_Gui_BrowserKeys(VX_INT32 s32Code, HWND hwnd) {
    if (s32Code == PLAYBACK) {
        open_browser(hwnd);
        return TRUE;
    }
    if (s32Code == FILE_ERROR) {
        file_error(hwnd);
        return TRUE;
    }
    const bool bBrowser =
        GUI == GUI_PLAYBACK || GUI == GUI_PLAYVIDEO || GUI == GUI_PLAYIMAGE || GUI == GUI_PLAYBACK_FILE;
    if (!bBrowser) return FALSE;
    // Tested before the screens get the code, so a storage that goes away also ends a viewer or
    // select mode.
    if (storage_changed(s32Code)) {
        storage_change(hwnd);
        return TRUE;
    }
    switch (GUI) {
    case GUI_PLAYBACK:
        if (s32Code == KEYSURE)
            playback_ok(hwnd);
        else if (is_arrow(s32Code))
            playback_arrow(s32Code, hwnd);
        break;
    case GUI_PLAYBACK_FILE:
        if (s32Code == KEYSURE)
            select_ok(hwnd);
        else if (is_arrow(s32Code))
            select_arrow(s32Code, hwnd);
        break;
    default:
        viewer_key(s32Code, hwnd);
        break;
    }
    return TRUE;
}

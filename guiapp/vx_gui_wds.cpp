// The wireless-display mode: entering and leaving it, the pairing screen
// with its peer list, connecting and disconnecting through the daemon, the
// states the daemon reports and the PIN entry; OK on the microscope and
// mirror bars and on the record dialog.
#include "vx_gui_wds.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "vx_gui_object.h"
#include "port_clock.h"
#include "vx_gui_code.h"
#include "vx_gui_fifo.h"
#include "vx_gui_menu.h"
#include "vx_gui_state.h"
#include "vx_gui_wds_link.h"

namespace {

// Geometry of the pairing screen in pixels. The position of the focus frame doubles as the record
// of what is selected: on_peer_row() and on_corner() compare x, pairing_ok() compares y on the
// bar. A value changed here must match where the frame is placed elsewhere.
const VX_INT32 kRowX = 710, kRowW = 500, kRowH = 90;
// Tops of the three rows of a page: 105 apart with rows 90 high, so a gap of 15 is left.
const VX_INT32 kRowY[3] = {393, 498, 603};
const VX_INT32 kCornerX = 1249;  // the list's close button
const VX_INT32 kListY = 927, kConnectY = 870, kBackY = 987;
// A PIN has 4 to 8 digits; kPinDigits is also the index of the terminator in Miracast_PinCode.
const VX_INT32 kPinDigits = 8, kPinMin = 4;
const DWORD kConnectedSpeed = 200;  // timer 555 after a connection: 2 s

VX_VOID set_frame(VX_INT32 x, VX_INT32 y, VX_INT32 w, VX_INT32 h) {
    Frame_dx = x;
    Frame_dy = y;
    Frame_dw = w;
    Frame_dh = h;
}

// Rows repeat every three peers: Miracast_lv 4 gives (3 % 3) = 0, the top row. The extra + 3 keeps
// the index in 0..2 when Miracast_lv is 0, where C++ gives -1 % 3 = -1.
VX_VOID frame_on_peer() { set_frame(kRowX, kRowY[((Miracast_lv - 1) % 3 + 3) % 3], kRowW, kRowH); }
// Pages count from 1 and hold three peers: peer 3 is (3 + 2) / 3 = page 1, peer 4 is page 2. An
// empty list (0) still has page 1.
VX_INT32 page_of(VX_INT32 s32Peer) { return s32Peer <= 0 ? 1 : (s32Peer + 2) / 3; }
// True while connecting (1) or connected (2). After an error (3) it is false, so OK starts a new
// attempt instead of a disconnection.
bool connection() { return Miracast_ConnectionStatus == 1 || Miracast_ConnectionStatus == 2; }
bool on_corner() { return Frame_dx == kCornerX; }
bool on_peer_row() { return Frame_dx == kRowX; }
VX_VOID repaint(HWND hwnd) { InvalidateRect(hwnd, nullptr, FALSE); }

// Remembers name and address together, because peer_row() marks a row as chosen only when both
// match. Longer texts are cut to the buffers.
VX_VOID choose(const VX_INT8 *ps8Name, const VX_INT8 *ps8Mac) {
    snprintf(ObjecNamedata, sizeof ObjecNamedata, "%s", ps8Name);
    snprintf(ObjecMacdata, sizeof ObjecMacdata, "%s", ps8Mac);
}

// Asks the daemon for the peer; false (nothing changed) when it has no address.
bool connect_to(const VX_INT8 *ps8Mac) {
    // Checked before the status changes: Vx_Miracast_Connect() sends nothing for an empty address,
    // so a status of 1 would wait for an answer that no request had asked for.
    if (ps8Mac[0] == '\0') {
        printf("\n no peer address to connect to \n");
        return false;
    }
    Miracast_ConnectionStatus = 1;
    Vx_Miracast_Connect(ps8Mac);
    VX_Send_SET_MESSAGE(MIRCAST_CONNECTING);
    printf("\n connect \n");
    return true;
}

VX_VOID disconnect() {
    Vx_Miracast_Disconnect();
    Miracast_ConnectionStatus = 0;
    VX_Send_SET_MESSAGE(MIRCAST_DISCONNECT);
    // Switches off the automatic reconnection. Otherwise the disconnect state reported next by the
    // daemon would start a scan in daemon_state(), and the new list could connect the same peer
    // again.
    Miracast_AutoConnect = 0;
    printf("\n Disconnect \n");
}

// Puts selection, page and frame on the first peer together; these three must agree, since the
// frame is drawn from its own coordinates and OK uses Miracast_lv.
VX_VOID open_list() {
    set_frame(kRowX, kRowY[0], kRowW, kRowH);
    Miracast_Pin = 0;
    Miracast_lv = 1;
    Miracast_ObjectPage = 1;
    MENUSHOW = 1;
    Miracast_Menu = 1;
}

// A daemon state in the wireless-display mode.
VX_VOID daemon_state(VX_INT32 s32Code) {
    // Outside the mode, or while the PIN window is open, a reported state leaves the connection
    // status as it is.
    if (MiniGuiMode != MODE_MIRACAST || Miracast_Pin != 0) return;
    switch (s32Code) {
    case MIRCAST_DISCONNECT:
    case MIRCAST_ERROR:
        Miracast_ConnectionStatus = s32Code == MIRCAST_ERROR ? 3 : 0;
        VX_Send_SET_MESSAGE(s32Code);
        // First link of the reconnection: the scan brings a new peer list, and auto_connect()
        // looks in it for the remembered address. It accepts status 0 or 3, which was set just
        // above.
        if (Miracast_AutoConnect == 1) Vx_Miracast_Scan();
        break;
    case MIRCAST_CONNECTING:
        Miracast_ConnectionStatus = 1;
        break;
    case MIRCAST_CONNECT:
        Miracast_ConnectionStatus = 2;
        break;
    case MIRCAST_PIN_INPUT:
        // A PIN request counts only during a connection attempt; in another status the window
        // stays closed.
        if (Miracast_ConnectionStatus != 1) break;
        MENUSHOW = 1;
        // Shows eight dashes that pin_entry() overwrites from the left: after two digits the text
        // is like "12------". Miracast_PinNum is both the number of digits typed and the next
        // position to write.
        memset(Miracast_PinCode, '-', kPinDigits);
        Miracast_PinCode[kPinDigits] = '\0';
        memset(Miracast_PinData, 0, sizeof Miracast_PinData);
        Miracast_PinNum = 0;
        Miracast_Menu = 1;
        // From here on Vx_Gui_WdsRepaint() sends the digit codes to pin_entry() and the painter
        // draws the PIN window in place of the list.
        Miracast_Pin = 1;
        VX_Send_SET_MESSAGE(MIRCAST_PIN_INPUT);
        break;
    default:
        break;
    }
}

// OK on the pairing screen. With the list closed the frame's y tells which bar button is meant;
// with it open, the frame's x tells the close button from a peer row.
VX_VOID pairing_ok(HWND hwnd) {
    if (MENUSHOW != 1) return;
    if (Miracast_Menu == 0) {
        if (Frame_dy == kBackY) {
            MENUSHOW = 0;
            GUI = GUI_NONE;
            key = 0;
            PageChange = 0;
            VX_Send_SET_MESSAGE(MIRCAST_CLOSE);
            // TRUE erases the background too: with GUI_NONE this screen is left, while the other
            // repaints here keep the background.
            InvalidateRect(hwnd, nullptr, TRUE);
        } else if (Frame_dy == kConnectY) {
            // One button for both directions: it ends a running or pending connection, else it
            // starts one.
            if (connection()) {
                disconnect();
            } else {
                // No peer chosen yet: the first of the list, when there is one.
                if (strcmp(ObjecNamedata, VX_WDS_NO_PEER) == 0 && Miracast_ObjectNum > 0)
                    choose(ObjecName[0], ObjecMac[0]);
                // With no peer chosen and an empty list the address may be empty; connect_to()
                // then refuses and the status stays as it was.
                connect_to(ObjecMacdata);
            }
        } else if (Frame_dy == kListY) {
            Miracast_Menu = 1;
            Miracast_lv = 1;
            Miracast_ObjectPage = 1;
            set_frame(kRowX, kRowY[0], kRowW, kRowH);
        }
        return;
    }
    // Closing the list puts the frame on the bar's list button, at the place where the painter
    // draws its icon, so that a further OK opens the list again.
    if (on_corner()) {
        Miracast_Menu = 0;
        set_frame(60, kListY, 48, 48);
    } else if (on_peer_row()) {
        const VX_INT32 i = Vx_Gui_Index(Miracast_lv - 1, VX_WDS_PEERS, "Miracast_lv");
        // While a connection exists, OK on a peer row disconnects, whichever row is framed.
        // Another peer therefore takes two presses: one to disconnect, one to connect.
        if (connection()) {
            // The peer becomes the chosen one only after connect_to() accepted its address, so a
            // row without an address leaves the earlier choice in place. Names of one character
            // are passed over, as in peer_row().
            disconnect();
        } else if (i >= 0 && strlen(ObjecName[i]) > 1 && connect_to(ObjecMac[i])) {
            choose(ObjecName[i], ObjecMac[i]);
        }
        printf("\n Miracast_ConnectionStatus = %d, Miracast_lv = %d \n", Miracast_ConnectionStatus, Miracast_lv);
    }
}

VX_VOID pairing_keys(VX_INT32 s32Code, HWND hwnd) {
    // Turns the direction codes into key numbers 1 to 4; OK is 5. This relies on the codes from
    // KEYUP to KEYRIGH being consecutive.
    if (s32Code >= KEYUP && s32Code <= KEYRIGH) key = s32Code - KEYUP + 1;
    const bool bList = Miracast_Menu == 1;
    switch (s32Code) {
    case KEYUP:
    case KEYDOWN:
        // The selection moves with the frame only: on the close button it stays.
        if (!bList || on_corner()) break;
        // Both directions wrap round. With five peers, up from 1 gives 5 and page 2, down from 5
        // gives 1 and page 1. With an empty list both give 1, so Miracast_lv never becomes 0 here.
        if (s32Code == KEYUP)
            Miracast_lv = Miracast_lv <= 1 ? std::max(Miracast_ObjectNum, 1) : Miracast_lv - 1;
        else
            Miracast_lv = Miracast_lv >= Miracast_ObjectNum ? 1 : Miracast_lv + 1;
        Miracast_ObjectPage = page_of(Miracast_lv);
        break;
    case KEYLEFT:
        // Left on the open list asks for a new scan. It is held back during a connection or an
        // attempt and while a PIN is being typed.
        if (bList && MENUSHOW == 1 && Miracast_Pin == 0 && !connection()) Vx_Miracast_Scan();
        break;
    case KEYSURE:
        key = 5;
        pairing_ok(hwnd);
        break;
    default:
        break;
    }
}

// OK on the microscope and mirror bars and on the record dialog.
VX_VOID bar_ok() {
    if (GUI == GUI_MICROSCOPE && MENUSHOW == 1) {
        GUI = GUI_NONE;
        MiniGuiMode = MODE_CAMERA;
        FREEZE = 0;
        VX_Send_SET_MESSAGE(MICROSCOPE_COLSE);
        // Blocks the calling thread for half a second between the close message and the camera
        // mode, so the two do not go out back to back.
        port_usleep(500000);
        VX_Send_SET_MESSAGE(CamMode);
    } else if (GUI == GUI_MIRROR && MENUSHOW == 1) {
        GUI = GUI_NONE;
        MiniGuiMode = MODE_CAMERA;
        FREEZE = timelapsetape = videotape = 0;
        VX_Send_SET_MESSAGE(CamMode);
    } else if (GUI == GUI_RECORD_DIALOGBOX) {
        GUI = GUI_NONE;
        if (RecordLv == 1) {
            VX_Send_SET_MESSAGE(UVC_Record_Start);
            MenuStop = 1;  // until the camera reports how the start went
        } else {
            VX_Send_SET_MESSAGE(Close_Record_DialogBox);
        }
    }
}

// Takes the codes from MIRCAST_PINNUM_0 to MIRCAST_PINNUM_ENTER; Vx_Gui_WdsRepaint() checks that
// range and that the PIN window is open.
VX_VOID pin_entry(VX_INT32 s32Code, HWND hwnd) {
    if (s32Code == MIRCAST_PINNUM_ENTER) {
        // Enter with fewer than four digits does nothing: the window stays and typing can go on.
        if (Miracast_PinNum < kPinMin) return;
        // Copies only the typed digits, so "1234----" is sent as "1234". Clearing the buffer first
        // supplies the terminator, as memcpy() adds none.
        memset(Miracast_PinData, 0, sizeof Miracast_PinData);
        memcpy(Miracast_PinData, Miracast_PinCode, size_t(Miracast_PinNum));
        VX_Send_Miracast_PinCode(Miracast_PinData);
        VX_Send_SET_MESSAGE(MIRCAST_PIN_COMPLETE);
        // Closes the PIN window; Miracast_Menu is still 1, so the peer list shows again. It also
        // lets daemon_state() accept the daemon's states once more.
        Miracast_Pin = 0;
        Miracast_PinNum = 0;
        repaint(hwnd);
        return;
    }
    // A ninth digit is ignored; it would overwrite the terminator at index 8.
    if (Miracast_PinNum < 0 || Miracast_PinNum >= kPinDigits) return;
    Miracast_PinCode[Miracast_PinNum++] = VX_INT8('0' + (s32Code - MIRCAST_PINNUM_0));
    repaint(hwnd);
    printf("\n Miracast_Pin = %d digits \n", Miracast_PinNum);  // the digits themselves stay out of the log
}

// The list open: states repaint; moves that go nowhere are refused.
VX_VOID list_repaint(VX_INT32 s32Code, HWND hwnd) {
    if (s32Code >= MIRCAST_DISCONNECT && s32Code <= MIRCAST_PIN_COMPLETE) {
        if (s32Code == MIRCAST_CONNECT) {
            SetTimerEx(hwnd, VX_TIMER_ONESHOT, kConnectedSpeed, nullptr);
            printf("  MIRCAST_CONNECT\n");
        } else if (s32Code == MIRCAST_PIN_INPUT) {
            printf("  MIRCAST need input pin\n");
        }
        repaint(hwnd);
        return;
    }
    if (s32Code >= KEYUP && s32Code <= KEYSURE) {
        const bool bVertical = s32Code == KEYUP || s32Code == KEYDOWN;
        // Refused are left on a peer row, everything but left on the close button, and up or down
        // with at most one peer. Clearing key drops the move that pairing_keys() had recorded, and
        // nothing is repainted.
        const bool bRefused = (s32Code == KEYLEFT && on_peer_row()) ||
                              (on_corner() && (s32Code == KEYRIGH || bVertical)) ||
                              (on_peer_row() && bVertical && Miracast_ObjectNum <= 1);
        if (bRefused)
            key = 0;
        else
            repaint(hwnd);
        return;
    }
    if (s32Code == UPDateMiracast) {
        // A new list can be shorter than the old one. With peer 5 selected and two left, the
        // selection becomes 2, the page 1 and the frame goes to the second row. During a
        // connection the selection is left alone.
        if (!connection() && Miracast_lv > Miracast_ObjectNum) {
            Miracast_ObjectPage = page_of(Miracast_ObjectNum);
            Miracast_lv = std::max(Miracast_ObjectNum, 1);
            // Comes after the new Miracast_lv, from which it works out the row.
            frame_on_peer();
        }
        repaint(hwnd);
        return;
    }
    if (s32Code == MENUOVER || s32Code == MIRCAST_TOCONNECT || s32Code == MIRCAST_OPEN) repaint(hwnd);
}

VX_VOID bar_repaint(VX_INT32 s32Code, HWND hwnd) {
    if (s32Code >= KEYUP && s32Code <= KEYRIGH) {
        if (s32Code >= KEYLEFT || Frame_dx == kRowX)
            key = 0;  // nowhere to go
        else
            repaint(hwnd);
        return;
    }
    if (s32Code >= MIRCAST_DISCONNECT && s32Code <= MIRCAST_PIN_COMPLETE) {
        if (s32Code == MIRCAST_CONNECT) {
            SetTimerEx(hwnd, VX_TIMER_ONESHOT, kConnectedSpeed, nullptr);
            printf("  MIRCAST_CONNECT\n");
        } else if (s32Code == MIRCAST_PIN_INPUT) {
            Miracast_Menu = 1;
            printf("  MIRCAST need input pin\n");
        } else {
            printf("  MIRCAST_CONNECT State is %d\n", s32Code - MIRCAST_DISCONNECT);
        }
        repaint(hwnd);
        return;
    }
    if (s32Code == KEYSURE || s32Code == MENUOVER || s32Code == MIRCAST_TOCONNECT || s32Code == MIRCAST_OPEN)
        repaint(hwnd);
}

}  // namespace

// Opens the list from the settings. A new mode forgets the peers, the status and the chosen name,
// but not ObjecMacdata, which auto_connect() still compares with. In a mode already running,
// connection and peers stay.
VX_VOID Vx_Gui_WdsOpen(VX_BOOL bNewMode) {
    if (bNewMode) {
        Miracast_ConnectionStatus = 0;
        // The placeholder must be this text: pairing_ok() compares with it to tell that no peer is
        // chosen and then takes the first one.
        snprintf(ObjecNamedata, sizeof ObjecNamedata, "%s", VX_WDS_NO_PEER);
        Vx_Miracast_ClearPeers();
    }
    open_list();
}

// Changes the state for a code; drawing is left to Vx_Gui_WdsRepaint(), which looks at the same
// code afterwards and relies on the state set here.
VX_VOID Vx_Gui_WdsCodes(VX_INT32 s32Code, HWND hwnd) {
    switch (s32Code) {
    case MIRCAST_OPEN:
        videotape = timelapsetape = FREEZE = 0;
        Vx_Miracast_ClearPeers();
        key = 0;
        Miracast_ConnectionStatus = 0;
        GUI = GUI_MIRACAST;
        MiniGuiMode = MODE_MIRACAST;
        open_list();
        return;
    case MIRCAST_CLOSE:
        GUI = GUI_NONE;
        MiniGuiMode = MODE_CAMERA;
        return;
    case MIRCAST_TOCONNECT:
        // Connects to the remembered address without showing the pairing screen. The mode is set
        // below because daemon_state() ignores answers outside MODE_MIRACAST.
        connect_to(ObjecMacdata);
        printf("\n AUTO Connect\r\n");
        GUI = GUI_NONE;
        MiniGuiMode = MODE_MIRACAST;
        return;
    case MIRCAST_DISCONNECT:
    case MIRCAST_CONNECTING:
    case MIRCAST_CONNECT:
    case MIRCAST_ERROR:
    case MIRCAST_PIN_INPUT:
        daemon_state(s32Code);
        return;
    default:
        break;
    }
    if (s32Code < KEYUP || s32Code > KEYSURE) return;
    if (GUI == GUI_MIRACAST) {
        pairing_keys(s32Code, hwnd);
    } else if (GUI == GUI_MICROSCOPE || GUI == GUI_MIRROR || GUI == GUI_RECORD_DIALOGBOX) {
        key = s32Code - KEYUP + 1;
        if (s32Code == KEYSURE) bar_ok();
    }
}

VX_VOID Vx_Gui_WdsRepaint(VX_INT32 s32Code, HWND hwnd) {
    if (GUI != GUI_MIRACAST) return;
    // Must come before the list's branch: the PIN window also has Miracast_Menu at 1, and
    // list_repaint() does nothing with digit codes.
    if (Miracast_Menu == 1 && Miracast_Pin == 1 && s32Code >= MIRCAST_PINNUM_0 && s32Code <= MIRCAST_PINNUM_ENTER)
        return pin_entry(s32Code, hwnd);
    if (Miracast_Menu == 1)
        list_repaint(s32Code, hwnd);
    else
        bar_repaint(s32Code, hwnd);
}

// ---- the pairing screen ----

namespace {

std::string message(const VX_INT8 *ps8Stem) { return Vx_Gui_LangPicture(std::string("Message_") + ps8Stem); }

VX_VOID pin_window(HDC mem) {
    Vx_Gui_Draw(mem, Vx_Gui_LangPicture("TITLE_Miracast3"), 640, 348, 310, 30);
    Vx_Gui_Draw(mem, Vx_Gui_Picture("Q40R_MiracastPIN_textbox.png"), 830, 393, 260, 57);
    VX_INT8 as8Pin[VX_WDS_PIN];
    snprintf(as8Pin, sizeof as8Pin, "%s", Miracast_PinCode);
    // Centred in the text box: eight glyphs of 17 are 136 wide, and 892 + 68 = 960 is also the
    // middle of the box, 830 + 130.
    MiniguiTest::Vx_TXTtoImage(mem, as8Pin, 892, 398, 17, 54);
    Vx_Gui_Draw(mem, message("Miracast4"), 780, 450, 360, 27);
    Vx_Gui_Draw(mem, message("Miracast5"), 780, 477, 150, 27);
    Vx_Gui_Draw(mem, message("Miracast6"), 990, 477, 150, 27);
    Vx_Gui_Draw(mem, Vx_Gui_Picture("Q40R_MiracastPIN1.png"), 790, 504, 130, 190);
    Vx_Gui_Draw(mem, Vx_Gui_Picture("Q40R_MiracastPIN2.png"), 1000, 504, 130, 190);
}

VX_VOID peer_row(HDC mem, VX_INT32 p, VX_INT32 y) {
    const VX_INT8 *ps8Name = ObjecName[p];
    const size_t uLen = strnlen(ps8Name, VX_WDS_TEXT - 1);
    // Name and address must both match, so of two devices with the same name only the connected
    // one is marked.
    const bool bChosen = uLen >= 2 && strcmp(ps8Name, ObjecNamedata) == 0 && strcmp(ObjecMac[p], ObjecMacdata) == 0;
    const VX_INT32 s32Status = bChosen ? Miracast_ConnectionStatus : 0;
    // Indexed by the connection status: 0 and 1 share the plain row, 2 is connected, 3 is an
    // error. The range check below keeps other values out of the table.
    static const VX_INT8 *const kRow[] = {"Q40R_MiracastList_n.png", "Q40R_MiracastList_n.png",
                                          "Q40R_MiracastList_c.png", "Q40R_MiracastList_e.png"};
    if (s32Status >= 0 && s32Status <= 3) Vx_Gui_Draw(mem, Vx_Gui_Picture(kRow[s32Status]), kRowX, y, kRowW, kRowH);
    // The status line stands at y + 54, just below the name's 54 pixels, and ends at 81, inside
    // the row's 90.
    if (s32Status == 1) Vx_Gui_Draw(mem, message("Miracast2"), kRowX, y + 54, kRowW, 27);
    if (s32Status == 2) Vx_Gui_Draw(mem, message("Miracast7"), kRowX, y + 54, kRowW, 27);
    if (uLen == 0) return;
    // Names past 17 glyphs are shortened by the glyph text: centred as 17.
    const VX_INT32 s32Glyphs = VX_INT32(std::min<size_t>(uLen, 17));
    // A name of 10 characters is 170 wide and starts at 710 + (500 - 170) / 2 = 875.
    MiniguiTest::Vx_TXTtoImage(mem, ps8Name, kRowX + (kRowW - 17 * s32Glyphs) / 2, y, 17, 54);
    printf("Device Name : %s\n", ps8Name);
}

VX_VOID list_window(HDC mem) {
    Vx_Gui_Draw(mem, Vx_Gui_LangPicture("TITLE_Miracast2"), 640, 348, 310, 30);
    Vx_Gui_Draw(mem, Vx_Gui_Picture("Q40R_ICON_MenuEND.png"), kCornerX, 351, 24, 24);
    // The page arrows appear only when the peers need more than one page.
    if (Miracast_ObjectNum > 3) {
        Vx_Gui_Draw(mem, Vx_Gui_Picture("Q40R_ICON_SetMenu_Page-UP.png"), 1243, 386, 24, 24);
        Vx_Gui_Draw(mem, Vx_Gui_Picture("Q40R_ICON_SetMenu_Page-DOWN.png"), 1243, 671, 24, 24);
    }
    for (VX_INT32 r = 0; r < 3; ++r) {
        // Page 2 shows the peers with index 3 to 5. The check skips indexes outside the table;
        // rows past the last peer have empty names and are drawn as bare rows.
        const VX_INT32 p = (Miracast_ObjectPage - 1) * 3 + r;
        if (p >= 0 && p < VX_WDS_PEERS) peer_row(mem, p, kRowY[r]);
    }
}

}  // namespace

VX_VOID MiniguiTest::Vx_MINIGUI_Miracast(HWND hwnd, HDC hdc) {
    const bool bControls = MENUSHOW == 1;
    // The picture is built in a memory context and copied to the screen in one go, so half-drawn
    // states are not seen.
    const HDC mem = CreateCompatibleDCEx(hdc, 0, 0);
    SetBrushColor(mem, MOUSE_Insert == 1 ? 0x30000000 : 0);
    SetMemDCAlpha(mem, MEMDC_FLAG_NONE, 255);
    FillBox(mem, 0, 0, 1920, 1080);
    if (bControls && Miracast_Menu == 0) {
        Vx_Gui_Draw(mem, Vx_Gui_Picture("Q40R_ICON_List.png"), 60, kListY, 48, 48);
        Vx_Gui_Draw(mem, Vx_Gui_Picture("Q40R_ICON_Cam.png"), 60, kBackY, 48, 48);
    } else if (bControls) {
        Vx_Gui_Draw(mem, Vx_Gui_Picture("Q40R_bg_Window.png"), 640, 348, 640, 360);
        if (Miracast_Pin == 1)
            pin_window(mem);
        else
            list_window(mem);
    }
    BitBlt(mem, 0, 0, 1920, 1080, hdc, 0, 0, 0);
    DeleteMemDC(mem);
    // Drawn after the copy, which would otherwise cover it. The PIN window has no focus frame, as
    // it is worked by digit codes.
    if (bControls && Miracast_Pin != 1) Vx_MINIGUI_SetFrame(hwnd, hdc, 11);
}

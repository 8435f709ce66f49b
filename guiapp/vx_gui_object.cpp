/*
 * Starts the user interface from the stored settings, creates its two full-screen windows and runs
 * the message loop that turns each code into a state change or a repaint. Vx_Gui_Start loads the
 * settings, builds the one MiniguiTest object and then starts the worker threads with its pointer.
 * Codes reach WinProc, which passes them to the dispatcher, the pointer handling or, for the
 * timer, on_timer. What is on the screen follows from the shared variable GUI: a handler changes
 * it and invalidates the window, and the next MSG_PAINT paints by its value.
 */
#include "vx_gui_object.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "disp_layer.h"
#include "port_clock.h"
#include "port_dev.h"
#include "vx_gui_code.h"
#include "vx_gui_data.h"
#include "vx_gui_fifo.h"
#include "vx_gui_pointer.h"
#include "vx_gui_state.h"
#include "vx_gui_wds_link.h"

HWND hMainWnd = HWND_INVALID;
HWND hDrawWnd = HWND_INVALID;
HDC hDrawDC = HDC_INVALID;
// WinProc adds strokes to hDrawDC only while this is 1; with another value they go to the window
// alone.
VX_INT32 DrawBF_State;

namespace {

pthread_t s_pthreadMenu;
// True only after pthread_create succeeded, so Vx_Gui_StopThreads never joins a thread that was
// not started.
bool s_bMenuStarted = false;
pthread_t s_pthreadMiracast;
bool s_bMiracastStarted = false;
MiniguiTest *s_pGui = nullptr;  // the one object; the static procedures hand codes through it

const RECT kIconRow = {15, 15, 225, 75};
// Right and bottom are exclusive: columns 114 to 246 and rows 574 to 645 are repainted, which
// takes in the pen swatches ending at x 245 and y 644.
const RECT kPenPalette = {114, 574, 247, 646};
const int kDispScreen = 0;
const unsigned kUiChannel = 2;

VX_VOID set_frame(int x, int y, int w, int h) {
    Frame_dx = x;
    Frame_dy = y;
    Frame_dw = w;
    Frame_dh = h;
}

// Closes the wireless-display menu and tells the camera the pairing ended.
VX_VOID close_miracast_menu() {
    MENUSHOW = 0;
    Miracast_Menu = 0;
    set_frame(60, 927, 48, 48);
    // SendWindow returns after WinProc has handled the code. Called from on_timer this nests
    // inside the running window procedure.
    if (s_pGui) s_pGui->SendWindow(MENUOVER);
    if (Miracast_Auto == 1) Miracast_AutoConnect = 1;
    VX_Send_MiracastName(ObjecMacdata);
    // The sleep keeps 200 ms between the name and the close message. It blocks the calling thread,
    // so when on_timer gets here no window message is handled meanwhile.
    port_usleep(200000);
    VX_Send_SET_MESSAGE(MIRCAST_CLOSE);
}

// Timer 555: the one-shot end of a transient screen.
VX_VOID on_timer() {
    // The timer would repeat, so killing it makes it one-shot. This has to come before the switch:
    // the GUI_PLAYIMAGE case arms the same timer again, and a later kill would cancel that.
    KillTimer(hMainWnd, VX_TIMER_ONESHOT);
    const HDC hdc = BeginPaint(hMainWnd);
    if (Err_Message > 1) Err_Message = 0;
    if (AFTAPE == 1) AFTAPE = 0;
    bool bOther = false;
    switch (GUI) {
    case GUI_LOGOMENU: {
        LMenuFIRST = 1;
        const RECT rc = Vx_Gui_IconSlot();
        InvalidateRect(hMainWnd, &rc, FALSE);
        break;
    }
    case GUI_SETMENU_LAYER1:
    case GUI_SETMENU_LAYER2:
    case GUI_SETMENU_LAYER3:
        InvalidateRect(hMainWnd, &kIconRow, FALSE);
        if (MOUSE_Insert == 0 || MOUSE_Insert == 1) {
            // The top byte is the alpha: 0 is fully transparent, 0x30000000 is the see-through
            // black that the eraser also paints. Other values of MOUSE_Insert get the repaint
            // only.
            SetBrushColor(hdc, MOUSE_Insert == 0 ? 0 : 0x30000000);
            FillBox(hdc, 15, 15, 210, 75);
        }
        break;
    case GUI_PLAYBACK:
        // Also the second step for an unreadable picture: GUI_PLAYIMAGE switches to this screen
        // without clearing fileerror and arms the timer again. Clearing the flag here makes later
        // expiries leave the screen alone.
        if (fileerror == 1) {
            PlakBackFIRST = 1;
            Message = 3197;
            fileerror = 0;
            InvalidateRect(hMainWnd, nullptr, FALSE);
        }
        break;
    case GUI_PLAYIMAGE:
        if (fileerror == 1) {  // back to the thumbnail of the unreadable picture
            PlakBackFIRST = 1;
            GUI = GUI_PLAYBACK;
            MiniGuiMode = MODE_PLAYBACK;
            Message = KEYSURE;
            MENUSHOW = 0;
            key = 0;
            // The grid has five columns, 303 apart, and rows 177 apart. FileNum 7 is column 2, row
            // 1, so the frame goes to x 210 + 606 = 816 and y 161 + 177 = 338.
            set_frame(210 + 303 * (FileNum % 5), 161 + 177 * (FileNum / 5), 288, 162);
            MiniguiTest::Vx_Get_File(Play_Thumbnail);
            SetTimerEx(hMainWnd, VX_TIMER_ONESHOT, 300, nullptr);
            InvalidateRect(hMainWnd, nullptr, TRUE);
        }
        break;
    case GUI_ZOOM:
    case GUI_LIGHT:
    case GUI_CAPTURE:
    case GUI_MEMORY_ERROR:
    case GUI_FOCUS: {
        // Back to the screen the mode implies.
        VX_INT32 s32Next = GUI_NONE;
        // The order is the priority: the mode wins over a recording, and a recording over a frozen
        // picture. With videotape and FREEZE both 1 the screen returns to GUI_VIDEOTAPE.
        if (MiniGuiMode == MODE_MIRACAST)
            s32Next = GUI_NONE;
        else if (MiniGuiMode == MODE_MIRROR)
            s32Next = GUI_MIRROR;
        else if (MiniGuiMode == MODE_MICROSCOPE)
            s32Next = GUI_MICROSCOPE;
        else if (videotape == 1)
            s32Next = GUI_VIDEOTAPE;
        else if (timelapsetape == 1)
            s32Next = GUI_TIMELAPSEMODE;
        else if (FREEZE == 1)
            s32Next = GUI_FREEZE;
        GUI = s32Next;
        // The background is erased only when no screen follows; otherwise the next painter draws
        // over what is there.
        InvalidateRect(hMainWnd, nullptr, s32Next == GUI_NONE);
        break;
    }
    case GUI_PLAYBACK_FILE:
        // Only delete state 2 and copy state 3 end here. In any other state the break leaves the
        // switch, so the frame and the dialog's variables stay as they are and the check after the
        // switch decides.
        if (deletestate == 2) {
            deletestate = deletemode = 0;
        } else if (copystate == 3) {
            copystate = copymode = copystorage = 0;
        } else {
            bOther = true;
            break;
        }
        PlakBackFIRST = 1;
        set_frame(840, 950, 60, 60);
        InvalidateRect(hMainWnd, nullptr, FALSE);
        break;
    default:
        bOther = true;
        break;
    }
    if (bOther) {
        if (GUI == GUI_MIRACAST || MiniGuiMode == MODE_MIRACAST)
            close_miracast_menu();
        else if ((GUI == GUI_MICROSCOPE || GUI == GUI_MIRROR) && MENUSHOW == 1)
            InvalidateRect(hMainWnd, nullptr, FALSE);
    }
    EndPaint(hMainWnd, hdc);
}

// Gives the user interface's layer per-pixel alpha over the video, full screen.
VX_VOID set_ui_layer() {
    const int fd = port_open("/dev/disp", O_RDWR);
    if (fd < 0) {
        printf("open /dev/disp: %s\n", strerror(errno));
        return;
    }
    disp_layer_config stConfig;
    memset(&stConfig, 0, sizeof stConfig);
    stConfig.channel = kUiChannel;
    stConfig.layer_id = 0;
    // The driver takes its arguments as an array: the screen, the address of the configuration,
    // the number of configurations, and a last entry left at 0.
    unsigned long au32Args[4] = {kDispScreen, (unsigned long)&stConfig, 1, 0};
    // The current configuration is read first so that the fields not assigned below, such as the
    // buffer addresses, go back to the driver unchanged.
    if (port_ioctl(fd, DISP_LAYER_GET_CONFIG, au32Args) < 0) printf("ioctl: %s\n", strerror(errno));
    stConfig.enable = 1;
    stConfig.info.mode = LAYER_MODE_BUFFER;
    stConfig.info.alpha_mode = DISP_ALPHA_PIXEL;
    stConfig.info.alpha_value = 255;
    stConfig.info.fb.crop.x = 0;
    stConfig.info.fb.crop.y = 0;
    stConfig.info.fb.crop.width = 1920;
    stConfig.info.fb.crop.height = 1080;
    if (port_ioctl(fd, DISP_LAYER_SET_CONFIG, au32Args) < 0) printf("ioctl: %s\n", strerror(errno));
    port_close(fd);
}

}  // namespace

// ---- the object and its windows ----

MiniguiTest::MiniguiTest() : Msg(), CreateInfo(), mfont(nullptr), font_type() {
    // The window procedures are static and have no object of their own; on_timer needs this
    // pointer to send codes.
    s_pGui = this;
    CreateInfo.dwStyle = WS_DISABLED;  // input reaches the front-end only as codes from its threads
    CreateInfo.dwExStyle = WS_EX_NONE;
    CreateInfo.spCaption = "MINIGUI_WIN";
    CreateInfo.hMenu = 0;
    CreateInfo.hCursor = GetSystemCursor(Cursor);
    CreateInfo.hIcon = 0;
    CreateInfo.MainWindowProc = WinProc;
    CreateInfo.lx = 0;
    CreateInfo.ty = 0;
    CreateInfo.rx = 1920;
    CreateInfo.by = 1080;
    CreateInfo.iBkColor = 0x00FFFFFF;  // transparent on the per-pixel-alpha layer
    CreateInfo.dwAddData = 0;
    CreateInfo.hHosting = HWND_DESKTOP;
    hMainWnd = CreateMainWindowEx(&CreateInfo, nullptr, nullptr, nullptr, nullptr);
    // Comes after the main window's creation, because that handle hosts the second window and
    // MiniguiDraw overwrites fields of the same CreateInfo.
    MiniguiDraw(hMainWnd);
    ShowWindow(hMainWnd, SW_SHOWNORMAL);
}

MiniguiTest::~MiniguiTest() {
    MainWindowThreadCleanup(hMainWnd);
    if (s_pGui == this) s_pGui = nullptr;
}

// Changes only the fields that differ; position, size and background colour carry over from the
// constructor, so the constructor must have filled CreateInfo before.
VX_INT32 MiniguiTest::MiniguiDraw(HWND hHosting) {
    CreateInfo.dwStyle = WS_VISIBLE;
    CreateInfo.spCaption = "MINIGUI_Draw";
    CreateInfo.hCursor = GetSystemCursor(0);
    CreateInfo.MainWindowProc = DrawProc;
    CreateInfo.dwAddData = uintptr_t(this);
    CreateInfo.hHosting = hHosting;
    hDrawWnd = CreateMainWindowEx(&CreateInfo, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(hDrawWnd, SW_SHOWNORMAL);
    return 0;
}

VX_VOID MiniguiTest::Getwindowmsg() { MsgThread(Msg, hMainWnd); }

VX_VOID MiniguiTest::MsgThread(MSG msg, HWND hwnd) {
    // GetMessage returns 0 once a close has posted the quit message, which ends the loop. The
    // message is a by-value copy, so the member Msg keeps its old content.
    while (GetMessage(&msg, hwnd)) {
        // Cursor is both the tool state and the cursor's number, and handlers change it. Setting
        // it again for each message makes a change visible with the next one.
        SetCursorEx(GetSystemCursor(Cursor), FALSE);
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    DestroyHandle(hwnd);
}

// Synchronous: the caller waits until WinProc has returned, so the state changes made for the code
// are complete by then.
LRESULT MiniguiTest::SendWindow(unsigned code) { return SendMessage(hMainWnd, code, 0, 0); }

VX_VOID MiniguiTest::DestroyHandle(HWND hwnd) { DestroyMainWindow(hwnd); }

VX_VOID MiniguiTest::ShowPlayWindow() { ShowWindow(hMainWnd, SW_SHOWNORMAL); }

VX_VOID MiniguiTest::HidePlayWindow() { ShowWindow(hMainWnd, SW_HIDE); }

LRESULT MiniguiTest::DrawProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == MSG_CLOSE) {
        DestroyMainWindow(hWnd);
        PostQuitMessage(hWnd);
        return 0;
    }
    // Draws nothing of its own; the pair marks the window as painted, so the paint message does
    // not keep coming back.
    if (message == MSG_PAINT) EndPaint(hWnd, BeginPaint(hWnd));
    return DefaultMainWinProc(hWnd, message, wParam, lParam);
}

LRESULT MiniguiTest::WinProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case MSG_PAINT: {
        const HDC hdc = BeginPaint(hMainWnd);
        Vx_GET_Data(GUI, hdc, hMainWnd);
        EndPaint(hMainWnd, hdc);
        break;
    }
    case MSG_CLOSE:
        DestroyMainWindow(hWnd);
        PostQuitMessage(hWnd);
        return 0;
    case MSG_MOUSEMOVE:
        if (GUI == GUI_HIGHLIGHT || GUI == GUI_MASK) {
            // Message tells Vx_GET_MouseMessage what happened: 4 for a movement, Mouse_ACTION for
            // the button codes handled below.
            Message = 4;
            const HDC hdc = GetClientDC(hMainWnd);
            Vx_GET_MouseMessage(hMainWnd, hdc);
            ReleaseDC(hdc);
        }
        if (GUI == GUI_LOGOMENU && Cursor != 0 && (MOUSE_Type == 1 || MOUSE_Type == 2)) {
            // The stroke goes into the pen layer and then into the window, both from the same
            // start point.
            if (DrawBF_State == 1)
                Vx_Draw(hDrawDC);
            else
                printf("\n Drawbuffer failed to open.\n");
            const HDC hdc = GetClientDC(hMainWnd);
            Vx_Draw(hdc);
            ReleaseDC(hdc);
            ++Pre_First;
            // The start point moves only after both drawings. Moved earlier, the second would run
            // from the pointer to itself, zero steps, and draw nothing. From (100,200) to
            // (110,200) each context gets ten steps, and the next stroke starts at (110,200).
            if (Cursor == 2 && MOUSE_Type == 1) {
                Pre_x = MOUSE_X;
                Pre_y = MOUSE_Y;
            }
        }
        break;
    case Mouse_ACTION: {
        if (MOUSE_Type == 1 && GUI == GUI_LOGOMENU) {
            // Starts the stroke at the pointer, so it is not joined to the end of the last one.
            Pre_x = MOUSE_X;
            Pre_y = MOUSE_Y;
            Pre_First = 0;
        } else if (MOUSE_Type == 2 && GUI == GUI_LOGOMENU) {
            // Type 2 selects the eraser while it lasts; type 0 turns Cursor 1 back into 2, the
            // pen, and leaves 0 alone.
            Cursor = 1;
            Pre_First = 0;
        } else if (MOUSE_Type == 0) {
            if (Cursor == 1) Cursor = 2;
            // Pre_First counts the moves since the press, so the open palette closes only after
            // three or more; a plain click leaves it open.
            if (Pre_First > 2 && penopen == 1) {
                LMenuFIRST = 1;
                penopen = 0;
                Pre_First = 0;
                InvalidateRect(hWnd, &kPenPalette, FALSE);
            }
            Pre_x = MOUSE_X;
            Pre_y = MOUSE_Y;
        }
        if (GUI == GUI_HIGHLIGHT || GUI == GUI_MASK) Message = Mouse_ACTION;
        const HDC hdc = GetClientDC(hMainWnd);
        Vx_GET_MouseMessage(hMainWnd, hdc);
        ReleaseDC(hdc);
        break;
    }
    case MSG_TIMER:
        on_timer();
        break;
    case MSG_WDS_PEERS:
        Vx_Miracast_TakePeers();
        break;
    case MSG_VX_POINTER:
        Vx_Pointer_OnGui(uintptr_t(wParam));
        return 0;
    default:
        if ((message >= 3001 && message <= 4000) || message == VIDEO_TIME) {
            // MenuStop 1 holds back every code until one of these two arrives. The release comes
            // before the test below, so the releasing code itself is still handled.
            if (MenuStop == 1 && (message == INDICATOR_ERROR || message == INDICATOROVER)) MenuStop = 0;
            if (MenuStop == 0) {
                const HDC hdc = GetClientDC(hMainWnd);
                Vx_GET_Message(int(message), hMainWnd, hdc);
                ReleaseDC(hdc);
            }
        }
        break;
    }
    return DefaultMainWinProc(hWnd, message, wParam, lParam);
}

// ---- start-up ----

VX_INT32 Vx_Initialization(int set) {
    // Any value other than 0 selects element 1, the current settings.
    const int e = set ? 1 : 0;
    const VX_OSD_DATA_S &osd = g_stSystemData.stOsdData[e];
    const VX_UVC_DATA_S &uvc = g_stSystemData.stUvcData[e];
    const VX_SYS_DATA_S &sys = g_stSystemData.stSysData[e];
    Menu = VX_INT32(osd.bMenuMode);
    ND = VX_INT32(uvc.bNDFilter);
    Miracast_Auto = VX_INT32(osd.bAutoMiracast);
    DisplayRatio = osd.s8ViewingAngle;
    AudioSwitching = VX_INT32(sys.bInOutSwitch);
    AudioOut = VX_INT32(sys.bAudioSwitch);
    Volume = osd.s8Volume;
    UsbCamera = osd.sUsbMode;
    ImageQuality = osd.s8PhotoQuality;
    VideoQuality = osd.s8VideoRecQuality;
    REC = VX_INT32(osd.bVideoMode);
    Timelapse = osd.s8TimePluse;
    AutoOff = osd.s8PowerOff;
    Angle = osd.s8RotateAngle;
    AutoStartup = VX_INT32(osd.bAutoStart);
    Digitalzoom = VX_INT32(osd.bDigitalZoom);
    RECFreeze = VX_INT32(osd.bDigitalZoom);
    WB = uvc.s8WBMode;
    VideoMode = uvc.s8PictureMode;
    ContourCorrection = uvc.s8Sharpness;
    Contrast = uvc.s8Contrast;
    MF = VX_INT32(osd.bMFMode);
    Noise = uvc.s8DeNoise;
    R1 = sys.bModeR1;
    Repeat = VX_INT32(sys.bConstantLoop);
    memset(ObjecMacdata, 0, sizeof ObjecMacdata);
    // The stored name may fill its array without a terminator. At most one byte less than the
    // array is copied, and the clearing above supplies the closing zero.
    memcpy(ObjecMacdata, osd.as8MirDev, strnlen(osd.as8MirDev, sizeof osd.as8MirDev - 1));
    // The result is printf's character count, 21, not a status.
    return printf("Initialization is OK\n");
}

MiniguiTest *Vx_Gui_Start(int args, const char *argv[]) {
    puts("\n MINIGUI VERSION is 2023/06/19-14:49 ");
    // The environment has to be set before InitGUI, since the graphics library reads it during its
    // start.
    setenv("FB_SYNC", "1", 1);
    setenv("SCREEN_INFO", "1920x1080-32bpp", 1);

    memset(&g_stSystemData, 0, sizeof g_stSystemData);
    Vx_Data_LoadDataFile(&g_stSystemData, 0);
    Vx_Initialization(1);
    if (Miracast_Auto == 0 || Miracast_Auto == 1) Miracast_AutoConnect = Miracast_Auto;

    Play_Thumbnail = Memory = MOUSE_Insert = DrawBF_State = 0;
    Loading = 0;
    HDMI_State = RGB_State = UVC_State = 0;
    FPS_State = 999;

    vx_fifo_create();
    Vx_Miracast_Msg_Init();

    // Non-blocking, so a read without data returns at once. A failed open is only reported, and
    // the start goes on without the device.
    MOUSE_fd = port_open("/dev/input/mice", O_RDONLY | O_NONBLOCK);
    if (MOUSE_fd >= 0)
        printf("\n open \"/dev/input/mice\" successfuly.\n");
    else
        printf("\n Failed to open \"/dev/input/mice\".\n");

    if (InitGUI(args, argv) == 888) set_ui_layer();

    // The object must exist before the threads start: they receive its pointer, and its
    // constructor creates the window that SendWindow addresses.
    MiniguiTest *pstGui = new MiniguiTest;
    Vx_Pointer_Start(pstGui);
    s_bMenuStarted = pthread_create(&s_pthreadMenu, nullptr, vx_fifo_proc, pstGui) == 0;
    s_bMiracastStarted = pthread_create(&s_pthreadMiracast, nullptr, Vx_Miracast_Hdl, pstGui) == 0;
    return pstGui;
}

VX_VOID Vx_Gui_StopThreads(VX_VOID) {
    if (s_bMiracastStarted) {
        // The order is stop, join, close: what the thread works with is closed only after it has
        // ended.
        Vx_Miracast_Stop();
        pthread_join(s_pthreadMiracast, nullptr);
        Vx_Miracast_Close();
        s_bMiracastStarted = false;
    }
    Vx_Pointer_Stop();
    if (!s_bMenuStarted) return;
    vx_fifo_stop();
    pthread_join(s_pthreadMenu, nullptr);
    s_bMenuStarted = false;
}

int MiniGUIAppMain(int args, const char *argv[]) {
    MiniguiTest *pstGui = Vx_Gui_Start(args, argv);
    port_sleep(1);
    pstGui->Getwindowmsg();
    // Ends the process at once, without exit handlers or static destructors, while the worker
    // threads may still be running.
    _exit(0);
}

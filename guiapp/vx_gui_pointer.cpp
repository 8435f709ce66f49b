#include "vx_gui_pointer.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <mutex>

#include "vx_gui_object.h"
#include "port_clock.h"
#include "port_dev.h"
#include "port_path.h"
#include "port_shell.h"
#include "vx_gui_code.h"
#include "vx_gui_fifo.h"
#include "vx_gui_hit.h"
#include "vx_gui_state.h"

std::atomic<VX_INT32> Kova_Device{POINTER_NONE};

namespace {

const char kMouse0[] = "/dev/input/mouse0";
const char kMouse1[] = "/dev/input/mouse1";
const char kNames[] = "cat /proc/bus/input/devices | grep -nr \"Name=\"";
const char kNode0[] = "cat /proc/bus/input/devices | grep -nr \"Handlers=mouse0\" | awk '{print $3}'";
const char kNode1[] = "cat /proc/bus/input/devices | grep -nr \"Handlers=mouse1\" | awk '{print $3}'";
// A pass waits at most this long for input before it looks at the device
// nodes again: input is taken as it comes, a plug or unplug is seen within it.
const int kPlugMs = VX_POINTER_PLUG_MS;
// A touch drag held at a full count has work without new records: its passes
// come this often.
const int kHeldMs = 1;
// Without a tablet the tablet thread waits for the pointer thread to find
// one; it looks on its own this seldom.
const int kIdleMs = 1000;
// Tablet notifications waiting for the pointer thread. Presses and releases
// must each reach the window (a lost press joins the new stroke to the last
// one), so they queue; only a flood beyond this merges moves.
const size_t kKovaQueue = 256;

struct Event {
    uint16_t type, code;
    int32_t value;
};

Event event_of(const VX_UINT8 *p) {
    Event e;
    e.type = uint16_t(p[8] | p[9] << 8);
    e.code = uint16_t(p[10] | p[11] << 8);
    e.value = int32_t(uint32_t(p[12]) | uint32_t(p[13]) << 8 | uint32_t(p[14]) << 16 | uint32_t(p[15]) << 24);
    return e;
}

MiniguiTest *s_pGui = nullptr;
pthread_t s_thProc, s_thKova;
bool s_bProc = false, s_bKova = false;
std::atomic<bool> s_bStop{false};

// The tablet reader's record and the queue of its notifications.
std::mutex s_kovaMu;
std::deque<stZNAZNB_NOTIFIED_STATUS_t> s_kova;
std::atomic<bool> s_bKovaReset{false};  // the reader starts over (a tablet row of the classification)

// Runs fn on the GUI thread and waits for it.
VX_VOID on_gui(const std::function<VX_VOID()> &fn) { SendMessage(hMainWnd, MSG_VX_POINTER, WPARAM(uintptr_t(&fn)), 0); }

VX_VOID post(unsigned code) { s_pGui->SendWindow(code); }

VX_VOID move_cursor() { SetCursorPos(MOUSE_X, MOUSE_Y); }

bool exists(const char *path) { return port_access(path, F_OK) == 0; }

// Runs a lookup of the device list; its output (at most len - 1 bytes), or "" when it failed.
VX_VOID run(const char *cmd, VX_INT8 *out, size_t len) {
    out[0] = '\0';
    FILE *fp = port_popen(cmd, "r");
    if (!fp) return;
    const size_t n = fread(out, 1, len - 1, fp);
    out[n] = '\0';
    port_pclose(fp);
}

// Opens the event node on the device list's line of `cmd`: the descriptor, or -1.
int open_node(const char *cmd) {
    VX_INT8 as8Out[21], as8Name[21], as8Path[128];
    run(cmd, as8Out, sizeof as8Out);
    if (Vx_Pointer_NodeName(as8Out, strlen(as8Out), as8Name, sizeof as8Name) != 0) return -1;
    snprintf(as8Path, sizeof as8Path, "/dev/input/%s", as8Name);
    return port_open(as8Path, O_RDONLY | O_NONBLOCK);
}

// Passes run by a caller of its own do not wait.
bool s_bCallerPasses = false;

// A wake-up of a pointer thread's wait: what it is for is in a queue or a
// flag, so a ring it takes late still finds it there.
struct Bell {
    sem_t sem;
    Bell() { sem_init(&sem, 0, 0); }
    VX_VOID ring() { sem_post(&sem); }
    // Waits at most ms for a ring; the rings before it are taken with it.
    VX_VOID wait(int ms) {
        timespec ts;
        port_clock_gettime(CLOCK_REALTIME, &ts);
        ts.tv_sec += ms / 1000;
        ts.tv_nsec += long(ms % 1000) * 1000000;
        if (ts.tv_nsec >= 1000000000) {
            ts.tv_sec += 1;
            ts.tv_nsec -= 1000000000;
        }
        if (port_sem_timedwait(&sem, &ts) == 0) drain();
    }
    VX_VOID drain() {
        while (sem_trywait(&sem) == 0) {}
    }
};
Bell s_procBell;  // the pointer thread's: a tablet notification queued, the stop
Bell s_kovaBell;  // the tablet thread's: a tablet found, the stop

// Waits at most ms for any of the open descriptors to have input, or without
// any for a ring of the thread's bell.
VX_VOID wait_pass(const int *fds, int n, Bell &bell, int ms = kPlugMs) {
    if (s_bCallerPasses) return;
    struct pollfd pfd[2];
    int m = 0;
    for (int i = 0; i < n; ++i)
        if (fds[i] >= 0) pfd[m++] = {fds[i], POLLIN, 0};
    if (m > 0)
        port_poll(pfd, nfds_t(m), ms);
    else
        bell.wait(ms);
}

// One event record from a node: 1, 0 when none, -1 when the device went.
int read_event(int fd, Event *pe) {
    VX_UINT8 au8Rec[16];
    const ssize_t n = port_read(fd, au8Rec, sizeof au8Rec);
    if (n == ssize_t(sizeof au8Rec)) {
        *pe = event_of(au8Rec);
        return 1;
    }
    return n < 0 && errno == ENODEV ? -1 : 0;
}

// ---- the pointer thread ----

// The records of a touch frame that make one whole position report.
VX_INT32 full_count(VX_INT32 s32Kind) { return s32Kind == POINTER_TOUCH_KTC ? 3 : 6; }

struct Proc {
    VX_INT32 s32Seen = -1;  // mouse0 on the last pass: -1 not yet looked, 0 missing, 1 present
    int s32Touch = -1;      // the touch frame's event node
    VX_PS2_STREAM_S stPs2 = {};
    VX_INT32 s32LastKova = 0;  // the last tablet notification handled
    // Touch frames.
    VX_INT32 s32Count = 0;
    bool bPending = false;
    VX_INT32 s32PrevType = -1;

    VX_VOID close_touch() {
        if (s32Touch >= 0) port_close(s32Touch);
        s32Touch = -1;
    }

    VX_VOID detach() {
        on_gui([] {
            if (GUI == GUI_LOGOMENU) {
                Frame_dx = 60;
                Frame_dy = Menudy = 867;
                Frame_dw = Frame_dh = 48;
            }
            MOUSE_Insert = 0;
            Kova_Device = POINTER_NONE;
            printf("Q-40K Mouse Disconnet\n");
            post(MOUSESTATE);
        });
    }

    // False when the device list could not be read: the next pass tries again.
    bool classify() {
        VX_INT8 as8Names[1025];
        run(kNames, as8Names, sizeof as8Names);
        if (as8Names[0] == '\0') return false;
        const VX_INT32 s32Kind = Vx_Pointer_Classify(as8Names, exists(kMouse1), -1);
        if (s32Kind < 0) {
            printf("Unknown Device Connet\n");
            return true;
        }
        static const char *const apMsg[] = {"",
                                            "KOVA ZNA-1 Connet",
                                            "KOVA ZNA-2 Connet",
                                            "KOVA ZNB-3 Connet",
                                            "KTC IRTOUCH T600 Connet",
                                            "Touch Technology Touch Board  Connet",
                                            "Q-40K Mouse Connet"};
        printf("%s\n", apMsg[s32Kind]);
        if (s32Kind <= POINTER_ZNB) {
            s32LastKova = 0;
            s_bKovaReset = true;
        }
        s32Count = 0;
        bPending = false;
        s32PrevType = -1;
        stPs2 = {};
        on_gui([s32Kind] {
            Kova_Device = s32Kind;
            MOUSE_Insert = 1;
            post(MOUSESTATE);
        });
        if (s32Kind <= POINTER_ZNB) s_kovaBell.ring();  // the tablet thread opens its node now
        return true;
    }

    // Bytes from "/dev/input/mice": each whole packet to fn.
    template <typename F>
    VX_VOID read_mice(F fn) {
        VX_UINT8 au8In[6];
        const ssize_t n = MOUSE_fd >= 0 ? port_read(MOUSE_fd, au8In, sizeof au8In) : -1;
        for (size_t off = 0; n > 0 && off < size_t(n);) {
            VX_UINT8 au8Pkt[3];
            VX_BOOL bDone = VX_FALSE;
            off += Vx_Ps2_Feed(&stPs2, au8In + off, size_t(n) - off, au8Pkt, &bDone);
            if (bDone) fn(au8Pkt);
        }
    }

    VX_VOID mouse() {
        read_mice([](const VX_UINT8 *p) {
            on_gui([p] {
                if (MOUSE_First != 1) return;
                const VX_INT32 s32Type = p[0] & 7;
                const VX_INT32 x0 = MOUSE_X, y0 = MOUSE_Y;
                MOUSE_X = std::min(1920, std::max(0, MOUSE_X + int8_t(p[1])));
                MOUSE_Y = std::min(1080, std::max(0, MOUSE_Y - int8_t(p[2])));
                move_cursor();
                const bool bChanged = s32Type != MOUSE_Type;
                MOUSE_Type = s32Type;
                if (bChanged && Loading == 0) post(Mouse_ACTION);
                if (MOUSE_X != x0 || MOUSE_Y != y0) post(MSG_MOUSEMOVE);
            });
        });
    }

    VX_VOID tablet() {
        for (;;) {
            stZNAZNB_NOTIFIED_STATUS_t stKova;
            {
                std::lock_guard<std::mutex> lk(s_kovaMu);
                if (s_kova.empty()) return;
                stKova = s_kova.front();
                s_kova.pop_front();
            }
            on_gui([this, &stKova] {
                if (MOUSE_First != 1) return;
                // A shortcut before the pen's first report has no position (-1): the pointer stays.
                if (stKova.new_x >= 0 && stKova.new_y >= 0 && (stKova.new_x != MOUSE_X || stKova.new_y != MOUSE_Y)) {
                    MOUSE_X = stKova.new_x;
                    MOUSE_Y = stKova.new_y;
                    move_cursor();
                }
                switch (stKova.Statue) {
                case eZnaZnbStatus_Erase:
                    MOUSE_Type = 2;
                    post(s32LastKova == eZnaZnbStatus_Erase ? MSG_MOUSEMOVE : Mouse_ACTION);
                    break;
                case eZnaZnbStatus_Draw:
                    MOUSE_Type = 1;
                    post(MSG_MOUSEMOVE);
                    break;
                case eZnaZnbStatus_PenCursor:
                    if (Cursor == 1) Cursor = 2;
                    MOUSE_Type = 0;
                    post(MSG_MOUSEMOVE);
                    break;
                case eZnaZnbStatus_PenPress:
                    if (Cursor == 1) Cursor = 2;
                    MOUSE_Type = 1;
                    post(Mouse_ACTION);
                    break;
                case eZnaZnbStatus_PenRelease:
                    MOUSE_Type = 0;
                    post(Mouse_ACTION);
                    break;
                case eZnaZnbStatus_CameraMode:
                    if (MenuStop == 0) {
                        post(CamMode);
                        VX_Send_SET_MESSAGE(CamMode);
                    }
                    break;
                case eZnaZnbStatus_TeachingMode:
                    if (MenuStop == 0) VX_Send_SET_MESSAGE(Key_PLAYBACK);
                    break;
                case eZnaZnbStatus_Setting:
                    post(PenMenu);
                    break;
                case eZnaZnbStatus_Quit:
                    if (MenuStop == 0) VX_Send_SET_MESSAGE(Key_MENU);
                    break;
                default:
                    break;
                }
                s32LastKova = stKova.Statue;
            });
        }
    }

    // The touch frames: positions from their event node, the button from "mice".
    VX_VOID touch(VX_INT32 s32Kind) {
        if (s32Touch < 0) s32Touch = open_node(s32Kind == POINTER_TOUCH_KTC ? kNode1 : kNode0);
        if (s32Touch < 0) {
            read_mice([](const VX_UINT8 *) {});  // the node comes later: nothing to pair the buttons with
            return;
        }
        const VX_INT32 s32Full = full_count(s32Kind);
        VX_INT32 x0 = -1, y0 = -1;  // the position before this pass's record (-1: not looked at)
        Event e;
        const int r = read_event(s32Touch, &e);
        if (r < 0) {
            close_touch();
            return;
        }
        // Without a record only a held drag at a full count has work.
        if (r > 0 || s32Count == s32Full)
            on_gui([&] {
                if (MOUSE_First != 1) return;
                x0 = MOUSE_X;
                y0 = MOUSE_Y;
                const bool bAxis = r > 0 && e.type == 3 && (e.code == 53 || e.code == 54);
                if (r > 0) {
                    const bool bFullBefore = s32Count == s32Full;
                    if (bAxis && e.code == 53) MOUSE_X = Vx_Touch_ScaleX(e.value);
                    if (bAxis && e.code == 54) MOUSE_Y = Vx_Touch_ScaleY(e.value);
                    if (s32Count < s32Full) ++s32Count;
                    if (s32Kind == POINTER_TOUCH_KTC) {
                        if (MOUSE_Type == 1 && s32Count == 3 && bPending && e.type == 3) {
                            move_cursor();
                            post(Mouse_ACTION);
                            bPending = false;
                        } else if (MOUSE_Type == 0 && !bPending && s32Count == 3 && e.type == 0) {
                            move_cursor();
                            post(Mouse_ACTION);
                            s32Count = 0;
                        }
                    } else if (!(bAxis && bFullBefore)) {
                        if (MOUSE_Type == 1 && s32PrevType == 3 && e.type == 1) {
                            if (Loading == 0) {
                                move_cursor();
                                post(Mouse_ACTION);
                            }
                        } else if (MOUSE_Type == 0 && s32PrevType == 1 && e.type == 0) {
                            if (Loading == 0) {
                                move_cursor();
                                post(Mouse_ACTION);
                            }
                            s32Count = 0;
                        }
                    }
                    s32PrevType = e.type;
                } else if (MOUSE_Type == 1 && s32Count == s32Full) {
                    if (s32Kind == POINTER_TOUCH_KTC) {
                        if ((GUI == GUI_MASK && MOUSE_X != MaskData[0][0]) ||
                            (GUI == GUI_HIGHLIGHT && MOUSE_X != LightData[0][0])) {
                            move_cursor();
                            post(MSG_MOUSEMOVE);
                        }
                    } else if (GUI == GUI_HIGHLIGHT || GUI == GUI_MASK) {
                        move_cursor();
                        post(MSG_MOUSEMOVE);
                        s32Count = 0;
                    }
                }
            });
        read_mice([&](const VX_UINT8 *p) {
            on_gui([&] {
                if (MOUSE_First != 1) return;
                const VX_INT32 s32Type = p[0] & 7;
                if (s32Type != MOUSE_Type) {
                    if (Loading == 0 && s32Type == 1 && s32Kind == POINTER_TOUCH_KTC) bPending = true;
                    MOUSE_Type = s32Type;
                } else if (s32Count == s32Full && x0 >= 0 && (MOUSE_X != x0 || MOUSE_Y != y0)) {
                    move_cursor();
                    if (s32Kind == POINTER_TOUCH_KTC || Loading == 0) post(MSG_MOUSEMOVE);
                }
            });
        });
    }

    VX_VOID pass() {
        const bool bPresent = exists(kMouse0);
        if (!bPresent) {
            if (s32Seen == 1) detach();
            s32Seen = 0;
            close_touch();
            read_mice([](const VX_UINT8 *) {});
            wait_pass(nullptr, 0, s_procBell);
            return;
        }
        if (s32Seen != 1 && !classify()) {
            wait_pass(nullptr, 0, s_procBell);
            return;
        }
        s32Seen = 1;
        const VX_INT32 s32Kind = Kova_Device;
        const bool bTouch = s32Kind == POINTER_TOUCH_KTC || s32Kind == POINTER_TOUCH_BOARD;
        if (bTouch) {
            touch(s32Kind);
        } else if (s32Kind == POINTER_MOUSE) {
            mouse();
        } else {
            if (s32Kind != POINTER_NONE) tablet();
            // The stream carries nothing this kind uses: keep it from going stale.
            read_mice([](const VX_UINT8 *) {});
            // A tablet's input comes from the tablet thread, which rings.
            if (s32Kind != POINTER_NONE) {
                wait_pass(nullptr, 0, s_procBell);
                return;
            }
        }
        const int fds[2] = {MOUSE_fd, s32Touch};
        const bool bHeld = bTouch && s32Touch >= 0 && s32Count == full_count(s32Kind);
        wait_pass(fds, 2, s_procBell, bHeld ? kHeldMs : kPlugMs);
    }
};

// ---- the tablet thread ----

struct Kova {
    int s32Fd = -1;
    VX_PEN_READER_S stPen;

    Kova() { Vx_Pen_Reset(&stPen); }

    VX_VOID reset() {
        if (s32Fd >= 0) port_close(s32Fd);
        s32Fd = -1;
        Vx_Pen_Reset(&stPen);
        std::lock_guard<std::mutex> lk(s_kovaMu);
        s_kova.clear();
    }

    VX_VOID pass() {
        if (s_bKovaReset.exchange(false)) reset();
        if (!exists(kMouse0)) {
            reset();
            wait();
            return;
        }
        const VX_INT32 s32Kind = Kova_Device;
        if (s32Fd < 0 && s32Kind >= POINTER_ZNA1 && s32Kind <= POINTER_ZNB) s32Fd = open_node(kNode0);
        if (s32Fd >= 0) {
            VX_UINT8 au8Rec[16];
            const ssize_t n = port_read(s32Fd, au8Rec, sizeof au8Rec);
            if (n == ssize_t(sizeof au8Rec)) {
                if (Vx_Pen_Report(&stPen, au8Rec) != 0) {
                    std::lock_guard<std::mutex> lk(s_kovaMu);
                    const stZNAZNB_NOTIFIED_STATUS_t &stNew = stPen.stKova;
                    // A flood merges a move into the move before it: the stroke still joins both ends.
                    const bool bMove = stNew.Statue == eZnaZnbStatus_Draw || stNew.Statue == eZnaZnbStatus_PenCursor;
                    if (s_kova.size() >= kKovaQueue && bMove && s_kova.back().Statue == stNew.Statue)
                        s_kova.back() = stNew;
                    else if (s_kova.size() < kKovaQueue)
                        s_kova.push_back(stNew);
                    s_procBell.ring();
                }
                return;  // straight on to the next record
            }
            if (n < 0 && errno == ENODEV) reset();
        }
        wait();
    }

    // For the tablet's next report; without its node, for a tablet to be
    // found (the pointer thread rings), the node looked for again each pass.
    VX_VOID wait() {
        const VX_INT32 s32Kind = Kova_Device;
        const bool bTablet = s32Kind >= POINTER_ZNA1 && s32Kind <= POINTER_ZNB;
        wait_pass(&s32Fd, 1, s_kovaBell, s32Fd >= 0 || bTablet ? kPlugMs : kIdleMs);
    }
};

Proc s_proc;
Kova s_kovaReader;

// The GUI object is the one Vx_Pointer_Start was given (set before the threads start).
VX_VOID *start_thread(bool bKova) {
    if (bKova) {
        while (!s_bStop) s_kovaReader.pass();
        s_kovaReader.reset();
        return nullptr;
    }
    while (!s_bStop) s_proc.pass();
    s_proc.close_touch();
    return nullptr;
}

}  // namespace

// ---- decoding ----

VX_INT32 Vx_Pointer_Classify(const VX_INT8 *ps8Names, VX_INT32 s32Mouse1, VX_INT32 s32Current) {
    static const struct {
        const char *name;
        VX_INT32 kind;
    } kTable[] = {{"ZNA-1", POINTER_ZNA1},
                  {"ZNA-2", POINTER_ZNA2},
                  {"ZNB", POINTER_ZNB},
                  {"KTC IRTOUCH T600", POINTER_TOUCH_KTC},
                  {"Touch Technology Touch Board", POINTER_TOUCH_BOARD}};
    for (const auto &row : kTable)
        if (ps8Names && strstr(ps8Names, row.name)) return row.kind;
    return s32Mouse1 ? s32Current : POINTER_MOUSE;
}

VX_INT32 Vx_Pointer_NodeName(const VX_INT8 *ps8Out, size_t n, VX_INT8 *ps8Name, size_t len) {
    if (!ps8Out || !ps8Name || len == 0) return -1;
    size_t k = 0;
    while (k < n && ps8Out[k] != '\n' && ps8Out[k] != '\0') ++k;
    // Only a whole line: a cut-off name would open another node.
    if (k == 0 || k >= len || k == n) return -1;
    memcpy(ps8Name, ps8Out, k);
    ps8Name[k] = '\0';
    return strchr(ps8Name, '/') ? -1 : 0;
}

VX_VOID Vx_Pen_Reset(VX_PEN_READER_S *pstPen) {
    pstPen->s32PenState = ePenNoState;
    pstPen->stKova = {0, -1, -1, -1, -1};
}

VX_INT32 Vx_Pen_Report(VX_PEN_READER_S *pstPen, const VX_UINT8 *pu8Rec) {
    stZNAZNB_NOTIFIED_STATUS_t &k = pstPen->stKova;
    const VX_INT32 s32Event = pu8Rec[8], s32Id = pu8Rec[9];
    if (s32Id == eTabletReportIdNone || s32Event == eTabletPenNone) return 0;
    VX_INT32 s32Statue = 0;
    if (s32Id == eTabletReportIdData) {
        k.old_x = k.new_x;
        k.old_y = k.new_y;
        // Beyond the tablet's 16000 x 10000 a report is kept on the screen's edge.
        k.new_x = std::min(1920, (pu8Rec[10] << 8 | pu8Rec[11]) * 1920 / 16000);
        k.new_y = std::min(1080, (pu8Rec[14] << 8 | pu8Rec[15]) * 1080 / 10000);
        const bool bMoved = k.new_x != k.old_x || k.new_y != k.old_y;
        const bool bSide = s32Event == eTabletPenMiddle || s32Event == eTabletPenRight;
        switch (pstPen->s32PenState) {
        case ePenNoState:
            if (s32Event == eTabletPenMove) {
                pstPen->s32PenState = ePenMovementAcquired;
                s32Statue = eZnaZnbStatus_PenCursor;
            }
            break;
        case ePenMovementAcquired:
            if (s32Event == eTabletPenMove && bMoved) s32Statue = eZnaZnbStatus_PenCursor;
            if (s32Event == eTabletPenLeft) {
                pstPen->s32PenState = ePenPressed;
                s32Statue = eZnaZnbStatus_PenPress;
            }
            if (bSide) s32Statue = eZnaZnbStatus_Erase;
            break;
        case ePenPressed:
            if (s32Event == eTabletPenMove) {
                pstPen->s32PenState = ePenMovementAcquired;
                s32Statue = eZnaZnbStatus_PenRelease;
            }
            if (s32Event == eTabletPenLeft && bMoved) s32Statue = eZnaZnbStatus_Draw;
            if (bSide) s32Statue = eZnaZnbStatus_Erase;
            break;
        default:
            break;
        }
    } else if (s32Id == eTabletReportIdShortcutKey && s32Event == eTabletPenShortcut) {
        const VX_INT32 s32Key = pu8Rec[11];
        if (s32Key == eZnaZnbCameraMode)
            s32Statue = eZnaZnbStatus_CameraMode;
        else if (s32Key >= eZnaZnbWBMode && s32Key <= eZnaZnbQuit)
            s32Statue = eZnaZnbStatus_WBMode + s32Key - eZnaZnbWBMode;
        else if (s32Key == eZnaZnbCalibrationStarted)
            s32Statue = eZnaZnbStatus_CalibrationStarted;
        else if (s32Key == eZnaZnbCalibrationFinished)
            s32Statue = eZnaZnbStatus_CalibrationFinished;
    }
    if (s32Statue) k.Statue = s32Statue;
    return s32Statue;
}

// The frames' raw range is 0..32767; a value past the calibrated edge, or a
// corrupt one, stays on the screen as the mouse does.
VX_INT32 Vx_Touch_ScaleX(VX_INT32 s32Value) {
    return VX_INT32(std::min<VX_INT64>(1920, std::max<VX_INT64>(0, VX_INT64(s32Value) * 1920 / 32766)));
}

VX_INT32 Vx_Touch_ScaleY(VX_INT32 s32Value) {
    return VX_INT32(std::min<VX_INT64>(1080, std::max<VX_INT64>(0, VX_INT64(s32Value) * 1080 / 32655)));
}

size_t Vx_Ps2_Feed(VX_PS2_STREAM_S *pstStream, const VX_UINT8 *pu8In, size_t n, VX_UINT8 *pu8Packet, VX_BOOL *pbDone) {
    *pbDone = VX_FALSE;
    size_t i = 0;
    while (i < n) {
        const VX_UINT8 u8 = pu8In[i++];
        if (pstStream->s32Len == 0 && !(u8 & 0x08)) continue;
        pstStream->au8Buf[pstStream->s32Len++] = u8;
        if (pstStream->s32Len == 3) {
            memcpy(pu8Packet, pstStream->au8Buf, 3);
            pstStream->s32Len = 0;
            *pbDone = VX_TRUE;
            break;
        }
    }
    return i;
}

// ---- threads ----

VX_VOID *Vx_Mouse_proc(VX_VOID *) { return start_thread(false); }

VX_VOID *Vx_Mouse_kova(VX_VOID *) { return start_thread(true); }

VX_VOID Vx_Pointer_Start(VX_VOID *pvGui) {
    s_bStop = false;
    s_pGui = static_cast<MiniguiTest *>(pvGui);
    // The pointer's start notice, handled here on the GUI thread before any
    // other thread runs: sent from the pointer thread it could land between a
    // message the camera wrote before the start and that message's paint.
    s_pGui->SendWindow(MOUSESTATE);
    s_bProc = pthread_create(&s_thProc, nullptr, Vx_Mouse_proc, pvGui) == 0;
    s_bKova = pthread_create(&s_thKova, nullptr, Vx_Mouse_kova, pvGui) == 0;
    if (!s_bProc || !s_bKova) printf("pointer threads not started: %d %d\n", s_bProc, s_bKova);
}

VX_VOID Vx_Pointer_Stop(VX_VOID) {
    s_bStop = true;
    s_procBell.ring();
    s_kovaBell.ring();
    if (s_bProc) pthread_join(s_thProc, nullptr);
    if (s_bKova) pthread_join(s_thKova, nullptr);
    s_bProc = s_bKova = false;
}

VX_VOID Vx_Pointer_OnGui(uintptr_t uArg) { (*reinterpret_cast<const std::function<VX_VOID()> *>(uArg))(); }

VX_VOID Vx_Pointer_Passes(VX_VOID *pvGui) {
    s_pGui = static_cast<MiniguiTest *>(pvGui);
    s_bCallerPasses = true;
    s_kovaReader.pass();
    s_proc.pass();
}

VX_VOID Vx_Pointer_ResetState(VX_VOID) {
    s_proc.close_touch();
    s_proc = Proc();
    s_kovaReader.reset();
    s_bCallerPasses = false;
    s_procBell.drain();
    s_kovaBell.drain();
    Kova_Device = POINTER_NONE;
    s_bKovaReset = false;
    std::lock_guard<std::mutex> lk(s_kovaMu);
    s_kova.clear();
}

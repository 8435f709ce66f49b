/*
 * Runs the GUI's side of a two-way link over a pair of named pipes, with JSON messages told apart
 * by their cmdType number. vx_fifo_create opens both ends; vx_wait_notify_start may then read the
 * incoming pipe itself, before vx_fifo_proc takes it over in a loop. That loop passes messages to
 * Vx_Fifo_Handle, which stores values in atomics or mutex-guarded texts first and then posts a
 * code to the window. Requests go the other way through small writers that end in send(). Shutdown
 * has an order: vx_fifo_stop, wait for the reader to end, then vx_fifo_close.
 */
#include "vx_gui_fifo.h"

#include <cjson/cJSON.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <mutex>

#include "vx_gui_object.h"
#include "port_clock.h"
#include "port_dev.h"
#include "vx_gui_code.h"
#include "vx_gui_state.h"
#include "vx_pipe.h"
#include "vx_pipe_msg.h"

// Each variable is atomic by itself, but the group is not: while a snapshot is being stored,
// another thread can see some new values beside old ones.
std::atomic<VX_INT32> Menu, HZ, ND, Miracast_Auto, Resolution, DisplayRatio, AudioSwitching, AudioOut, Volume,
    UsbCamera, ImageQuality, VideoQuality, REC, Timelapse, AutoOff, Language, Angle, Rotate, AutoStartup, AF,
    Digitalzoom, RECFreeze, WB, VideoMode, ContourCorrection, Contrast, MF, Noise, UVCVoice, R1, DoubleAF, Repeat;
std::atomic<VX_INT32> Err_Message, Optical_Lv, Digital_Lv, HDMI_State, UVC_State, FPS_State, RGB_State;

namespace {

// -1 means closed. vx_fifo_close puts it back, so the descriptors can be tested before use.
std::atomic<VX_INT32> fd_w{-1};
std::atomic<VX_INT32> fd_r{-1};
VxReaderStop s_stop;

// Room for 127 bytes of text and the terminator. Copies in and out work on the whole size, so all
// the text buffers must have exactly this length.
const size_t kTextLen = 128;
std::mutex s_textMu;  // the reader fills the texts, the GUI thread reads them
VX_INT8 s_ProductName[kTextLen], s_FWver[kTextLen], s_Destination[kTextLen], s_Macaddress[kTextLen],
    s_MiracastName[kTextLen];

// The snapshot's keys and the variables they set ("digital_zoom" sets two).
struct SnapshotKey {
    const char *key;
    std::atomic<VX_INT32> *var;
};
// Each row is looked up separately, so two rows may share a key. Repeat has no row, so a snapshot
// leaves it as it was.
const SnapshotKey kSnapshot[] = {
    {"menu_mode", &Menu},
    {"frequency", &HZ},
    {"ndfilter", &ND},
    {"auto_miracast", &Miracast_Auto},
    {"resolution", &Resolution},
    {"viewing_angle", &DisplayRatio},
    {"mic_switch", &AudioSwitching},
    {"audio_switch", &AudioOut},
    {"volume", &Volume},
    {"usb_mode", &UsbCamera},
    {"photo_quality", &ImageQuality},
    {"video_rec_quality", &VideoQuality},
    {"video_mode", &REC},
    {"timep_pluse", &Timelapse},
    {"power_off", &AutoOff},
    {"language", &Language},
    {"rotate_angle", &Angle},
    {"Rotate", &Rotate},
    {"auto_start", &AutoStartup},
    {"AFMode", &AF},
    {"digital_zoom", &Digitalzoom},
    {"digital_zoom", &RECFreeze},
    {"wb_mode", &WB},
    {"picture_mode", &VideoMode},
    {"sharpness", &ContourCorrection},
    {"contrast", &Contrast},
    {"mf_mode", &MF},
    {"denoise", &Noise},
    {"uvc_caudio", &UVCVoice},
    {"mode_r1", &R1},
    {"double_af", &DoubleAF},
};

// A member the code needs; a missing one counts as 0.
VX_INT32 member(const cJSON *pstMsg, const char *ps8Key) {
    VX_INT32 v = 0;
    Vx_Msg_GetInt(pstMsg, ps8Key, &v);
    return v;
}

// Copies a text member into a buffer, always terminated; a missing one leaves it.
VX_VOID copy_text(const cJSON *pstMsg, const char *ps8Key, VX_INT8 *ps8Buf) {
    const cJSON *pstItem = cJSON_GetObjectItem(pstMsg, ps8Key);
    if (!cJSON_IsString(pstItem) || !pstItem->valuestring) return;
    // Taken only once the new text is known to be usable, and held over both the clearing and the
    // copy, so copy_out never sees a half-written text.
    std::lock_guard<std::mutex> lk(s_textMu);
    // strncpy does not terminate a text that fills its limit; the cleared last byte does. A
    // 200-byte text is kept as its first 127 bytes plus that zero.
    memset(ps8Buf, 0, kTextLen);
    strncpy(ps8Buf, pstItem->valuestring, kTextLen - 1);
}

// Playback times are milliseconds and may pass the 32-bit range.
bool member_ms(const cJSON *pstMsg, const char *ps8Key, VX_INT64 *ps64Ms) {
    const cJSON *pstItem = cJSON_GetObjectItem(pstMsg, ps8Key);
    if (!cJSON_IsNumber(pstItem)) return false;
    const double d = pstItem->valuedouble;
    // Casting a double outside the 64-bit range is undefined, so the limits sit just inside it
    // (2^63 is about 9.22e18). The negated test also turns away NaN, for which both comparisons
    // are false.
    if (!(d >= -9.2e18 && d <= 9.2e18)) return false;
    *ps64Ms = VX_INT64(d);
    return true;
}

// The pointer is cast unchecked, so a non-null pvGui must really be a MiniguiTest. With null the
// state is still updated and just no window is told.
VX_VOID hand(VX_VOID *pvGui, VX_INT32 s32Code) {
    if (pvGui) static_cast<MiniguiTest *>(pvGui)->SendWindow(unsigned(s32Code));
}

// Writes one message and logs it; a message that cannot be made is not sent.
VX_INT32 send(cJSON *pstMsg, const char *ps8Log) {
    if (!pstMsg) return VX_SUCCESS;
    Vx_Msg_Write(fd_w, pstMsg);
    VX_INT32 s32Code = 0;
    // Read back from the message for the log, so ps8Log must be a format with exactly one %d. The
    // message belongs to this function and is freed below; callers must not touch it afterwards.
    Vx_Msg_GetInt(pstMsg, "cmdType", &s32Code);
    printf(ps8Log, s32Code);
    cJSON_Delete(pstMsg);
    return VX_SUCCESS;
}

}  // namespace

// Variables that start at 0 are in the list; the ones with another start value follow it. A new
// setting needs a place in one of the two, or it keeps its old value over a reset.
VX_VOID Vx_Fifo_ResetState(VX_VOID) {
    for (std::atomic<VX_INT32> *v : {&Menu,
                                     &HZ,
                                     &ND,
                                     &Miracast_Auto,
                                     &Resolution,
                                     &DisplayRatio,
                                     &AudioSwitching,
                                     &AudioOut,
                                     &UsbCamera,
                                     &ImageQuality,
                                     &REC,
                                     &AutoOff,
                                     &Language,
                                     &Rotate,
                                     &AutoStartup,
                                     &AF,
                                     &RECFreeze,
                                     &WB,
                                     &VideoMode,
                                     &MF,
                                     &UVCVoice,
                                     &R1,
                                     &DoubleAF,
                                     &Repeat,
                                     &Err_Message,
                                     &Optical_Lv,
                                     &Digital_Lv,
                                     &HDMI_State,
                                     &UVC_State,
                                     &RGB_State})
        *v = 0;
    Volume = 5;
    VideoQuality = 2;
    Timelapse = 3;
    Angle = 1;
    Digitalzoom = 1;
    ContourCorrection = 5;
    Contrast = 10;
    Noise = 2;
    FPS_State = 999;
    std::lock_guard<std::mutex> lk(s_textMu);
    for (VX_INT8 *p : {s_ProductName, s_FWver, s_Destination, s_Macaddress, s_MiracastName}) memset(p, 0, kTextLen);
}

VX_INT32 Vx_Fifo_OpenPipe(const VX_INT8 *ps8Path, const VX_INT8 *ps8NoReader) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    const VX_INT32 s32Fd = port_open(ps8Path, OPEN_MODE | O_NOFOLLOW);
    if (s32Fd < 0) {
        if (errno == ENXIO)
            printf("%s", ps8NoReader);
        else
            perror("open error");
        return -1;
    }
    // The check is made on the descriptor already open, so it concerns the very object that will
    // be used, not whatever the path names later. A refused descriptor is closed here and never
    // reaches the caller.
    if (Vx_Pipe_CheckFd(s32Fd, ps8Path) != VX_SUCCESS) {
        port_close(s32Fd);
        return -1;
    }
    return s32Fd;
}

// Both nodes are made before either is opened. If only the second open fails, fd_w stays open
// until vx_fifo_close.
VX_INT32 vx_fifo_create(VX_VOID) {
    // Owner-only pipes, made without a shell; a node that is not this user's
    // FIFO is refused (Vx_Pipe_Make says why).
    VX_INT32 s32Ret = Vx_Pipe_Make(MINIGUI_WRITE);
    if (s32Ret != VX_SUCCESS) {
        printf("an not creat fifo for HDMI_WRITE %d :%d\n", s32Ret, errno);
        return VX_FAILURE;
    }
    s32Ret = Vx_Pipe_Make(MINIGUI_READ);
    if (s32Ret != VX_SUCCESS) {
        printf("can not creat fifo for HDMI_READ %d :%d\n", s32Ret, errno);
        return VX_FAILURE;
    }
    fd_w = Vx_Fifo_OpenPipe(MINIGUI_WRITE, "\n open errop;no reading process \n");
    if (fd_w < 0) return VX_FAILURE;
    fd_r = Vx_Fifo_OpenPipe(MINIGUI_READ, "\n open errop;no reading process \n");
    return fd_r < 0 ? VX_FAILURE : VX_SUCCESS;
}

VX_VOID Vx_Fifo_Handle(VX_INT32 s32Code, const cJSON *pstMsg, VX_VOID *pvGui) {
    // The PIN's digits come as codes: the log keeps them out.
    if (s32Code >= MIRCAST_PINNUM_0 && s32Code <= MIRCAST_PINNUM_9)
        printf("\n MiniGUI Get Message ==> a PIN digit \n");
    else
        printf("\n MiniGUI Get Message ==> %d \n", s32Code);
    // Codes in this range end inside the switch; the two tests after it see only codes outside the
    // range.
    if (s32Code >= 3001 && s32Code <= 4000) {
        switch (s32Code) {
        case ASK_CAMINFO:
            // A key absent from the snapshot sets its variable to 0 and does not keep the earlier
            // value: without "volume", Volume goes from 5 to 0.
            for (const SnapshotKey &k : kSnapshot) *k.var = member(pstMsg, k.key);
            copy_text(pstMsg, "Fwver", s_FWver);
            copy_text(pstMsg, "Macaddress", s_Macaddress);
            return;
        case MiracastName:
            copy_text(pstMsg, "Name", s_MiracastName);
            return;
        case ASK_HDMISTATE: {
            const VX_INT32 s = member(pstMsg, "State");
            // Drops repeats, so the window hears of changes only. A reported 1 is stored as 2,
            // hence the second test: from 0, State 1 stores 2 and sends HDMI_DISINSERT + 2;
            // another State 1 then stops here.
            if (s == HDMI_State || (HDMI_State == 2 && s == 1)) return;
            if (s == 0) HDMI_State = 0;
            if (s == 1) HDMI_State = 2;
            if (s == 3) HDMI_State = 3;
            hand(pvGui, HDMI_DISINSERT + HDMI_State);
            return;
        }
        case ZOOM: {
            const VX_INT32 s32Optical = member(pstMsg, "Optical");
            // A level of 0, which is also what a missing member gives, is stored as 1.
            Optical_Lv = s32Optical == 0 ? 1 : s32Optical;
            Digital_Lv = member(pstMsg, "Digital");
            hand(pvGui, s32Code);
            return;
        }
        case CamMode:
            UVC_State = member(pstMsg, "UVC");
            if (UVC_State == 0) MenuStop = 0;
            FPS_State = member(pstMsg, "Fps");
            RGB_State = member(pstMsg, "RGB");
            hand(pvGui, s32Code);
            return;
        case FPST030:
            // Only the variable changes; no code goes to the window.
            FPS_State = 30;
            return;
        case INDICATOR_ERROR:
            Err_Message = member(pstMsg, "type");
            hand(pvGui, s32Code);
            return;
        default:
            // Codes without a case of their own are dropped, not queued, while Loading is set. The
            // cases above do not look at Loading.
            if (!Loading) hand(pvGui, s32Code);
            return;
        }
    }
    if (s32Code == VIDEO_TIME) {
        VX_INT64 s64Ms;
        // The first argument picks the time: 1 for the total, 0 for the current one. Each is set
        // only if its member is valid, but the window gets the code in either case.
        if (member_ms(pstMsg, "TotalTime", &s64Ms)) MiniguiTest::Vx_Set_VideoTime(1, s64Ms);
        if (member_ms(pstMsg, "NowTime", &s64Ms)) MiniguiTest::Vx_Set_VideoTime(0, s64Ms);
        hand(pvGui, s32Code);
    } else if (s32Code == RGB_STATE) {
        const VX_INT32 s = member(pstMsg, "State");
        // Values other than 0 and 1 leave RGB_State alone, though the window is still told.
        if (s == 0 || s == 1) RGB_State = s;
        hand(pvGui, s32Code);
    }
}

// Without a wake-up pipe a reader looks at its stop this often.
const int kStopLookMs = 100;

VxReaderStop::VxReaderStop() {
    // Non-blocking at both ends: Ask must not hang on a full pipe, and the draining loop in Clear
    // ends when the pipe is empty. Both ends at -1 mark the polling fallback.
    if (pipe2(m_as32Wake, O_CLOEXEC | O_NONBLOCK) != 0) m_as32Wake[0] = m_as32Wake[1] = -1;
}

VX_VOID VxReaderStop::Ask(VX_VOID) {
    // The flag is set before the byte is written, so a reader woken by the byte is sure to find it
    // set.
    m_bStop = true;
    // A full pipe has woken the reader already.
    if (m_as32Wake[1] >= 0 && write(m_as32Wake[1], "", 1) < 0) return;
}

// Call this only after the reader has ended; otherwise it could wipe out a stop not yet seen. The
// wake-up byte stays in the pipe until here, so any wait after Ask returns at once.
VX_VOID VxReaderStop::Clear(VX_VOID) {
    VX_INT8 as8Buf[16];
    while (m_as32Wake[0] >= 0 && read(m_as32Wake[0], as8Buf, sizeof as8Buf) > 0) {}
    m_bStop = false;
}

VX_VOID VxReaderStop::WaitInput(VX_INT32 s32Fd) {
    struct pollfd astPfd[2] = {{s32Fd, POLLIN, 0}, {m_as32Wake[0], POLLIN, 0}};
    // With a wake-up pipe the wait has no time limit, as Ask can end it. Without one, poll skips
    // the negative descriptor and returns after 100 ms so the caller can check the flag.
    const VX_INT32 s32Ret = port_poll(astPfd, 2, m_as32Wake[0] >= 0 ? -1 : kStopLookMs);
    // A pipe in error answers at once without bytes: a pause, not a spin.
    if (!m_bStop && (s32Ret < 0 || (s32Ret > 0 && !(astPfd[0].revents & POLLIN)))) port_usleep(kStopLookMs * 1000);
}

VX_VOID *vx_fifo_proc(VX_VOID *arg) {
    std::unique_ptr<VX_MSG_READER_S> pstReader(new VX_MSG_READER_S);
    Vx_MsgReader_Reset(pstReader.get());
    while (!s_stop.Asked()) {
        // Reads before waiting, so bytes that arrived before the thread started are handled at
        // once. The one reader object serves the whole loop.
        Vx_MsgReader_Read(pstReader.get(), fd_r, Vx_Fifo_Handle, arg);
        s_stop.WaitInput(fd_r);
    }
    return nullptr;
}

VX_VOID vx_fifo_stop(VX_VOID) { s_stop.Ask(); }

// The reader must have ended first, since it uses fd_r on every pass. Swapping in -1 makes a
// second call harmless, and clearing the stop lets vx_fifo_proc be run again.
VX_VOID vx_fifo_close(VX_VOID) {
    for (std::atomic<VX_INT32> *pFd : {&fd_w, &fd_r}) {
        const VX_INT32 s32Fd = pFd->exchange(-1);
        if (s32Fd >= 0) port_close(s32Fd);
    }
    s_stop.Clear();
}

// Reads fd_r directly, so it must not run beside vx_fifo_proc: each would take bytes the other
// needs.
VX_INT32 vx_wait_notify_start(VX_VOID) {
    VX_INT8 as8Buf[1024];
    // Only empty or failed reads count: 200 pauses of 10 ms give about 2 seconds of silence. Other
    // messages are printed and dropped without using up a try.
    for (int i = 0; i < 200;) {
        const ssize_t n = port_read(fd_r, as8Buf, sizeof as8Buf - 1);
        if (n <= 0) {
            port_usleep(10000);
            ++i;
            continue;
        }
        as8Buf[n] = '\0';
        printf("  vx_wait_notify_start ==>  %s\r\n", as8Buf);
        cJSON *pstMsg = cJSON_Parse(as8Buf);
        const bool bStart = member(pstMsg, "cmdType") == SET_OSD_START;
        cJSON_Delete(pstMsg);
        if (bStart) {
            printf("  App notify minigui start..................................\r\n");
            port_sleep(1);
            return VX_SUCCESS;
        }
    }
    return VX_FAILURE;
}

// ---- writers ----

VX_INT32 VX_Send_SET_MESSAGE(int message) { return send(Vx_Msg_Create(message), "\n VX_Send_OSD_Set ==> %d \n"); }

VX_INT32 VX_Send_MiracastName(const VX_INT8 *Name) {
    cJSON *pstMsg = Vx_Msg_Create(MiracastName);
    if (pstMsg) cJSON_AddStringToObject(pstMsg, "Name", Name ? Name : "");
    return send(pstMsg, "\n VX_Send_iracastName ==> %d \n");
}

VX_INT32 VX_Send_Macaddress(const VX_INT8 *Mac) {
    cJSON *pstMsg = Vx_Msg_Create(3054);
    if (pstMsg) cJSON_AddStringToObject(pstMsg, "Mac", Mac ? Mac : "");
    return send(pstMsg, "\n VX_Send_iracastName ==> %d \n");
}

VX_INT32 VX_Set_Menu(int Menu_Lv, int Menu_L1Lv, int Menu_L2Lv, int Menu_L3Lv, int Menu_Set) {
    cJSON *pstMsg = Vx_Msg_Create(3241);
    if (pstMsg) {
        // The first level goes out lowered by 3, so a Menu_Lv of 5 is sent as 2; the other levels
        // are sent as given.
        cJSON_AddNumberToObject(pstMsg, "MenuLv", Menu_Lv - 3);
        cJSON_AddNumberToObject(pstMsg, "L1Lv", Menu_L1Lv);
        cJSON_AddNumberToObject(pstMsg, "L2Lv", Menu_L2Lv);
        cJSON_AddNumberToObject(pstMsg, "L3Lv", Menu_L3Lv);
        cJSON_AddNumberToObject(pstMsg, "Set", Menu_Set);
    }
    return send(pstMsg, "\n VX_Set_Menu ==> %d \n");
}

// Sends State as given and leaves the local HDMI_State alone; that one changes only through
// Vx_Fifo_Handle or a reset.
VX_INT32 VX_Set_HDMI_State(int State) {
    cJSON *pstMsg = Vx_Msg_Create(ASK_HDMISTATE);
    if (pstMsg) cJSON_AddNumberToObject(pstMsg, "State", State);
    return send(pstMsg, "\n VX_Set_HDMI_State ==> %d \n");
}

VX_INT32 VX_Send_VIDEO_Play(int VideoNum, int path) {
    printf("\n Please play the %d video \n", VideoNum);
    cJSON *pstMsg = Vx_Msg_Create(3172);
    if (pstMsg) {
        cJSON_AddNumberToObject(pstMsg, "path", path);
        cJSON_AddNumberToObject(pstMsg, "VideoNum", VideoNum);
    }
    return send(pstMsg, "\n VX_Send_VIDEO_PLAY ==> %d \n");
}

VX_INT32 VX_Send_VIDEO_Layout(int mode, int camlayout, int hdmilayout) {
    // Here the caller's mode is itself the message code.
    cJSON *pstMsg = Vx_Msg_Create(mode);
    if (pstMsg) {
        cJSON_AddNumberToObject(pstMsg, "CamLayout", camlayout);
        cJSON_AddNumberToObject(pstMsg, "HMDILayout", hdmilayout);
    }
    return send(pstMsg, "\n VX_Send_VIDEO_LAYOUT ==> %d \n");
}

VX_INT32 VX_Send_Cam_Connect(int UVC, int RGB) {
    // The same code as the incoming CamMode message, but without its "Fps" member.
    cJSON *pstMsg = Vx_Msg_Create(CamMode);
    if (pstMsg) {
        cJSON_AddNumberToObject(pstMsg, "UVC", UVC);
        cJSON_AddNumberToObject(pstMsg, "RGB", RGB);
    }
    return send(pstMsg, "\n VX_Send_Cam_Connect ==> %d \n");
}

// ---- the texts ----

namespace {
const VX_INT8 *copy_out(const VX_INT8 *ps8Src, VX_INT8 *ps8Out) {
    std::lock_guard<std::mutex> lk(s_textMu);
    memcpy(ps8Out, ps8Src, kTextLen);
    return ps8Out;
}
}  // namespace

// Each accessor has its own static buffer, so results of different accessors can be used side by
// side. A later call of the same one overwrites its earlier result, and the lock covers only the
// copying, not the caller's use of the text.
#define VX_TEXT_ACCESSOR(name, buffer)   \
    const VX_INT8 *name(VX_VOID) {       \
        static VX_INT8 as8Out[kTextLen]; \
        return copy_out(buffer, as8Out); \
    }
VX_TEXT_ACCESSOR(VX_Get_ProductName, s_ProductName)
VX_TEXT_ACCESSOR(VX_Get_FWver, s_FWver)
VX_TEXT_ACCESSOR(VX_Get_Destination, s_Destination)
VX_TEXT_ACCESSOR(VX_Get_Macaddress, s_Macaddress)
VX_TEXT_ACCESSOR(VX_Get_MiracastName, s_MiracastName)

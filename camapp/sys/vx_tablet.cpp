/*
 * Two threads do the work here. The uevent listener matches kernel messages against the
 * accessory's port and id and calls attach or detach; attach looks up the event number in the
 * input device list, opens the node and starts the reader. The reader polls that descriptor, turns
 * each 16-byte report into a power, shortcut or pen status and puts it into a ring that
 * getZnaZnbInfo empties from another thread. The connection state is the reader's stop signal, and
 * the descriptor doubles as the mark that a device is attached. UeventInitialize must succeed
 * before UeventStart, and detach joins the reader before it closes the descriptor.
 */
#include "vx_tablet.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "kv_log.h"
#include "port_clock.h"
#include "port_dev.h"
#include "port_shell.h"

namespace {

constexpr int ZNAZNB_RING_SIZE = 10;

enum { ZNA_1 = 0, ZNA_2 = 1, ZNB = 2 };

// Ring shared by the reader thread and the callers of getZnaZnbInfo; gs_ZnaZnbMutexHandle guards
// the entries and both indices. There is no fill count: a slot whose entry equals kEmptyEntry has
// nothing to deliver.
typedef struct {
    stZNAZNB_NOTIFIED_STATUS_t astInfo[ZNAZNB_RING_SIZE];
    int iReadIndex;
    int iWriteIndex;
} stZNAZNB_INFO_t;

stZNAZNB_INFO_t gs_stZnaZnbInfo;
pthread_mutex_t gs_ZnaZnbMutexHandle = PTHREAD_MUTEX_INITIALIZER;
// 1 while the reader should run. It is checked once per pass, so setting it to 0 ends the thread
// after the wait in progress.
std::atomic<int> gs_iZnaZnbDongleConnectionState{0};
// -1 means no device is attached, and checkZnaZnbDriver refuses to attach while it holds anything
// else.
std::atomic<int> gs_iUsbFd{-1};
// Written by attach and detach, which the listener and its starter may both run.
std::atomic<pthread_t> gs_thZnaZnbDriver{0};
// Attach and detach one at a time: an attach from the starter and one from a
// plug-in uevent must not both find no descriptor and open the device twice.
pthread_mutex_t gs_ZnaZnbAttachMutexHandle = PTHREAD_MUTEX_INITIALIZER;
// Scope guard, so that every early return in attach and detach releases the mutex. Copying is
// deleted because a copy would unlock a second time.
struct AttachLock {
    AttachLock() { pthread_mutex_lock(&gs_ZnaZnbAttachMutexHandle); }
    ~AttachLock() { pthread_mutex_unlock(&gs_ZnaZnbAttachMutexHandle); }
    AttachLock(const AttachLock&) = delete;
    AttachLock& operator=(const AttachLock&) = delete;
};
int gs_iTabletPowerState = 0;  // reader thread only

// 0 stands for no socket, unlike gs_iUsbFd, where -1 is the empty value.
std::atomic<int> gs_iFd{0};
std::atomic<int> gs_iInit{0};
std::atomic<int> gs_iTerminate{0};
std::atomic<pthread_t> gs_thUevent{0};
std::atomic<UEVENT_CALLBACK> gs_fnEventCb{nullptr};

const char kDevicesList[] = "/proc/bus/input/devices";

// The coordinates are -1 rather than 0 because 0 is a real screen position.
const stZNAZNB_NOTIFIED_STATUS_t kEmptyEntry = {eNoNotificationStatus, -1, -1, -1, -1};

// State of the reader between reports.
struct ReaderState {
    // Detected type, ZNA_1, ZNA_2 or ZNB; it selects the poll time-out and the handling of
    // repeated shortcuts.
    int iType;
    // Power as the latest report tells it. process_report compares it with gs_iTabletPowerState
    // and announces a change when the two differ.
    int iPowerFlag;
    int iShortcutCount;
    int ePenState;
    // Last position in screen pixels; -1 in both means none, so the next data report starts from
    // its own position.
    int iLastX, iLastY;
};

}  // namespace

static void initZnaZnbInfo(void) {
    pthread_mutex_lock(&gs_ZnaZnbMutexHandle);
    for (auto& stEntry : gs_stZnaZnbInfo.astInfo) stEntry = kEmptyEntry;
    gs_stZnaZnbInfo.iReadIndex = 0;
    gs_stZnaZnbInfo.iWriteIndex = 0;
    pthread_mutex_unlock(&gs_ZnaZnbMutexHandle);
}

// The writer does not wait for the reader of the ring: an entry put on an unread slot replaces it.
// The index runs from 0 to 9 and then back to 0.
static void setZnaZnbInfo(const stZNAZNB_NOTIFIED_STATUS_t& stEntry) {
    pthread_mutex_lock(&gs_ZnaZnbMutexHandle);
    gs_stZnaZnbInfo.astInfo[gs_stZnaZnbInfo.iWriteIndex] = stEntry;
    gs_stZnaZnbInfo.iWriteIndex = (gs_stZnaZnbInfo.iWriteIndex + 1) % ZNAZNB_RING_SIZE;
    pthread_mutex_unlock(&gs_ZnaZnbMutexHandle);
}

// First line of a command's output, at most len - 1 characters; false when it did not start.
static bool first_line(const char* ps8Cmd, char* ps8Out, int iLen) {
    FILE* fp = port_popen(ps8Cmd, "r");
    if (!fp) {
        KV_ERROR("error:%s", ps8Cmd);
        return false;
    }
    memset(ps8Out, 0, (size_t)iLen);
    // A command that ran but printed nothing gives an empty string and still returns true, so
    // callers have to check the text. A newline that fits is kept.
    if (!fgets(ps8Out, iLen, fp)) ps8Out[0] = '\0';
    port_pclose(fp);
    return true;
}

// The result falls back to ZNA_1 when the command does not start or the name is not recognised, so
// the reader always has a type to work with.
static int checkUseZnaOrZnb(void) {
    char as8Line[64];
    if (!first_line("/bin/sed -n '/Name=\"KOVA Co.,Ltd. ZN.*\"/p' /proc/bus/input/devices", as8Line, sizeof as8Line))
        return ZNA_1;
    if (strstr(as8Line, "ZNA-1")) return ZNA_1;
    if (strstr(as8Line, "ZNA-2")) return ZNA_2;
    if (strstr(as8Line, "ZNB")) return ZNB;
    KV_ERROR("unknown device");
    return ZNA_1;
}

// The accessory's event number, from the device list: the line naming the USB
// port must carry the accessory's id, and two lines further its handlers.
static int checkConnectKovaUsbDevice(char* ps8Out, int iOutLen) {
    char as8Cmd[256], as8Line[128];
    // grep prefixes each match with its line number and sed cuts from the first colon on, so
    // "42:S: Sysfs=..." becomes "42". The first match is used, and no match leaves an empty string
    // that atoi turns into 0.
    if (!first_line("/bin/grep -n " ZNAZNB_USB_PATH " /proc/bus/input/devices | sed -e 's/:.*//g'", as8Line, 8))
        return -1;
    int iLine = atoi(as8Line);
    if (iLine < 1) {
        KV_WARN("No line where pid / vid exists");
        return -1;
    }
    snprintf(as8Cmd, sizeof as8Cmd, "/bin/sed -n %dp %s", iLine, kDevicesList);
    if (!first_line(as8Cmd, as8Line, sizeof as8Line)) return -1;
    if (!strstr(as8Line, ZNAZNB_USB_ID)) {
        KV_ERROR("vid / pid does not exist");
        return -1;
    }
    snprintf(as8Cmd, sizeof as8Cmd, "/bin/sed -n %dp %s", iLine + 2, kDevicesList);
    if (!first_line(as8Cmd, as8Line, sizeof as8Line)) return -1;
    const char* ps8Event = strstr(as8Line, "event");
    if (!ps8Event) {
        KV_ERROR("event does not exist");
        return -1;
    }
    // Takes what follows "event" up to the end of the line. For "H: Handlers=event3 " this gives
    // "3" after the newline and then the blank before it are cut off; the newline must go first,
    // or the blank would not be last.
    snprintf(ps8Out, (size_t)iOutLen, "%s", ps8Event + strlen("event"));
    size_t len = strlen(ps8Out);
    if (len && ps8Out[len - 1] == '\n') ps8Out[--len] = '\0';
    if (len && ps8Out[len - 1] == ' ') ps8Out[--len] = '\0';
    return 0;
}

static int shortcut_status(int iCommand) {
    // The command value itself is the offset from eZnaZnbStatus_CameraMode, so renumbering either
    // the commands or the statuses breaks the mapping.
    if (iCommand >= eZnaZnbCameraMode && iCommand <= eZnaZnbQuit) return eZnaZnbStatus_CameraMode + iCommand;
    if (iCommand == eZnaZnbCalibrationStarted) return eZnaZnbStatus_CalibrationStarted;
    if (iCommand == eZnaZnbCalibrationFinished) return eZnaZnbStatus_CalibrationFinished;
    return -1;
}

// Pen movements and buttons of a data report while the tablet is on.
static int pen_step(ReaderState& st, int iEvent, bool bMoved) {
    switch (st.ePenState) {
    case ePenNoState:
        // The first move is reported even when the position did not change, so that the cursor
        // appears; buttons before it are ignored.
        if (iEvent != eTabletPenMove) return eNoNotificationStatus;
        st.ePenState = ePenMovementAcquired;
        return eZnaZnbStatus_PenCursor;
    case ePenMovementAcquired:
        if (iEvent == eTabletPenMove) return bMoved ? eZnaZnbStatus_PenCursor : eNoNotificationStatus;
        if (iEvent == eTabletPenLeft) {
            st.ePenState = ePenPressed;
            return eZnaZnbStatus_PenPress;
        }
        if (iEvent == eTabletPenMiddle || iEvent == eTabletPenRight) return eZnaZnbStatus_Erase;
        return eNoNotificationStatus;
    case ePenPressed:
        if (iEvent == eTabletPenMove) {
            st.ePenState = ePenMovementAcquired;
            return eZnaZnbStatus_PenRelease;
        }
        if (iEvent == eTabletPenLeft) return eZnaZnbStatus_Draw;
        if (iEvent == eTabletPenMiddle || iEvent == eTabletPenRight) return eZnaZnbStatus_Erase;
        KV_ERROR("Report ID:0x%x Button:0x%x", eTabletReportIdData, iEvent);
        return eNoNotificationStatus;
    default:
        return eNoNotificationStatus;
    }
}

// Turns one report (or, with a null report, a wait that timed out) into the
// pass's entry; false when the pass puts nothing.
static bool process_report(ReaderState& st, const unsigned char* pu8Report, stZNAZNB_NOTIFIED_STATUS_t& stEntry) {
    int iEvent = 0, iReportId = 0, iByte11 = 0;
    if (pu8Report) {
        iEvent = pu8Report[8];
        iReportId = pu8Report[9];
        iByte11 = pu8Report[11];
        // Dropped before the power flag is touched, so an idle report neither switches the tablet
        // on nor puts an entry.
        if (iReportId == eTabletReportIdNone || iEvent == eTabletPenNone) return false;
        if (st.iType == ZNA_2) {
            // Any report that got this far counts as power-on for this type.
            st.iPowerFlag = 1;
        } else if (iReportId == eTabletReportIdData) {
            st.iPowerFlag = 1;
        } else if (iReportId == eTabletReportIdShortcutKey) {
            // A shortcut confirms a tablet that is already on but does not switch one on.
            if (gs_iTabletPowerState) st.iPowerFlag = 1;
        } else if (iReportId == eTabletReportIdStatus) {
            if (iEvent == eTabletPenPowerOff)
                st.iPowerFlag = 0;
            else if (iEvent == eTabletPenState)
                st.iPowerFlag = (iByte11 & 0x04) ? 0 : 1;
        }
    }

    // Compares the old power state with the new flag, so power-on and power-off are announced once
    // per change. Both forget the last position, which keeps a later stroke from being joined to a
    // point from before the change.
    if (!gs_iTabletPowerState && st.iPowerFlag) {
        gs_iTabletPowerState = 1;
        stEntry.Statue = eZnaZnbStatus_PowerOn;
        st.iLastX = st.iLastY = -1;
    } else if (gs_iTabletPowerState && !st.iPowerFlag) {
        gs_iTabletPowerState = 0;
        stEntry.Statue = eZnaZnbStatus_PowerOff;
        st.iLastX = st.iLastY = -1;
    }
    // A time-out has no report bytes to decode, and an off tablet has no pen or shortcut to
    // report; the entry may still carry the power-off set above.
    if (!gs_iTabletPowerState || !pu8Report) return true;

    if (iReportId == eTabletReportIdShortcutKey && iEvent == eTabletPenShortcut) {
        int iStatus = shortcut_status(iByte11);
        if (iStatus < 0) {
            KV_ERROR("tablet shortcut command:unknown:0x%x", iByte11);
            iStatus = eNoNotificationStatus;
        } else {
            // The next data report after a shortcut takes its own position as the old one, so no
            // line is drawn from where the pen was before.
            st.iLastX = st.iLastY = -1;
        }
        // The ZNA-2 sends every shortcut twice.
        if (st.iType == ZNA_2 && ++st.iShortcutCount >= 2) {
            // Count 1 passes and count 2 is silenced and resets the count, so the third shortcut
            // passes again. Unknown commands are counted too.
            st.iShortcutCount = 0;
            iStatus = eNoNotificationStatus;
        }
        stEntry.Statue = iStatus;
    } else if (iReportId == eTabletReportIdData) {
        // Both coordinates arrive high byte first. Raw x 8000 (0x1F, 0x40) gives 8000 * 1920 /
        // 16000 = 960 and raw y 5000 gives 540. Multiplying first keeps the precision, and even
        // 65535 * 1920 fits an int.
        int iX = ((pu8Report[10] << 8) | pu8Report[11]) * 1920 / 16000;
        int iY = ((pu8Report[14] << 8) | pu8Report[15]) * 1080 / 10000;
        // Without a last position the old point equals the new one, so the movement test is false
        // and the entry holds a single point.
        bool bNoLast = st.iLastX == -1 && st.iLastY == -1;
        int iOldX = bNoLast ? iX : st.iLastX, iOldY = bNoLast ? iY : st.iLastY;
        st.iLastX = iX;
        st.iLastY = iY;
        int iStatus = pen_step(st, iEvent, iOldX != iX || iOldY != iY);
        // The entry spans the old point to the new one, so a drawing caller can join them. With no
        // pen status the entry is left as it was, including a power change set above.
        if (iStatus != eNoNotificationStatus) stEntry = {iStatus, iOldX, iOldY, iX, iY};
    }
    return true;
}

static void* pThreadZnaZnbDriver(void*) {
    ReaderState st = {checkUseZnaOrZnb(), 0, 0, ePenNoState, -1, -1};
    // A good read does not refill it. The 1001st failed read ends the thread; failed polls do not
    // count.
    int iReadRetry = 1000;  // failed reads allowed in the thread's lifetime
    // Throws away entries left from an earlier attachment.
    initZnaZnbInfo();
    // A tablet attached anew starts off, so its power-on is reported again.
    gs_iTabletPowerState = 0;
    // This wait also decides how long silence lasts before a tablet counts as off, and it bounds
    // how long a detach blocks in its join.
    const int iTimeoutMs = st.iType == ZNA_1 ? 5000 : st.iType == ZNA_2 ? 2000 : 3000;

    for (;;) {
        if (getZnaZnbDongleConnectionState() == 0) {
            KV_DEBUG("End of thread");
            break;
        }
        stZNAZNB_NOTIFIED_STATUS_t stEntry = kEmptyEntry;
        bool bPut = false;
        struct pollfd stPfd = {gs_iUsbFd, POLLIN, 0};
        int iRet = port_poll(&stPfd, 1, iTimeoutMs);
        if (iRet == 0) {
            // No report within the type's time-out: a tablet that was on is now off.
            if (gs_iTabletPowerState) {
                st.iPowerFlag = 0;
                bPut = process_report(st, NULL, stEntry);
            }
        } else if (iRet < 0 || (stPfd.revents & POLLNVAL)) {
            KV_ERROR("error select()");
        } else if (!(stPfd.revents & (POLLIN | POLLHUP | POLLERR))) {
            KV_ERROR("FD_ISSET error");
        } else {
            unsigned char au8Report[16];
            // A short read counts as failed: a partial report is never taken.
            if (port_read(stPfd.fd, au8Report, sizeof au8Report) != (ssize_t)sizeof au8Report) {
                if (iReadRetry > 0) {
                    --iReadRetry;
                } else {
                    KV_ERROR("end loop thread");
                    setZnaZnbDongleConnectionState(0);
                    KV_DEBUG("End of thread");
                    break;
                }
            } else {
                bPut = process_report(st, au8Report, stEntry);
            }
        }
        if (bPut) setZnaZnbInfo(stEntry);
        // Paces the loop when poll or read fails at once, which would otherwise spin.
        port_usleep(1000);
    }
    return NULL;
}

static int createThreadZnaZnbDriver(void) {
    pthread_t th;
    if (pthread_create(&th, NULL, pThreadZnaZnbDriver, NULL) != 0) {
        KV_ERROR("error create_thread");
        return -1;
    }
    gs_thZnaZnbDriver = th;
    return 0;
}

static int getMessage_cb(const char* ps8Msg) {
    // A uevent is a series of zero-terminated strings, and strstr stops at the first, the
    // "action@path" header. Port, id and event node must therefore all appear in that path.
    if (!strstr(ps8Msg, ZNAZNB_USB_PATH)) return 0;
    bool bAccessory = strstr(ps8Msg, ZNAZNB_USB_ID) && strstr(ps8Msg, "event");
    if (strstr(ps8Msg, "add@")) {
        if (!bAccessory) return 0;
        KV_DEBUG("connect ZNA or ZNB");
        return checkZnaZnbDriver();
    }
    if (strstr(ps8Msg, "remove@") && bAccessory) {
        KV_DEBUG("disconnect ZNA or ZNB");
        // Runs on the listener thread, which handles no further uevents until the reader has
        // ended.
        return deteleThreadZnaZnbDriver();
    }
    return 0;
}

static void InitUevent(void) {
    gs_iFd = 0;
    gs_iInit = 0;
    gs_iTerminate = 0;
    gs_thUevent = 0;
    gs_fnEventCb = nullptr;
}

static void* pThreadUeventRun(void*) {
    int iRetry = 3;
    while (!gs_iTerminate) {
        char as8Buf[512];
        memset(as8Buf, 0, sizeof as8Buf);
        struct sockaddr_nl stSrc;
        memset(&stSrc, 0, sizeof stSrc);
        socklen_t srcLen = sizeof stSrc;
        // The last byte is left out, so the buffer cleared above stays zero-terminated. The call
        // does not block, which lets the loop look at gs_iTerminate about once a second when idle.
        ssize_t n = port_recvfrom(gs_iFd, as8Buf, sizeof as8Buf - 1, MSG_DONTWAIT, (struct sockaddr*)&stSrc, &srcLen);
        if (n >= 0) {
            // Only the kernel (port 0) speaks for devices; anything else is ignored.
            if (srcLen != sizeof stSrc || stSrc.nl_family != AF_NETLINK || stSrc.nl_pid != 0) {
                KV_WARN("uevent from port %u ignored", stSrc.nl_pid);
                continue;
            }
            UEVENT_CALLBACK fnCallback = gs_fnEventCb;
            if (fnCallback) fnCallback(as8Buf);
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            port_sleep(1);
            // An idle socket proves it works again, so the three retries cover failures with no
            // idle result in between; the fourth ends the thread.
            iRetry = 3;
            continue;
        }
        KV_ERROR("Failed recv : %s", strerror(errno));
        if (iRetry <= 0) break;
        --iRetry;
        if (port_system("free") != 0) KV_ERROR("fail call free");
        KV_WARN("Retry again");
        port_sleep(1);
    }
    gs_iTerminate = 1;
    // Taking the descriptor out with exchange leaves 0 behind, so the number is not used again
    // once it is closed.
    int iFd = gs_iFd.exchange(0);
    if (iFd) port_close(iFd);
    KV_DEBUG("End of thread");
    return NULL;
}

int initKovaProcess(void) {
    initKovaLogEnable();
    initUeventRegistration();
    return 0;
}

int initUeventRegistration(void) {
    // The listener starts before the check for a device already plugged in, so one plugged in
    // between is not missed. If both find it, the attach lock lets one win and the other gets -1.
    UeventInitialize(getMessage_cb);
    UeventStart();
    return checkZnaZnbDriver();
}

int checkZnaZnbDriver(void) {
    AttachLock lock;
    if (gs_iUsbFd != -1) {
        KV_WARN("Allready USB Host Device Opened!");
        return -1;
    }
    char as8Number[128];
    if (checkConnectKovaUsbDevice(as8Number, sizeof as8Number) != 0) {
        KV_WARN("eventN number acquisition failure");
        return -1;
    }
    char as8Path[160];
    snprintf(as8Path, sizeof as8Path, "/dev/input/event%s", as8Number);
    int iFd = port_open(as8Path, O_RDWR);
    // A failed open stores -1, which leaves the state at "not attached" and permits another try.
    gs_iUsbFd = iFd;
    if (iFd < 0) {
        int iErr = errno;
        KV_WARN("Failed open %s", as8Path);
        KV_DEBUG("gs_iUsbFd:%d", iFd);
        KV_ERROR("errno:%d", iErr);
        return -1;
    }
    // Must come before the thread starts: the reader checks it first and would end at once on 0.
    setZnaZnbDongleConnectionState(1);
    createThreadZnaZnbDriver();
    return 0;
}

int deteleThreadZnaZnbDriver(void) {
    AttachLock lock;
    setZnaZnbDongleConnectionState(0);
    pthread_t th = gs_thZnaZnbDriver.exchange(0);
    // Joining while the attach lock is held cannot deadlock, because the reader does not take that
    // lock. The descriptor is closed afterwards, so the reader cannot poll a number that has been
    // reused.
    if (th) pthread_join(th, NULL);
    // Also when the reader never started, so the descriptor is not left open.
    int iFd = gs_iUsbFd.exchange(-1);
    if (iFd >= 0) port_close(iFd);
    return 0;
}

int getZnaZnbInfo(stZNAZNB_NOTIFIED_STATUS_t* pstInfo) {
    pthread_mutex_lock(&gs_ZnaZnbMutexHandle);
    stZNAZNB_INFO_t& stRing = gs_stZnaZnbInfo;
    *pstInfo = stRing.astInfo[stRing.iReadIndex];
    // Emptying the slot makes each entry come out once; a caller that finds nothing new gets
    // kEmptyEntry and still the result 0.
    stRing.astInfo[stRing.iReadIndex] = kEmptyEntry;
    stRing.iReadIndex = (stRing.iReadIndex + 1) % ZNAZNB_RING_SIZE;
    pthread_mutex_unlock(&gs_ZnaZnbMutexHandle);
    return 0;
}

void setZnaZnbDongleConnectionState(int iState) { gs_iZnaZnbDongleConnectionState = iState; }

int getZnaZnbDongleConnectionState(void) { return gs_iZnaZnbDongleConnectionState; }

int UeventInitialize(UEVENT_CALLBACK fnCallback) {
    InitUevent();
    int iFd = port_socket(AF_NETLINK, SOCK_DGRAM, NETLINK_KOBJECT_UEVENT);
    if (iFd < 0) {
        KV_ERROR("got error from socket");
        gs_iFd = 0;
        return -1;
    }
    struct sockaddr_nl stAddr;
    memset(&stAddr, 0, sizeof stAddr);
    stAddr.nl_family = AF_NETLINK;
    stAddr.nl_pid = (unsigned)getpid();
    // Group 1 is the multicast group on which the kernel sends its own uevents.
    stAddr.nl_groups = 1;
    if (port_bind(iFd, (struct sockaddr*)&stAddr, sizeof stAddr) < 0) {
        KV_ERROR("got error from bind");
        port_close(iFd);
        gs_iFd = 0;
        return -1;
    }
    gs_iFd = iFd;
    gs_fnEventCb = fnCallback;
    // Set last, after socket and callback are in place, because UeventStart refuses to run without
    // it.
    gs_iInit = 1;
    return 0;
}

int UeventStart(void) {
    if (!gs_iInit) return -1;
    gs_iTerminate = 0;
    pthread_t th;
    if (pthread_create(&th, NULL, pThreadUeventRun, NULL) != 0) {
        KV_ERROR("error create_thread");
        return -1;
    }
    gs_thUevent = th;
    return 0;
}

void UeventStop(void) {
    gs_iTerminate = 1;
    pthread_t th = gs_thUevent.exchange(0);
    // The exchange lets one caller join the thread; a second stop finds 0 and returns.
    if (th) pthread_join(th, NULL);
}

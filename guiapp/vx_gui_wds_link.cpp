/*
 * Exchanges messages with the wireless-display daemon over two named pipes and holds the peer
 * table and connection state that the pairing screen shows. A reader loop hands each message to a
 * handler, which turns connection states into window codes and parks peer lists in a table under a
 * mutex. The GUI side then takes the parked list, splits it into names and addresses and may
 * reconnect to the remembered peer. Requests are written directly by their callers. The pipes must
 * be opened before the reader starts, and the reader must have ended before they are closed,
 * because closing also clears the stop request.
 */
#include "vx_gui_wds_link.h"

#include <cjson/cJSON.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "vx_gui_object.h"
#include "port_dev.h"
#include "vx_gui_code.h"
#include "vx_gui_fifo.h"
#include "vx_gui_state.h"
#include "vx_pipe.h"
#include "vx_pipe_msg.h"

// The connection status is 0 for none, 1 connecting, 2 connected, 3 error. Pages count from 1,
// hence the start value.
VX_INT32 Miracast_Pin, Miracast_ConnectionStatus, Miracast_ObjectNum, Miracast_ObjectPage = 1, Miracast_PinNum;
// The first text is the one on the screen, with dashes for open places; the second holds only the
// digits to be sent.
VX_INT8 Miracast_PinCode[VX_WDS_PIN], Miracast_PinData[VX_WDS_PIN];
VX_INT8 ObjecName[VX_WDS_PEERS][VX_WDS_TEXT], ObjecMac[VX_WDS_PEERS][VX_WDS_TEXT];
VX_INT8 ObjecNamedata[VX_WDS_TEXT] = VX_WDS_NO_PEER;

namespace {

// Atomic because the reader, the requests and the closing may run on different threads; -1 means
// not open.
std::atomic<VX_INT32> fd_w{-1};
std::atomic<VX_INT32> fd_r{-1};
VxReaderStop s_stop;

// The list the reader took, waiting for the GUI thread.
std::mutex s_pendingMu;
VX_INT8 s_peersName[VX_WDS_PEERS][VX_WDS_TEXT];
VX_INT32 s_s32Pending = -1;             // texts waiting; -1 none
std::atomic<bool> s_bListShown{false};  // the GUI thread found the list open

const VX_INT8 kNoReader[] = "  open errop;no reading process\n";

// Writes one request; the result of the write (-1 when it did not go out whole).
VX_INT32 send(cJSON *pstMsg) {
    // A message that could not be created counts as success; nothing is written.
    if (!pstMsg) return VX_SUCCESS;
    const VX_INT32 s32Ret = Vx_Msg_Write(fd_w, pstMsg);
    cJSON_Delete(pstMsg);
    return s32Ret;
}

// The result says nothing about the write: VX_SUCCESS comes back even when the request did not go
// out.
VX_INT32 send_code(VX_INT32 s32Code, const VX_INT8 *ps8Log) {
    printf("%s", ps8Log);
    send(Vx_Msg_Create(s32Code));
    return VX_SUCCESS;
}

VX_VOID hand(VX_VOID *pvGui, VX_INT32 s32Code) {
    // Without a GUI object the code is dropped.
    if (pvGui) static_cast<MiniguiTest *>(pvGui)->SendWindow(unsigned(s32Code));
}

// The list's texts into the pending table: at most the table's rows, each
// text cut to fit; a count above the texts present takes only those.
VX_VOID take_list(const cJSON *pstMsg, VX_VOID *pvGui) {
    VX_INT32 n = 0;
    Vx_Msg_GetInt(pstMsg, "peerCount", &n);
    if (n < 0) n = 0;
    if (n > VX_WDS_PEERS) n = VX_WDS_PEERS;
    const cJSON *pstArray = cJSON_GetObjectItem(pstMsg, "peerName");
    const VX_INT32 s32Present = cJSON_IsArray(pstArray) ? cJSON_GetArraySize(pstArray) : 0;
    // A peerCount of 8 with only five texts gives n = 5.
    if (n > s32Present) n = s32Present;
    {
        // The lock ends with this block, before the list is announced: Vx_Miracast_TakePeers()
        // locks the same mutex, and calling it with the lock held would block for good.
        std::lock_guard<std::mutex> lk(s_pendingMu);
        // Clearing first also ends each text: strncpy() below leaves the last byte alone.
        memset(s_peersName, 0, sizeof s_peersName);
        for (VX_INT32 i = 0; i < n; ++i) {
            const cJSON *pstItem = cJSON_GetArrayItem(pstArray, i);
            if (cJSON_IsString(pstItem) && pstItem->valuestring)
                strncpy(s_peersName[i], pstItem->valuestring, VX_WDS_TEXT - 1);
        }
        // A list that was not yet taken is replaced, so the GUI side sees the newest one.
        s_s32Pending = n;
    }
    printf("  list scan peers ==> [%d peers]\n", n);
    // Reset before the handover, so that a true value afterwards comes from this list and not from
    // an earlier one.
    s_bListShown = false;
    if (pvGui)
        hand(pvGui, MSG_WDS_PEERS);
    else
        Vx_Miracast_TakePeers();
    // The repaint code goes out only if Vx_Miracast_TakePeers() found the list on the screen; the
    // exchange uses the flag up.
    if (s_bListShown.exchange(false)) hand(pvGui, UPDateMiracast);
}

struct Status {
    VX_INT32 code;
    const VX_INT8 *text;
};
// The index is the daemon's status number, so the order matters: 5 asks for a PIN. Number 4 has no
// text, and Vx_Miracast_Handle() ignores it.
const Status kStatus[] = {{MIRCAST_DISCONNECT, "MIRCAST DISCONNECT"},
                          {MIRCAST_CONNECTING, "MIRCAST CONNECTING"},
                          {MIRCAST_CONNECT, "MIRCAST CONNECT"},
                          {MIRCAST_ERROR, "MIRCAST CONNECT ERROR"},
                          {0, nullptr},
                          {MIRCAST_PIN_INPUT, "MIRCAST CONNECT NEED PINCODE"}};

// The automatic reconnection to the remembered peer, on a new list.
VX_VOID auto_connect() {
    // Both switches must be on; disconnect() on the pairing screen clears the second.
    if (Miracast_Auto != 1 || Miracast_AutoConnect != 1) return;
    printf("  AUTO Connect Begin\r\n");
    // Looks for the remembered address. Rows without an address are skipped, so an empty
    // ObjecMacdata matches none of them.
    VX_INT32 i = 0;
    while (i < Miracast_ObjectNum && (ObjecMac[i][0] == '\0' || strcmp(ObjecMac[i], ObjecMacdata) != 0)) ++i;
    if (i >= Miracast_ObjectNum) return;
    if (GUI != GUI_MIRACAST && MiniGuiMode != MODE_MIRACAST) {
        snprintf(ObjecNamedata, sizeof ObjecNamedata, "%s", ObjecName[i]);
        // Outside the mode only its opening is requested; no connection request is sent from this
        // branch.
        VX_Send_SET_MESSAGE(OPEN_MIRCASTVIDEO);
        printf("\n OPEN MIRCAST VIDEO \n");
    } else if (Miracast_ConnectionStatus == 0 || Miracast_ConnectionStatus == 3) {
        snprintf(ObjecNamedata, sizeof ObjecNamedata, "%s", ObjecName[i]);
        Miracast_ConnectionStatus = 1;
        Vx_Miracast_Connect(ObjecMacdata);
        VX_Send_SET_MESSAGE(MIRCAST_CONNECTING);
        printf("\n MIRCAST IS OPEN NOW =====> AUTO Connect \n");
    }
}

}  // namespace

// Empties the table but keeps the chosen peer, so it can be found again in the next list.
VX_VOID Vx_Miracast_ClearPeers(VX_VOID) {
    memset(ObjecName, 0, sizeof ObjecName);
    memset(ObjecMac, 0, sizeof ObjecMac);
    Miracast_ObjectNum = 0;
}

VX_VOID Vx_Miracast_ResetState(VX_VOID) {
    Miracast_Pin = Miracast_ConnectionStatus = Miracast_PinNum = 0;
    Miracast_ObjectPage = 1;
    memset(Miracast_PinCode, 0, sizeof Miracast_PinCode);
    memset(Miracast_PinData, 0, sizeof Miracast_PinData);
    Vx_Miracast_ClearPeers();
    snprintf(ObjecNamedata, sizeof ObjecNamedata, "%s", VX_WDS_NO_PEER);
    std::lock_guard<std::mutex> lk(s_pendingMu);
    // Drops a list still waiting, which would otherwise fill the table again after the reset.
    s_s32Pending = -1;
}

// Creates both pipes before opening either. If the second opening fails, the first descriptor
// stays in fd_w until Vx_Miracast_Close().
VX_INT32 Vx_Miracast_Msg_Init(VX_VOID) {
    VX_INT32 s32Ret = Vx_Pipe_Make(MIRACAST_WRITE);
    if (s32Ret != VX_SUCCESS) {
        printf("  can not creat fifo for MIRACAST_WRITE %d :%d\n", s32Ret, errno);
        return VX_FAILURE;
    }
    s32Ret = Vx_Pipe_Make(MIRACAST_READ);
    if (s32Ret != VX_SUCCESS) {
        printf("  can not creat fifo for MIRACAST_READ %d :%d\n", s32Ret, errno);
        return VX_FAILURE;
    }
    fd_w = Vx_Fifo_OpenPipe(MIRACAST_WRITE, kNoReader);
    if (fd_w < 0) return VX_FAILURE;
    fd_r = Vx_Fifo_OpenPipe(MIRACAST_READ, kNoReader);
    return fd_r < 0 ? VX_FAILURE : VX_SUCCESS;
}

VX_VOID Vx_Miracast_Handle(VX_INT32 s32Code, const cJSON *pstMsg, VX_VOID *pvGui) {
    printf("\n APP get Miracast message ==> %d \n", s32Code);
    if (s32Code == MIRACAST_LIST_PEERS) {
        take_list(pstMsg, pvGui);
    } else if (s32Code == MIRACST_CONNECTED_STATUS) {
        VX_INT32 s = 0;
        Vx_Msg_GetInt(pstMsg, "status", &s);
        const VX_INT32 n = VX_INT32(sizeof kStatus / sizeof kStatus[0]);
        // Numbers outside 0 to 5 and the row without a text are dropped before the table's code is
        // used.
        if (s < 0 || s >= n || !kStatus[s].text) return;
        printf("  miracast connect status ======>> %s\r\n", kStatus[s].text);
        hand(pvGui, kStatus[s].code);
    }
}

VX_VOID Vx_Miracast_TakePeers(VX_VOID) {
    VX_INT8 aas8Peers[VX_WDS_PEERS][VX_WDS_TEXT];
    VX_INT32 n;
    {
        // Copies the list and marks it as taken under the lock, then works on the copy. The reader
        // is thus not held up while auto_connect() writes to the pipe. A second call finds -1 and
        // changes nothing.
        std::lock_guard<std::mutex> lk(s_pendingMu);
        n = s_s32Pending;
        if (n < 0) return;
        memcpy(aas8Peers, s_peersName, sizeof aas8Peers);
        s_s32Pending = -1;
    }
    Vx_Set_MiracastName(n, aas8Peers);
    if (Miracast_Menu == 1 && Miracast_Pin == 0) s_bListShown = true;
}

VX_VOID Vx_Set_MiracastName(VX_INT32 count, const VX_INT8 peerName[][VX_WDS_TEXT]) {
    // The zeroed tables also supply the terminators, as the loop below writes at most VX_WDS_TEXT
    // - 1 characters to each text.
    Vx_Miracast_ClearPeers();
    if (count < 0) count = 0;
    if (count > VX_WDS_PEERS) count = VX_WDS_PEERS;
    Miracast_ObjectNum = count;
    for (VX_INT32 i = 0; i < count; ++i) {
        // "name\r\nMAC": the carriage return starts the MAC text, line feeds are dropped.
        VX_INT8 *ps8Out = ObjecName[i];
        size_t uPos = 0;
        for (size_t k = 0; k < VX_WDS_TEXT && peerName[i][k] != '\0'; ++k) {
            const VX_INT8 c = peerName[i][k];
            // "TV\r\nAB" gives the name "TV" and the address "AB". Without a carriage return the
            // address stays empty, and such a peer cannot be connected to.
            if (c == '\r') {
                ps8Out = ObjecMac[i];
                uPos = 0;
            } else if (c != '\n' && uPos < VX_WDS_TEXT - 1) {
                ps8Out[uPos++] = c;
            }
        }
    }
    // Last, because it searches the finished table.
    auto_connect();
}

// Body of the reader thread; arg is the GUI object passed on to the handler and may be null. It
// reads first and then waits for input or a stop request, until a stop is asked for.
VX_VOID *Vx_Miracast_Hdl(VX_VOID *arg) {
    std::unique_ptr<VX_MSG_READER_S> pstReader(new VX_MSG_READER_S);
    Vx_MsgReader_Reset(pstReader.get());
    while (!s_stop.Asked()) {
        Vx_MsgReader_Read(pstReader.get(), fd_r, Vx_Miracast_Handle, arg);
        s_stop.WaitInput(fd_r);
    }
    return nullptr;
}

// Only asks: the reader may still be handling a message when this returns.
VX_VOID Vx_Miracast_Stop(VX_VOID) { s_stop.Ask(); }

VX_VOID Vx_Miracast_Close(VX_VOID) {
    for (std::atomic<VX_INT32> *pFd : {&fd_w, &fd_r}) {
        // Swapping in -1 before closing makes a second call harmless and keeps later users from
        // picking up the closed descriptor.
        const VX_INT32 s32Fd = pFd->exchange(-1);
        if (s32Fd >= 0) port_close(s32Fd);
    }
    // Clears the request so that a later reader can run. Done while the old reader is still in its
    // loop, it could make that one go on.
    s_stop.Clear();
}

// ---- requests ----

VX_INT32 Vx_Miracast_Scan(VX_VOID) { return send_code(MIRACAST_SCAN, "  Vx_Miracast_Scan\n"); }

// Takes the peer's address, although the message field is named peerName. VX_FAILURE means an
// empty or null address; a failed write is only logged.
VX_INT32 Vx_Miracast_Connect(const VX_INT8 *pPeerName) {
    // An empty MAC text names no peer: nothing to ask the daemon for.
    if (!pPeerName || pPeerName[0] == '\0') {
        printf("  Vx_Miracast_Connect: no peer address, not sent\n");
        return VX_FAILURE;
    }
    cJSON *pstMsg = Vx_Msg_Create(MIRACAST_CONNECT);
    if (pstMsg) cJSON_AddStringToObject(pstMsg, "peerName", pPeerName);
    printf("\r write return is %d \n", send(pstMsg));
    return VX_SUCCESS;
}

VX_INT32 Vx_Miracast_Disconnect(VX_VOID) { return send_code(MIRACAST_DISCONNECT, "  Vx_Miracast_Disconnect\n"); }

VX_INT32 Vx_Miracast_Show(VX_VOID) { return send_code(MIRACAST_SHOW, "  Vx_Miracast_Show\n"); }

VX_INT32 Vx_Miracast_List(VX_VOID) { return send_code(MIRACAST_LIST, "  Vx_Miracast_List\n"); }

VX_INT32 VX_Send_Miracast_PinCode(const VX_INT8 *PinCode) {
    cJSON *pstMsg = Vx_Msg_Create(MIRACAST_PINCODE);
    // A null PIN is sent as an empty text, so the message still has its Code field.
    if (pstMsg) cJSON_AddStringToObject(pstMsg, "Code", PinCode ? PinCode : "");
    // The PIN is a secret: the log says only that one went out.
    printf("  VX_Send_Miracast_PinCode ==> %zu digits sent\r\n", PinCode ? strlen(PinCode) : size_t(0));
    send(pstMsg);
    return VX_SUCCESS;
}

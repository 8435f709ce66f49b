// The front-end's link to the wireless-display daemon: two pipes of its own
// with the camera link's message form, the requests to the daemon, the
// reader thread that takes the peer list and the connection states, and the
// peer table with the automatic reconnection to the remembered peer.
#ifndef VX_GUI_WDS_LINK_H
#define VX_GUI_WDS_LINK_H

#include <minigui/common.h>

#include "vx_type.h"

#define MIRACAST_WRITE "/mnt/app_data/APP_MIRACAST"  // the front-end writes, the daemon reads
#define MIRACAST_READ  "/mnt/app_data/MIRACAST_APP"  // the daemon writes, the front-end reads

// Requests to the daemon.
#define MIRACAST_SCAN            3000
#define MIRACAST_CONNECT         3001  // "peerName": the peer's MAC text
#define MIRACAST_DISCONNECT      3002
#define MIRACAST_SHOW            3003
#define MIRACAST_LIST            3004
#define MIRACAST_PINCODE         3191  // "Code": the PIN digits
// What the daemon sends.
#define MIRACAST_LIST_PEERS      4000  // "peerCount", "peerName": ["name\r\nMAC", ...]
#define MIRACAST_SHOW_PEER       4001
#define MIRACST_CONNECTED_STATUS 4002  // "status": 0 disconnected .. 3 error, 5 PIN needed

#define VX_WDS_PEERS   64  // rows of the peer table
#define VX_WDS_TEXT    64  // bytes of a name or MAC text, terminator included
#define VX_WDS_PIN     9   // up to 8 digits and the terminator
#define VX_WDS_NO_PEER "WWWWWWWWWW"

// The window message with which the reader hands a new peer list to the GUI
// thread: the table and everything that reads it belong to that thread.
#define MSG_WDS_PEERS (MSG_USER + 0x34)

// Pairing state (GUI thread): PIN entry active, connection state (0 not
// connected, 1 connecting, 2 connected, 3 error), peers listed, the page of
// three shown, PIN digits entered.
extern VX_INT32 Miracast_Pin, Miracast_ConnectionStatus, Miracast_ObjectNum, Miracast_ObjectPage, Miracast_PinNum;
extern VX_INT8 Miracast_PinCode[VX_WDS_PIN], Miracast_PinData[VX_WDS_PIN];
extern VX_INT8 ObjecName[VX_WDS_PEERS][VX_WDS_TEXT], ObjecMac[VX_WDS_PEERS][VX_WDS_TEXT];
extern VX_INT8 ObjecNamedata[VX_WDS_TEXT];  // the chosen peer's name (VX_WDS_NO_PEER: none)

// Makes and opens both pipes (owner-only, checked to be this user's FIFOs).
// 0, or -1 after a line saying what failed.
VX_INT32 Vx_Miracast_Msg_Init(VX_VOID);
// The reader thread; arg is the MiniguiTest object the codes go to.
VX_VOID *Vx_Miracast_Hdl(VX_VOID *arg);
// Asks the reader to end, and closes both pipes once it has.
VX_VOID Vx_Miracast_Stop(VX_VOID);
VX_VOID Vx_Miracast_Close(VX_VOID);
// Handles one message of the daemon on the reader's behalf (the reader and
// the fuzz harness). Without an object the peer list is taken at once.
VX_VOID Vx_Miracast_Handle(VX_INT32 s32Code, const struct cJSON *pstMsg, VX_VOID *pvGui);
// GUI thread: takes the list the reader left (MSG_WDS_PEERS).
VX_VOID Vx_Miracast_TakePeers(VX_VOID);

// Requests, each 0 (a lost one is not detected). Connecting to an empty MAC
// text is refused (-1, nothing sent).
VX_INT32 Vx_Miracast_Scan(VX_VOID);
VX_INT32 Vx_Miracast_Connect(const VX_INT8 *pPeerName);
VX_INT32 Vx_Miracast_Disconnect(VX_VOID);
VX_INT32 Vx_Miracast_Show(VX_VOID);
VX_INT32 Vx_Miracast_List(VX_VOID);
VX_INT32 VX_Send_Miracast_PinCode(const VX_INT8 *PinCode);

// Fills the peer table from "name\r\nMAC" texts (GUI thread) and reconnects
// to the remembered peer when the automatic pairing is armed.
VX_VOID Vx_Set_MiracastName(VX_INT32 count, const VX_INT8 peerName[][VX_WDS_TEXT]);
// Clears both peer tables and the count.
VX_VOID Vx_Miracast_ClearPeers(VX_VOID);

// Puts the pairing state back to its start values.
VX_VOID Vx_Miracast_ResetState(VX_VOID);

#endif

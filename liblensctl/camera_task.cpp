#include "camera_task.h"

#include <cstdio>
#include <cstring>
#include <mutex>

CAM_INFO_S stCamInfo;
CAM_SP_S stCamSp;
CTASK_INFO_S ctask_info;

namespace {

// Set by the vsync thread once it has seen all tasks ready; ticks are posted
// from the tick after.
std::atomic<bool> s_tick_latch{false};
// Set by the stop: the camera task gives up waiting for the others' ready bits.
std::atomic<bool> s_cam_stop{false};

struct PoolDef {
    ID id;
    ATR atr;
    VX_UINT32 blkcnt;
    VX_UINT32 blksz;
};
const PoolDef kPools[] = {
    {MPFID_VSYNC, 1, 1, LENS_VSYNC_BLOCK_SIZE},
    {MPFID_CAMERA, 0, 16, LENS_MSG_BLOCK_SIZE},
    {MPFID_LENS, 0, 8, LENS_MSG_BLOCK_SIZE},
    {MPFID_DRV_LENS, 0, 16, LENS_MSG_BLOCK_SIZE},
};
const ID kFlags[] = {FLGID_LENS_STATE, FLGID_INIT, FLGID_DRV_COMM, FLGID_ADJUST, FLGID_LENS_PI};
const ID kMailboxes[] = {MBXID_CAMERA, MBXID_LENS, MBXID_DRV_LENS};

// In creation order. The lens entry joins this table with its task; a task
// without an entry is not started, and its mailbox waits for whichever
// receiver serves it.
struct TaskDef {
    ID tskno;
    PRI pri;
    VX_UINT32 stksz;
    FP entry;
    const char *join_error;
};
TaskDef kTasks[] = {
    {TSKID_DRV_LENS, 2, 2048, task_drv_lens, "[kova]TSKID_DRV_LENS del_tsk Error"},
    {TSKID_LENS, 3, 8192, task_lens, "[kova]TSKID_LENS del_tsk Error"},
    {TSKID_CAMERA, 4, 4096, task_camera, "[kova]TSKID_CAMERA del_tsk Error"},
};

// A task that has not ended this long after its quit is left behind: the stop
// must end, and says which task it left.
constexpr RELTIM kJoinMs = 3000;

void create_flags() {
    const T_CFLG cflg = {3, 0};
    for (ID id : kFlags) {
        acre_flg(&cflg, id);
        ctask_info.flgid[id] = id;
    }
}

// Quit blocks that belong to no pool, for a stop that finds a pool or a ring
// full: the task then still gets its quit once its ring is empty.
LensMsgBlock s_quit_spare[3];

void post_quit(ID mbxid, ID mpfid, LensMsgBlock *spare) {
    static const VX_UINT8 quit[] = {LENS_ADDR_CMD, LENS_MSG_QUIT, LENS_CAT_NORMAL, 0xF0, LENS_PKT_END};
    if (lens_msg_post(mbxid, mpfid, quit, sizeof quit) == E_OK) return;
    lens_msg_header(spare, MPFID_NONE);
    memcpy(spare->au8Packet, quit, sizeof quit);
    snd_mbx_last(mbxid, spare);
}

// ---- command routing ----

enum class Dest { None, Lens, Driver, Both };

Dest cmd_dest(VX_UINT8 code) {
    switch (code) {
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x18:
    case 0x19:
    case 0x38:
    case 0x47:
    case 0x48:
    case 0x57:
    case 0x76:
    case 0x81:
    case 0x82:
    case 0x86:
    case 0xB0:
    case 0xB1:
    case 0xB2:
    case 0xB3:
    case 0xF5:
    case 0xF6:
        return Dest::Lens;
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0E:
    case 0x39:
    case 0x4A:
    case 0x4B:
    case 0x4C:
    case 0x4E:
    case 0x83:
    case 0x89:
    case 0xAB:
    case 0xAC:
    case 0xB4:
    case 0xD6:
    case 0xF0:
    case 0xF1:
    case 0xF2:
    case 0xF3:
    case 0xF4:
        return Dest::Driver;
    case 0xFC:
        return Dest::Both;
    default:
        return Dest::None;
    }
}

VX_INT32 procCamCmd(const LensMsgBlock *blk) {
    switch (cmd_dest(blk->au8Packet[LENS_PKT_CODE])) {
    case Dest::Lens:
        return distributeCmdMsg(g_mbxid_lens, g_mpfid_lens, blk);
    case Dest::Driver:
        return distributeCmdMsg(g_mbxid_drv_lens, g_mpfid_drv_lens, blk);
    case Dest::Both:
        distributeCmdMsg(g_mbxid_drv_lens, g_mpfid_drv_lens, blk);
        distributeCmdMsg(g_mbxid_lens, g_mpfid_lens, blk);
        return LENS_RES_COMPLETION;
    case Dest::None:
        break;
    }
    return LENS_RES_SYNTAX_ERROR;
}

// ---- notifies ----

// One tick notify each for the driver task and then the lens task; a task
// whose pool or ring is full misses this tick.
VX_VOID procCamVsync() {
    static const VX_UINT8 tick[] = {LENS_ADDR_CMD, LENS_MSG_NFY, LENS_CAT_NORMAL, 0xF0, LENS_PKT_END};
    lens_msg_post(g_mbxid_drv_lens, g_mpfid_drv_lens, tick, sizeof tick);
    lens_msg_post(g_mbxid_lens, g_mpfid_lens, tick, sizeof tick);
}

// Lens information: little-endian fields; magnifications are 16.16 fixed point.
VX_VOID procNfyLensInfo(const VX_UINT8 *pl) {
    stCamInfo.u16ZoomPos = lens_get_le16(pl + 0);
    stCamInfo.u16ZoomOptEnd = lens_get_le16(pl + 2);
    stCamInfo.u16ZoomDigEnd = lens_get_le16(pl + 4);
    stCamInfo.u16ZoomWideEnd = lens_get_le16(pl + 6);
    stCamInfo.u16FocusPos = lens_get_le16(pl + 8);
    stCamInfo.u16FocusMax = lens_get_le16(pl + 10);
    stCamInfo.u16FocusMin = lens_get_le16(pl + 12);
    stCamInfo.u8FocusMode = pl[14];
    stCamInfo.u8AfMode = pl[15];
    stCamInfo.u32VariPos = lens_get_le32(pl + 16);
    stCamInfo.u32Vr3gPos = lens_get_le32(pl + 20);
    stCamInfo.u32CompPos = lens_get_le32(pl + 24);
    stCamInfo.f32OptMag = static_cast<VX_FLOAT>(lens_get_le32(pl + 28)) / 65536.0f;
    stCamInfo.f32DigMag = static_cast<VX_FLOAT>(lens_get_le32(pl + 32)) / 65536.0f;
    for (int i = 0; i < 4; ++i) stCamInfo.au32TiltPos[i] = lens_get_le32(pl + 36 + 4 * i);
}

VX_INT32 procCamNfyMsg(const LensMsgBlock *blk) {
    const VX_UINT8 *pl = blk->au8Packet + LENS_PKT_PARAM;
    switch (blk->au8Packet[LENS_PKT_CODE]) {
    case 0xF0:
        procCamVsync();
        break;
    case 0xF5:
        procNfyLensInfo(pl);
        break;
    case 0xFA:  // photo-interrupter states, one word each
        for (int i = 0; i < 3; ++i) stCamSp.au8PiVal[i] = static_cast<VX_UINT8>(lens_get_le32(pl + 4 * i));
        break;
    case 0xFD:  // stepper counts
        for (int i = 0; i < 3; ++i) stCamSp.au32StmCount[i] = lens_get_le32(pl + 4 * i);
        break;
    default:
        return LENS_RES_SYNTAX_ERROR;
    }
    return LENS_RES_COMPLETION;
}

// ---- replies ----

std::mutex s_txd_lock;  // the reply step is shared by the three tasks
VX_UINT8 txd[64];

// No output device: the packet is counted off in chunks of at most 15 bytes.
VX_VOID monitor_transmit(VX_UINT32 len) {
    for (VX_UINT32 sent = 0; sent < len; sent += 15) tslp_tsk(1);
    memset(txd, 0, sizeof txd);
}

}  // namespace

VX_VOID cam_obj_create(VX_VOID) {
    for (const PoolDef &p : kPools) {
        const T_CMPF cmpf = {p.atr, p.blkcnt, p.blksz, nullptr};
        acre_mpf(&cmpf, p.id);
        ctask_info.mpfid[p.id] = p.id;
    }
    create_flags();
    const T_CMBX cmbx = {1, 1, nullptr};
    for (ID id : kMailboxes) {
        acre_mbx(&cmbx, id);
        ctask_info.mbxid[id] = id;
    }
}

VX_VOID cam_task_set_entry(ID tskno, FP entry) {
    for (TaskDef &t : kTasks)
        if (t.tskno == tskno) t.entry = entry;
}

pthread_t cam_task_init(VX_VOID) {
    s_cam_stop = false;
    cam_obj_create();
    for (const TaskDef &t : kTasks) {
        if (!t.entry) continue;
        const T_CTSK ctsk = {2, nullptr, t.entry, t.pri, t.stksz, nullptr};
        ctask_info.tskid[t.tskno] = acre_tsk(&ctsk);
    }
    return ctask_info.tskid[TSKID_CAMERA];
}

VX_VOID camera_close_msg(VX_VOID) {
    s_cam_stop = true;
    post_quit(g_mbxid_camera, g_mpfid_camera, &s_quit_spare[0]);
    post_quit(g_mbxid_drv_lens, g_mpfid_drv_lens, &s_quit_spare[1]);
    post_quit(g_mbxid_lens, g_mpfid_lens, &s_quit_spare[2]);
}

VX_VOID cam_task_exit(VX_VOID) {
    camera_close_msg();
    bool all = true;
    for (const TaskDef &t : kTasks) {
        pthread_t &id = ctask_info.tskid[t.tskno];
        if (id == pthread_t()) continue;
        if (del_tsk_timed(id, kJoinMs) != 0) {
            printf("%s\n", t.join_error);
            all = false;  // kept, with its quit block posted and the stop mark up
            continue;
        }
        id = pthread_t();
    }
    s_tick_latch = false;
    if (all) create_flags();
}

VX_BOOL cam_task_alive(VX_VOID) {
    bool alive = false;
    for (const TaskDef &t : kTasks) {
        pthread_t &id = ctask_info.tskid[t.tskno];
        if (id == pthread_t()) continue;
        if (join_timed(id, 0) == 0)
            id = pthread_t();
        else
            alive = true;
    }
    return alive ? VX_TRUE : VX_FALSE;
}

VX_VOID camera_vsync_callback(VX_VOID) {
    if (!s_tick_latch) {
        FLGPTN ptn = 0;
        if (ipol_flg(g_flgid_init, FLG_INIT_ALL, TWF_ANDW, &ptn) == E_OK) s_tick_latch = true;
        return;
    }
    // The one vsync block: while the last tick is still queued, this one is dropped.
    static const VX_UINT8 tick[] = {LENS_ADDR_VSYNC, LENS_MSG_NFY, LENS_CAT_NORMAL, 0xF0};
    lens_msg_post(g_mbxid_camera, g_mpfid_vsync, tick, sizeof tick);
}

VX_VOID *task_camera(VX_VOID *arg) {
    (void)arg;
    FLGPTN ptn = 0;
    set_flg(g_flgid_init, FLG_INIT_CAMERA);
    // A stop while a task never becomes ready still reaches the quit block.
    while (pol_flg(g_flgid_init, FLG_INIT_ALL, TWF_ANDW, &ptn) != E_OK && !s_cam_stop) tslp_tsk(10);
    lens_serve_mailbox(g_mbxid_camera, procCamCmdMsg);
    return nullptr;
}

VX_VOID lens_serve_mailbox(ID mbxid, VX_INT32 (*handle)(const LensMsgBlock *)) {
    for (;;) {
        VP p = nullptr;
        if (rcv_mbx(mbxid, &p) != E_OK) break;
        const auto *blk = static_cast<const LensMsgBlock *>(p);
        const ID mpfid = static_cast<ID>(blk->u32MpfId);
        if (blk->au8Packet[LENS_PKT_KIND] == LENS_MSG_QUIT) {
            rel_mpf(mpfid, p);
            break;
        }
        const VX_INT32 result = handle(blk);
        if (blk->bReplyWanted == 1) visca_reply_message(result);
        rel_mpf(mpfid, p);
    }
}

VX_INT32 procCamCmdMsg(const LensMsgBlock *blk) {
    const VX_UINT8 kind = blk->au8Packet[LENS_PKT_KIND];
    const VX_UINT8 cat = blk->au8Packet[LENS_PKT_CAT];
    if (kind == LENS_MSG_CMD && cat == LENS_CAT_NORMAL) return procCamCmd(blk);
    // Inquiries are answered by the API from the mirror, never here.
    if (kind == LENS_MSG_INQ && cat == LENS_CAT_BLOCK_INQ) return LENS_RES_NOT_EXECUTABLE;
    if (kind == LENS_MSG_NFY && cat == LENS_CAT_NORMAL) return procCamNfyMsg(blk);
    return LENS_RES_SYNTAX_ERROR;
}

VX_INT32 distributeCmdMsg(ID mbxid, ID mpfid, const LensMsgBlock *blk) {
    VP p = nullptr;
    if (get_mpf(mpfid, &p) != E_OK) return LENS_RES_NOT_EXECUTABLE;
    auto *copy = static_cast<LensMsgBlock *>(p);
    memcpy(copy, blk, LENS_MSG_HEADER_SIZE + LENS_MSG_COPY_SIZE);
    copy->pLink = nullptr;
    copy->u32MpfId = static_cast<VX_UINT32>(mpfid);
    if (snd_mbx(mbxid, copy) != E_OK) {
        rel_mpf(mpfid, copy);
        return LENS_RES_NOT_EXECUTABLE;
    }
    return LENS_RES_COMPLETION;
}

VX_VOID visca_reply_message(VX_INT32 result) {
    static const VX_UINT8 syntax[] = {0x90, 0x60, 0x02, 0xFF};
    static const VX_UINT8 not_exec[] = {0x90, 0x61, 0x41, 0xFF};
    static const VX_UINT8 completion[] = {0x90, 0x51, 0xFF};
    static const VX_UINT8 ack[] = {0x90, 0x41, 0xFF};
    const VX_UINT8 *reply = ack;
    VX_UINT32 len = sizeof ack;
    if (result == LENS_RES_SYNTAX_ERROR) {
        reply = syntax;
        len = sizeof syntax;
    } else if (result == LENS_RES_NOT_EXECUTABLE) {
        reply = not_exec;
        len = sizeof not_exec;
    } else if (result == LENS_RES_COMPLETION) {
        reply = completion;
        len = sizeof completion;
    }
    std::lock_guard<std::mutex> lk(s_txd_lock);
    memcpy(txd, reply, len);
    monitor_transmit(len);
}

VX_VOID nop(VX_VOID) {}

pthread_t cam_get_task_id(VX_INT16 index) { return index >= 0 && index < 5 ? ctask_info.tskid[index] : pthread_t(); }

ID cam_get_mbx_id(VX_INT16 index) { return index >= 0 && index < 5 ? ctask_info.mbxid[index] : E_ERR; }

ID cam_get_flg_id(VX_INT16 index) { return index >= 0 && index < 6 ? ctask_info.flgid[index] : E_ERR; }

ID cam_get_mpf_id(VX_INT16 index) { return index >= 0 && index < 6 ? ctask_info.mpfid[index] : E_ERR; }

// The driver task: the one task that talks to the lens hardware. It turns the
// lens task's pending steps into one drive record per tick within the control
// rate's limit, reports the photo-interrupters and counts, passes digital
// zoom steps to camapp, switches the ND filter and owns the stored data.
#include <cstdio>
#include <cstring>

#include "camera_task.h"
#include "lens_ctl.h"

DRV_INFO_S drv_info;

namespace {

// Step periods: K_r / n rounded, K_r = 1e6/96, 1e6/81, 1e6/48 for the rates
// 30, 25 and 15 per second; entry 0 equals entry 1.
constexpr VX_UINT16 step_period(int r, int n) {
    const double k = r == 0 ? 1000000.0 / 96 : r == 1 ? 1000000.0 / 81 : 1000000.0 / 48;
    return static_cast<VX_UINT16>(k / (n == 0 ? 1 : n) + 0.5);
}

struct SpeedTable {
    VX_UINT16 v[3][128];
    constexpr SpeedTable() : v() {
        for (int r = 0; r < 3; ++r)
            for (int n = 0; n < 128; ++n) v[r][n] = step_period(r, n);
    }
};
constexpr SpeedTable kSpeed;

constexpr FLGPTN kPiWatchBits = 0x00090005;  // init, back focus, special drive, ten-point back focus

// The three groups in record order.
struct GroupDef {
    VX_INT32 DRV_INFO_S::*pending;
    VX_INT32 DRV_INFO_S::*pos;
    VX_UINT8 slot;
    VX_UINT8 reg_step;
    VX_UINT8 reg_period;
    FLGPTN motion;
    bool bit8_positive;  // bit 8 of the step-count word set for positive steps
    VX_UINT8 group_no;
};
enum { kComp, kVari, kVr3g };
const GroupDef kGroups[3] = {
    {&DRV_INFO_S::s32CompPending, &DRV_INFO_S::s32CompPos, 0, 0x24, 0x25, 0x10, false, 0x28},
    {&DRV_INFO_S::s32VariPending, &DRV_INFO_S::s32VariPos, 2, 0x09, 0x0A, 0x04, true, 0x14},
    {&DRV_INFO_S::s32Vr3gPending, &DRV_INFO_S::s32Vr3gPos, 4, 0x29, 0x2A, 0x08, true, 0x1E},
};

VX_UINT8 move_cache[3];  // 1 when the group moved on the previous drive
int dzoom_curr_pos;      // the step the picture shows
int dzoom_want_pos;      // the step of the last position received
int dzoom_skip_cnt;
bool dzoom_new_pos;                            // a position came since the last tick notify
std::atomic<VX_UINT32> s_pi_read_failures{0};  // photo-interrupter reads that failed, all runs

VX_INT32 tick_limit() {
    switch (drv_info.u8FpsIndex) {
    case 1:
        return 76;
    case 2:
        return 127;
    default:
        return 64;
    }
}

VX_INT32 clamp(VX_INT32 v, VX_INT32 lim) { return v > lim ? lim : v < -lim ? -lim : v; }

VX_VOID drv_fill_group(int g, VX_INT32 n) {
    const GroupDef &d = kGroups[g];
    drv_info.*d.pending -= n;
    const VX_UINT16 mag = static_cast<VX_UINT16>(2 * (n < 0 ? -n : n));
    const bool bit8 = n == 0 ? d.bit8_positive : (n > 0) == d.bit8_positive;
    const VX_UINT16 word = static_cast<VX_UINT16>(0x400 | (bit8 ? 0x100 : 0) | mag);
    lens_vd_data_set(d.slot, d.reg_step, word);
    lens_vd_data_set(d.slot + 1, d.reg_period, spd_arrMS41949[drv_info.u8FpsIndex][mag / 2]);
    if (n != 0)
        set_flg(g_flgid_drv_comm, d.motion);
    else
        clr_flg(g_flgid_drv_comm, ~d.motion);
}

VX_VOID drv_drive_stepper(const VX_UINT8 *param) {
    drv_info.s32CompPos = static_cast<VX_INT32>(lens_get_le32(param));
    drv_info.s32VariPos = static_cast<VX_INT32>(lens_get_le32(param + 4));
    drv_info.s32Vr3gPos = static_cast<VX_INT32>(lens_get_le32(param + 8));
    VX_INT32 n[3];
    bool starts[3];
    VX_UINT8 moved_before[3];
    memcpy(moved_before, move_cache, sizeof move_cache);
    for (int g = 0; g < 3; ++g) {
        n[g] = clamp(drv_info.*kGroups[g].pending, tick_limit());
        starts[g] = n[g] != 0 && move_cache[g] == 0;
        move_cache[g] = n[g] != 0 ? 1 : 0;
    }
    drv_fill_group(kComp, n[kComp]);
    // The variator and the third group take a moment to start.
    if (starts[kVari] || starts[kVr3g]) tslp_tsk(4);
    drv_fill_group(kVari, n[kVari]);
    drv_fill_group(kVr3g, n[kVr3g]);
    lens_vd_pi_detect_set(drv_info.au8PiDetect);
    // A record the module refuses (its queue full: the frame syncs fell
    // behind) moves nothing: its steps stay pending for the next tick.
    if (lens_vd_data_execution() != 0)
        for (int g = 0; g < 3; ++g) {
            drv_info.*kGroups[g].pending += n[g];
            move_cache[g] = moved_before[g];
        }
}

// At 60 frames per second camapp is not called: the step is not shown, so
// it is not taken as the picture's.
VX_VOID dzoom_send(int step) {
    dzoom_skip_cnt = 2;
    const bool video_60 = VsyncFreq_set_data == 1;
    const VX_INT32 r = lens_set_dzoom(step, video_60);
    if (r == -1) {
        printf("[kova] Vx_SetDzoom error!!\n");
        dzoom_want_pos = dzoom_curr_pos;  // refused: not tried again until the next position
    } else if (!video_60) {
        dzoom_curr_pos = step;
    }
}

VX_VOID procCmdDzoom(VX_UINT8 d) {
    drv_info.u8DzoomPos = d;
    drv_info.f32DzoomMag = 256.0f / static_cast<VX_FLOAT>(256 - d);
    const int p = static_cast<int>(drv_info.f32DzoomMag * 100.0f);
    if (p < 100 || p > 1600) {
        printf("[kova] set_dzoom val error!!\n");
        return;
    }
    const int step = static_cast<int>((p / 100.0 - 1.0) * 170.0 / 15.0);
    dzoom_want_pos = step;
    dzoom_new_pos = true;
    if (step == dzoom_curr_pos) return;
    if (dzoom_skip_cnt != 0 && step > 0 && step < 170) return;
    dzoom_send(step);
}

VX_VOID drv_lens_operation() {
    T_RFLG ref = {0, 0};
    ref_flg(g_flgid_lens_state, &ref);
    const FLGPTN st = ref.flgptn;
    if (st & LENS_ST_INIT_DONE) clr_flg(g_flgid_lens_state, ~LENS_ST_INIT_DONE);
    if (st & kPiWatchBits) {
        if (!get_pi_thread_state()) thread_pi_start();
        VX_UINT32 vari = 0, vr3g = 0, comp = 0;
        if (get_pi(&vari, &vr3g, &comp) != 0) {
            // No reading is no notice: the lens task keeps the last levels,
            // where all zeros would look like an edge to an origin search.
            ++s_pi_read_failures;
        } else {
            VX_UINT8 pl[12];
            lens_put_le32(pl, vari);
            lens_put_le32(pl + 4, vr3g);
            lens_put_le32(pl + 8, comp);
            drv_post_notify(g_mbxid_lens, g_mpfid_lens, 0xFA, pl, sizeof pl);
            drv_post_notify(g_mbxid_camera, g_mpfid_camera, 0xFA, pl, sizeof pl);
        }
    } else if (get_pi_thread_state()) {
        thread_pi_stop();
    }
    VX_UINT8 counts[12];
    lens_put_le32(counts, drv_info.u32Count1 >> 2);
    lens_put_le32(counts + 4, drv_info.u32Count2 >> 2);
    lens_put_le32(counts + 8, drv_info.u32Count0 >> 2);
    drv_post_notify(g_mbxid_camera, g_mpfid_camera, 0xFD, counts, sizeof counts);
    if (dzoom_skip_cnt > 0) --dzoom_skip_cnt;
    // A step held back (by the skip rule, or while the video ran at 60) goes
    // out once no newer step has come for a whole tick: the zoom has
    // stopped, and the picture must end where the lens says it is. While
    // the zoom moves, the tick's own step goes out instead of a stale one.
    if (dzoom_new_pos)
        dzoom_new_pos = false;
    else if (dzoom_skip_cnt == 0 && dzoom_want_pos != dzoom_curr_pos && VsyncFreq_set_data == 0)
        dzoom_send(dzoom_want_pos);
}

// Special drive (D0 10): fills the group's slots only; the next D0 00 refills all.
VX_VOID drv_special(const VX_UINT8 *param) {
    const VX_UINT8 group = param[0];
    const VX_INT32 count = static_cast<VX_INT32>(lens_get_le32(param + 1));
    for (int g = 0; g < 3; ++g) {
        if (kGroups[g].group_no != group) continue;
        if (g == kVari) {
            drv_info.u32Count1 = 0;  // another chip's counter; none here
            const VX_INT32 diff = count - static_cast<VX_INT32>(drv_info.u32Count1 / 64);
            if (diff != 0) drv_info.s32VariPending += diff;
        }
        drv_info.*kGroups[g].pos = count;
        drv_fill_group(g, clamp(count, 127));
    }
}

VX_INT32 procDrvD0(const VX_UINT8 *p) {
    switch (p[0]) {
    case 0x00:
        drv_drive_stepper(p + 1);
        return LENS_RES_COMPLETION;
    case 0x01:
        drv_info.s32VariPending += static_cast<VX_INT32>(lens_get_le32(p + 1));
        return LENS_RES_COMPLETION;
    case 0x02:
        drv_info.s32CompPending += static_cast<VX_INT32>(lens_get_le32(p + 1));
        return LENS_RES_COMPLETION;
    case 0x03:
        drv_info.s32Vr3gPending += static_cast<VX_INT32>(lens_get_le32(p + 1));
        return LENS_RES_COMPLETION;
    case 0x04:
    case 0x05:
    case 0x06: {
        const int i = p[0] - 0x04;  // variator, compensator, third group
        drv_info.au8PiDetect[i] = p[1];
        drv_info.au8PiDetect[3 + i] = p[2];
        return LENS_RES_COMPLETION;
    }
    case 0x10:
        drv_special(p + 1);
        return LENS_RES_COMPLETION;
    default:
        return LENS_RES_SYNTAX_ERROR;
    }
}

VX_INT32 procDrvCmd(const VX_UINT8 code, const VX_UINT8 *p) {
    switch (code) {
    case 0xD0:
        return procDrvD0(p);
    case 0x94:
        drv_cmd_lens_memory(p);
        return LENS_RES_COMPLETION;
    case 0x96:
        procCmdDzoom(p[0]);
        return LENS_RES_COMPLETION;
    case 0xB4:
        return procDrvMemCmd(p);
    case 0xF5:
        if (p[0] != 0x02 && p[0] != 0x03) return LENS_RES_SYNTAX_ERROR;
        lens_nd_vsync(p[0] == 0x02 ? 1 : 0);
        return LENS_RES_COMPLETION;
    case 0xFC: {
        static const char *const kNames[] = {"[kova] PARAM_FPS_30", "[kova] PARAM_FPS_25", "[kova] PARAM_FPS_15"};
        drv_info.u8FpsIndex = p[0] <= 2 ? p[0] : 0;
        printf("%s\n", kNames[drv_info.u8FpsIndex]);
        return LENS_RES_COMPLETION;
    }
    case 0xF4:
        drv_info.u8FlickerRow = p[0];
        return LENS_RES_COMPLETION;
    case 0x8F:
        return LENS_RES_COMPLETION;  // settings of a driver chip this lens does not have
    case 0xD3:
        return p[0] <= 0x07 ? LENS_RES_COMPLETION : LENS_RES_SYNTAX_ERROR;
    case 0xD4:
        return p[0] == 0x14 || p[0] == 0x1E || p[0] == 0x28 ? LENS_RES_COMPLETION : LENS_RES_SYNTAX_ERROR;
    case 0xD1:
    case 0xD7:
    case 0xD8:
        return LENS_RES_COMPLETION;
    case 0xD5:
        return p[0] == 0x02 || p[0] == 0x03 || p[0] == 0x10 || p[0] == 0x11 || p[0] == 0x12 ? LENS_RES_COMPLETION
                                                                                            : LENS_RES_SYNTAX_ERROR;
    case 0xAC:
        return p[0] == 0x0A ? LENS_RES_ACK : LENS_RES_SYNTAX_ERROR;
    default:
        return LENS_RES_SYNTAX_ERROR;
    }
}

VX_VOID drv_start() {
    clr_flg(g_flgid_drv_comm, 0);
    tslp_tsk(100);
    drv_info_reset();
    sendBfAdj(true);
    getHallAdj();
    lens_nd_vsync(0);
    getMemZoomData();
    set_flg(g_flgid_init, FLG_INIT_DRV_LENS);
}

}  // namespace

const VX_UINT16 (&spd_arrMS41949)[3][128] = kSpeed.v;

VX_UINT32 get_pi_read_failures(VX_VOID) { return s_pi_read_failures; }

VX_VOID drv_info_reset(VX_VOID) {
    VX_VOID (*keep)(VX_VOID) = drv_info.pfnDzoomCtrl;
    memset(&drv_info, 0, sizeof drv_info);
    drv_info.pfnDzoomCtrl = keep;  // a registered control function stays
    memset(move_cache, 0, sizeof move_cache);
    dzoom_curr_pos = 0;
    dzoom_want_pos = 0;
    dzoom_skip_cnt = 0;
    dzoom_new_pos = false;
}

ER lens_drv_drive_post(VX_INT32 comp, VX_INT32 vari, VX_INT32 vr3g) {
    VX_UINT8 pkt[18] = {LENS_ADDR_CMD, LENS_MSG_CMD, LENS_CAT_NORMAL, 0xD0, 0x00};
    lens_put_le32(pkt + 5, static_cast<VX_UINT32>(comp));
    lens_put_le32(pkt + 9, static_cast<VX_UINT32>(vari));
    lens_put_le32(pkt + 13, static_cast<VX_UINT32>(vr3g));
    pkt[17] = LENS_PKT_END;
    const ER r = lens_msg_post(g_mbxid_drv_lens, g_mpfid_drv_lens, pkt, sizeof pkt);
    // The lens task's positions run on while this tick's steps stay pending.
    if (r != E_OK) printf("[kova]drive request lost: comp %d vari %d vr3g %d\n", comp, vari, vr3g);
    return r;
}

VX_INT32 procDrvMsg(const LensMsgBlock *blk) {
    const VX_UINT8 *pkt = blk->au8Packet;
    if (pkt[LENS_PKT_CAT] != LENS_CAT_NORMAL) return LENS_RES_ACK;
    const VX_UINT8 code = pkt[LENS_PKT_CODE];
    switch (pkt[LENS_PKT_KIND]) {
    case LENS_MSG_CMD:
        return procDrvCmd(code, pkt + LENS_PKT_PARAM);
    case LENS_MSG_INQ:
        return code == 0xF2 || code == 0xF5 || code == 0xF6 ? LENS_RES_NOT_EXECUTABLE : LENS_RES_SYNTAX_ERROR;
    case LENS_MSG_NFY:
        if (code != 0xF0) return LENS_RES_SYNTAX_ERROR;
        drv_lens_operation();
        return LENS_RES_COMPLETION;
    default:
        return LENS_RES_SYNTAX_ERROR;
    }
}

VX_VOID *task_drv_lens(VX_VOID *arg) {
    (void)arg;
    drv_start();
    lens_serve_mailbox(g_mbxid_drv_lens, procDrvMsg);
    return nullptr;
}

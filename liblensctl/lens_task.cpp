// The lens task: its mailbox loop, the decoding of each block, the notifies it
// takes from the camera and driver tasks, the lens information notify it sends
// after every tick, and the messages it sends to the driver task.
#include <stdio.h>
#include <string.h>

#include <mutex>

#include "camera_task.h"
#include "lens_af.h"
#include "lens_ctl.h"
#include "lens_service.h"

// Owns the lens positions, ranges and status, and serves the messages that change them. task_lens
// takes one block at a time from the mailbox, lens_message_proc sorts it by kind and category, and
// the handler's result goes back as the reply if one was asked for. Notify F0 is the control tick:
// it runs the lens routine and then reports the new positions to the camera task. Commands to the
// driver task leave through lens_drv_send, apart from the absolute drive request, and
// displacements that could not be posted are carried over. The focus statistics come in from
// another thread, so a mutex covers them.
LENS_IDEAL_POS_S lens_curr_ideal;
LENS_IDEAL_POS_S lens_next_ideal;
LENS_IDEAL_POS_S lens_dest_ideal;
LENS_IDEAL_POS_S lens_align_ideal;
LENS_ACTUAL_POS_S lens_curr_actual;
LENS_ACTUAL_POS_S lens_next_actual;
LENS_RANGE_S lens_range;
LENS_INFO_S lens_info;
LENS_TRACK_S lens_track;

namespace {

constexpr VX_INT32 kDone = LENS_RES_COMPLETION;
constexpr VX_INT32 kAck = LENS_RES_ACK;
constexpr VX_INT32 kNotExec = LENS_RES_NOT_EXECUTABLE;
constexpr VX_INT32 kSyntax = LENS_RES_SYNTAX_ERROR;

// Counts failed posts to the driver task, including displacements whose steps are carried and sent
// later.
VX_UINT32 s_lost = 0;

ER drv_send(VX_UINT8 code, const VX_UINT8 *body, VX_UINT32 len) { return lens_drv_send(code, body, len); }

// The statistics arrive on the vsync thread and are read on the lens task.
std::mutex s_stats_mu;
LENS_AF_STATS_S s_stats;

// Steps of a group's displacement the driver pool could not take: the lens
// task's positions have moved on by them, so they go with the group's next
// displacement (or the next drive request) rather than being dropped; a
// lost displacement would leave the lens off the library's positions, the
// picture out of focus, until the next initialisation. Index: the D0 sub-code.
VX_INT32 s_displ_carry[4] = {};

ER send_displ(VX_UINT8 sub, VX_INT32 steps) {
    // Takes over the carry first and puts the whole sum back on failure: if 10 steps fail and 5
    // follow, 15 are sent, and if that fails too the carry is 15. Clearing it before the send
    // keeps the steps from being counted twice.
    steps += s_displ_carry[sub];
    s_displ_carry[sub] = 0;
    // Packet body: sub-code, the signed steps as four little-endian bytes, end mark.
    VX_UINT8 b[6] = {sub};
    lens_put_le32(b + 1, static_cast<VX_UINT32>(steps));
    b[5] = LENS_PKT_END;
    const ER r = drv_send(0xD0, b, sizeof b);
    if (r != E_OK) s_displ_carry[sub] = steps;
    return r;
}

ER send_detect(VX_UINT8 sub, VX_UINT8 flag, VX_UINT8 level) {
    const VX_UINT8 b[4] = {sub, flag, level, LENS_PKT_END};
    return drv_send(0xD0, b, sizeof b);
}

// Notify 94: the stored back-focus data, or the defaults when they failed.
VX_VOID lens_nfy_lens_memory(const VX_UINT8 *p) {
    // The values 1 and 2 both mark usable data; anything else selects the defaults.
    if (p[0] == 1 || p[0] == 2) {
        printf("!!! [liblens] Back focus adjustment data MP.\n");
        lens_bf_mem.vari_org = static_cast<VX_INT32>(lens_get_le32(p + 1));
        lens_bf_mem.comp_org = static_cast<VX_INT32>(lens_get_le32(p + 5));
        lens_bf_mem.vr3g_org = static_cast<VX_INT32>(lens_get_le32(p + 9));
        // The offsets are signed 16-bit values, so the cast must come before widening: 0xFFFF has
        // to become -1, not 65535.
        lens_bf_mem.offset_wide = static_cast<VX_INT16>(lens_get_le16(p + 13));
        lens_bf_mem.offset_tele = static_cast<VX_INT16>(lens_get_le16(p + 15));
        lens_bf_mem.bf_valid = 1;
        printf("!!! [liblens] vari_org=%d comp_org=%d vr3g_org=%d offset_wide=%d offset_tele=%d\n",
               lens_bf_mem.vari_org.load(), lens_bf_mem.comp_org.load(), lens_bf_mem.vr3g_org.load(),
               lens_bf_mem.offset_wide.load(), lens_bf_mem.offset_tele.load());
    } else {
        printf("!!! [liblens] Back focus adjustment data (BF3PT) is invalid. The default value is applied.\n");
        lens_bf_mem.vari_org = 5888;
        lens_bf_mem.comp_org = 1216;
        lens_bf_mem.vr3g_org = 12928;
        lens_bf_mem.offset_wide = 0;
        lens_bf_mem.offset_tele = 0;
        lens_bf_mem.bf_valid = 0;
    }
    // The tracking data keeps its own copy of the offsets, which has to follow in both cases.
    lens_track.offset.offset_wide = lens_bf_mem.offset_wide;
    lens_track.offset.offset_tele = lens_bf_mem.offset_tele;
}

// Notify FF: the start-up zoom memory.
VX_VOID procNfyMemZoomDataMsg(const VX_UINT8 *p) {
    // The mark 0x55 means there is no usable memory. The function stays enabled with position 0
    // instead of being turned off.
    if (p[0] == 0x55) {
        printf("!!! [liblens] Zoom position memory settings are invalid. The default value is applied.\n");
        stMemZoom.ucMemZoomEnable = 1;
        stMemZoom.usMemZoomPos = 0;
        return;
    }
    stMemZoom.ucMemZoomEnable = p[1];
    VX_UINT16 pos = lens_get_le16(p + 2);
    printf("[kova] ucMemZoomEnable=%d usMemZoomPos=0x%04x\n", p[1], pos);
    // A position beyond the range is replaced by 0 rather than cut to the maximum; the enable byte
    // is kept as received.
    if (pos > LENS_ZOOM_MAX) {
        printf("[liblens] Set to WIDE because zoom position value is invalid.\n");
        pos = 0;
    }
    stMemZoom.usMemZoomPos = pos;
}

VX_INT32 lens_rep_mem_back_focus(const VX_UINT8 *p) {
    // Here the tele offset comes before the wide one, the reverse of notify 94, so the two layouts
    // cannot share a reader.
    if (p[1] == 1) {
        lens_bf_mem.vari_org = static_cast<VX_INT32>(lens_get_le32(p + 4));
        lens_bf_mem.comp_org = static_cast<VX_INT32>(lens_get_le32(p + 8));
        lens_bf_mem.offset_tele = static_cast<VX_INT16>(lens_get_le16(p + 12));
        lens_bf_mem.offset_wide = static_cast<VX_INT16>(lens_get_le16(p + 14));
    } else {
        lens_bf_mem.vari_org = 5888;
        lens_bf_mem.comp_org = 1216;
        lens_bf_mem.offset_tele = 0;
        lens_bf_mem.offset_wide = 0;
    }
    // The initialisation is requested after the origins are written, for either branch; called
    // earlier, it could still see the old ones.
    lens_cmd_initialize(1);
    return kDone;
}

VX_INT32 lens_rep_mem_preset(const VX_UINT8 *p) {
    // A valid preset holds zoom at 4, focus at 6, focus mode at 8, AF mode at 9 and the two AF
    // times at 10 and 11. The 16-bit values are little-endian, unlike the nibble form of the
    // position commands.
    if (p[1] == 1) {
        lens_cmd_af_mode(p[9]);
        lens_cmd_af_time_direct(p[10], p[11]);
        // Must come before the zoom, because the choice below reads lens_info.focus_mode and not
        // the preset's byte. In AF mode the stored focus position is left out and only the zoom is
        // recalled.
        lens_cmd_focus_mode(p[8]);
        const VX_UINT16 zoom = lens_get_le16(p + 4);
        if (lens_info.focus_mode != LENS_FOCUS_MODE_AF)
            lens_cmd_zoom_focus_direct(zoom, lens_get_le16(p + 6));
        else
            lens_cmd_zoom_direct(zoom);
    } else {
        // Without a valid preset the same settings get fixed values, and the zoom goes to 0 with
        // no focus position.
        lens_cmd_af_mode(0);
        lens_cmd_af_time_direct(5, 5);
        lens_cmd_focus_mode(0x02);
        lens_cmd_zoom_direct(0);
    }
    return kDone;
}

}  // namespace

// ---- lens state ----

VX_UINT32 lens_state(VX_VOID) {
    // Starts at zero, so a failed flag query reads as no state bits set.
    T_RFLG rflg = {0, 0};
    ref_flg(g_flgid_lens_state, &rflg);
    return rflg.flgptn;
}
VX_VOID lens_state_set(VX_UINT32 bits) { set_flg(g_flgid_lens_state, bits); }
// clr_flg keeps the bits that are 1 in its pattern, so the bits to clear are passed inverted.
VX_VOID lens_state_clr(VX_UINT32 bits) { clr_flg(g_flgid_lens_state, ~bits); }

// ---- task ----

VX_VOID *task_lens(VX_VOID *) {
    kova_lens_init();
    // Set after kova_lens_init so that whoever waits for this bit finds the lens state
    // initialised.
    set_flg(g_flgid_init, FLG_INIT_LENS);
    for (;;) {
        VP p = nullptr;
        if (rcv_mbx(g_mbxid_lens, &p) != E_OK) return nullptr;
        auto *blk = static_cast<LensMsgBlock *>(p);
        // Read before the block is released, since the block must not be touched after that. A
        // quit block skips the handlers but still goes back to its pool.
        const bool quit = blk->au8Packet[LENS_PKT_KIND] == LENS_MSG_QUIT;
        if (!quit) lens_message_proc(blk);
        // The block names its own pool, so senders may use different pools for this mailbox.
        rel_mpf(static_cast<ID>(blk->u32MpfId), blk);
        if (quit) return nullptr;
    }
}

VX_VOID lens_message_proc(const LensMsgBlock *blk) {
    const VX_UINT8 kind = blk->au8Packet[LENS_PKT_KIND];
    const VX_UINT8 cat = blk->au8Packet[LENS_PKT_CAT];
    // The inquiry handler may take the reply byte back, so it sees its own copy.
    LensMsgBlock copy = *blk;
    // A kind and category pair that matches no branch below is still answered, with this
    // acknowledge.
    VX_INT32 r = kAck;
    if (kind == LENS_MSG_CMD && cat == LENS_CAT_NORMAL)
        r = lens_cmd_proc(blk);
    else if (kind == LENS_MSG_INQ && cat == LENS_CAT_NORMAL)
        r = lens_inq_proc(&copy);
    else if (kind == LENS_MSG_INQ && cat == LENS_CAT_BLOCK_INQ)
        r = lens_inq_block_proc(blk);
    else if (kind == LENS_MSG_REP && cat == LENS_CAT_NORMAL)
        r = lens_rep_proc(blk);
    else if (kind == LENS_MSG_NFY && cat == LENS_CAT_NORMAL)
        r = lens_nfy_proc(blk);
    // Tested on the copy because an inquiry can withdraw the reply there; for the other kinds it
    // equals the received flag.
    if (copy.bReplyWanted == 1) visca_reply_message(r);
}

VX_INT32 lens_cmd_proc(const LensMsgBlock *blk) {
    // Each case passes on the parameter bytes after the code; handlers with longer or varying
    // parameters get the whole block. Handlers check the values themselves, and only an unknown
    // code is refused here.
    const VX_UINT8 *p = blk->au8Packet + LENS_PKT_PARAM;
    switch (blk->au8Packet[LENS_PKT_CODE]) {
    case 0x06:
        return lens_cmd_dig_zoom(p[0]);
    case 0x07:
        return lens_cmd_zoom(p[0]);
    case 0x08:
        return lens_cmd_focus(p[0]);
    case 0x18:
        return lens_cmd_focus_one_push(p[0]);
    case 0x19:
        return lens_cmd_initialize(p[0]);
    case 0x27:
        return lens_cmd_af_time_direct(p[0], p[1]);
    case 0x28:
        return lens_cmd_focus_near_lim_direct(lens_get_nibbles16(p));
    case 0x36:
        return lens_cmd_dig_zoom_mode(p[0]);
    case 0x38:
        return lens_cmd_focus_mode(p[0]);
    case 0x3F:
        return lens_cmd_mem(p[0], p[1]);
    case 0x46:
        return lens_cmd_dig_zoom_direct(p[0]);
    case 0x47:
        return lens_cmd_zoom_direct(lens_get_nibbles16(p));
    case 0x48:
        return lens_cmd_focus_direct(lens_get_nibbles16(p));
    case 0x57:
        return lens_cmd_af_mode(p[0]);
    case 0x58:
        return lens_cmd_af_sensitivity(p[0]);
    case 0x76:
        // The magnification is turned into a zoom position first, so this shares the path of the
        // direct zoom command.
        return lens_cmd_zoom_direct(lens_calc_zoom_mag_to_zoom_pos(lens_get_nibbles16(p)));
    case 0x81:
        return lens_cmd_back_focus(p[0]);
    case 0x82:
        return procBackFocus10Msg(p[0]);
    case 0x84:
        return lens_cmd_is_align(p[0]);
    case 0x86:
        return lens_cmd_dig_zoom_max(p[0]);
    case 0x90:
        return lens_cmd_stepper_test(blk);
    case 0x92:
        return lens_cmd_focus_near_lim_indx(p[0]);
    case 0xB0:
        return procStmSpecial(blk);
    case 0xB1:
        return procAFArea(p[0]);
    case 0xB2:
        return procAfLoggerMsg(blk);
    case 0xB3:
        return procAdjValueMsg(blk);
    case 0xB7:
        return lens_cmd_af_active_time(p[0]);
    case 0xB8:
        return lens_cmd_af_interval_time(p[0]);
    case 0xC7:
        // A nibble-coded value takes four parameter bytes, so the focus position starts at p + 4.
        return lens_cmd_zoom_focus_direct(lens_get_nibbles16(p), lens_get_nibbles16(p + 4));
    case 0xE1:
        return lens_cmd_recall(blk);
    case 0xF5:
        return procNdFilter(p[0]);
    case 0xF6:
        return procTiltMode(p[0]);
    case 0xFC:
        return procCmdFpsChange_lens(p[0]);
    default:
        return kSyntax;
    }
}

VX_INT32 lens_inq_proc(LensMsgBlock *blk) {
    const VX_UINT8 *p = blk->au8Packet + LENS_PKT_PARAM;
    switch (blk->au8Packet[LENS_PKT_CODE]) {
    case 0xEE:
        // This inquiry is accepted only while a reply is wanted. Clearing the flag then stops
        // lens_message_proc from answering, so the result returned here is not sent.
        if (blk->bReplyWanted != 1) return kSyntax;
        lens_info.af_logger_val = lens_get_nibbles16(p);
        lens_info.af_logger_mode = p[4];
        blk->bReplyWanted = 0;
        return kDone;
    case 0xF1:
    case 0xF3:
        return kNotExec;
    case 0xF4:
        return kAck;
    default:
        return kSyntax;
    }
}

VX_INT32 lens_inq_block_proc(const LensMsgBlock *) { return kNotExec; }

VX_INT32 lens_rep_proc(const LensMsgBlock *blk) {
    const VX_UINT8 *p = blk->au8Packet + LENS_PKT_PARAM;
    if (blk->au8Packet[LENS_PKT_CODE] == 0xA0 && p[0] == 0x00) return lens_rep_mem_back_focus(p);
    if (blk->au8Packet[LENS_PKT_CODE] == 0xA0 && p[0] == 0x32) return lens_rep_mem_preset(p);
    if (blk->au8Packet[LENS_PKT_CODE] == 0xD0 && p[0] == 0x00) {
        // The frame-rate index and the comp step limits belong together: a changed index needs the
        // range updated with it, as notify F9 does for index 0.
        lens_info.fps_indx = lens_fps_indx_of(p[1]);
        lens_range_set_comp_step(&lens_range, lens_info.fps_indx);
        return kAck;
    }
    return kSyntax;
}

VX_INT32 lens_nfy_proc(const LensMsgBlock *blk) {
    const VX_UINT8 *p = blk->au8Packet + LENS_PKT_PARAM;
    switch (blk->au8Packet[LENS_PKT_CODE]) {
    case 0x94:
        lens_nfy_lens_memory(p);
        return kDone;
    case 0xF0:
        // The report has to follow the routine so that it carries the positions of this tick and
        // not those of the one before.
        lens_routine(blk);
        lens_inform_lens_info();
        return kDone;  // lens_inform_ae: nothing to report
    case 0xF1:
        return kDone;
    case 0xF2:
        lens_update_ae_val(blk);
        return kDone;
    case 0xF8:
        lens_nfy_dig_zoom_state(blk);
        return kDone;
    case 0xF9:
        lens_info.fps_indx = 0;
        lens_range_set_comp_step(&lens_range, 0);
        return kDone;
    case 0xFA:
        lens_judge_side(blk);
        return kDone;
    case 0xFE:
        return kDone;
    case 0xFF:
        procNfyMemZoomDataMsg(p);
        return kDone;
    default:
        return kSyntax;
    }
}

VX_VOID lens_inform_lens_info(VX_VOID) {
    VP mem = nullptr;
    // With no free block both the report and the special-drive notify are skipped for this tick;
    // the task does not wait for the pool.
    if (get_mpf(g_mpfid_camera, &mem) != E_OK) return;  // the next tick sends a fresh one
    auto *blk = static_cast<LensMsgBlock *>(mem);
    lens_msg_header(blk, g_mpfid_camera);
    VX_UINT8 *b = blk->au8Packet;
    b[0] = LENS_ADDR_CMD;
    b[1] = LENS_MSG_NFY;
    b[2] = LENS_CAT_NORMAL;
    b[3] = 0xF5;
    lens_put_le16(b + 4, lens_curr_ideal.zoom);
    lens_put_le16(b + 6, LENS_ZOOM_OPT_MAX);
    lens_put_le16(b + 8, LENS_ZOOM_MAX);
    lens_put_le16(b + 10, 0);
    lens_put_le16(b + 12, lens_curr_ideal.focus);
    lens_put_le16(b + 14, lens_range.focus_near_end);
    lens_put_le16(b + 16, LENS_FOCUS_FAR);
    b[18] = lens_info.focus_mode;
    b[19] = lens_info.af_mode;
    lens_put_le32(b + 20, static_cast<VX_UINT32>(lens_curr_ideal.vari));
    lens_put_le32(b + 24, static_cast<VX_UINT32>(lens_curr_ideal.vr3g));
    lens_put_le32(b + 28, static_cast<VX_UINT32>(lens_curr_ideal.comp));
    // Magnifications travel as 16.16 fixed point with the rest cut off: 2.5 becomes 163840, or
    // 0x28000.
    lens_put_le32(b + 32, static_cast<VX_UINT32>(static_cast<VX_INT32>(lens_curr_ideal.opt_mag * 65536.0f)));
    lens_put_le32(b + 36, static_cast<VX_UINT32>(static_cast<VX_INT32>(lens_curr_ideal.dig_mag * 65536.0f)));
    // Four 32-bit values at offsets 40, 44, 48 and 52 end the packet at 56 bytes.
    for (int k = 0; k < 4; ++k) lens_put_le32(b + 40 + 4 * k, lens_get_tilt_comp_pos(k));
    // A sent block belongs to the receiver, which releases it. If the send fails it is still ours
    // and must go back here, or the pool would lose a block.
    if (snd_mbx(g_mbxid_camera, blk) != E_OK) rel_mpf(g_mpfid_camera, blk);
    // While the special drive is on, this extra notify follows the report on each tick.
    if (lens_state() & LENS_ST_SPECIAL) {
        static const VX_UINT8 e1[] = {LENS_ADDR_CMD, LENS_MSG_NFY, LENS_CAT_NORMAL, 0xE1};
        lens_msg_post(g_mbxid_camera, g_mpfid_camera, e1, sizeof e1);
    }
}

// Called by the vsync thread; the lens task's focus evaluation reads the copy.
VX_INT32 af_stats_set(const VX_UINT32 *lo, const VX_UINT32 *hi, const VX_UINT32 *lumi) {
    // Refused as a whole if one array is missing, so the earlier statistics stay complete. The
    // sizes come from s_stats, and the caller's arrays must be at least that long.
    if (!lo || !hi || !lumi) return -1;
    // One lock spans all three copies, so a reader cannot get lo from one frame and hi from
    // another.
    std::lock_guard<std::mutex> lk(s_stats_mu);
    memcpy(s_stats.lo, lo, sizeof s_stats.lo);
    memcpy(s_stats.hi, hi, sizeof s_stats.hi);
    memcpy(s_stats.lumi, lumi, sizeof s_stats.lumi);
    return 0;
}

LENS_AF_STATS_S lens_af_stats(VX_VOID) {
    // The copy for the caller is made before the lock is released, so it can be used afterwards
    // without locking.
    std::lock_guard<std::mutex> lk(s_stats_mu);
    return s_stats;
}

// ---- messages to the driver task ----

// A message the pool cannot take is lost, logged and counted (a
// displacement's steps are carried to the next one, see send_displ).
ER lens_drv_send(VX_UINT8 code, const VX_UINT8 *body, VX_UINT32 len) {
    VX_UINT8 pkt[24] = {LENS_ADDR_CMD, LENS_MSG_CMD, LENS_CAT_NORMAL, code};
    // The 24-byte packet leaves 20 for the body. A longer one is refused before anything is copied
    // and is not counted as lost.
    if (len > sizeof pkt - 4) return E_ERR;
    memcpy(pkt + 4, body, len);
    const ER r = lens_msg_post(g_mbxid_drv_lens, g_mpfid_drv_lens, pkt, 4 + len);
    if (r != E_OK) {
        ++s_lost;
        printf("[kova]lens task: driver message %02X %02X lost\n", code, len ? body[0] : 0);
    }
    return r;
}

ER lens_set_steppr_drive(VX_VOID) {
    // Carried steps go out first, as displacements of 0 plus the carry, ahead of the absolute
    // positions. Any that fail again stay in the carry.
    for (VX_UINT8 sub = 1; sub <= 3; ++sub)
        if (s_displ_carry[sub] != 0) send_displ(sub, 0);
    const ER r =
        lens_drv_drive_post(lens_curr_actual.comp, lens_calc_vr2g_pos(lens_curr_actual.vari), lens_curr_actual.vr3g);
    if (r != E_OK) ++s_lost;
    return r;
}
// Sub-codes 1 to 3 also index s_displ_carry, so a group must keep its own number or it would pick
// up another group's steps.
ER lens_set_vari_actual_displ(VX_INT32 steps) { return send_displ(0x01, steps); }
ER lens_set_comp_actual_displ(VX_INT32 steps) { return send_displ(0x02, steps); }
ER lens_set_vr3g_actual_displ(VX_INT32 steps) { return send_displ(0x03, steps); }
// Detection requests have no carry: a lost one is not repeated here, and the caller learns of it
// from the returned error.
ER lens_set_vari_pi_detection(VX_UINT8 flag, VX_UINT8 level) { return send_detect(0x04, flag, level); }
ER lens_set_comp_pi_detection(VX_UINT8 flag, VX_UINT8 level) { return send_detect(0x05, flag, level); }
ER lens_set_vr3g_pi_detection(VX_UINT8 flag, VX_UINT8 level) { return send_detect(0x06, flag, level); }

ER cmdPiLed(VX_UINT8 code) {
    const VX_UINT8 b[2] = {code, LENS_PKT_END};
    return drv_send(0xD3, b, sizeof b);
}
ER cmdAllPiLedOn(VX_VOID) { return cmdPiLed(6); }
ER cmdAllPiLedOff(VX_VOID) { return cmdPiLed(7); }

ER lens_set_drv_count(VX_UINT8 group, VX_UINT32 count) {
    VX_UINT8 b[6] = {group};
    lens_put_le32(b + 1, count);
    b[5] = LENS_PKT_END;
    return drv_send(0xD4, b, sizeof b);
}

ER lens_set_ezoom_pos(VX_VOID) {
    // Uses the next position, not the current one. The shift brings the digital zoom into one
    // byte: 0x1000 gives 64, and 0x3FFF gives 255, the largest that fits.
    const VX_UINT8 b[2] = {static_cast<VX_UINT8>(lens_next_ideal.dig_zoom >> 6), LENS_PKT_END};
    return drv_send(0x96, b, sizeof b);
}

ER lens_send_nd_filter(VX_UINT8 m) {
    const VX_UINT8 b[2] = {m, LENS_PKT_END};
    return drv_send(0xF5, b, sizeof b);
}

VX_UINT32 lens_lost_messages(VX_VOID) { return s_lost; }

// Steps still pending would otherwise be added to the next displacement of their group, even after
// its position has been set anew.
VX_VOID lens_displ_carry_reset(VX_VOID) { memset(s_displ_carry, 0, sizeof s_displ_carry); }

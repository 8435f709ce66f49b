// The exported lens command interface. A command packs its code and parameters
// into the shared parameter buffer and posts them to the camera task as one
// packet; an inquiry answers from the status mirror, a flag or a record.
#include "lens_cmd.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <mutex>

#include "camera_task.h"
#include "lens_records.h"

namespace {

// Room for code, parameters and terminator together. Packet holds one byte less, 63, so that
// post_locked can always put the terminator behind a full packet.
constexpr size_t kParamSize = 64;
constexpr VX_INT32 kSyntax = LENS_RES_SYNTAX_ERROR;
constexpr VX_INT32 kNotExec = LENS_RES_NOT_EXECUTABLE;
// kAck from the gate or from chkSpDrvParam means that the check passed, and the work goes on.
// kDone means that a packet was posted, a record changed or an inquiry answered. Neither says that
// the lens has moved.
constexpr VX_INT32 kAck = LENS_RES_ACK;
constexpr VX_INT32 kDone = LENS_RES_COMPLETION;

// Serialises command calls: held from the first write into ucParam until the
// packet is posted, so packets of different callers never mix.
std::mutex s_cmd_lock;
// Guarded by s_cmd_lock. A refused packet may stay in here: the next one overwrites it, and what
// lies behind the new terminator is not sent.
VX_UINT8 ucParam[kParamSize];

// The last ND value asked for; 3 (off) at load.
VX_UINT8 ucNdFilter_status = 3;

// The range checks of the callers see just this byte: 258 counts as 2, and -1 becomes 0xFF, which
// post_locked refuses.
VX_UINT8 low_byte(VX_INT32 v) { return static_cast<VX_UINT8>(v & 0xFF); }

// Code and parameters of one packet, as a command function assembles them.
struct Packet {
    // add does not test for room, so a new command must keep within these 63 bytes. The longest
    // packet built here is that of sp_drv_param, 3 + 12 = 15 bytes. Bytes from n on are not
    // initialised and must not be read.
    VX_UINT8 b[kParamSize - 1];
    size_t n = 0;
    // Deliberately usable as an implicit conversion: send({0x07, 0x02}) builds its Packet through
    // this constructor.
    Packet(std::initializer_list<VX_UINT8> bytes) {
        for (VX_UINT8 v : bytes) b[n++] = v;
    }
    Packet &add(VX_UINT8 v) {
        b[n++] = v;
        return *this;
    }
    // One nibble a byte, highest first: 8006 is 0x1F46 and goes out as 01 0F 04 06. A nibble byte
    // is at most 0x0F, so no value sent this way can be mistaken for the terminator.
    Packet &nibbles16_msb(VX_UINT16 v) {
        for (int shift = 12; shift >= 0; shift -= 4) add(static_cast<VX_UINT8>((v >> shift) & 0x0F));
        return *this;
    }
    // The same split with the lowest nibble first: 0x4000 goes out as 00 00 00 04. The order
    // belongs to the command, so the two forms cannot be exchanged.
    Packet &nibbles16_lsb(VX_UINT16 v) {
        for (int shift = 0; shift < 16; shift += 4) add(static_cast<VX_UINT8>((v >> shift) & 0x0F));
        return *this;
    }
    Packet &nibbles32_lsb(VX_UINT32 v) {
        for (int shift = 0; shift < 32; shift += 4) add(static_cast<VX_UINT8>((v >> shift) & 0x0F));
        return *this;
    }
};

// The gate on the lens state: the pattern without bits 21 to 25.
VX_INT32 chkCamCmdMsg(VX_UINT8 code) {
    // The OR poll succeeds when at least one masked bit is set. When none is, it fails and the
    // pattern counts as 0, which lets the state-dependent codes below pass.
    FLGPTN ptn = 0;
    if (pol_flg(g_flgid_lens_state, LENS_ST_OPE_MASK, TWF_ORW, &ptn) != E_OK) ptn = 0;
    if (code < 0x03 || code > 0xFC) return kSyntax;
    switch (code) {
    // Initialisation is refused only during a direct move. It still passes with
    // LENS_ST_INIT_FAILED set, so a failed initialisation can be asked for again while the codes
    // of the next group stay blocked.
    case 0x19:
        return ptn & (LENS_ST_ZOOM_DIRECT | LENS_ST_FOCUS_DIRECT | LENS_ST_ZF_DIRECT) ? kNotExec : kAck;
    // These need an initialised lens: while it initialises, or after that failed, the caller gets
    // kNotExec and nothing is posted. The state is looked at when posting, not when the camera
    // task takes the packet.
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x18:
    case 0x38:
    case 0x47:
    case 0x48:
    case 0x57:
    case 0x76:
    case 0x81:
    case 0x82:
    case 0x86:
        return ptn & (LENS_ST_INIT | LENS_ST_INIT_FAILED) ? kNotExec : kAck;
    // These pass in every lens state, among them the memory (0xB4) and special-drive (0xB0)
    // commands. A new command code must be entered in one of the groups, or the default refuses it
    // as a syntax error.
    case 0x03:
    case 0x04:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0E:
    case 0x10:
    case 0x35:
    case 0x39:
    case 0x43:
    case 0x44:
    case 0x4A:
    case 0x4B:
    case 0x4C:
    case 0x4E:
    case 0x83:
    case 0x89:
    case 0xAB:
    case 0xAC:
    case 0xB0:
    case 0xB1:
    case 0xB2:
    case 0xB3:
    case 0xB4:
    case 0xD6:
    case 0xF0:
    case 0xF1:
    case 0xF2:
    case 0xF3:
    case 0xF4:
    case 0xF5:
    case 0xF6:
    case 0xFC:
        return kAck;
    default:
        return kSyntax;
    }
}

// Moves the packet in ucParam (code, parameters, 0xFF) into a camera block
// and posts it. Called with the command lock held.
VX_INT32 sndCmdMsgToCam() {
    size_t n = 0;
    while (n < kParamSize && ucParam[n] != LENS_PKT_END) ++n;
    // n counts the bytes before the terminator. 0 means there is no code to send, kParamSize that
    // no terminator was found.
    if (n == 0 || n == kParamSize) return kSyntax;
    // Checked before a block is taken, so a refused command costs the pool nothing and needs no
    // release.
    const VX_INT32 check = chkCamCmdMsg(ucParam[0]);
    if (check != kAck) return check;
    VP p = nullptr;
    // By the ITRON rules get_mpf waits for a free block. The command lock is held meanwhile, so
    // other commands wait as well.
    if (get_mpf(g_mpfid_camera, &p) != E_OK) return kNotExec;
    printf("[kova]sndCmdMsgToCam 0x%02x 0x%02x ********************************************************\n", ucParam[0],
           ucParam[1]);
    auto *blk = static_cast<LensMsgBlock *>(p);
    lens_msg_header(blk, g_mpfid_camera);
    blk->au8Packet[LENS_PKT_ADDR] = LENS_ADDR_CMD;
    blk->au8Packet[LENS_PKT_KIND] = LENS_MSG_CMD;
    blk->au8Packet[LENS_PKT_CAT] = LENS_CAT_NORMAL;
    // Up to and including n, so that the terminator travels too: {0x07, 0x02} has n = 2 and three
    // bytes are copied, 07 02 FF. Each byte is cleared once it is copied.
    for (size_t i = 0; i <= n; ++i) {
        blk->au8Packet[LENS_PKT_CODE + i] = ucParam[i];
        ucParam[i] = 0;
    }
    // Once posted, the block belongs to the receiver and must not be touched here. If the mailbox
    // refuses it, it is still ours and has to go back, or the pool would be one block short for
    // good.
    if (snd_mbx(g_mbxid_camera, blk) != E_OK) {
        rel_mpf(g_mpfid_camera, blk);
        return kNotExec;
    }
    return kDone;
}

// Called with the command lock held.
VX_INT32 post_locked(const Packet &pkt) {
    // A parameter byte 0xFF would read as the terminator and post a cut
    // packet, so such a value is refused.
    for (size_t i = 0; i < pkt.n; ++i)
        if (pkt.b[i] == LENS_PKT_END) return kSyntax;
    memcpy(ucParam, pkt.b, pkt.n);
    ucParam[pkt.n] = LENS_PKT_END;
    return sndCmdMsgToCam();
}

// For callers that do not hold the command lock. Functions that already hold it must use
// post_locked, since std::mutex cannot be locked twice by the same thread.
VX_INT32 send(const Packet &pkt) {
    std::lock_guard<std::mutex> lk(s_cmd_lock);
    return post_locked(pkt);
}

// A variable-speed drive: the direction's high nibble with the speed (low
// byte, at most max) in the low nibble.
VX_INT32 send_var(VX_UINT8 code, VX_UINT8 direction, VX_INT32 speed, VX_UINT8 max) {
    // The limit is tested before direction and speed are merged, so the mask loses nothing. Tele
    // at speed 5 gives 0x20 | 5 = 0x25; a zoom speed of 8 exceeds its limit of 7 and is refused.
    const VX_UINT8 s = low_byte(speed);
    return s > max ? kSyntax : send({code, static_cast<VX_UINT8>(direction | (s & 0x0F))});
}

// The start-up zoom memory as the driver task stores it; under the command
// lock, so that the record sent is the one just set.
VX_INT32 post_memory_locked() {
    // Enable byte first, then the position in four nibbles. Enabled at 0x4000 the packet reads B4
    // 32 01 00 00 00 04.
    return post_locked(Packet{0xB4, 0x32, stMemZoom.ucMemZoomEnable}.nibbles16_lsb(stMemZoom.usMemZoomPos));
}

// ---- records of the back-focus and special-drive commands ----

constexpr VX_UINT8 kGroup2g = 0x14;
// In decimal the three group codes are 20, 30 and 40, the same numbers under which lens_bf_step5
// sets the drive counts of the vari, vr3g and comp groups.
constexpr VX_UINT8 kGroup3g = 0x1E;
constexpr VX_UINT8 kGroup4g = 0x28;

// kGroup4g is answered by the default branch, so a further group would read the comp position
// until it gets a case of its own.
VX_UINT32 ideal_pos(VX_UINT8 group) {
    switch (group) {
    case kGroup2g:
        return stCamInfo.u32VariPos;
    case kGroup3g:
        return stCamInfo.u32Vr3gPos;
    default:
        return stCamInfo.u32CompPos;
    }
}

// Step and pulse drives: {direction, value}; the record learns where the
// group stands before the packet is posted.
VX_INT32 sp_drive(VX_UINT8 sub, VX_UINT8 group, VX_UINT32 *record) {
    if (!record) return kSyntax;
    const VX_UINT8 dir = static_cast<VX_UINT8>(record[0] & 0xFF);
    // post_locked would refuse this byte too, but only after record[0] had been overwritten.
    // Refused here, the caller's record stays as it was.
    if (dir == LENS_PKT_END) return kSyntax;
    Packet pkt{0xB0, sub, group, dir};
    pkt.nibbles32_lsb(record[1]);
    // The direction is replaced by the position, even if send then refuses the packet. A caller
    // that uses the record again must set the direction anew.
    record[0] = ideal_pos(group);
    return send(pkt);
}

VX_INT32 sp_drv_param(VX_UINT8 group, const VX_UINT32 *record) {
    if (!record) return kSyntax;
    // The check gets the full words, but only the low 16 bits of each are sent. A pass is kAck and
    // is not returned: the answer to the caller is that of send.
    const VX_INT32 check = chkSpDrvParam(record[0], record[1], record[2]);
    if (check != kAck) return check;
    Packet pkt{0xB0, 0x0C, group};
    for (int i = 0; i < 3; ++i) pkt.nibbles16_lsb(static_cast<VX_UINT16>(record[i]));
    return send(pkt);
}

// A ten-point preset with record value 1 keeps the focus-group position in
// the point (index 0 is point 5) instead of posting.
VX_INT32 bf10_point(int point, bool stg, const VX_UINT32 *record) {
    if (!record) return kSyntax;
    // Only the low byte decides. With 1 nothing is posted and the gate on the lens state is not
    // asked.
    if ((record[0] & 0xFF) == 1) {
        const VX_UINT16 pos = static_cast<VX_UINT16>(stCamInfo.u32CompPos);
        // setBfVal writes the same points under this lock, so the two cannot interleave.
        std::lock_guard<std::mutex> lk(s_cmd_lock);
        auto &slot = stBF10Mem.astPoint[5 - point];
        (stg ? slot.u16Stg : slot.u16Inf) = pos;
        return kDone;
    }
    // Inf points use 0x30 to 0x34 and Stg points 0x35 to 0x39: point 3 gives 0x32 or 0x37.
    return send({0x82, static_cast<VX_UINT8>((stg ? 0x35 : 0x30) + point - 1)});
}

}  // namespace

extern "C" {

// ---- zoom and focus ----

VX_INT32 setZoomTeleStd(VX_VOID) { return send({0x07, 0x02}); }
VX_INT32 setZoomWideStd(VX_VOID) { return send({0x07, 0x03}); }
VX_INT32 setZoomTeleVar(VX_INT32 speed) { return send_var(0x07, 0x20, speed, 7); }
VX_INT32 setZoomWideVar(VX_INT32 speed) { return send_var(0x07, 0x30, speed, 7); }
VX_INT32 setZoomStop(VX_VOID) { return send({0x07, 0x00}); }
VX_INT32 setZoomForcedStop(VX_VOID) { return send({0x07, 0x40}); }
// No range is checked here: any 16-bit position fits the four nibbles and is passed on.
VX_INT32 setZoomDirect(VX_UINT16 position) { return send(Packet{0x47}.nibbles16_msb(position)); }
VX_INT32 setZoomDirectWithMag(VX_UINT16 magnification) { return send(Packet{0x76}.nibbles16_msb(magnification)); }
VX_INT32 setFocusFarStd(VX_VOID) { return send({0x08, 0x02}); }
VX_INT32 setFocusNearStd(VX_VOID) { return send({0x08, 0x03}); }
VX_INT32 setFocusFarVar(VX_INT32 speed) { return send_var(0x08, 0x20, speed, 14); }
VX_INT32 setFocusNearVar(VX_INT32 speed) { return send_var(0x08, 0x30, speed, 14); }
VX_INT32 setFocusStop(VX_VOID) { return send({0x08, 0x00}); }
VX_INT32 setFocusForcedStop(VX_VOID) { return send({0x08, 0x40}); }
VX_INT32 setFocusCompPlus(VX_VOID) { return send({0x08, 0x50}); }
VX_INT32 setFocusCompMinus(VX_VOID) { return send({0x08, 0x51}); }
VX_INT32 setFocusDirect(VX_UINT16 position) { return send(Packet{0x48}.nibbles16_msb(position)); }
VX_INT32 setModeAf(VX_VOID) { return send({0x38, 0x02}); }
VX_INT32 setModeMf(VX_VOID) { return send({0x38, 0x03}); }
VX_INT32 setAfModeAuto(VX_VOID) { return send({0x57, 0x00}); }
VX_INT32 setAfModeInterval(VX_VOID) { return send({0x57, 0x01}); }
VX_INT32 setAfModeZmTrig(VX_VOID) { return send({0x57, 0x03}); }

// One-push has no code of its own: it is made of the packets of setAfModeAuto and setModeMf, in
// this order. The answer is that of the second.
VX_INT32 setAfModeOnePush(VX_VOID) {
    send({0x57, 0x00});
    return send({0x38, 0x03});
}

VX_INT32 setOnePushAfTrig(VX_VOID) { return send({0x18, 0x01}); }

VX_INT32 setAfArea(VX_INT32 area) {
    const VX_UINT8 a = low_byte(area);
    return a > 13 ? kSyntax : send({0xB1, a});
}

VX_INT32 setLensInit(VX_VOID) { return send({0x19, 0x01}); }

// Two direct moves are posted, then the flag is set here rather than by the camera task. The
// answer is kAck whatever the posts returned, so it does not tell that they were taken.
VX_INT32 setMicroScopeOn(VX_VOID) {
    setZoomDirect(8006);
    setFocusDirect(20864);
    set_flg(g_flgid_lens_state, LENS_ST_MICROSCOPE);
    return kAck;
}

VX_INT32 setMicroScopeOff(VX_VOID) {
    // clr_flg keeps the bits set in its argument, hence the complement: just this bit goes. No
    // packet is posted, so the lens is not sent back to an earlier position.
    clr_flg(g_flgid_lens_state, ~LENS_ST_MICROSCOPE);
    return kAck;
}

// ---- digital zoom, ND filter, tilt, flicker and rate ----

VX_INT32 setDzoomOn(VX_VOID) { return send({0x06, 0x02}); }
VX_INT32 setDzoomOff(VX_VOID) { return send({0x06, 0x03}); }
VX_INT32 resetDzoom(VX_VOID) { return send({0x06, 0x41}); }
VX_INT32 setDzoomImpossible(VX_VOID) { return send({0x06, 0x50}); }
VX_INT32 setDzoomPossible(VX_VOID) { return send({0x06, 0x51}); }
VX_INT32 setDzoomMax(VX_INT32 max) { return send({0x86, low_byte(max)}); }

VX_INT32 setNdFilter(VX_INT32 value) {
    const VX_UINT8 v = low_byte(value);
    // Held from the comparison to the update, so two callers cannot both act on the old value.
    // After load, asking for 3 answers kDone without a packet; after an invalid 7, asking for 3
    // posts it.
    std::lock_guard<std::mutex> lk(s_cmd_lock);
    if (v == ucNdFilter_status) return kDone;
    // An invalid value is kept, so that the next 2 or 3 is always sent.
    if (v != 2 && v != 3) {
        ucNdFilter_status = v;
        return kSyntax;
    }
    // A valid one is kept only once posted: a refused post leaves the filter
    // where it was, so asking for the same value again must send it again.
    const VX_INT32 r = post_locked({0xF5, v});
    if (r == kDone) ucNdFilter_status = v;
    return r;
}

VX_INT32 setTiltCheckMode(VX_INT32 mode) {
    const VX_UINT8 m = low_byte(mode);
    return m == 2 || m == 3 ? send({0xF6, m}) : kSyntax;
}

VX_INT32 setFlicker60Hz(VX_VOID) { return send({0xF4, 0x00}); }
VX_INT32 setFlicker50Hz(VX_VOID) { return send({0xF4, 0x01}); }
VX_INT32 setfpschange(VX_INT32 index) { return send({0xFC, low_byte(index)}); }

// ---- memory ----

VX_INT32 setMemory(VX_UINT32 *record) {
    // The low byte of record[0] only selects the memory, and 0x32 is the one accepted. The values
    // sent come from stMemZoom, not from the record.
    if (!record || (record[0] & 0xFF) != 0x32) return kSyntax;
    std::lock_guard<std::mutex> lk(s_cmd_lock);
    return post_memory_locked();
}

VX_INT32 setMemZoomOn(VX_VOID) {
    const VX_UINT16 zoom = stCamInfo.u16ZoomPos;
    std::lock_guard<std::mutex> lk(s_cmd_lock);
    stMemZoom.ucMemZoomEnable = 1;
    // Positions above 0x4000 are stored as 0x4000: a zoom at 0x5000 is remembered as 0x4000.
    stMemZoom.usMemZoomPos = zoom > 0x4000 ? 0x4000 : zoom;
    return post_memory_locked();
}

VX_INT32 setMemZoomOff(VX_VOID) {
    std::lock_guard<std::mutex> lk(s_cmd_lock);
    // Only the enable is cleared. The stored position stays and is sent along, unlike in
    // resetMemZoom, which sets it to 0.
    stMemZoom.ucMemZoomEnable = 0;
    return post_memory_locked();
}

VX_INT32 resetMemZoom(VX_INT32 enable) {
    // Raised before the memory is changed and posted. This function does not take it down again.
    set_flg(g_flgid_lens_state, LENS_ST_SUSPEND);
    std::lock_guard<std::mutex> lk(s_cmd_lock);
    // Any non-zero low byte counts as 1, so 5 enables and 0x100 does not.
    stMemZoom.ucMemZoomEnable = low_byte(enable) != 0 ? 1 : 0;
    stMemZoom.usMemZoomPos = 0;
    return post_memory_locked();
}

// Shares the code 0xB4 with the zoom memory and differs in the second byte. lens_bf_mem is not
// changed here.
VX_INT32 setMemoryBfClear(VX_VOID) { return send({0xB4, 0x1E}); }

VX_INT32 setOrgAdjVal(VX_UINT32 *record) {
    // Both ends are allowed, a window of 320 on either side of 5888. The whole word is compared,
    // so a negative number stored in it is refused as too large.
    if (!record || record[0] < 5568 || record[0] > 6208) return kSyntax;
    std::lock_guard<std::mutex> lk(s_cmd_lock);
    stBF10Mem.u32VariOrg = record[0];
    // Nothing is posted, but the value takes effect on step 5: origin_disagrees expects the vari
    // edge within 256 of it, and inqMemory reports it.
    lens_bf_mem.vari_org = static_cast<VX_INT32>(record[0]);
    return kDone;
}

VX_INT32 setBfVal(VX_UINT32 *record) {
    if (!record) return kSyntax;
    std::lock_guard<std::mutex> lk(s_cmd_lock);
    // The record must hold five words, each with Inf in the low half and Stg in the high half:
    // 0x12345678 gives Inf 0x5678 and Stg 0x1234. The index is that of the array, so record[0] is
    // point 5, as in bf10_point.
    for (int i = 0; i < 5; ++i) {
        stBF10Mem.astPoint[i].u16Inf = static_cast<VX_UINT16>(record[i] & 0xFFFF);
        stBF10Mem.astPoint[i].u16Stg = static_cast<VX_UINT16>(record[i] >> 16);
    }
    return kDone;
}

// ---- back-focus adjustment ----

VX_INT32 setBfAdjOn(VX_VOID *) { return send({0x81, 0x02}); }
VX_INT32 setBfAdjOff(VX_VOID *) { return send({0x81, 0x03}); }
VX_INT32 setBfAdjAuto(VX_VOID *) { return send({0x81, 0x10}); }
VX_INT32 setBfAdjVariPlus(VX_VOID *) { return send({0x81, 0x40}); }
VX_INT32 setBfAdjVariMinus(VX_VOID *) { return send({0x81, 0x41}); }
VX_INT32 setBfAdjCompPlus(VX_VOID *) { return send({0x81, 0x50}); }
VX_INT32 setBfAdjCompMinus(VX_VOID *) { return send({0x81, 0x51}); }
VX_INT32 setBfAdjStep1(VX_VOID *) { return send({0x81, 0x30}); }
VX_INT32 setBfAdjStep2(VX_VOID *) { return send({0x81, 0x31}); }
VX_INT32 setBfAdjStep3(VX_VOID *) { return send({0x81, 0x32}); }
VX_INT32 setBfAdjStep4(VX_VOID *) { return send({0x81, 0x33}); }
VX_INT32 setBfAdjStep5(VX_VOID *) { return send({0x81, 0x34}); }
// Steps 6 and 7 exist only as entry points: they answer without posting anything.
VX_INT32 setBfAdjStep6(VX_VOID *) { return kNotExec; }
VX_INT32 setBfAdjStep7(VX_VOID *) { return kNotExec; }

VX_INT32 setBf10AdjOn(VX_VOID *) { return send({0x82, 0x02}); }
VX_INT32 setBf10AdjOff(VX_VOID *) { return send({0x82, 0x03}); }
VX_INT32 setBf10CompPlus(VX_VOID *) { return send({0x82, 0x50}); }
VX_INT32 setBf10CompMinus(VX_VOID *) { return send({0x82, 0x51}); }
VX_INT32 setBf10Bf1Inf(VX_UINT32 *record) { return bf10_point(1, false, record); }
VX_INT32 setBf10Bf2Inf(VX_UINT32 *record) { return bf10_point(2, false, record); }
VX_INT32 setBf10Bf3Inf(VX_UINT32 *record) { return bf10_point(3, false, record); }
VX_INT32 setBf10Bf4Inf(VX_UINT32 *record) { return bf10_point(4, false, record); }
VX_INT32 setBf10Bf5Inf(VX_UINT32 *record) { return bf10_point(5, false, record); }
VX_INT32 setBf10Bf1Stg(VX_UINT32 *record) { return bf10_point(1, true, record); }
VX_INT32 setBf10Bf2Stg(VX_UINT32 *record) { return bf10_point(2, true, record); }
VX_INT32 setBf10Bf3Stg(VX_UINT32 *record) { return bf10_point(3, true, record); }
VX_INT32 setBf10Bf4Stg(VX_UINT32 *record) { return bf10_point(4, true, record); }
VX_INT32 setBf10Bf5Stg(VX_UINT32 *record) { return bf10_point(5, true, record); }

// ---- special drive ----

VX_INT32 setSpecialDrvOn(VX_VOID *) { return send({0xB0, 0x02}); }
VX_INT32 setSpecialDrvOff(VX_VOID *) { return send({0xB0, 0x03}); }
// Step drives use sub-code 0x0B and pulse drives 0x0E; the record is read and written back as
// sp_drive describes.
VX_INT32 set2gStepDrv(VX_UINT32 *record) { return sp_drive(0x0B, kGroup2g, record); }
VX_INT32 set3gStepDrv(VX_UINT32 *record) { return sp_drive(0x0B, kGroup3g, record); }
VX_INT32 set4gStepDrv(VX_UINT32 *record) { return sp_drive(0x0B, kGroup4g, record); }
VX_INT32 set2gPulseDrv(VX_UINT32 *record) { return sp_drive(0x0E, kGroup2g, record); }
VX_INT32 set3gPulseDrv(VX_UINT32 *record) { return sp_drive(0x0E, kGroup3g, record); }
VX_INT32 set4gPulseDrv(VX_UINT32 *record) { return sp_drive(0x0E, kGroup4g, record); }
// The answer tells only that the request was posted. What was detected is read with inqLensPos,
// selector 9.
VX_INT32 set2gDetDrv(VX_VOID *) { return send({0xB0, 0x0D, kGroup2g}); }
VX_INT32 set3gDetDrv(VX_VOID *) { return send({0xB0, 0x0D, kGroup3g}); }
VX_INT32 set4gDetDrv(VX_VOID *) { return send({0xB0, 0x0D, kGroup4g}); }
VX_INT32 set2gDrvParam(VX_UINT32 *record) { return sp_drv_param(kGroup2g, record); }
VX_INT32 set3gDrvParam(VX_UINT32 *record) { return sp_drv_param(kGroup3g, record); }
VX_INT32 set4gDrvParam(VX_UINT32 *record) { return sp_drv_param(kGroup4g, record); }

VX_INT32 chkSpDrvParam(VX_UINT32 first, VX_UINT32 second, VX_UINT32 third) {
    (void)first;
    (void)third;
    // Only the low half of the second value is limited, as that is what sp_drv_param sends: 255
    // passes, 256 does not, and 0x10005 passes as 5.
    return (second & 0xFFFF) < 256 ? kAck : kSyntax;
}

VX_INT32 setAfEvalMeasure(VX_UINT32 *record) {
    if (!record) return kSyntax;
    const VX_UINT16 value = static_cast<VX_UINT16>(record[0]);
    const VX_UINT16 mode = static_cast<VX_UINT16>(record[1]);
    const VX_UINT16 speed = static_cast<VX_UINT16>(record[2]);
    // Tested after the cut to 16 bits, so the upper half of each record word is ignored.
    if (value < 1 || value > 950 || mode > 5 || speed > 14) return kSyntax;
    Packet pkt{0xB2};
    // Whole bytes here, low byte first: 950 is 0x03B6 and goes out as B6 03. Unlike nibbles, such
    // a byte can be 0xFF, so post_locked refuses 511 (0x01FF) although it lies in the range.
    for (VX_UINT16 v : {value, mode, speed})
        pkt.add(static_cast<VX_UINT8>(v & 0xFF)).add(static_cast<VX_UINT8>(v >> 8));
    return send(pkt);
}

// ---- inquiries ----

VX_INT32 inqZoomPos(VX_UINT16 *pos) {
    if (!pos) return kSyntax;
    *pos = stCamInfo.u16ZoomPos;
    return kDone;
}

VX_INT32 inqFocusPos(VX_UINT16 *pos) {
    if (!pos) return kSyntax;
    *pos = stCamInfo.u16FocusPos;
    return kDone;
}

VX_INT32 inq4gPos(VX_UINT16 *pos) {
    if (!pos) return kSyntax;
    *pos = static_cast<VX_UINT16>(stCamInfo.u32CompPos);
    return kDone;
}

VX_INT32 inq4gTiltPos(VX_UINT16 *pos1, VX_UINT16 *pos2, VX_UINT16 *pos3, VX_UINT16 *pos4) {
    // The pointers are tested together before the first write, so a null one leaves the other
    // outputs untouched.
    VX_UINT16 *out[] = {pos1, pos2, pos3, pos4};
    for (VX_UINT16 *p : out)
        if (!p) return kSyntax;
    for (int i = 0; i < 4; ++i) *out[i] = static_cast<VX_UINT16>(stCamInfo.au32TiltPos[i]);
    return kDone;
}

VX_INT32 inqZoomMag(VX_UINT32 *record) {
    if (!record) return kSyntax;
    // The words receive the bit patterns of the floats, optical first, and must be read back as
    // floats: as a 32-bit IEEE float, 1.0 appears as 0x3F800000, not as 1.
    const VX_FLOAT mag[2] = {stCamInfo.f32OptMag, stCamInfo.f32DigMag};
    memcpy(record, mag, sizeof mag);
    return kDone;
}

VX_INT32 inqLensPos(VX_UINT32 *record) {
    if (!record) return kSyntax;
    // record[0] is both selector and first result, so it must be set again before each call. An
    // unknown selector leaves the record as it was.
    switch (record[0] & 0xFF) {
    case 0:
        record[0] = stCamInfo.u32VariPos;
        record[1] = stCamInfo.u32Vr3gPos;
        record[2] = stCamInfo.u32CompPos;
        break;
    case 1:
        record[0] = stCamInfo.u16ZoomPos;
        record[1] = stCamInfo.u16ZoomWideEnd;
        record[2] = stCamInfo.u16ZoomDigEnd;
        break;
    case 2:
        record[0] = stCamInfo.u16FocusPos;
        record[1] = stCamInfo.u16FocusMin;
        record[2] = stCamInfo.u16FocusMax;
        break;
    case 9:  // origin-detect results of the special drive, in steps
        record[0] = stSpInfo.det_2g * 16;
        record[1] = stSpInfo.det_3g * 16;
        record[2] = stSpInfo.det_4g * 16;
        break;
    default:
        return kSyntax;
    }
    return kDone;
}

VX_INT32 inqFocusMode(VX_UINT8 *mode) {
    if (!mode) return kSyntax;
    // 2 and 3, the values setModeAf and setModeMf send, become 1 and 0. Any other value passes
    // unchanged.
    const VX_UINT8 m = stCamInfo.u8FocusMode;
    *mode = m == 2 ? 1 : m == 3 ? 0 : m;
    return kDone;
}

VX_INT32 inqAfMode(VX_UINT8 *mode) {
    if (!mode) return kSyntax;
    // Indexed by the values the setAfMode functions send: 0 (auto) reads as 1, 1 (interval) as 3
    // and 3 (zoom trigger) as 2.
    static const VX_UINT8 kAfModes[] = {1, 3, 4, 2};
    const VX_UINT8 m = stCamInfo.u8AfMode;
    *mode = m < 4 ? kAfModes[m] : m;
    return kDone;
}

VX_INT32 inqDzoomState(VX_UINT8 *state) {
    if (!state) return kSyntax;
    VX_UINT32 info = 0;
    inqLensInfo(&info);
    *state = info & LENS_ST_DZOOM_ON ? 1 : 0;
    return kDone;
}

VX_INT32 inqLensInfo(VX_UINT32 *info) {
    if (!info) return kSyntax;
    T_RFLG rflg = {0, 0};
    // Unlike the poll in chkCamCmdMsg, this reads the pattern without a condition or mask, so the
    // caller also sees the bits the gate leaves out.
    ref_flg(g_flgid_lens_state, &rflg);
    *info = rflg.flgptn;
    return kDone;
}

VX_INT32 inqLensAdjustInfo(VX_UINT16 *info) {
    if (!info) return kSyntax;
    T_RFLG rflg = {0, 0};
    // Here a caller follows the automatic adjustment: the running bit set by lens_bf_auto_start,
    // then the OK or NG bit set when it ends. Only the low 16 bits are reported.
    ref_flg(g_flgid_adjust, &rflg);
    *info = static_cast<VX_UINT16>(rflg.flgptn);
    return kDone;
}

VX_INT32 inqMotorState(VX_UINT8 *state) {
    if (!state) return kSyntax;
    FLGPTN ptn = 0;
    // The mask only decides whether the poll succeeds; with none of its bits set the state reads
    // 0. The answer is bits 2 to 4 of the pattern: 0x14 gives 5.
    if (pol_flg(g_flgid_drv_comm, 0x01C0007F, TWF_ORW, &ptn) != E_OK) ptn = 0;
    *state = static_cast<VX_UINT8>((ptn >> 2) & 0x07);
    return kDone;
}

VX_INT32 inqPiVal(VX_UINT32 *record) {
    if (!record) return kSyntax;
    for (int i = 0; i < 3; ++i) record[i] = stCamSp.au8PiVal[i];
    return kDone;
}

VX_INT32 inqMemZoom(VX_UINT32 *record) {
    if (!record) return kSyntax;
    record[0] = stMemZoom.ucMemZoomEnable;
    record[1] = stMemZoom.usMemZoomPos;
    return kDone;
}

VX_INT32 inqMemory(VX_UINT32 *record) {
    // The low byte must be 0x0B and is overwritten by the first result. The record needs room for
    // five words.
    if (!record || (record[0] & 0xFF) != 0x0B) return kSyntax;
    record[0] = static_cast<VX_UINT32>(lens_bf_mem.vari_org.load());
    record[1] = static_cast<VX_UINT32>(lens_bf_mem.comp_org.load());
    record[2] = static_cast<VX_UINT32>(lens_bf_mem.vr3g_org.load());
    // Widened through a signed 32-bit value so that the sign survives: an offset of -5 reads as
    // 0xFFFFFFFB, not 0x0000FFFB.
    record[3] = static_cast<VX_UINT32>(static_cast<VX_INT32>(lens_bf_mem.offset_wide.load()));
    record[4] = static_cast<VX_UINT32>(static_cast<VX_INT32>(lens_bf_mem.offset_tele.load()));
    return kDone;
}

VX_INT32 inqBFAdjustState(VX_UINT8 *state) {
    if (!state) return kSyntax;
    *state = lens_bf_mem.bf_valid;
    return kDone;
}

// Moves the zero point by half the 16-bit range and wraps: 32768 gives 0, 40000 gives 7232 and 0
// gives 32768.
VX_INT32 convUH(VX_INT32 value) { return (value - 32768) & 0xFFFF; }

VX_INT8 *get_version(VX_INT8 *buffer) {
    // The buffer must hold at least 14 bytes, 13 characters and the closing zero. A null buffer is
    // returned as null.
    if (buffer) strcpy(buffer, "liblens 0.7.0");
    return buffer;
}

}  // extern "C"

/*
 * Builds the messages that go to task mailboxes and packs the numbers they carry. lens_msg_post
 * takes a pool block, has lens_msg_header stamp it with that pool's id, copies the packet in and
 * sends it. From then on the block belongs to the receiver, which releases it to the stamped pool.
 * The byte helpers work by shifts, so they depend on neither the alignment of p nor the host's
 * byte order.
 */
#include "lens_msg.h"

#include <cstring>

const ID g_mbxid_camera = MBXID_CAMERA;
const ID g_mbxid_lens = MBXID_LENS;
const ID g_mbxid_drv_lens = MBXID_DRV_LENS;
const ID g_mpfid_vsync = MPFID_VSYNC;
const ID g_mpfid_camera = MPFID_CAMERA;
const ID g_mpfid_lens = MPFID_LENS;
const ID g_mpfid_drv_lens = MPFID_DRV_LENS;
const ID g_flgid_lens_state = FLGID_LENS_STATE;
const ID g_flgid_init = FLGID_INIT;
const ID g_flgid_drv_comm = FLGID_DRV_COMM;
const ID g_flgid_adjust = FLGID_ADJUST;
const ID g_flgid_lens_pi = FLGID_LENS_PI;

VX_VOID lens_msg_header(LensMsgBlock *blk, ID mpfid) {
    blk->pLink = nullptr;
    blk->u32Reserved = 0;
    blk->bReplyWanted = 0;
    blk->u32MpfId = static_cast<VX_UINT32>(mpfid);
}

ER lens_msg_post(ID mbxid, ID mpfid, const VX_UINT8 *packet, VX_UINT32 len) {
    VP p = nullptr;
    if (get_mpf(mpfid, &p) != E_OK) return E_ERR;
    auto *blk = static_cast<LensMsgBlock *>(p);
    lens_msg_header(blk, mpfid);
    memcpy(blk->au8Packet, packet, len);
    if (snd_mbx(mbxid, blk) != E_OK) {
        rel_mpf(mpfid, blk);
        return E_ERR;
    }
    return E_OK;
}

VX_UINT16 lens_get_le16(const VX_UINT8 *p) { return static_cast<VX_UINT16>(p[0] | (p[1] << 8)); }

VX_UINT32 lens_get_le32(const VX_UINT8 *p) {
    return static_cast<VX_UINT32>(p[0]) | (static_cast<VX_UINT32>(p[1]) << 8) | (static_cast<VX_UINT32>(p[2]) << 16) |
           (static_cast<VX_UINT32>(p[3]) << 24);
}

VX_VOID lens_put_le16(VX_UINT8 *p, VX_UINT16 v) {
    p[0] = static_cast<VX_UINT8>(v);
    p[1] = static_cast<VX_UINT8>(v >> 8);
}

VX_VOID lens_put_le32(VX_UINT8 *p, VX_UINT32 v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<VX_UINT8>(v >> (8 * i));
}

VX_UINT32 lens_get_nibbles(const VX_UINT8 *p, int n) {
    VX_UINT32 v = 0;
    // Walks from the last byte down so that p[0] ends up lowest: bytes 1, 2 with n = 2 give 0x21.
    for (int i = n - 1; i >= 0; --i) v = (v << 4) | (p[i] & 0x0F);
    return v;
}

VX_UINT16 lens_get_nibbles16(const VX_UINT8 *p) {
    VX_UINT32 v = 0;
    // Here p[0] ends up highest: bytes 1, 2, 3, 4 give 0x1234.
    for (int i = 0; i < 4; ++i) v = (v << 4) | (p[i] & 0x0F);
    return static_cast<VX_UINT16>(v);
}

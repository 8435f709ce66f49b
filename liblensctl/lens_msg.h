// The lens library's message block: a pool block carrying one VISCA-style
// packet, posted to a task's mailbox. Also the library's fixed identifiers and
// the flag bits that the tasks share.
#ifndef LENS_MSG_H
#define LENS_MSG_H

#include <stddef.h>

#include "lens_cmd.h"
#include "uitron.h"

#define LENS_MSG_BLOCK_SIZE   256  // camera, lens and driver pool blocks
#define LENS_VSYNC_BLOCK_SIZE 64   // vsync pool block
#define LENS_MSG_HEADER_SIZE  20
#define LENS_MSG_PACKET_SIZE  (LENS_MSG_BLOCK_SIZE - LENS_MSG_HEADER_SIZE)
#define LENS_MSG_COPY_SIZE    64  // packet bytes a forwarded block carries over

// The link word takes 8 bytes on every target, followed by a reserved word,
// so the reply byte, the pool id and the packet sit at the same offsets on the
// 32-bit board and on a 64-bit host. Every sender writes 0 to both words.
typedef struct LensMsgBlock {
    union {
        struct LensMsgBlock *pLink;
        VX_UINT8 au8LinkWord[8];
    };
    VX_UINT32 u32Reserved;
    VX_UINT8 bReplyWanted;  // 1: the receiver builds a reply packet
    VX_UINT8 au8Pad[3];
    VX_UINT32 u32MpfId;  // pool the receiver releases the block to
    VX_UINT8 au8Packet[LENS_MSG_PACKET_SIZE];
} LensMsgBlock;

static_assert(offsetof(LensMsgBlock, bReplyWanted) == 12, "reply byte at 12");
static_assert(offsetof(LensMsgBlock, u32MpfId) == 16, "pool id at 16");
static_assert(offsetof(LensMsgBlock, au8Packet) == LENS_MSG_HEADER_SIZE, "packet at 20");
static_assert(sizeof(LensMsgBlock) == LENS_MSG_BLOCK_SIZE, "one 256-byte pool block");

// Packet: address, kind, category, code, parameters, 0xFF.
#define LENS_PKT_ADDR  0
#define LENS_PKT_KIND  1
#define LENS_PKT_CAT   2
#define LENS_PKT_CODE  3
#define LENS_PKT_PARAM 4

#define LENS_ADDR_CMD   0x81  // every command and notify
#define LENS_ADDR_VSYNC 0x80  // the tick of the vsync thread
#define LENS_PKT_END    0xFF

typedef enum {
    LENS_MSG_CMD = 0x01,
    LENS_MSG_REP = 0x05,
    LENS_MSG_INQ = 0x09,
    LENS_MSG_NFY = 0x0A,
    LENS_MSG_QUIT = 0xFF,
} LensMsgKind;

#define LENS_CAT_NORMAL    0x04
#define LENS_CAT_BLOCK_INQ 0x7E

// Tasks, by task number.
#define TSKID_CAMERA   0
#define TSKID_LENS     1
#define TSKID_DRV_LENS 3

// Ids every module uses; fixed from load, so a thread started before the
// objects are created never reads a half-set id.
extern const ID g_mbxid_camera;
extern const ID g_mbxid_lens;
extern const ID g_mbxid_drv_lens;
extern const ID g_mpfid_vsync;
extern const ID g_mpfid_camera;
extern const ID g_mpfid_lens;
extern const ID g_mpfid_drv_lens;
extern const ID g_flgid_lens_state;
extern const ID g_flgid_init;
extern const ID g_flgid_drv_comm;
extern const ID g_flgid_adjust;
extern const ID g_flgid_lens_pi;

// Pool id of a block that belongs to no pool: releasing it frees nothing.
#define MPFID_NONE (-1)

// Init flag: each task's ready bit.
#define FLG_INIT_DRV_LENS 0x01U
#define FLG_INIT_LENS     0x02U
#define FLG_INIT_CAMERA   0x08U
#define FLG_INIT_ALL      0x0BU

// Lens-state flag bits.
#define LENS_ST_INIT             (1U << 0)
#define LENS_ST_ND_TRACK         (1U << 1)
#define LENS_ST_BF               (1U << 2)
#define LENS_ST_COMP_TEST        (1U << 3)
#define LENS_ST_VARI_TEST        (1U << 4)
#define LENS_ST_ZOOM             (1U << 5)
#define LENS_ST_DZOOM            (1U << 6)
#define LENS_ST_FOCUS            (1U << 7)
#define LENS_ST_NEAR_LIM         (1U << 8)
#define LENS_ST_ZOOM_DIRECT      (1U << 9)
#define LENS_ST_FOCUS_DIRECT     (1U << 10)
#define LENS_ST_ZF_DIRECT        (1U << 11)
#define LENS_ST_ONE_PUSH_TRIG    (1U << 12)
#define LENS_ST_ONE_PUSH         (1U << 13)
#define LENS_ST_INIT_FAILED      (1U << 14)  // the last initialisation gave up: the lens is not ready
#define LENS_ST_DZOOM_ON         (1U << 15)
#define LENS_ST_SPECIAL          (1U << 16)
#define LENS_ST_INIT_DONE        (1U << 17)
#define LENS_ST_MICROSCOPE       (1U << 18)
#define LENS_ST_BF10             (1U << 19)
#define LENS_ST_DZOOM_IMPOSSIBLE (1U << 20)
#define LENS_ST_IS_ALIGN         (1U << 26)
#define LENS_ST_RECALL           (1U << 27)
#define LENS_ST_AF_ACTIVE        (1U << 28)
#define LENS_ST_DZOOM_MODIFIED   (1U << 29)
#define LENS_ST_SUSPEND          (1U << 30)
// The bits that form the lens state when testing for any set bit (all but 21-25).
#define LENS_ST_OPE_MASK         0xFC1FFFFFU

// Fills a block's header as every sender does: link 0, no reply, its pool.
VX_VOID lens_msg_header(LensMsgBlock *blk, ID mpfid);
// Takes a block from the pool, fills its header and the packet bytes and posts
// it; a block that cannot be posted goes back to its pool.
ER lens_msg_post(ID mbxid, ID mpfid, const VX_UINT8 *packet, VX_UINT32 len);

// Little-endian fields of a packet's payload.
VX_UINT16 lens_get_le16(const VX_UINT8 *p);
VX_UINT32 lens_get_le32(const VX_UINT8 *p);
VX_VOID lens_put_le16(VX_UINT8 *p, VX_UINT16 v);
VX_VOID lens_put_le32(VX_UINT8 *p, VX_UINT32 v);
// Values carried one nibble a byte: n nibbles least significant first, or
// four most significant first.
VX_UINT32 lens_get_nibbles(const VX_UINT8 *p, int n);
VX_UINT16 lens_get_nibbles16(const VX_UINT8 *p);

#endif

// Kernel services of the lens library: event flags, mailboxes, fixed-size
// memory pools, tasks and sleeps, with the names and argument order of the
// uITRON 4.0 interface, over POSIX threads. Every object is a fixed static one
// named by its id; an id outside the tables below is refused.
#ifndef LENS_UITRON_H
#define LENS_UITRON_H

#include <pthread.h>

#include <atomic>

#include "vx_type.h"

typedef VX_INT32 ER;
typedef VX_INT32 ID;
typedef VX_UINT32 ATR;
typedef VX_INT32 PRI;
typedef VX_UINT32 FLGPTN;
typedef VX_UINT32 MODE;
typedef VX_UINT32 RELTIM;  // milliseconds
typedef VX_VOID *VP;
typedef VX_VOID *(*FP)(VX_VOID *);

#define E_OK    0
#define E_ERR   (-1)
#define E_TMOUT (-50)

// Flag wait modes.
#define TWF_ANDW 0x00U
#define TWF_ORW  0x02U

// Event flags (id 1 does not exist).
#define FLGID_LENS_STATE 0
#define FLGID_INIT       2
#define FLGID_DRV_COMM   3
#define FLGID_ADJUST     4
#define FLGID_LENS_PI    5

// Mailboxes (ids 2 and 4 do not exist) and their slot counts.
#define MBXID_CAMERA       0
#define MBXID_LENS         1
#define MBXID_DRV_LENS     3
#define MBX_CAMERA_SLOTS   16
#define MBX_LENS_SLOTS     8
#define MBX_DRV_LENS_SLOTS 16

// Memory pools (id 3 does not exist).
#define MPFID_VSYNC    0
#define MPFID_CAMERA   1
#define MPFID_LENS     2
#define MPFID_DRV_LENS 4

typedef struct {
    ATR flgatr;
    FLGPTN iflgptn;
} T_CFLG;

typedef struct {
    ID flgid;
    FLGPTN flgptn;
} T_RFLG;

typedef struct {
    ATR mbxatr;
    PRI maxmpri;
    VP mprihd;
} T_CMBX;

typedef struct {
    ATR mpfatr;
    VX_UINT32 blkcnt;
    VX_UINT32 blksz;
    VP mpf;
} T_CMPF;

// Only the entry is applied; priority and stack size are recorded for the board.
typedef struct {
    ATR tskatr;
    VP exinf;
    FP task;
    PRI itskpri;
    VX_UINT32 stksz;
    VP stk;
} T_CTSK;

// Pattern words of the five flags.
extern std::atomic<FLGPTN> g_flgptn_lens_state;
extern std::atomic<FLGPTN> g_flgptn_init;
extern std::atomic<FLGPTN> g_flgptn_drv_comm;
extern std::atomic<FLGPTN> g_flgptn_adjust;
extern std::atomic<FLGPTN> g_flgptn_lens_pi;

ER uitron_init(VX_VOID);
ER uitron_uninit(VX_VOID);

ER acre_flg(const T_CFLG *pk_cflg, ID flgid);
ER set_flg(ID flgid, FLGPTN setptn);
ER clr_flg(ID flgid, FLGPTN clrptn);  // clrptn names the bits to keep
ER wai_flg(ID flgid, FLGPTN waiptn, MODE wfmode, FLGPTN *p_flgptn);
ER pol_flg(ID flgid, FLGPTN waiptn, MODE wfmode, FLGPTN *p_flgptn);
ER ipol_flg(ID flgid, FLGPTN waiptn, MODE wfmode, FLGPTN *p_flgptn);
ER ref_flg(ID flgid, T_RFLG *pk_rflg);

ER acre_mbx(const T_CMBX *pk_cmbx, ID mbxid);
ER snd_mbx(ID mbxid, VP pk_msg);
ER rcv_mbx(ID mbxid, VP *ppk_msg);
// Leaves a block for the mailbox's receiver that rcv_mbx hands out once the
// ring is empty. It takes no ring slot and works whatever the status word,
// so a stop can reach a task whose ring or pool is full.
ER snd_mbx_last(ID mbxid, VP pk_msg);

ER acre_mpf(const T_CMPF *pk_cmpf, ID mpfid);
ER get_mpf(ID mpfid, VP *p_blk);
ER rel_mpf(ID mpfid, VP blk);

pthread_t acre_tsk(const T_CTSK *pk_ctsk);  // the thread handle is the task id
ER del_tsk(pthread_t tskid);                // joins; the join result
// Joins within tmout ms of the board clock; a task still running then stays
// joinable (ETIMEDOUT): its owner keeps what it uses and joins it later.
ER del_tsk_timed(pthread_t tskid, RELTIM tmout);
// The same for any thread, without the report: 0, or the join's error.
// A tmout of 0 only looks.
ER join_timed(pthread_t th, RELTIM tmout);
ER dly_tsk(RELTIM dlytim);
ER tslp_tsk(RELTIM tmout);

#endif

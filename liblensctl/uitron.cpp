// Kernel services: flags are atomic words, mailboxes are rings of block
// pointers under one mutex each, pools count heap blocks under one mutex each.
// A flag wait polls through the board clock; a receiver waits on its
// mailbox's semaphore, which every post rings, so an idle task costs nothing.
#include "uitron.h"

#include <semaphore.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "port_clock.h"

// 1 while the services run: posting and taking pool blocks need it.
static std::atomic<VX_UINT32> gs_libuitron_status{0};

// These words are visible outside this file, so code that includes the header can read or change a
// pattern without going through set_flg or clr_flg. They are atomic, so each single operation on
// them stays whole.
std::atomic<FLGPTN> g_flgptn_lens_state{0};
std::atomic<FLGPTN> g_flgptn_init{0};
std::atomic<FLGPTN> g_flgptn_drv_comm{0};
std::atomic<FLGPTN> g_flgptn_adjust{0};
std::atomic<FLGPTN> g_flgptn_lens_pi{0};

namespace {

// The time wai_flg sleeps between two looks. A pattern that comes and goes within one such sleep
// is not seen by the waiter, so a bit has to stay set until it has been noticed.
constexpr RELTIM kFlagPollMs = 10;
// A receiver's wait has no end; it wakes this often only to look again.
constexpr time_t kMbxWaitSec = 3600;

// Turns an id into its word, or null with a message that names the calling service. The words are
// static, so the pointer never goes stale and nothing has to be released.
std::atomic<FLGPTN> *flag_word(ID flgid, const char *service) {
    switch (flgid) {
    case FLGID_LENS_STATE:
        return &g_flgptn_lens_state;
    case FLGID_INIT:
        return &g_flgptn_init;
    case FLGID_DRV_COMM:
        return &g_flgptn_drv_comm;
    case FLGID_ADJUST:
        return &g_flgptn_adjust;
    case FLGID_LENS_PI:
        return &g_flgptn_lens_pi;
    default:
        printf("[kova]%s:ID ERROR!!!!!!!!!!\n", service);
        return nullptr;
    }
}

// Bits 0 or an unknown mode count as met, so that a wait on them returns at once.
bool flag_met(FLGPTN ptn, FLGPTN waiptn, MODE wfmode) {
    if (waiptn == 0) return true;
    // With ptn 0x2 and waiptn 0x6, the AND mode is not met (0x2 is not 0x6) while the OR mode is.
    if (wfmode == TWF_ANDW) return (ptn & waiptn) == waiptn;
    if (wfmode == TWF_ORW) return (ptn & waiptn) != 0;
    return true;
}

// The shared body of pol_flg and ipol_flg: one look without sleeping, where E_TMOUT means that the
// pattern is not met right now.
ER poll_flag(ID flgid, FLGPTN waiptn, MODE wfmode, FLGPTN *p_flgptn, const char *service) {
    std::atomic<FLGPTN> *w = flag_word(flgid, service);
    if (!w) return E_ERR;
    // Stricter than wai_flg, which lets these arguments through as met. The refusal comes before
    // the pattern is written, so *p_flgptn is left untouched on E_ERR.
    if (waiptn == 0 || (wfmode != TWF_ANDW && wfmode != TWF_ORW)) {
        printf("[kova]%s:PARAMETER ERROR!!!!!!!!!!\n", service);
        return E_ERR;
    }
    // Loaded once, so that the pattern reported to the caller is the same one the result was
    // judged on.
    const FLGPTN ptn = w->load();
    if (p_flgptn) *p_flgptn = ptn;
    return flag_met(ptn, waiptn, wfmode) ? E_OK : E_TMOUT;
}

// ---- mailboxes ----
VP mbx_camera[MBX_CAMERA_SLOTS];
VP mbx_lens[MBX_LENS_SLOTS];
VP mbx_lens_drv[MBX_DRV_LENS_SLOTS];
pthread_mutex_t mutex_mbx_camera = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t mutex_mbx_lens = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t mutex_mbx_lens_drv = PTHREAD_MUTEX_INITIALIZER;

// A first-in, first-out ring of pointers; it does not own the blocks they point to. rd is the
// oldest block and wr the next free slot, both from 0 to slots - 1. They are equal when the ring
// is empty and also when it is full, so cnt has to tell the two apart.
struct Mailbox {
    Mailbox(VP *slot_, int slots_, const char *name_, pthread_mutex_t *lock_)
        : slot(slot_), slots(slots_), name(name_), lock(lock_) {
        sem_init(&bell, 0, 0);
    }
    VP *slot;
    int slots;
    const char *name;
    pthread_mutex_t *lock;
    int rd = 0;
    int wr = 0;
    // Changed under the lock; the receiver reads it without.
    std::atomic<int> cnt{0};
    // A single place beside the ring, not a queue: a second snd_mbx_last before the receiver took
    // the first replaces it.
    std::atomic<VP> last{nullptr};
    // Rung once per post, after the block is in: a receiver that found the
    // ring empty and then waits sees every post made since.
    sem_t bell;
};

void ring(Mailbox *m) { sem_post(&m->bell); }

void wait_bell(Mailbox *m) {
    timespec dl;
    port_clock_gettime(CLOCK_REALTIME, &dl);
    // The deadline is a point in time, not a duration: with the clock at 1000 s it becomes 4600 s.
    dl.tv_sec += kMbxWaitSec;
    port_sem_timedwait(&m->bell, &dl);  // time-outs and interruptions just look again
}

// The slot count given here must be the length of the array, because rd and wr wrap on it.
Mailbox s_mbx_camera{mbx_camera, MBX_CAMERA_SLOTS, "MBXID_CAMERA", &mutex_mbx_camera};
Mailbox s_mbx_lens{mbx_lens, MBX_LENS_SLOTS, "MBXID_LENS", &mutex_mbx_lens};
Mailbox s_mbx_lens_drv{mbx_lens_drv, MBX_DRV_LENS_SLOTS, "MBXID_DRV_LENS", &mutex_mbx_lens_drv};

// Unlike flag_word this prints nothing for an unknown id; the callers turn the null into E_ERR.
Mailbox *mailbox(ID mbxid) {
    switch (mbxid) {
    case MBXID_CAMERA:
        return &s_mbx_camera;
    case MBXID_LENS:
        return &s_mbx_lens;
    case MBXID_DRV_LENS:
        return &s_mbx_lens_drv;
    default:
        return nullptr;
    }
}

// ---- pools ----
pthread_mutex_t mutex_vsync = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t mutex_camera = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t mutex_lens = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t mutex_lens_drv = PTHREAD_MUTEX_INITIALIZER;

// Only a limit on how many blocks are out at once: the memory itself comes from the heap, and no
// list of blocks is kept.
struct Pool {
    const char *name;
    pthread_mutex_t *lock;
    // Zero until acre_mpf fills it in, so get_mpf on a pool not yet created is refused (0 in use
    // is not below 0).
    VX_UINT32 blkcnt = 0;
    VX_UINT32 blksz = 0;
    VX_UINT32 curcnt = 0;  // blocks in use
};

Pool que_vsync{"MPFID_VSYNC", &mutex_vsync};
Pool que_camera{"MPFID_CAMERA", &mutex_camera};
Pool que_lens{"MPFID_LENS", &mutex_lens};
Pool que_lens_drv{"MPFID_DRV_LENS", &mutex_lens_drv};

Pool *pool(ID mpfid) {
    switch (mpfid) {
    case MPFID_VSYNC:
        return &que_vsync;
    case MPFID_CAMERA:
        return &que_camera;
    case MPFID_LENS:
        return &que_lens;
    case MPFID_DRV_LENS:
        return &que_lens_drv;
    default:
        return nullptr;
    }
}

}  // namespace

ER uitron_init(VX_VOID) {
    gs_libuitron_status = 1;
    return E_OK;
}

// Frees and empties nothing. rcv_mbx and rel_mpf do not look at the status, so tasks can still
// drain their rings and give blocks back afterwards.
ER uitron_uninit(VX_VOID) {
    gs_libuitron_status = 0;
    return E_OK;
}

// ---- event flags ----

ER acre_flg(const T_CFLG *pk_cflg, ID flgid) {
    (void)pk_cflg;  // a created flag always starts at pattern 0
    std::atomic<FLGPTN> *w = flag_word(flgid, "acre_flg");
    if (!w) return E_ERR;
    w->store(0);
    return E_OK;
}

ER set_flg(ID flgid, FLGPTN setptn) {
    std::atomic<FLGPTN> *w = flag_word(flgid, "set_flg");
    if (!w) return E_ERR;
    // One atomic step, so bits set by two tasks at once are both kept. Nobody is woken: a task in
    // wai_flg sees the bit at its next look.
    w->fetch_or(setptn);
    return E_OK;
}

ER clr_flg(ID flgid, FLGPTN clrptn) {
    std::atomic<FLGPTN> *w = flag_word(flgid, "clr_flg");
    if (!w) return E_ERR;
    // The argument is a mask of bits that survive: to drop bit 0x2 from 0x7, pass ~0x2, which
    // leaves 0x5. Passing 0x2 itself would leave only that bit.
    w->fetch_and(clrptn);
    return E_OK;
}

// Has no time limit, and leaves the bits set when it returns; a caller that wants them gone clears
// them with clr_flg.
ER wai_flg(ID flgid, FLGPTN waiptn, MODE wfmode, FLGPTN *p_flgptn) {
    std::atomic<FLGPTN> *w = flag_word(flgid, "wai_flg");
    if (!w) return E_ERR;
    for (;;) {
        const FLGPTN ptn = w->load();
        if (p_flgptn) *p_flgptn = ptn;
        if (flag_met(ptn, waiptn, wfmode)) return E_OK;
        tslp_tsk(kFlagPollMs);
    }
}

ER pol_flg(ID flgid, FLGPTN waiptn, MODE wfmode, FLGPTN *p_flgptn) {
    return poll_flag(flgid, waiptn, wfmode, p_flgptn, "pol_flg");
}

ER ipol_flg(ID flgid, FLGPTN waiptn, MODE wfmode, FLGPTN *p_flgptn) {
    return poll_flag(flgid, waiptn, wfmode, p_flgptn, "ipol_flg");
}

ER ref_flg(ID flgid, T_RFLG *pk_rflg) {
    std::atomic<FLGPTN> *w = flag_word(flgid, "ref_flg");
    if (!w) return E_ERR;
    // A null pk_rflg is accepted; the call then only checks the id.
    if (pk_rflg) {
        pk_rflg->flgid = flgid;
        pk_rflg->flgptn = w->load();
    }
    return E_OK;
}

// ---- mailboxes ----

ER acre_mbx(const T_CMBX *pk_cmbx, ID mbxid) {
    (void)pk_cmbx;  // a created mailbox always starts empty
    Mailbox *m = mailbox(mbxid);
    if (!m) return E_ERR;
    for (int i = 0; i < m->slots; ++i) printf("%d ", static_cast<int>(reinterpret_cast<intptr_t>(m->slot[i])));
    printf("\n");
    if (pthread_mutex_init(m->lock, nullptr) != 0) return E_ERR;
    pthread_mutex_lock(m->lock);
    // Only the pointers are dropped. A block still in the ring is not freed and stays counted in
    // its pool until rel_mpf.
    for (int i = 0; i < m->slots; ++i) m->slot[i] = nullptr;
    m->rd = 0;
    m->wr = 0;
    m->cnt = 0;
    m->last = nullptr;
    // Takes back the rings of earlier posts, which would otherwise wake the receiver for blocks
    // that are no longer there.
    while (sem_trywait(&m->bell) == 0) {}
    pthread_mutex_unlock(m->lock);
    return E_OK;
}

// Never waits for room: a full ring is an error at once. On E_ERR the block was not stored, so it
// is still the sender's to release.
ER snd_mbx(ID mbxid, VP pk_msg) {
    Mailbox *m = mailbox(mbxid);
    if (!m) return E_ERR;
    if (gs_libuitron_status == 0) {
        printf("[kova]%s ERROR\n", "snd_mbx");
        return E_ERR;
    }
    if (pthread_mutex_lock(m->lock) != 0) return E_ERR;
    const bool full = m->cnt >= m->slots;
    if (!full) {
        m->slot[m->wr] = pk_msg;
        // In a ring of 8 slots, wr goes from 7 back to 0.
        m->wr = (m->wr + 1) % m->slots;
        ++m->cnt;
    }
    pthread_mutex_unlock(m->lock);
    if (full) {
        printf("%s : %s enq error!!!!!!\n", "snd_mbx", m->name);
        return E_ERR;
    }
    // Rung after the unlock, so the woken receiver does not run straight into a lock still held
    // here.
    ring(m);
    return E_OK;
}

ER snd_mbx_last(ID mbxid, VP pk_msg) {
    Mailbox *m = mailbox(mbxid);
    if (!m) return E_ERR;
    m->last = pk_msg;
    // Must follow the store: a receiver woken earlier could find nothing and go back to a wait of
    // up to an hour.
    ring(m);
    return E_OK;
}

ER rcv_mbx(ID mbxid, VP *ppk_msg) {
    Mailbox *m = mailbox(mbxid);
    if (!m || !ppk_msg) return E_ERR;
    // One receiver per mailbox: a count seen non-zero stays so until it takes the block.
    while (m->cnt == 0) {
        // The exchange empties the place in the same step, so the block is handed out once. It is
        // looked at only while the ring is empty, so blocks queued before it go first.
        if (VP last = m->last.exchange(nullptr)) {
            *ppk_msg = last;
            return E_OK;
        }
        // A block taken without waiting leaves its ring in the semaphore, so this may return at
        // once with nothing new; the loop then simply looks again.
        wait_bell(m);
    }
    if (pthread_mutex_lock(m->lock) != 0) return E_ERR;
    *ppk_msg = m->slot[m->rd];
    m->rd = (m->rd + 1) % m->slots;
    --m->cnt;
    pthread_mutex_unlock(m->lock);
    return E_OK;
}

// ---- memory pools ----

ER acre_mpf(const T_CMPF *pk_cmpf, ID mpfid) {
    Pool *p = pool(mpfid);
    if (!p || !pk_cmpf) return E_ERR;
    if (pthread_mutex_init(p->lock, nullptr) != 0) {
        printf("[kova]%s :pthread_mutex_init() failed.\n", "acre_mpf");
        return E_ERR;
    }
    pthread_mutex_lock(p->lock);
    p->blkcnt = pk_cmpf->blkcnt;
    p->blksz = pk_cmpf->blksz;
    p->curcnt = 0;
    pthread_mutex_unlock(p->lock);
    return E_OK;
}

ER get_mpf(ID mpfid, VP *p_blk) {
    Pool *p = pool(mpfid);
    if (!p || !p_blk) return E_ERR;
    if (gs_libuitron_status == 0) {
        printf("[kova]%s ERROR\n", "get_mpf");
        return E_ERR;
    }
    if (pthread_mutex_lock(p->lock) != 0) {
        printf("[kova]%s[%s] : pthread_mutex_lock() failed.\n", "get_mpf", p->name);
        return E_ERR;
    }
    const VX_UINT32 blkcnt = p->blkcnt;
    const VX_UINT32 curcnt = p->curcnt;
    const VX_UINT32 blksz = p->blksz;
    // Reserves the place under the lock, before the memory exists. With blkcnt 4, a curcnt of 3
    // becomes 4 and the next caller is refused.
    if (curcnt < blkcnt) ++p->curcnt;
    if (pthread_mutex_unlock(p->lock) != 0) {
        printf("[kova]%s[%s] : pthread_mutex_unlock() failed.\n", "get_mpf", p->name);
        return E_ERR;
    }
    if (curcnt >= blkcnt) {
        printf("[kova]%s[%s] : cnt error!!!!!! cnt[%d] curcnt[%d]\n", "get_mpf", p->name, static_cast<int>(blkcnt),
               static_cast<int>(curcnt));
        return E_ERR;
    }
    // Allocated outside the lock, since the place is already reserved. The block comes
    // zero-filled.
    VP blk = calloc(1, blksz);
    if (!blk) {
        // Gives the reserved place back, or the pool would stay one block smaller.
        pthread_mutex_lock(p->lock);
        --p->curcnt;
        pthread_mutex_unlock(p->lock);
        printf("[kova]%s[%s] : malloc error!!!!!!\n", "get_mpf", p->name);
        return E_ERR;
    }
    *p_blk = blk;
    return E_OK;
}

// mpfid must be the pool the block was taken from, as the block carries no mark of it. Once the id
// is accepted the block is gone, even if E_ERR follows.
ER rel_mpf(ID mpfid, VP blk) {
    Pool *p = pool(mpfid);
    if (!p) return E_ERR;
    free(blk);
    if (pthread_mutex_lock(p->lock) != 0) {
        printf("[kova]%s : pthread_mutex_lock() failed.\n", "rel_mpf");
        return E_ERR;
    }
    // The test keeps the unsigned count from wrapping to its largest value, after which get_mpf
    // would refuse every request. A block taken before acre_mpf reset the count can arrive here at
    // 0.
    if (p->curcnt > 0) --p->curcnt;
    if (pthread_mutex_unlock(p->lock) != 0) {
        printf("[kova]%s : pthread_mutex_unlock() failed.\n", "rel_mpf");
        return E_ERR;
    }
    return E_OK;
}

// ---- tasks and time ----

pthread_t acre_tsk(const T_CTSK *pk_ctsk) {
    pthread_t th = pthread_t();
    // The entry is started with a null argument; exinf is not passed on. A missing entry ends in
    // the same message as a failed create.
    if (!pk_ctsk || !pk_ctsk->task || pthread_create(&th, nullptr, pk_ctsk->task, nullptr) != 0) {
        printf("[kova]%s :pthread_create() failed.\n", "acre_tsk");
        return pthread_t();
    }
    printf("[kova]thread: %p\n", reinterpret_cast<void *>(th));
    return th;
}

namespace {

// Hands r back unchanged, so callers of del_tsk and del_tsk_timed get 0 or a positive errno value,
// not E_ERR.
ER report_join(pthread_t tskid, int r) {
    const char *what;
    switch (r) {
    case 0:
        what = "The thread joined successfully";
        break;
    case ESRCH:
        what = "No thread with given ID is found";
        break;
    case EINVAL:
        what = "The thread is not joinable";
        break;
    case EDEADLK:
        what = "Deadlock detected";
        break;
    case ETIMEDOUT:
        what = "The thread did not end in time and is left running";
        break;
    default:
        what = "Error occurred when joining the thread";
        break;
    }
    printf("[kova]TSKID:%p %s\n", reinterpret_cast<void *>(tskid), what);
    return r;
}

}  // namespace

ER del_tsk(pthread_t tskid) {
    // A task that was never created has no handle to join.
    return report_join(tskid, tskid == pthread_t() ? ESRCH : pthread_join(tskid, nullptr));
}

// Looks first and sleeps after, so a tmout of 3 gives four looks with three sleeps of 1 ms between
// them.
ER join_timed(pthread_t th, RELTIM tmout) {
    if (th == pthread_t()) return ESRCH;
    for (RELTIM waited = 0;; ++waited) {
        const int r = pthread_tryjoin_np(th, nullptr);
        // EBUSY means the thread still runs; any other result, success included, ends the wait.
        if (r != EBUSY) return r;
        if (waited >= tmout) break;
        tslp_tsk(1);
    }
    return ETIMEDOUT;  // still joinable: the caller keeps it and tries again
}

ER del_tsk_timed(pthread_t tskid, RELTIM tmout) { return report_join(tskid, join_timed(tskid, tmout)); }

ER dly_tsk(RELTIM dlytim) {
    port_usleep(static_cast<unsigned long>(dlytim) * 1000UL);
    return E_OK;
}

ER tslp_tsk(RELTIM tmout) {
    port_usleep(static_cast<unsigned long>(tmout) * 1000UL);
    return E_OK;
}

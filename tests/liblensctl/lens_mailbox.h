// Emptying a lens library mailbox that no task serves: for the tests, the
// benchmarks and the fuzz harness, which post through the library's commands
// without the task that would take the blocks.
#ifndef LENS_MAILBOX_H
#define LENS_MAILBOX_H

#include "camera_task.h"

// Takes every block queued in the mailbox, hands it to take, then releases it
// to its pool. A last block marks the end of the ring, so blocks posted
// meanwhile are left for the next drain.
template <class Take>
void drain_mailbox(ID mbxid, Take take) {
    static LensMsgBlock end_mark;
    snd_mbx_last(mbxid, &end_mark);
    for (;;) {
        VP p = nullptr;
        if (rcv_mbx(mbxid, &p) != E_OK || p == &end_mark) return;
        auto *blk = static_cast<LensMsgBlock *>(p);
        take(static_cast<const LensMsgBlock *>(blk));
        rel_mpf(static_cast<ID>(blk->u32MpfId), blk);
    }
}

// The same, the blocks dropped.
inline void drain_mailbox(ID mbxid) {
    drain_mailbox(mbxid, [](const LensMsgBlock *) {});
}

#endif

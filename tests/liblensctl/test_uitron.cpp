// Kernel services: flags, mailboxes, pools, tasks and sleeps.
#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "lens_test_util.h"
#include "port_clock.h"

namespace {

// Index 16 is the spare: the largest mailbox holds 16 blocks, so g_blocks[0] to [15] fill it and
// the seventeenth is the post that must be refused. The tests compare addresses, not contents.
LensMsgBlock g_blocks[17];

using KernelServices = LensCore;

// Each row's call runs with stdout captured, and both its result and its exact output must match;
// an empty line means that nothing may be printed. Not every row is a refusal: wai_flg answers a
// zero pattern or mode 1 with E_OK, where pol_flg answers E_ERR.
TEST_F(KernelServices, RefusalsGiveTheirResultAndLine) {
    struct Case {
        const char *what;
        std::function<ER()> call;
        ER result;
        const char *line;
    };
    // ptn and blk only give the calls somewhere to write. They are captured by reference, so they
    // are declared before the table that uses them.
    FLGPTN ptn = 0;
    VP blk = nullptr;
    const T_CFLG cflg = {3, 0};
    const T_CMBX cmbx = {1, 1, nullptr};
    const T_CMPF cmpf = {0, 4, 256, nullptr};
    // The rows run in order on one fixture, and the accepted acre_mbx row really re-creates the
    // lens mailbox. Its line has one 0 for each of that mailbox's 8 slots.
    const Case cases[] = {
        {"set_flg id 1", [] { return set_flg(1, 1); }, E_ERR, "[kova]set_flg:ID ERROR!!!!!!!!!!\n"},
        {"clr_flg id 6", [] { return clr_flg(6, 0); }, E_ERR, "[kova]clr_flg:ID ERROR!!!!!!!!!!\n"},
        {"acre_flg id 1", [&] { return acre_flg(&cflg, 1); }, E_ERR, "[kova]acre_flg:ID ERROR!!!!!!!!!!\n"},
        {"wai_flg id 1", [&] { return wai_flg(1, 1, TWF_ANDW, &ptn); }, E_ERR, "[kova]wai_flg:ID ERROR!!!!!!!!!!\n"},
        {"pol_flg id 1", [&] { return pol_flg(1, 1, TWF_ANDW, &ptn); }, E_ERR, "[kova]pol_flg:ID ERROR!!!!!!!!!!\n"},
        {"ipol_flg id -1", [&] { return ipol_flg(-1, 1, TWF_ORW, &ptn); }, E_ERR,
         "[kova]ipol_flg:ID ERROR!!!!!!!!!!\n"},
        {"ref_flg id 1",
         [] {
             T_RFLG r;
             return ref_flg(1, &r);
         },
         E_ERR, "[kova]ref_flg:ID ERROR!!!!!!!!!!\n"},
        {"pol_flg bits 0", [&] { return pol_flg(FLGID_INIT, 0, TWF_ANDW, &ptn); }, E_ERR,
         "[kova]pol_flg:PARAMETER ERROR!!!!!!!!!!\n"},
        {"pol_flg mode 1", [&] { return pol_flg(FLGID_INIT, 1, 1, &ptn); }, E_ERR,
         "[kova]pol_flg:PARAMETER ERROR!!!!!!!!!!\n"},
        {"ipol_flg mode 3", [&] { return ipol_flg(FLGID_INIT, 1, 3, &ptn); }, E_ERR,
         "[kova]ipol_flg:PARAMETER ERROR!!!!!!!!!!\n"},
        {"wai_flg bits 0 returns at once", [&] { return wai_flg(FLGID_INIT, 0, TWF_ANDW, &ptn); }, E_OK, ""},
        {"wai_flg mode 1 returns at once", [&] { return wai_flg(FLGID_INIT, 0x08, 1, &ptn); }, E_OK, ""},
        {"acre_mbx id 2", [&] { return acre_mbx(&cmbx, 2); }, E_ERR, ""},
        {"acre_mbx prints its emptied ring", [&] { return acre_mbx(&cmbx, MBXID_LENS); }, E_OK, "0 0 0 0 0 0 0 0 \n"},
        {"snd_mbx id 2", [] { return snd_mbx(2, &g_blocks[0]); }, E_ERR, ""},
        {"rcv_mbx id 4", [&] { return rcv_mbx(4, &blk); }, E_ERR, ""},
        {"acre_mpf id 3", [&] { return acre_mpf(&cmpf, 3); }, E_ERR, ""},
        {"get_mpf id 3", [&] { return get_mpf(3, &blk); }, E_ERR, ""},
        {"rel_mpf id 3 frees nothing", [] { return rel_mpf(3, &g_blocks[0]); }, E_ERR, ""},
        {"del_tsk of no task", [] { return del_tsk(pthread_t()); }, ESRCH,
         "[kova]TSKID:(nil) No thread with given ID is found\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ER r = 0;
        // The call happens inside the capture, so this check has to come before the one on r.
        EXPECT_EQ(stdout_of([&] { r = c.call(); }), c.line);
        EXPECT_EQ(r, c.result);
    }
}

TEST_F(KernelServices, FlagsSetClearAndPoll) {
    // 0x05 & ~0x04 leaves 0x01: the bit outside the mask goes, the other stays.
    set_flg(FLGID_INIT, 0x05);
    clr_flg(FLGID_INIT, ~0x04U);  // the mask names the bits to keep
    T_RFLG ref = {0, 0};
    ASSERT_EQ(ref_flg(FLGID_INIT, &ref), E_OK);
    EXPECT_EQ(ref.flgid, FLGID_INIT);
    EXPECT_EQ(ref.flgptn, 0x01U);

    struct Case {
        FLGPTN set;
        MODE mode;
        ER result;
    };
    // Each pattern is polled against 0x0B. TWF_ANDW needs all three bits, so 0x03 times out and
    // 0xFF passes; TWF_ORW needs one of them, so 0x04 (0x04 & 0x0B = 0) times out and 0x08 passes.
    const Case cases[] = {
        {0x00, TWF_ANDW, E_TMOUT}, {0x03, TWF_ANDW, E_TMOUT}, {0x0B, TWF_ANDW, E_OK},
        {0xFF, TWF_ANDW, E_OK},    {0x04, TWF_ORW, E_TMOUT},  {0x08, TWF_ORW, E_OK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.set);
        // A mask of 0 keeps no bit. Without this, set_flg would add to the previous row's bits,
        // and the 0x04 row would still see 0xFF.
        clr_flg(FLGID_INIT, 0);
        set_flg(FLGID_INIT, c.set);
        // No row sets 0xDEAD, so a poll that times out without writing the pattern would show.
        FLGPTN seen = 0xDEAD;
        EXPECT_EQ(pol_flg(FLGID_INIT, 0x0B, c.mode, &seen), c.result);
        EXPECT_EQ(seen, c.set);  // written whether met or not
    }
    // The flag still holds 0x08 from the last row and the record says 0x55, so reading 0 shows
    // that neither survives.
    const T_CFLG cflg = {3, 0x55};
    acre_flg(&cflg, FLGID_INIT);  // re-creating starts at 0 whatever the record says
    ref_flg(FLGID_INIT, &ref);
    EXPECT_EQ(ref.flgptn, 0U);
}

// Each mailbox is filled, refused one post, then emptied. The receives match the accepted posts in
// number, because rcv_mbx on an empty mailbox would sleep.
TEST_F(KernelServices, MailboxesHoldTheirSlotsInOrder) {
    struct Case {
        ID mbxid;
        int slots;
        const char *full_line;
    };
    const Case cases[] = {
        {MBXID_CAMERA, 16, "snd_mbx : MBXID_CAMERA enq error!!!!!!\n"},
        {MBXID_LENS, 8, "snd_mbx : MBXID_LENS enq error!!!!!!\n"},
        {MBXID_DRV_LENS, 16, "snd_mbx : MBXID_DRV_LENS enq error!!!!!!\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mbxid);
        // Twice round, so that the indices wrap.
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < c.slots; ++i) ASSERT_EQ(snd_mbx(c.mbxid, &g_blocks[i]), E_OK);
            ER r = 0;
            // The refused block is never among those posted, so if it had displaced one or taken a
            // slot, the receives below would return the wrong address.
            EXPECT_EQ(stdout_of([&] { r = snd_mbx(c.mbxid, &g_blocks[16]); }), c.full_line);
            EXPECT_EQ(r, E_ERR);
            for (int i = 0; i < c.slots; ++i) {
                VP p = nullptr;
                ASSERT_EQ(rcv_mbx(c.mbxid, &p), E_OK);
                EXPECT_EQ(p, &g_blocks[i]);
            }
        }
    }
}

// Every pool is drained block by block, asked for one more, then refilled. In the refusal line
// both numbers equal the pool's size, since all its blocks are out.
TEST_F(KernelServices, PoolsCountTheirBlocks) {
    struct Case {
        ID mpfid;
        int count;
        size_t size;
        const char *exhausted_line;
    };
    const Case cases[] = {
        {MPFID_VSYNC, 1, 64, "[kova]get_mpf[MPFID_VSYNC] : cnt error!!!!!! cnt[1] curcnt[1]\n"},
        {MPFID_CAMERA, 16, 256, "[kova]get_mpf[MPFID_CAMERA] : cnt error!!!!!! cnt[16] curcnt[16]\n"},
        {MPFID_LENS, 8, 256, "[kova]get_mpf[MPFID_LENS] : cnt error!!!!!! cnt[8] curcnt[8]\n"},
        {MPFID_DRV_LENS, 16, 256, "[kova]get_mpf[MPFID_DRV_LENS] : cnt error!!!!!! cnt[16] curcnt[16]\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mpfid);
        std::vector<VP> taken;
        for (int i = 0; i < c.count; ++i) {
            VP p = nullptr;
            ASSERT_EQ(get_mpf(c.mpfid, &p), E_OK);
            memset(p, 0xA5, c.size);  // the whole block is usable
            taken.push_back(p);
        }
        VP extra = nullptr;
        ER r = 0;
        EXPECT_EQ(stdout_of([&] { r = get_mpf(c.mpfid, &extra); }), c.exhausted_line);
        EXPECT_EQ(r, E_ERR);
        // A released block can be taken again.
        EXPECT_EQ(rel_mpf(c.mpfid, taken.back()), E_OK);
        // The address goes back into the list because the pool need not hand out the block just
        // released. The loop below then returns exactly the blocks held.
        EXPECT_EQ(get_mpf(c.mpfid, &taken.back()), E_OK);
        for (VP p : taken) EXPECT_EQ(rel_mpf(c.mpfid, p), E_OK);
    }
}

// The block and the post have to come before uitron_uninit(), which makes get_mpf and snd_mbx
// refuse. What was already under way can still be received and released afterwards.
TEST_F(KernelServices, StoppedServicesRefusePostsButStillReleaseAndReceive) {
    VP blk = nullptr;
    ASSERT_EQ(get_mpf(MPFID_LENS, &blk), E_OK);
    ASSERT_EQ(snd_mbx(MBXID_LENS, &g_blocks[0]), E_OK);
    uitron_uninit();

    ER r = 0;
    // The lens mailbox has one of 8 slots taken, so this refusal comes from the stopped services
    // and not from a full ring, whose line would name the mailbox.
    EXPECT_EQ(stdout_of([&] { r = snd_mbx(MBXID_LENS, &g_blocks[1]); }), "[kova]snd_mbx ERROR\n");
    EXPECT_EQ(r, E_ERR);
    VP other = nullptr;
    EXPECT_EQ(stdout_of([&] { r = get_mpf(MPFID_LENS, &other); }), "[kova]get_mpf ERROR\n");
    EXPECT_EQ(r, E_ERR);
    EXPECT_EQ(rel_mpf(MPFID_LENS, blk), E_OK);
    VP p = nullptr;
    EXPECT_EQ(rcv_mbx(MBXID_LENS, &p), E_OK);
    EXPECT_EQ(p, &g_blocks[0]);
}

// Block 9 is posted second but received third: block 1, posted after it with snd_mbx, still
// overtakes it.
TEST_F(KernelServices, ALastBlockComesAfterTheQueuedOnes) {
    ASSERT_EQ(snd_mbx(MBXID_LENS, &g_blocks[0]), E_OK);
    ASSERT_EQ(snd_mbx_last(MBXID_LENS, &g_blocks[9]), E_OK);
    ASSERT_EQ(snd_mbx(MBXID_LENS, &g_blocks[1]), E_OK);
    for (VP want : {&g_blocks[0], &g_blocks[1], &g_blocks[9]}) {
        VP p = nullptr;
        ASSERT_EQ(rcv_mbx(MBXID_LENS, &p), E_OK);
        EXPECT_EQ(p, want);
    }
    EXPECT_EQ(snd_mbx_last(2, &g_blocks[0]), E_ERR);
}

TEST_F(KernelServices, TaskStartsAndJoins) {
    // Static, because the task's entry is a plain function pointer: the lambda below cannot
    // capture a local.
    static std::atomic<bool> ran{false};
    const T_CTSK ctsk = {2,
                         nullptr,
                         [](VX_VOID *) -> VX_VOID * {
                             ran = true;
                             return nullptr;
                         },
                         4,
                         4096,
                         nullptr};
    pthread_t id = pthread_t();
    const std::string started = stdout_of([&] { id = acre_tsk(&ctsk); });
    char line[64];
    // The expected line can only be built after the start, since it contains the id that acre_tsk
    // returns.
    snprintf(line, sizeof line, "[kova]thread: %p\n", reinterpret_cast<void *>(id));
    EXPECT_EQ(started, line);
    ER r = -1;
    const std::string joined = stdout_of([&] { r = del_tsk(id); });
    snprintf(line, sizeof line, "[kova]TSKID:%p The thread joined successfully\n", reinterpret_cast<void *>(id));
    EXPECT_EQ(joined, line);
    EXPECT_EQ(r, 0);
    // del_tsk has joined the task by now, so its store to ran is complete.
    EXPECT_TRUE(ran);
}

// ---- waits, on the virtual clock ----

class KernelWaits : public LensCore {
protected:
    vxsim::VirtualClock clock;
    // The base class tears down first, so that grace timeouts during its shutdown count too.
    void TearDown() override {
        LensCore::TearDown();
        EXPECT_EQ(clock.grace_timeouts(), 0);
    }
};

// The waiter looks at 0, 10 and 20 ms. At 10 ms it finds only 0x01 and sleeps again; 0x02
// completes the pattern just after that look, yet goes unnoticed until 20 ms.
TEST_F(KernelWaits, FlagWaitLooksEveryTenMilliseconds) {
    std::atomic<bool> done{false};
    FLGPTN seen = 0;
    std::thread waiter([&] {
        wai_flg(FLGID_INIT, 0x03, TWF_ANDW, &seen);
        done = true;
    });
    // The waiter must have made its first look and be asleep before the flag changes, or the 10 ms
    // steps below would not line up with its looks.
    ASSERT_TRUE(vxsim::clock_wait_sleepers(1));
    set_flg(FLGID_INIT, 0x01);
    vxsim::clock_advance_ms(10);
    EXPECT_FALSE(done);  // asleep again: one bit of two
    set_flg(FLGID_INIT, 0x02);
    vxsim::clock_advance_ms(9);
    EXPECT_FALSE(done);
    vxsim::clock_advance_ms(1);
    // seen is a plain variable written by the waiter, so it may be read only after the join.
    waiter.join();
    EXPECT_EQ(seen, 0x03U);
}

// A receiver sleeps until a block comes, however long, and takes a block at
// the board time it was posted; the last block wakes it the same way.
TEST_F(KernelWaits, ReceiveTakesABlockAtTheTimeOfItsPost) {
    auto board_ns = [] {
        timespec ts;
        port_clock_gettime(CLOCK_MONOTONIC, &ts);
        // The seconds are widened before the multiplication: the 60 s that pass below are already
        // 60000000000 ns, too much for 32 bits.
        return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    };
    struct Case {
        const char *what;
        ER (*post)(ID, VP);
    };
    for (const Case &c : {Case{"snd_mbx", &snd_mbx}, Case{"snd_mbx_last", &snd_mbx_last}}) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> done{false};
        std::atomic<int64_t> took_at{0};
        VP got = nullptr;
        std::thread receiver([&] {
            rcv_mbx(MBXID_DRV_LENS, &got);
            took_at = board_ns();
            done = true;
        });
        ASSERT_TRUE(vxsim::clock_wait_sleepers(1));
        // A minute without a post must neither end the wait nor return an error.
        vxsim::clock_advance_ms(60000);
        EXPECT_FALSE(done);
        EXPECT_EQ(vxsim::clock_sleepers(), 1);
        const int64_t posted_at = board_ns();
        ASSERT_EQ(c.post(MBXID_DRV_LENS, &g_blocks[3]), E_OK);
        // The clock does not move on, so took_at has to equal posted_at. A receiver that looked
        // every 10 ms, as wai_flg does, would still be asleep here.
        vxsim::clock_advance_ns(0);  // runs the current instant out
        EXPECT_TRUE(done);
        receiver.join();
        EXPECT_EQ(got, &g_blocks[3]);
        EXPECT_EQ(took_at.load(), posted_at);
    }
}

TEST_F(KernelWaits, TaskSleepsTheGivenMilliseconds) {
    // Both services must keep the same timing: still asleep after 24 ms, awake at 25.
    for (auto sleep : {&dly_tsk, &tslp_tsk}) {
        std::atomic<bool> done{false};
        std::thread sleeper([&] {
            sleep(25);
            done = true;
        });
        ASSERT_TRUE(vxsim::clock_wait_sleepers(1));
        vxsim::clock_advance_ms(24);
        EXPECT_FALSE(done);
        vxsim::clock_advance_ms(1);
        sleeper.join();
    }
}

// ---- two threads at once ----

TEST_F(KernelServices, TwoSendersKeepOrderAndCounts) {
    constexpr int kPerSender = 2000;
    // Credits keep the blocks in flight within the pool, so that no take or post fails.
    sem_t credits;
    // A sender takes a credit before get_mpf, and the receiver returns it only after rel_mpf.
    // Posted earlier, the credit could let a sender in while the pool is still empty.
    sem_init(&credits, 0, MBX_CAMERA_SLOTS);
    auto sender = [&](uint8_t who) {
        for (int i = 0; i < kPerSender; ++i) {
            sem_wait(&credits);
            VP p = nullptr;
            ASSERT_EQ(get_mpf(MPFID_CAMERA, &p), E_OK);
            auto *blk = static_cast<LensMsgBlock *>(p);
            // The block carries its pool's id so that the receiver knows where to release it.
            // Everything is written before snd_mbx, since from then on the receiver may read and
            // free the block.
            blk->u32MpfId = MPFID_CAMERA;
            blk->au8Packet[0] = who;
            // The number is copied bytewise because the packet's second byte need not be aligned
            // for an int.
            memcpy(blk->au8Packet + 1, &i, sizeof i);
            ASSERT_EQ(snd_mbx(MBXID_CAMERA, blk), E_OK);
        }
    };
    // Only the receiver touches these until it is joined, so they need no lock.
    int next[2] = {0, 0};
    bool in_order = true;
    std::thread receiver([&] {
        for (int n = 0; n < 2 * kPerSender; ++n) {
            VP p = nullptr;
            rcv_mbx(MBXID_CAMERA, &p);
            auto *blk = static_cast<LensMsgBlock *>(p);
            int seq = 0;
            memcpy(&seq, blk->au8Packet + 1, sizeof seq);
            // The senders may interleave freely; only each one's own numbers must rise by one, so
            // 0 from the first, 0 from the second, 1 from the first is in order. After the first
            // mismatch the counting stops, and the totals checked below fall short too.
            in_order = in_order && seq == next[blk->au8Packet[0]]++;
            rel_mpf(static_cast<ID>(blk->u32MpfId), blk);
            sem_post(&credits);
        }
    });
    // Each sender also toggles its own flag bit: an update lost to the other's
    // read-modify-write would show as a bit that is not there after its set.
    std::atomic<int> lost{0};
    auto toggler = [&](FLGPTN bit) {
        for (int i = 0; i < kPerSender; ++i) {
            set_flg(FLGID_ADJUST, bit);
            if (pol_flg(FLGID_ADJUST, bit, TWF_ANDW, nullptr) != E_OK) ++lost;
            // ~bit keeps the other sender's bit: clearing 0x1 must leave 0x2 as it stands.
            clr_flg(FLGID_ADJUST, ~bit);
        }
    };
    std::thread s0([&] {
        sender(0);
        toggler(0x1);
    });
    std::thread s1([&] {
        sender(1);
        toggler(0x2);
    });
    s0.join();
    s1.join();
    receiver.join();
    // The receiver posts a credit after every block, so the semaphore may go only once all three
    // threads are joined.
    sem_destroy(&credits);
    EXPECT_TRUE(in_order);
    EXPECT_EQ(next[0], kPerSender);
    EXPECT_EQ(next[1], kPerSender);
    EXPECT_EQ(lost, 0);
    // Every block went back: the whole pool can be taken again.
    PoolHold all(MPFID_CAMERA, 16);
}

}  // namespace

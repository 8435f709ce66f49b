// Helpers of the lens library tests: packets as byte vectors, draining a
// mailbox, stand-ins for the lens and driver tasks, captured output.
#ifndef LENS_TEST_UTIL_H
#define LENS_TEST_UTIL_H

#include <gtest/gtest.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera_task.h"
#include "lens_mailbox.h"
#include "support/stdout_of.h"
#include "sim.h"

using Packet = std::vector<uint8_t>;
using Packets = std::vector<Packet>;

// A block's packet, up to and including the terminator that follows the code.
inline Packet packet_of(const LensMsgBlock *blk) {
    Packet p;
    for (size_t i = 0; i < LENS_MSG_COPY_SIZE; ++i) {
        p.push_back(blk->au8Packet[i]);
        if (i >= LENS_PKT_CODE && blk->au8Packet[i] == LENS_PKT_END) break;
    }
    return p;
}

// Posts a packet to the camera mailbox in a camera block, as a sender would.
inline ER post_to_camera(const Packet &p) {
    return lens_msg_post(g_mbxid_camera, g_mpfid_camera, p.data(), static_cast<VX_UINT32>(p.size()));
}

// A block built on the stack, for calling the camera task's handler directly.
inline LensMsgBlock make_block(const Packet &p) {
    LensMsgBlock blk{};
    blk.u32MpfId = static_cast<VX_UINT32>(MPFID_CAMERA);
    std::copy(p.begin(), p.end(), blk.au8Packet);
    return blk;
}

// Takes every block queued in a mailbox that no task serves, releasing each
// to its pool; what take makes of each block.
template <class Take>
Packets drain_with(ID mbxid, Take take) {
    Packets out;
    drain_mailbox(mbxid, [&](const LensMsgBlock *blk) { out.push_back(take(blk)); });
    return out;
}

inline Packets drain(ID mbxid) { return drain_with(mbxid, packet_of); }

// The same, keeping each block's first n packet bytes whatever they hold
// (a payload byte 0xFF ends nothing here).
inline Packets drain_bytes(ID mbxid, size_t n) {
    return drain_with(mbxid, [n](const LensMsgBlock *blk) { return Packet(blk->au8Packet, blk->au8Packet + n); });
}

using vxtest::stdout_of;

// Holds every block of a pool until destroyed, so that the next take fails.
// A task may still hold a block for a moment after its work was seen (the
// camera task releases its block after forwarding it), so a take waits for
// the block to come back; 10 s is only reached by a block never released.
class PoolHold {
public:
    PoolHold(ID mpfid, int count) : mpfid_(mpfid) {
        for (int i = 0; i < count; ++i) {
            VP p = nullptr;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (get_mpf(mpfid, &p) != E_OK && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_NE(p, nullptr) << "block " << i << " of pool " << mpfid << " never came back";
            if (p != nullptr) blocks_.push_back(p);
        }
    }
    ~PoolHold() {
        for (VP p : blocks_) rel_mpf(mpfid_, p);
    }

private:
    ID mpfid_;
    std::vector<VP> blocks_;
};

// Stands in for the lens or the driver task: marks itself ready in the init
// flag, then takes every block of its mailbox, records the packet, releases
// the block to its pool and ends at a quit block. It can start held, taking
// nothing until released, so that its mailbox fills up.
class StandIn {
public:
    StandIn(ID mbxid, FLGPTN ready_bit, bool held = false)
        : mbxid_(mbxid), ready_bit_(ready_bit), held_(held), thread_([this] { run(); }) {}
    ~StandIn() {
        release();
        if (thread_.joinable()) thread_.join();
    }
    StandIn(const StandIn &) = delete;
    StandIn &operator=(const StandIn &) = delete;

    void release() {
        std::lock_guard<std::mutex> lk(mu_);
        held_ = false;
        cv_.notify_all();
    }
    // Waits until the packets received so far satisfy pred; false after 10 s,
    // which only a path that never delivers reaches.
    bool wait(const std::function<bool(const Packets &)> &pred) {
        std::unique_lock<std::mutex> lk(mu_);
        return cv_.wait_for(lk, std::chrono::seconds(10), [&] { return pred(log_); });
    }
    bool wait_last(const Packet &p) {
        return wait([&](const Packets &log) { return !log.empty() && log.back() == p; });
    }
    // The packets received so far, leaving the log empty.
    Packets take() {
        std::lock_guard<std::mutex> lk(mu_);
        Packets out;
        out.swap(log_);
        return out;
    }
    void join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    void run() {
        set_flg(g_flgid_init, ready_bit_);
        for (;;) {
            {
                std::unique_lock<std::mutex> lk(mu_);
                cv_.wait(lk, [this] { return !held_; });
            }
            VP p = nullptr;
            if (rcv_mbx(mbxid_, &p) != E_OK) break;
            auto *blk = static_cast<LensMsgBlock *>(p);
            const Packet pkt = packet_of(blk);
            rel_mpf(static_cast<ID>(blk->u32MpfId), blk);
            std::lock_guard<std::mutex> lk(mu_);
            log_.push_back(pkt);
            cv_.notify_all();
            if (pkt[LENS_PKT_KIND] == LENS_MSG_QUIT) break;
        }
    }

    ID mbxid_;
    FLGPTN ready_bit_;
    bool held_;
    std::mutex mu_;
    std::condition_variable cv_;
    Packets log_;
    std::thread thread_;
};

// The kernel services up and the library's objects created; no task runs.
class LensCore : public testing::Test {
protected:
    void SetUp() override {
        uitron_init();
        cam_obj_create();
    }
    void TearDown() override {
        for (ID id : {MBXID_CAMERA, MBXID_LENS, MBXID_DRV_LENS}) drain(id);
        uitron_uninit();
    }
    vxsim::Sandbox sandbox_;
};

inline const Packet kQuit = {0x81, 0xFF, 0x04, 0xF0, 0xFF};
inline const Packet kTick = {0x81, 0x0A, 0x04, 0xF0, 0xFF};

#endif

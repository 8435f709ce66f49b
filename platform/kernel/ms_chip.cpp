// Motor driver chip model: the register file, the frame decoder and the faults.
#include "ms_chip.h"

#include <cerrno>
#include <chrono>

namespace vxkernel {

int MsChip::transfer(const SpiXfer& x) {
    std::unique_lock<std::mutex> lk(mu_);
    // The wait gives up mu_, so stall() and the log readers still get in while a transfer blocks.
    // cv_ carries signals both ways, to wait_stalled() and back from stall(), so each side tests
    // its own flag after waking.
    while (stall_) {
        stalled_ = true;
        cv_.notify_all();
        cv_.wait(lk);
    }
    stalled_ = false;

    Frame f{};
    // A longer frame keeps its real len in the log but only its first three bytes; without tx they
    // count as zeros.
    for (unsigned i = 0; i < 3 && i < x.len; ++i) f.tx[i] = x.tx ? x.tx[i] : 0;
    f.len = x.len;
    f.mode = x.mode;
    f.speed_hz = x.speed_hz;
    f.bits_per_word = x.bits_per_word;
    f.cs_change = x.cs_change;
    // An injected failure comes before decoding: the frame is logged, but the registers and x.rx
    // stay as they were.
    if (fail_ > 0) {
        --fail_;
        f.result = -EIO;
        frames_.push_back(f);
        return f.result;
    }
    // Mode bits outside kMode do not matter. A refused frame still returns 0 and answers zeros.
    f.accepted = x.len == 3 && x.bits_per_word == 8 && (x.mode & kMode) == kMode && !reset_;
    if (f.accepted) {
        const int r = f.tx[0] & 0x3F;
        // First byte 0x64 has 0x40 set and reads register 0x24; a value of 0x0123 comes back as
        // 0x23, 0x01. The corruption mask changes the answer, not the register.
        if (f.tx[0] & 0x40) {
            uint16_t v = regs_[r];
            if (r == corrupt_reg_) v ^= corrupt_mask_;
            f.rx[1] = uint8_t(v & 0xFF);
            f.rx[2] = uint8_t(v >> 8);
        } else {
            regs_[r] = uint16_t(f.tx[1] | (f.tx[2] << 8));
            // mu_ is held here and is not recursive, so a callback that calls back into this chip
            // deadlocks.
            if (on_write_) on_write_(uint8_t(r), regs_[r]);
        }
    }
    if (x.rx)
        for (unsigned i = 0; i < x.len; ++i) x.rx[i] = i < 3 ? f.rx[i] : 0;
    frames_.push_back(f);
    return 0;
}

void MsChip::on_write(std::function<void(uint8_t, uint16_t)> fn) {
    std::lock_guard<std::mutex> lk(mu_);
    on_write_ = std::move(fn);
}

uint16_t MsChip::reg(int r) const {
    std::lock_guard<std::mutex> lk(mu_);
    return regs_[r & 0x3F];
}

void MsChip::set_reg(int r, uint16_t v) {
    std::lock_guard<std::mutex> lk(mu_);
    regs_[r & 0x3F] = v;
}

std::vector<MsChip::Frame> MsChip::frames() const {
    std::lock_guard<std::mutex> lk(mu_);
    return frames_;
}

std::vector<MsChip::Write> MsChip::writes() const {
    std::lock_guard<std::mutex> lk(mu_);
    std::vector<Write> w;
    for (const Frame& f : frames_)
        if (f.accepted && !(f.tx[0] & 0x40)) w.push_back({uint8_t(f.tx[0] & 0x3F), uint16_t(f.tx[1] | (f.tx[2] << 8))});
    return w;
}

void MsChip::clear_log() {
    std::lock_guard<std::mutex> lk(mu_);
    frames_.clear();
}

int MsChip::resets() const {
    std::lock_guard<std::mutex> lk(mu_);
    return resets_;
}

void MsChip::fail_transfers(int n) {
    std::lock_guard<std::mutex> lk(mu_);
    fail_ = n;
}

void MsChip::corrupt_reads(int reg, uint16_t xor_mask) {
    std::lock_guard<std::mutex> lk(mu_);
    corrupt_reg_ = xor_mask ? reg : -1;
    corrupt_mask_ = xor_mask;
}

void MsChip::stall(bool on) {
    std::lock_guard<std::mutex> lk(mu_);
    stall_ = on;
    cv_.notify_all();
}

bool MsChip::wait_stalled(int timeout_ms) {
    std::unique_lock<std::mutex> lk(mu_);
    return cv_.wait_for(lk, std::chrono::milliseconds(timeout_ms), [this] { return stalled_; });
}

void MsChip::set_reset(bool held) {
    std::lock_guard<std::mutex> lk(mu_);
    // Only the change to held counts and zeroes the registers; a repeated held or the release does
    // neither.
    if (held && !reset_) {
        ++resets_;
        for (uint16_t& r : regs_) r = 0;
    }
    reset_ = held;
}

namespace {
std::mutex g_board_mu;
int g_reset_watch = 0;
}  // namespace

std::shared_ptr<MsChip> attach_lens_chip() {
    auto chip = std::make_shared<MsChip>();
    if (!spi_attach(1, 0, chip)) return nullptr;
    std::lock_guard<std::mutex> lk(g_board_mu);
    std::weak_ptr<MsChip> weak = chip;
    // A weak pointer keeps the watch from holding the chip alive.
    g_reset_watch = gpio_watch(266, [weak](int level) {
        if (auto c = weak.lock()) c->set_reset(level == 1);
    });
    return chip;
}

bool detach_lens_chip() {
    // A refused detach keeps the reset watch, since the chip stays on the bus.
    if (!spi_detach(1, 0)) return false;
    std::lock_guard<std::mutex> lk(g_board_mu);
    gpio_unwatch(g_reset_watch);
    g_reset_watch = 0;
    return true;
}

}  // namespace vxkernel

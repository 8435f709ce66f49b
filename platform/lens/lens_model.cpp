/*
 * Turns the driver chip's register writes into positions of three stepper groups and into sensor
 * levels. on_write only stores a group's newest step word; the rising edge seen by on_vd consumes
 * the stored words, applies injected losses and end stops, logs the tick and sends the sensor
 * levels to the module. The constructor hooks both callbacks and the destructor takes them off.
 * The test calls share the same state under mu_, so they see a tick whole or not at all.
 */
#include "lens_model.h"

#include <fcntl.h>

#include <cstring>
#include <random>

#include "lensvsync_ioctl.h"
#include "port_clock.h"
#include "port_dev.h"
#include "sim.h"
#include "vxkernel.h"

namespace vxlens {

namespace {

constexpr unsigned kMotorVd = 224;
constexpr uint64_t kMovesKeptUs = 1000000;

uint64_t board_us() {
    timespec ts;
    port_clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

struct Wiring {
    uint8_t step_reg;
    bool bit8_positive;  // direction bit 8 set means a positive step
};
// Compensator, variator, third group.
const Wiring kWiring[kGroups] = {{0x24, false}, {0x09, true}, {0x29, true}};

}  // namespace

const LensMechanics::Range LensMechanics::kDefaultRange[kGroups] = {
    {0, 20000, 1216},   // compensator
    {0, 12000, 5888},   // variator
    {0, 26000, 12928},  // third group
};

LensMechanics::LensMechanics(std::shared_ptr<vxkernel::MsChip> chip) : chip_(std::move(chip)) {
    for (int g = 0; g < kGroups; ++g) range_[g] = kDefaultRange[g];
    chip_->on_write([this](uint8_t reg, uint16_t value) { on_write(reg, value); });
    watch_ = vxkernel::gpio_watch(kMotorVd, [this](int level) { on_vd(level); });
}

LensMechanics::~LensMechanics() {
    // Both callbacks hold a bare this, so they must come off before the members go.
    // on_write(nullptr) takes the chip's lock, so a register callback still running ends first.
    vxkernel::gpio_unwatch(watch_);
    chip_->on_write(nullptr);
}

void LensMechanics::on_write(uint8_t reg, uint16_t value) {
    // The chip's lock is already held here, so the order is chip, then mu_. Calling the chip while
    // holding mu_ could deadlock.
    std::lock_guard<std::mutex> lk(mu_);
    for (int g = 0; g < kGroups; ++g) {
        if (kWiring[g].step_reg != reg) continue;
        latched_[g] = true;
        word_[g] = value;
    }
}

int LensMechanics::sensor_locked(int g) const {
    // A missing sensor wins over a stuck one, and both win over the position.
    if (missing_[g]) return 0;
    if (stuck_[g] >= 0) return stuck_[g];
    // The sensors read 1 on the side of each group's origin: below the edge
    // in the lens task's counting. The variator's steps count the other way
    // round from the other two groups' (see kWiring), so its sensor reads 1
    // below its edge.
    const bool above = pos_[g] >= range_[g].edge;
    return (g == kVari ? !above : above) ? 1 : 0;
}

void LensMechanics::on_vd(int level) {
    if (level != 1) return;
    VX_PI_STATE_S pi{};
    {
        std::lock_guard<std::mutex> lk(mu_);
        Tick t{};
        Move m{board_us(), {}, {}};
        for (int g = 0; g < kGroups; ++g) {
            m.before[g] = pos_[g];
            int32_t want = 0;
            // A word runs once. Of several writes between two rising edges only the last counts;
            // without one the group is asked for no steps.
            if (latched_[g]) {
                const uint16_t w = word_[g];
                // A word of 0x0110 holds 16 pulses, so 8 steps; with bit 8 set that is +8 for the
                // variator and -8 for the compensator. An odd last pulse is dropped.
                const int32_t steps = (w & 0xFF) / 2;
                const bool bit8 = (w & 0x100) != 0;
                want = bit8 == kWiring[g].bit8_positive ? steps : -steps;
                latched_[g] = false;
            }
            int32_t lost = 0;
            // With want at -6 and 4 steps left to fail, n is 4, want becomes -2 and lost 4. A tick
            // without steps uses up none.
            if (fail_steps_[g] > 0 && want != 0) {
                const int32_t n = std::min<int32_t>(fail_steps_[g], want < 0 ? -want : want);
                fail_steps_[g] -= n;
                lost += n;
                want += want < 0 ? n : -n;
            }
            // At 11990 with want +20 and a stop at 12000, the group moves 10 and loses 10, on top
            // of the failed steps.
            const int32_t target = pos_[g] + want;
            const int32_t clamped = std::max(range_[g].min, std::min(range_[g].max, target));
            lost += target > clamped ? target - clamped : clamped - target;
            t.g[g].applied = clamped - pos_[g];
            pos_[g] = clamped;
            lost_[g] += lost;
            t.g[g].lost = lost;
            t.g[g].position = pos_[g];
            t.g[g].sensor = sensor_locked(g);
            m.after[g] = pos_[g];
        }
        vxsim::log_append(log_, t);
        if (std::memcmp(m.before, m.after, sizeof m.before) != 0) {
            // Moves are in time order, so the old ones are at the front: a move at 3500000 drops
            // those before 2500000.
            size_t old = 0;
            while (old < moves_.size() && moves_[old].at_us + kMovesKeptUs < m.at_us) ++old;
            moves_.erase(moves_.begin(), moves_.begin() + long(old));
            moves_.push_back(m);
        }
        // Slots 0, 1 and 3 do not follow the order of Group; slot 2 stays 0.
        pi.pi[0] = uint8_t(t.g[kComp].sensor);
        pi.pi[1] = uint8_t(t.g[kVr3g].sensor);
        pi.pi[3] = uint8_t(t.g[kVari].sensor);
    }
    // The sensors' wiring: the module learns their levels after every move.
    const int fd = port_open("/dev/lensvsync", O_RDWR);
    if (fd < 0) return;
    port_ioctl(fd, VX_MOTOR_UPDATE_PI_STATE, &pi);
    port_close(fd);
}

void LensMechanics::set_range(Group g, int32_t min, int32_t max) {
    std::lock_guard<std::mutex> lk(mu_);
    range_[g].min = min;
    range_[g].max = max;
}

void LensMechanics::set_position(Group g, int32_t pos) {
    std::lock_guard<std::mutex> lk(mu_);
    pos_[g] = pos;
    // Older moves would make position_at answer with places from before the jump.
    moves_.clear();
}

void LensMechanics::set_random_positions(uint32_t seed) {
    std::mt19937 rng(seed);
    std::lock_guard<std::mutex> lk(mu_);
    for (int g = 0; g < kGroups; ++g)
        pos_[g] = std::uniform_int_distribution<int32_t>(range_[g].min, range_[g].max)(rng);
    moves_.clear();
}

void LensMechanics::set_sensor_edge(Group g, int32_t edge) {
    std::lock_guard<std::mutex> lk(mu_);
    range_[g].edge = edge;
}

int32_t LensMechanics::sensor_edge(Group g) const {
    std::lock_guard<std::mutex> lk(mu_);
    return range_[g].edge;
}

int32_t LensMechanics::position(Group g) const {
    std::lock_guard<std::mutex> lk(mu_);
    return pos_[g];
}

int32_t LensMechanics::position_at(Group g, uint64_t at_us) const {
    // With moves 5 to 8 at time 100 and 8 to 10 at 200, asking for 150 gives 8, and so does 100,
    // since a move counts from its own instant.
    std::lock_guard<std::mutex> lk(mu_);
    // The first move after that instant tells where the group stood before it.
    for (const Move& m : moves_)
        if (m.at_us > at_us) return m.before[g];
    return pos_[g];
}

int LensMechanics::sensor(Group g) const {
    std::lock_guard<std::mutex> lk(mu_);
    return sensor_locked(g);
}

int32_t LensMechanics::lost_total(Group g) const {
    std::lock_guard<std::mutex> lk(mu_);
    return lost_[g];
}

std::vector<Tick> LensMechanics::ticks() const {
    std::lock_guard<std::mutex> lk(mu_);
    return log_;
}

void LensMechanics::clear_log() {
    std::lock_guard<std::mutex> lk(mu_);
    log_.clear();
}

void LensMechanics::stick_sensor(Group g, int level) {
    std::lock_guard<std::mutex> lk(mu_);
    stuck_[g] = level;
}

void LensMechanics::remove_sensor(Group g, bool missing) {
    std::lock_guard<std::mutex> lk(mu_);
    missing_[g] = missing;
}

void LensMechanics::fail_steps(Group g, int n) {
    std::lock_guard<std::mutex> lk(mu_);
    // Replaces the remaining count instead of adding to it.
    fail_steps_[g] = n;
}

}  // namespace vxlens

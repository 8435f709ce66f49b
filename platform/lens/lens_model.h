// The lens mechanics on the simulated board: three stepper groups moved by the
// motor driver chip's step-count registers, and their photo-interrupters.
//
// Firmware face: none of its own. The model watches the chip model's register
// writes and the "Motor_VD" line; each rising edge of that line (the frame
// sync the chip acts on) executes the step-count words latched since the last
// one: pulse count in bits 0-7 (two pulses a step), direction in bit 8 as each
// group is wired. Steps past a hard stop are lost. After each frame sync the
// model reports the sensor levels to the module with VX_MOTOR_UPDATE_PI_STATE,
// as the board's wiring of the photo-interrupters does.
//
// Test face: positions, sensor edges, faults and a per-tick log.
#ifndef VX_LENS_MODEL_H
#define VX_LENS_MODEL_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "ms_chip.h"

namespace vxlens {

enum Group { kComp = 0, kVari = 1, kVr3g = 2, kGroups = 3 };

struct GroupTick {
    int32_t position;  // physical position after this tick, in steps
    int32_t applied;   // steps moved this tick (signed)
    int32_t lost;      // steps commanded but not moved this tick
    int sensor;        // photo-interrupter level after this tick
};
struct Tick {
    GroupTick g[kGroups];
};

class LensMechanics {
public:
    // Each group's travel and its sensor edge (level 1 at and above it; the
    // variator's below it).
    struct Range {
        int32_t min, max, edge;
    };
    static const Range kDefaultRange[kGroups];

    explicit LensMechanics(std::shared_ptr<vxkernel::MsChip> chip);
    ~LensMechanics();
    LensMechanics(const LensMechanics&) = delete;
    LensMechanics& operator=(const LensMechanics&) = delete;

    // ---- test face ----
    void set_range(Group g, int32_t min, int32_t max);
    void set_position(Group g, int32_t pos);
    // Every group somewhere in its travel, from a fixed seed.
    void set_random_positions(uint32_t seed);
    void set_sensor_edge(Group g, int32_t edge);
    int32_t sensor_edge(Group g) const;
    int32_t position(Group g) const;
    // Where the group stood at a board time (microseconds of the board
    // clock): the moves of the last second are kept with the instant of their
    // frame sync; a position set by hand counts as held since ever.
    int32_t position_at(Group g, uint64_t board_us) const;
    int sensor(Group g) const;
    int32_t lost_total(Group g) const;
    std::vector<Tick> ticks() const;
    void clear_log();

    // Faults: a sensor stuck at a level (-1 ends it), a missing sensor (reads
    // 0 always), and the next n commanded steps of a group lost.
    void stick_sensor(Group g, int level);
    void remove_sensor(Group g, bool missing);
    void fail_steps(Group g, int n);

private:
    void on_write(uint8_t reg, uint16_t value);
    void on_vd(int level);
    int sensor_locked(int g) const;

    std::shared_ptr<vxkernel::MsChip> chip_;
    mutable std::mutex mu_;
    Range range_[kGroups];
    int32_t pos_[kGroups] = {};
    int32_t lost_[kGroups] = {};
    int stuck_[kGroups] = {-1, -1, -1};
    bool missing_[kGroups] = {};
    int fail_steps_[kGroups] = {};
    bool latched_[kGroups] = {};
    uint16_t word_[kGroups] = {};
    std::vector<Tick> log_;
    struct Move {
        uint64_t at_us;
        int32_t before[kGroups], after[kGroups];
    };
    std::vector<Move> moves_;  // recent moves, oldest first
    int watch_ = 0;
};

}  // namespace vxlens

#endif

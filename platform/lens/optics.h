// Optics of the simulated lens: where the focus group (comp) must stand for a
// sharp picture of a subject at a given distance, as a function of the zoom
// group's position (vari), how far off it may stand and still look sharp, and
// how much of the page the picture shows.
//
// The lens is a model of its own: the lens maker's design data (the sharp
// focus group position at a set of subject distances, the ND filter's shift
// and the magnification, at a few zoom group positions), along the zoom on
// the smooth cams the glass rides (monotone cubics through the design's
// points), linear in dioptres (1 / distance) between the design's distances.
// The firmware's tracking table is a calibration of the same design and
// differs from it by a little, as a real calibration does.
//
// Each unit of the lens differs from the design by a manufacturing error: a
// shift of every curve (the unit-to-unit spread that the back-focus
// adjustment measures at the middle zoom) and an error that grows smoothly
// from nothing at the middle zoom (vari 18304) to a set amount at either end
// of the zoom, in a proportion of its own (not the one the tracking applies
// the back-focus offsets in). A unit is drawn from a seed within the spread
// of a production run, well inside what the back-focus adjustment corrects
// (middle +-320, tele +-960, wide +-320 ideal units); seed 0 is the design
// itself. The ND filter's glass moves every curve towards larger positions.
// Positions are ideal units (1/16 motor step), in the coordinate the lens
// task uses before any back-focus shift.
//
// Depth of field: a picture is sharp while the focus group stands within a
// half-width of the sharp position. The half-width runs linearly with the zoom
// group's position from 96 (6 steps) at the wide end, where the whole focus
// range spans 184 steps, to 320 (20 steps) at the tele end, where it spans
// 2816 steps.
#ifndef VXLENS_OPTICS_H
#define VXLENS_OPTICS_H

#include <cstdint>

namespace vxlens {

class LensOptics {
public:
    static constexpr double kInfinity = 0;  // subject distance of a subject at infinity

    // The unit of the board: the seed in the environment variable
    // VX_LENS_UNIT (a number, 0 the design), else kDefaultUnit.
    static constexpr uint32_t kDefaultUnit = 1;
    static uint32_t board_unit();

    LensOptics() : LensOptics(board_unit()) {}
    explicit LensOptics(uint32_t unit) { set_unit(unit); }

    // Subject distance (mm from the lens, kInfinity for infinity) to the
    // focus position of the design curve it lies on (0x1000 .. 0xB800).
    static double focus_position(double distance_mm);
    // How much larger than at the wide end the page shows (1 at the wide end).
    static double magnification(double vari);

    // The unit drawn from a seed (0: the design).
    void set_unit(uint32_t seed);
    // Unit error in comp ideal units at the tele end and at the wide end, and
    // a shift of every curve along the whole zoom (the unit's back focus, which
    // the middle zoom shows alone).
    void set_unit_error(int32_t tele, int32_t wide, int32_t middle = 0);
    int32_t error_tele() const { return error_tele_; }
    int32_t error_wide() const { return error_wide_; }
    int32_t error_middle() const { return error_middle_; }
    void set_nd_filter(bool in);

    double sharp_comp(double vari, double distance_mm) const;
    double depth_of_field(double vari) const;
    // How far comp stands from the sharp position, in half-widths of the depth
    // of field: below 1 the picture is sharp.
    double defocus(double vari, double comp, double distance_mm) const;
    bool sharp(double vari, double comp, double distance_mm) const { return defocus(vari, comp, distance_mm) < 1.0; }

private:
    int32_t error_tele_ = 0;
    int32_t error_wide_ = 0;
    int32_t error_middle_ = 0;
    bool nd_in_ = false;
};

}  // namespace vxlens

#endif

// Optics of the simulated lens: where the focus group (comp) must stand for a
// sharp picture of a subject at a given distance, as a function of the zoom
// group's position (vari), and how far off it may stand and still look sharp.
//
// The lens is a model of its own, not the firmware's tables read back: one
// curve per focus index along the lens's design rows, fitted smoothly in
// the zoom group's position (the cams round the corners where the design's
// straight lines meet at a row, by up to about half a depth of field; the
// firmware's tracking table keeps the corners, so a zoom shows its small
// tracking error as blur), and linear in dioptres (1 / distance) between the curves'
// distances. A unit of the lens differs from the design by a manufacturing
// error that grows smoothly from nothing at the middle zoom (vari 18304) to a
// set amount at either end of the zoom, in a proportion of its own (not the
// one the tracking applies the back-focus offsets in), and by a shift of
// every curve (the unit-to-unit spread that the back-focus adjustment
// measures); the ND filter's glass moves every curve towards larger
// positions. Positions are ideal units (1/16 motor step), in the coordinate
// the lens task uses before any back-focus shift.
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

    // Subject distance (mm from the lens, kInfinity for infinity) to the
    // focus position of the design curve it lies on (0x1000 .. 0xB800).
    static double focus_position(double distance_mm);

    // Unit error in comp ideal units at the tele end and at the wide end, and
    // a shift of every curve along the whole zoom (the unit's back focus, which
    // the middle zoom shows alone).
    void set_unit_error(int32_t tele, int32_t wide, int32_t middle = 0);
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

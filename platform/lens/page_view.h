// What the sensor sees through the simulated lens: a page at a subject
// distance, flat or tilted, and, per cell of the 8 x 8 statistics grid, how
// far the focus group stands from where that part of the page is sharp.
//
// It couples the lens to the picture: constructed, it installs itself as the
// media platform's focus source (vxmedia::set_focus_source), so capture and
// the ISP's autofocus statistics blur each cell by the defocus the optics give
// for the mechanics' positions while that frame was exposed (a frame taken
// while the lens moved carries both positions' blur); destroyed, it removes
// itself.
// Neither the media platform nor the mechanics know of the other. Whoever
// sets up the board (a test fixture, a benchmark, the simulator) makes one
// after the mechanics and drops it before them.
//
// The picture shows the middle of the page as many times larger as the
// optics' magnification at the zoom group's position makes it (the mean over
// the exposure). The distances and the tilt are those of the picture's field.
//
// Positions: the lens task counts each group in motor steps from its origin
// at the group's sensor edge, which it puts at step 76 for the focus group
// (counting down as the mechanics count up) and 368 for the zoom group
// (counting up); the optics take 16 times those (ideal units).
//
// Test face only: the firmware never sees it.
#ifndef VXLENS_PAGE_VIEW_H
#define VXLENS_PAGE_VIEW_H

#include <memory>

#include "lens_model.h"
#include "optics.h"

namespace vxlens {

class PageView {
public:
    static constexpr int kGrid = 8;

    PageView(const LensMechanics& lens, const LensOptics& optics);
    ~PageView();
    PageView(const PageView&) = delete;
    PageView& operator=(const PageView&) = delete;

    // ---- test face ----
    // The page's distance from the lens at its centre (mm); it may change at
    // any time (a page lifted or replaced) and shows from the next frame.
    void set_distance(double mm);
    // A tilted page: its distance grows by across_mm from the left edge to the
    // right edge and by down_mm from the top edge to the bottom edge.
    void set_tilt(double across_mm, double down_mm);
    // Distance of the centre of cell [column][row].
    double distance(int column, int row) const;
    // The lens now, in the lens task's ideal units.
    double comp() const;
    double vari() const;
    // Defocus of cell [column][row] now, in depths of field (below 1: sharp).
    double defocus(int column, int row) const;

    // The lens task's ideal position of a mechanics position, and back (the
    // mechanics' step nearest to an ideal focus group position).
    static double ideal_comp(int32_t steps, int32_t edge);
    static double ideal_vari(int32_t steps, int32_t edge);
    static int32_t comp_steps(double ideal, int32_t edge);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace vxlens

#endif

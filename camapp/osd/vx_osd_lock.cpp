// The on-screen display's one lock, in a file of its own so that whatever
// takes it links nothing else of the overlay.
#include "vx_region.h"

std::recursive_mutex &vx_osd_mutex(VX_VOID) {
    static std::recursive_mutex mu;
    return mu;
}

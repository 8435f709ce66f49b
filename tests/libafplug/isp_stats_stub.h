// The ISP's statistics request as the test program provides it to the plug-in
// (exported from the program, as camapp's process provides the platform's):
// it hands out a scripted record and records each request.
#ifndef ISP_STATS_STUB_H
#define ISP_STATS_STUB_H

#include <vector>

#include "isp_stats.h"

namespace afstub {

struct Stub {
    isp_af_stats_s stats{};  // what the next requests return
    int result = 0;          // the requests' result
    std::vector<int> devs;   // the device of each request
};

Stub &stub();  // reset by each test's fixture

// Every cell's focus value is made by af_h_d1 and af_v_d2 alone; the other two
// arrays get values that would show if they were read in their place.
void fill_cells(isp_af_stats_s &st, HW_U64 (*h1)(int a, int b), HW_U64 (*v2)(int a, int b));

}  // namespace afstub

#endif

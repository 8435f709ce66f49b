/*
 * Answers ISP statistics requests from one shared Stub: each request logs its device and returns
 * the preset result, and the preset statistics are copied only when that result is not negative.
 */
#include "isp_stats_stub.h"

namespace afstub {

Stub &stub() {
    static Stub s;
    return s;
}

// The constant values in the other two grids make a read from the wrong grid stand out.
void fill_cells(isp_af_stats_s &st, HW_U64 (*h1)(int a, int b), HW_U64 (*v2)(int a, int b)) {
    for (int a = 0; a < ISP_AF_CELLS; ++a) {
        for (int b = 0; b < ISP_AF_CELLS; ++b) {
            st.af_h_d1[a][b] = h1(a, b);
            st.af_v_d2[a][b] = v2(a, b);
            st.af_h_d2[a][b] = 0x500000;
            st.af_v_d1[a][b] = 0x700000;
        }
    }
}

}  // namespace afstub

extern "C" int isp_stats_req(int dev, struct isp_stats_context *context) {
    afstub::Stub &s = afstub::stub();
    s.devs.push_back(dev);
    if (s.result >= 0) context->stats.af_stats = s.stats;
    return s.result;
}

// Calibration of the zoom tracking: where the focus group stands for each
// focus curve along the zoom group's travel, the third group's track, the ND
// filter's correction and the weight of the back-focus offsets.
//
// The lens's design data are the rows below, taken at a few zoom group
// positions (k = (73344 - vari) / 64, 0 at the wide end, 1114 at the tele end),
// including the last position at which each of the nearer curves is valid.
// Between two rows every quantity runs linearly in k. The per-position tables
// the tracking reads are built from the rows at compile time; an increment
// table stores the differences of the rounded running sums, so each curve is
// within half a unit (32 ideal) of the design line, and no increment is
// negative. The simulated lens reads the same rows as the lens's real optics.
#ifndef LENS_TRACK_TABLE_H
#define LENS_TRACK_TABLE_H

#include "vx_type.h"

#define LENS_TRACK_POINTS     1115  // k = 0 .. 1114
#define LENS_TRACK_CURVES     22    // focus indices 0 .. 21
#define LENS_TRACK_THRESHOLDS 9

// Zoom group positions from which one more curve is valid (12 below the first).
constexpr VX_INT32 track_max_threshold[LENS_TRACK_THRESHOLDS] = {3712,  6144,  8256,  9920, 12416,
                                                                 14720, 16704, 18432, 19648};

// Number of valid curves (the highest focus index) at a zoom group position.
constexpr VX_UINT8 lens_track_curve_count(VX_INT32 vari) {
    VX_UINT8 n = 12;
    for (VX_INT32 t : track_max_threshold) {
        if (t > vari) break;
        ++n;
    }
    return n;
}

typedef struct {
    VX_INT16 k;
    VX_UINT16 track_0;                    // far end (focus 0x1000), 64 ideal above comp_min
    VX_UINT8 delta_x;                     // weight 0..16 of the back-focus offset
    VX_UINT16 vr3g_track;                 // third group, ideal
    VX_UINT8 nd;                          // ND filter correction, 64 ideal (10 = none)
    VX_UINT8 inc[LENS_TRACK_CURVES - 2];  // curves 2.., 64 ideal from the curve before
} LENS_TRACK_ROW_S;

// clang-format off
constexpr LENS_TRACK_ROW_S lens_track_rows[] = {
    //  k  track_0 delta_x vr3g nd  increments of curves 2..n
    {0,    10,  16, 16384, 11, {1, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 4, 7, 9, 12, 14, 13}},
    {279,  60,  10, 34432, 10, {3, 2, 3, 3, 4, 4, 3, 5, 5, 6, 6, 7, 8, 8, 13, 16, 19, 21, 22, 19}},
    {557,  241, 5,  40704, 9,  {5, 5, 6, 6, 8, 8, 9, 9, 11, 11, 12, 14, 13, 15, 15, 27, 30, 30, 31, 23}},
    {700,  318, 2,  41536, 9,  {9, 10, 11, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 23, 24, 28, 28, 26, 22, 18}},
    {836,  354, 0,  40704, 9,  {14, 15, 16, 17, 18, 19, 20, 22, 23, 24, 25, 27, 28, 29, 30, 30, 31, 22, 18, 15}},
    {839,  354, 0,  40688, 9,  {14, 15, 16, 18, 18, 19, 20, 22, 23, 24, 25, 28, 28, 29, 30, 30, 31, 23, 19, 15}},
    {858,  355, 0,  40587, 9,  {15, 16, 17, 18, 19, 19, 21, 23, 24, 25, 26, 28, 29, 30, 31, 31, 32, 30, 22}},
    {860,  355, 0,  40576, 9,  {15, 16, 17, 18, 19, 20, 21, 23, 24, 25, 26, 28, 29, 30, 31, 31, 32, 31}},
    {885,  341, 2,  40382, 9,  {17, 18, 20, 20, 21, 22, 24, 25, 26, 27, 28, 29, 31, 32, 33, 33, 32, 30}},
    {916,  324, 4,  40141, 10, {20, 21, 22, 23, 24, 25, 26, 28, 28, 30, 30, 32, 33, 34, 35, 35, 34}},
    {952,  304, 6,  39862, 10, {23, 25, 25, 26, 27, 29, 29, 30, 32, 32, 33, 35, 35, 37, 37, 38}},
    {960,  300, 6,  39800, 10, {24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38}},
    {991,  261, 8,  39490, 10, {29, 31, 31, 33, 33, 35, 35, 37, 37, 38, 40, 40, 42, 40, 40}},
    {1017, 229, 10, 39230, 10, {34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 43}},
    {1040, 200, 12, 39000, 10, {38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50}},
    {1050, 188, 13, 38896, 10, {41, 42, 43, 43, 45, 46, 46, 47, 49, 49, 50, 51, 46}},
    {1088, 140, 15, 38500, 10, {52, 53, 54, 54, 55, 55, 56, 56, 57, 57, 58, 58}},
    {1114, 97,  16, 38336, 10, {63, 64, 64, 63, 64, 64, 63, 64, 64, 64, 63}},
};
// clang-format on
constexpr int lens_track_row_count = sizeof(lens_track_rows) / sizeof(lens_track_rows[0]);

constexpr VX_INT32 lens_track_row_vari(int r) { return 73344 - 64 * lens_track_rows[r].k; }

// The row that ends the segment holding k (the first row at or beyond k).
constexpr int lens_track_segment(int k) {
    int r = 1;
    while (r < lens_track_row_count - 1 && lens_track_rows[r].k < k) ++r;
    return r;
}

// Running sum of a row's increments up to curve i (0 for curves 0 and 1).
constexpr VX_INT32 lens_track_row_sum(int r, int i) {
    VX_INT32 s = 0;
    for (int j = 2; j <= i; ++j) s += lens_track_rows[r].inc[j - 2];
    return s;
}

// a at row r0 and b at row r1, at k, rounded half up (a, b >= 0).
constexpr VX_INT32 lens_track_lerp(VX_INT32 a, VX_INT32 b, int k0, int k1, int k) {
    VX_INT32 den = k1 - k0;
    VX_INT32 num = a * (k1 - k) + b * (k - k0);
    return (2 * num + den) / (2 * den);
}

typedef struct {
    VX_UINT16 track_0[LENS_TRACK_POINTS];
    // lens_track_array[i] is the increment table of curve i (2..21); it holds
    // track_len[i] entries, the rest are 0.
    VX_UINT8 lens_track_array[LENS_TRACK_CURVES][LENS_TRACK_POINTS];
    VX_UINT16 track_len[LENS_TRACK_CURVES];
    VX_UINT8 delta_x[LENS_TRACK_POINTS];
    VX_UINT16 vr3g_track[LENS_TRACK_POINTS];
    VX_UINT16 track_nd_correction[LENS_TRACK_POINTS];
} LENS_TRACK_TABLE_S;

constexpr LENS_TRACK_TABLE_S lens_track_build() {
    LENS_TRACK_TABLE_S t = {};
    for (int k = 0; k < LENS_TRACK_POINTS; ++k) {
        int r1 = lens_track_segment(k);
        int r0 = r1 - 1;
        const LENS_TRACK_ROW_S& a = lens_track_rows[r0];
        const LENS_TRACK_ROW_S& b = lens_track_rows[r1];
        t.track_0[k] = static_cast<VX_UINT16>(lens_track_lerp(a.track_0, b.track_0, a.k, b.k, k));
        t.delta_x[k] = static_cast<VX_UINT8>(lens_track_lerp(a.delta_x, b.delta_x, a.k, b.k, k));
        t.vr3g_track[k] = static_cast<VX_UINT16>(lens_track_lerp(a.vr3g_track, b.vr3g_track, a.k, b.k, k));
        t.track_nd_correction[k] = static_cast<VX_UINT16>(lens_track_lerp(a.nd, b.nd, a.k, b.k, k));
        int n = lens_track_curve_count(73344 - 64 * k);
        VX_INT32 prev = 0;
        for (int i = 2; i <= n; ++i) {
            VX_INT32 sum = lens_track_lerp(lens_track_row_sum(r0, i), lens_track_row_sum(r1, i), a.k, b.k, k);
            t.lens_track_array[i][k] = static_cast<VX_UINT8>(sum - prev);
            prev = sum;
            t.track_len[i] = static_cast<VX_UINT16>(k + 1);
        }
    }
    return t;
}

#endif

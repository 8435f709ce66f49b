// Optics of the simulated lens.
#include "optics.h"

#include <cmath>

#include "lens_track_table.h"

namespace vxlens {

namespace {

constexpr double kVariWide = 73344;
constexpr double kVariTele = 2048;
constexpr double kMiddleZoom = 18304;  // where the unit error vanishes
constexpr double kCompBase = 2048;     // curve 0's reference with the ND filter out
constexpr double kFarStep = 256;       // curve 1 (infinity) above curve 0
constexpr double kNdShift = 640;

// Dioptres of each curve's subject distance. Curve 0 lies beyond infinity
// (the far end's margin), curve 1 is infinity; the stage of the camera, half a
// metre to 0.7 m, lies between curves 8 and 9.
constexpr double kCurveDioptres[LENS_TRACK_CURVES] = {
    -0.1,      0.0, 0.1, 0.2,        1.0 / 3,    0.5,  1.0 / 1.5, 1.0,        1.0 / 0.7, 2.0,  2.5,
    1.0 / 0.3, 4.0, 5.0, 1.0 / 0.15, 1.0 / 0.12, 10.0, 12.5,      1.0 / 0.06, 20.0,      25.0, 1.0 / 0.03,
};

double clamp(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

// Table position k (0 at the wide end, 1114 at tele) of a zoom group position.
double position(double vari) { return (kVariWide - clamp(vari, kVariTele, kVariWide)) / 64.0; }

// One quantity of the design rows at k. The glass follows its cams, which
// are smooth: a monotone cubic through the rows (the tangent at a row is the
// weighted harmonic mean of its neighbouring slopes, 0 at a turn), where the
// tracking table runs straight from row to row.
template <typename F>
double design(double k, F value) {
    constexpr int n = lens_track_row_count;
    int r = 1;
    while (r < n - 1 && lens_track_rows[r].k < k) ++r;
    auto at = [](int i) { return double(lens_track_rows[i].k); };
    auto slope = [&](int i) { return (value(i + 1) - value(i)) / (at(i + 1) - at(i)); };
    auto tangent = [&](int i) {
        if (i == 0) return slope(0);
        if (i == n - 1) return slope(n - 2);
        const double d0 = slope(i - 1), d1 = slope(i);
        if (d0 * d1 <= 0) return 0.0;
        const double h0 = at(i) - at(i - 1), h1 = at(i + 1) - at(i);
        return 3 * (h0 + h1) / ((2 * h1 + h0) / d0 + (h1 + 2 * h0) / d1);
    };
    const double k0 = at(r - 1), h = at(r) - k0;
    const double t = clamp((k - k0) / h, 0, 1);
    const double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * value(r - 1) + (t3 - 2 * t2 + t) * h * tangent(r - 1) +
           (-2 * t3 + 3 * t2) * value(r) + (t3 - t2) * h * tangent(r);
}

// The design curve of focus index i at k (valid curves only).
double curve(double k, int i) {
    double far = design(k, [](int r) { return 64.0 * lens_track_rows[r].track_0; });
    if (i == 0) return kCompBase + far;
    double sum = design(k, [i](int r) { return 64.0 * lens_track_row_sum(r, i); });
    return kCompBase + far + kFarStep + sum;
}

// Real focus index of a subject distance.
double focus_index(double distance_mm) {
    double dpt = distance_mm <= 0 ? 0.0 : 1000.0 / distance_mm;
    if (dpt <= kCurveDioptres[0]) return 0;
    for (int i = 1; i < LENS_TRACK_CURVES; ++i) {
        if (dpt <= kCurveDioptres[i])
            return i - 1 + (dpt - kCurveDioptres[i - 1]) / (kCurveDioptres[i] - kCurveDioptres[i - 1]);
    }
    return LENS_TRACK_CURVES - 1;
}

// How much of a unit's error at an end of the zoom shows at k: nothing at the
// middle zoom, all of it at the end, growing smoothly in between. The
// tracking applies the back-focus offsets in a proportion of its own (the
// design rows' weights), so what is left of a corrected error shows as blur
// between the middle and the ends.
double unit_weight(double k) {
    constexpr double kMiddle = (kVariWide - kMiddleZoom) / 64.0;
    constexpr double kTele = LENS_TRACK_POINTS - 1;
    const double x = k < kMiddle ? (kMiddle - k) / kMiddle : (k - kMiddle) / (kTele - kMiddle);
    return std::pow(clamp(x, 0, 1), 1.5);
}

}  // namespace

double LensOptics::focus_position(double distance_mm) { return 0x1000 + 0x800 * focus_index(distance_mm); }

void LensOptics::set_unit_error(int32_t tele, int32_t wide, int32_t middle) {
    error_tele_ = tele;
    error_wide_ = wide;
    error_middle_ = middle;
}

void LensOptics::set_nd_filter(bool in) { nd_in_ = in; }

double LensOptics::sharp_comp(double vari, double distance_mm) const {
    double k = position(vari);
    // The curves valid here; a subject nearer than the last one lies on the
    // last curve's extension.
    int n = lens_track_curve_count(static_cast<int32_t>(std::floor(clamp(vari, kVariTele, kVariWide))));
    double x = focus_index(distance_mm);
    int i = static_cast<int>(std::floor(x));
    if (i >= n) i = n - 1;
    double lo = curve(k, i);
    double hi = curve(k, i + 1);
    double comp = lo + (hi - lo) * (x - i);

    comp += error_middle_ + unit_weight(k) * (vari < kMiddleZoom ? error_tele_ : error_wide_);
    if (nd_in_) comp += kNdShift + 64.0 * (design(k, [](int r) { return double(lens_track_rows[r].nd); }) - 10.0);
    return comp;
}

double LensOptics::depth_of_field(double vari) const {
    return 96.0 + (320.0 - 96.0) * position(vari) / (LENS_TRACK_POINTS - 1);
}

double LensOptics::defocus(double vari, double comp, double distance_mm) const {
    return std::fabs(comp - sharp_comp(vari, distance_mm)) / depth_of_field(vari);
}

}  // namespace vxlens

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

// One quantity of the design rows at k, straight between the rows and along
// the end segments beyond them.
template <typename F>
double design_line(double k, F value) {
    int r = 1;
    while (r < lens_track_row_count - 1 && lens_track_rows[r].k < k) ++r;
    double k0 = lens_track_rows[r - 1].k;
    double k1 = lens_track_rows[r].k;
    double a = value(r - 1);
    double b = value(r);
    return a + (b - a) * (k - k0) / (k1 - k0);
}

// The glass follows its cams, which are smooth where the design's lines
// meet at a row: the lines averaged over kCamWidth positions, rounding each
// corner by a fraction of a depth of field, where the tracking table keeps
// the corners.
constexpr double kCamWidth = 16;
constexpr int kCamSamples = 9;
template <typename F>
double design(double k, F value) {
    double sum = 0;
    for (int j = 0; j < kCamSamples; ++j) sum += design_line(k + kCamWidth * ((j + 0.5) / kCamSamples - 0.5), value);
    return sum / kCamSamples;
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

// Optics of the simulated lens.
#include "optics.h"

#include <cmath>
#include <cstdlib>

namespace vxlens {

namespace {

constexpr double kVariWide = 73344;
constexpr double kVariTele = 2048;
constexpr double kMiddleZoom = 18304;  // where the unit error vanishes
constexpr double kTeleK = (kVariWide - kVariTele) / 64;

// Dioptres of the design's focus curves, index 0 a margin beyond infinity,
// 1 infinity; the stage of the camera, half a metre to 0.7 m, lies between
// curves 8 and 9. The design lists the sharp positions of curves 1.. (its
// subject distances: infinity, 10 m, 5 m, 3 m, 2 m, 1.5 m, 1 m, 0.7 m, 0.5 m,
// 0.4 m, 0.3 m, 0.25 m, 0.2 m, 0.15 m, 0.12 m, 0.1 m, 80, 60, 50, 40, 30 mm).
constexpr int kCurves = 22;
constexpr double kCurveDioptres[kCurves] = {
    -0.1,      0.0, 0.1, 0.2,        1.0 / 3,    0.5,  1.0 / 1.5, 1.0,        1.0 / 0.7, 2.0,  2.5,
    1.0 / 0.3, 4.0, 5.0, 1.0 / 0.15, 1.0 / 0.12, 10.0, 12.5,      1.0 / 0.06, 20.0,      25.0, 1.0 / 0.03,
};
constexpr int kDistances = kCurves - 1;

// The lens maker's design, at zoom group positions k = (73344 - vari) / 64:
// the magnification, the ND filter's shift of the curves and the sharp
// focus group position (ideal units) of each design distance the focus
// group reaches there (the nearer ones only towards the wide end).
struct DesignRow {
    double k;
    double magnification;
    double nd_shift;
    int count;  // distances listed
    double comp[kDistances];
};
// clang-format off
const DesignRow kDesign[] = {
    {0,    1.00,  704, 21, {2944, 3008, 3008, 3072, 3136, 3200, 3264, 3328, 3456, 3584, 3712, 3840, 3968, 4160, 4352, 4608, 5056, 5632, 6400, 7296, 8128}},
    {140,  1.42,  672, 21, {4544, 4672, 4736, 4864, 4992, 5152, 5312, 5440, 5664, 5904, 6160, 6416, 6704, 7056, 7408, 7952, 8688, 9584, 10640, 11792, 12816}},
    {250,  1.79,  640, 21, {5808, 5984, 6112, 6288, 6464, 6704, 6928, 7120, 7408, 7712, 8064, 8432, 8848, 9328, 9808, 10576, 11536, 12688, 13968, 15328, 16496}},
    {279,  1.89,  640, 21, {6208, 6400, 6528, 6720, 6912, 7168, 7424, 7616, 7936, 8256, 8640, 9024, 9472, 9984, 10496, 11328, 12352, 13568, 14912, 16320, 17536}},
    {300,  1.97,  640, 21, {7024, 7216, 7360, 7568, 7776, 8048, 8320, 8544, 8880, 9232, 9648, 10064, 10544, 11072, 11616, 12464, 13536, 14816, 16192, 17648, 18880}},
    {418,  2.40,  608, 21, {11936, 12192, 12416, 12704, 12992, 13376, 13760, 14144, 14592, 15104, 15648, 16224, 16896, 17568, 18304, 19200, 20576, 22144, 23776, 25472, 26816}},
    {557,  3.10,  576, 21, {17712, 18032, 18352, 18752, 19136, 19648, 20160, 20736, 21312, 22032, 22736, 23504, 24400, 25232, 26208, 27168, 28896, 30800, 32720, 34688, 36160}},
    {640,  3.62,  576, 21, {20592, 21056, 21568, 22128, 22704, 23360, 24064, 24816, 25616, 26512, 27440, 28432, 29552, 30672, 31936, 33232, 34992, 36832, 38608, 40256, 41552}},
    {720,  4.20,  576, 21, {22992, 23616, 24304, 25056, 25824, 26640, 27536, 28480, 29504, 30592, 31744, 32976, 34320, 35728, 37248, 38848, 40656, 42480, 44096, 45472, 46592}},
    {790,  4.82,  576, 21, {24176, 24976, 25824, 26736, 27696, 28720, 29808, 30960, 32208, 33536, 34912, 36368, 37936, 39584, 41312, 43088, 44976, 46896, 48384, 49632, 50656}},
    {850,  5.48,  576, 20, {24992, 25936, 26928, 27984, 29136, 30336, 31552, 32864, 34304, 35824, 37392, 39024, 40816, 42640, 44544, 46496, 48448, 50480, 52208, 53536}},
    {860,  5.60,  576, 19, {24944, 25920, 26944, 28048, 29200, 30432, 31696, 33056, 34528, 36064, 37680, 39344, 41136, 43008, 44928, 46928, 48912, 50960, 52880}},
    {880,  5.86,  576, 19, {24304, 25376, 26496, 27744, 28992, 30304, 31696, 33184, 34768, 36400, 38112, 39872, 41712, 43680, 45696, 47776, 49872, 51920, 53840}},
    {910,  6.29,  624, 18, {23248, 24496, 25808, 27184, 28624, 30112, 31680, 33312, 35072, 36848, 38720, 40624, 42624, 44720, 46864, 49088, 51296, 53440}},
    {970,  7.28,  640, 16, {20704, 22336, 24064, 25824, 27680, 29584, 31552, 33584, 35680, 37840, 40048, 42352, 44704, 47120, 49552, 52032}},
    {1030, 8.59,  640, 14, {15904, 18224, 20624, 23072, 25584, 28160, 30800, 33504, 36272, 39104, 42000, 44960, 47984, 51072}},
    {1050, 9.12,  640, 14, {14336, 16944, 19632, 22384, 25152, 28032, 30960, 33920, 36928, 40048, 43184, 46384, 49648, 52496}},
    {1075, 9.88,  640, 13, {12320, 15408, 18560, 21776, 24976, 28288, 31600, 34976, 38352, 41840, 45312, 48848, 52400}},
    {1114, 12.00, 640, 12, {8512, 12544, 16640, 20736, 24768, 28864, 32960, 36992, 41088, 45184, 49280, 53312}},
};
// clang-format on
constexpr int kRows = sizeof(kDesign) / sizeof(kDesign[0]);

double clamp(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

// Zoom group position to k (0 at the wide end, 1114 at tele).
double position(double vari) { return (kVariWide - clamp(vari, kVariTele, kVariWide)) / 64.0; }

// The design's points of one quantity along the zoom: the distances a row
// does not list continue its last two straight on in dioptres.
struct Column {
    double y[kRows];
};
Column comp_column(int j) {
    Column c;
    for (int r = 0; r < kRows; ++r) {
        const DesignRow& row = kDesign[r];
        if (j < row.count) {
            c.y[r] = row.comp[j];
            continue;
        }
        const int a = row.count - 2, b = row.count - 1;
        const double slope = (row.comp[b] - row.comp[a]) / (kCurveDioptres[b + 1] - kCurveDioptres[a + 1]);
        c.y[r] = row.comp[b] + slope * (kCurveDioptres[j + 1] - kCurveDioptres[b + 1]);
    }
    return c;
}

// A cam: the monotone cubic (Fritsch-Carlson) through the design's points,
// smooth where straight lines between them would turn a corner.
double cam(const double (&y)[kRows], double k) {
    int r = 0;
    while (r < kRows - 2 && kDesign[r + 1].k < k) ++r;
    double secant[kRows - 1];
    for (int i = 0; i < kRows - 1; ++i) secant[i] = (y[i + 1] - y[i]) / (kDesign[i + 1].k - kDesign[i].k);
    auto tangent = [&](int i) {
        if (i == 0) return secant[0];
        if (i == kRows - 1) return secant[kRows - 2];
        if (secant[i - 1] * secant[i] <= 0) return 0.0;
        return 2 * secant[i - 1] * secant[i] / (secant[i - 1] + secant[i]);
    };
    const double h = kDesign[r + 1].k - kDesign[r].k;
    const double t = clamp((k - kDesign[r].k) / h, 0, 1);
    const double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * y[r] + (t3 - 2 * t2 + t) * h * tangent(r) + (-2 * t3 + 3 * t2) * y[r + 1] +
           (t3 - t2) * h * tangent(r + 1);
}

struct Design {
    Column comp[kDistances];
    double nd[kRows];
    double log_mag[kRows];
    Design() {
        for (int j = 0; j < kDistances; ++j) comp[j] = comp_column(j);
        for (int r = 0; r < kRows; ++r) {
            nd[r] = kDesign[r].nd_shift;
            log_mag[r] = std::log(kDesign[r].magnification);
        }
    }
};
const Design& design() {
    static const Design d;
    return d;
}

// Real focus index of a subject distance.
double focus_index(double distance_mm) {
    double dpt = distance_mm <= 0 ? 0.0 : 1000.0 / distance_mm;
    if (dpt <= kCurveDioptres[0]) return 0;
    for (int i = 1; i < kCurves; ++i) {
        if (dpt <= kCurveDioptres[i])
            return i - 1 + (dpt - kCurveDioptres[i - 1]) / (kCurveDioptres[i] - kCurveDioptres[i - 1]);
    }
    return kCurves - 1;
}

// How much of a unit's error at an end of the zoom shows at k: nothing at the
// middle zoom, all of it at the end, growing smoothly in between. The
// tracking applies the back-focus offsets in a proportion of its own, so
// what is left of a corrected error shows as blur between the middle and the
// ends.
double unit_weight(double k) {
    constexpr double kMiddle = (kVariWide - kMiddleZoom) / 64.0;
    const double x = k < kMiddle ? (kMiddle - k) / kMiddle : (k - kMiddle) / (kTeleK - kMiddle);
    return std::pow(clamp(x, 0, 1), 1.5);
}

// The seed's draw in -range..range (a fixed generator, the same on every host).
int32_t draw(uint32_t& s, int32_t range) {
    s = s * 1664525u + 1013904223u;
    return int32_t((s >> 8) % uint32_t(2 * range + 1)) - range;
}

}  // namespace

uint32_t LensOptics::board_unit() {
    const char* e = std::getenv("VX_LENS_UNIT");
    if (!e || !*e) return kDefaultUnit;
    char* end = nullptr;
    const unsigned long v = std::strtoul(e, &end, 10);
    return end && *end == 0 ? uint32_t(v) : kDefaultUnit;
}

double LensOptics::focus_position(double distance_mm) { return 0x1000 + 0x800 * focus_index(distance_mm); }

double LensOptics::magnification(double vari) { return std::exp(cam(design().log_mag, position(vari))); }

void LensOptics::set_unit(uint32_t seed) {
    if (seed == 0) return set_unit_error(0, 0, 0);
    uint32_t s = seed * 2654435761u;
    const int32_t middle = draw(s, 320), tele = draw(s, 960), wide = draw(s, 320);
    set_unit_error(tele, wide, middle);
}

void LensOptics::set_unit_error(int32_t tele, int32_t wide, int32_t middle) {
    error_tele_ = tele;
    error_wide_ = wide;
    error_middle_ = middle;
}

void LensOptics::set_nd_filter(bool in) { nd_in_ = in; }

double LensOptics::sharp_comp(double vari, double distance_mm) const {
    const double k = position(vari);
    // Between two design distances linear in dioptres; curve 0 lies as far
    // beyond infinity as the first two lie apart, and a subject nearer than
    // the last distance continues the last two.
    const double c = focus_index(distance_mm) - 1;
    const int j = int(clamp(std::floor(c), 0, kDistances - 2));
    const double lo = cam(design().comp[j].y, k), hi = cam(design().comp[j + 1].y, k);
    double comp = lo + (hi - lo) * (c - j);
    comp += error_middle_ + unit_weight(k) * (vari < kMiddleZoom ? error_tele_ : error_wide_);
    if (nd_in_) comp += cam(design().nd, k);
    return comp;
}

double LensOptics::depth_of_field(double vari) const { return 96.0 + (320.0 - 96.0) * position(vari) / kTeleK; }

double LensOptics::defocus(double vari, double comp, double distance_mm) const {
    return std::fabs(comp - sharp_comp(vari, distance_mm)) / depth_of_field(vari);
}

}  // namespace vxlens

// The page seen through the simulated lens.
#include "page_view.h"

#include <cmath>
#include <mutex>

#include "media_sim.h"

namespace vxlens {

namespace {

constexpr int32_t kCompOrigin = 76;  // lens task steps at the sensor edges
constexpr int32_t kVariOrigin = 368;

}  // namespace

// Shared with the installed source, so a frame being made when the view goes
// finds the lens gone instead of a dangling one.
struct PageView::State {
    mutable std::mutex mu;
    const LensMechanics* lens;
    const LensOptics* optics;
    double distance = 600;  // the stage of the camera: half a metre to 0.7 m
    double across = 0, down = 0;

    double distance_at(int column, int row) const {
        return distance + across * ((column + 0.5) / kGrid - 0.5) + down * ((row + 0.5) / kGrid - 0.5);
    }
    double comp() const { return ideal_comp(lens->position(kComp), lens->sensor_edge(kComp)); }
    double vari() const { return ideal_vari(lens->position(kVari), lens->sensor_edge(kVari)); }
    // The defocus a frame exposed from `from` to `to` (board microseconds)
    // carries: the mean over the exposure, so a move during it shows as a
    // mix of the two positions.
    void fill(uint64_t from, uint64_t to, vxmedia::Defocus& d) const {
        std::lock_guard<std::mutex> lk(mu);
        if (!lens) return;
        constexpr int kSamples = 4;
        d = vxmedia::Defocus{};
        double magnification = 0;
        for (int i = 0; i < kSamples; ++i) {
            const uint64_t at = from + (to - from) * uint64_t(2 * i + 1) / (2 * kSamples);
            const double c = ideal_comp(lens->position_at(kComp, at), lens->sensor_edge(kComp));
            const double v = ideal_vari(lens->position_at(kVari, at), lens->sensor_edge(kVari));
            for (int column = 0; column < kGrid; ++column)
                for (int row = 0; row < kGrid; ++row)
                    d.cell[column][row] += float(optics->defocus(v, c, distance_at(column, row)) / kSamples);
            magnification += LensOptics::magnification(v) / kSamples;
        }
        d.magnification = float(magnification);
    }
};

PageView::PageView(const LensMechanics& lens, const LensOptics& optics) : state_(std::make_shared<State>()) {
    state_->lens = &lens;
    state_->optics = &optics;
    std::shared_ptr<const State> s = state_;
    vxmedia::set_focus_source([s](uint64_t from, uint64_t to, vxmedia::Defocus& d) { s->fill(from, to, d); });
}

PageView::~PageView() {
    vxmedia::set_focus_source(nullptr);
    std::lock_guard<std::mutex> lk(state_->mu);
    state_->lens = nullptr;
}

void PageView::set_distance(double mm) {
    std::lock_guard<std::mutex> lk(state_->mu);
    state_->distance = mm;
}

void PageView::set_tilt(double across_mm, double down_mm) {
    std::lock_guard<std::mutex> lk(state_->mu);
    state_->across = across_mm;
    state_->down = down_mm;
}

double PageView::distance(int column, int row) const {
    std::lock_guard<std::mutex> lk(state_->mu);
    return state_->distance_at(column, row);
}

double PageView::comp() const {
    std::lock_guard<std::mutex> lk(state_->mu);
    return state_->comp();
}

double PageView::vari() const {
    std::lock_guard<std::mutex> lk(state_->mu);
    return state_->vari();
}

double PageView::defocus(int column, int row) const {
    std::lock_guard<std::mutex> lk(state_->mu);
    return state_->optics->defocus(state_->vari(), state_->comp(), state_->distance_at(column, row));
}

double PageView::ideal_comp(int32_t steps, int32_t edge) { return 16.0 * (kCompOrigin - (steps - edge)); }

double PageView::ideal_vari(int32_t steps, int32_t edge) { return 16.0 * (kVariOrigin + (steps - edge)); }

int32_t PageView::comp_steps(double ideal, int32_t edge) {
    return edge + kCompOrigin - int32_t(std::lround(ideal / 16.0));
}

}  // namespace vxlens

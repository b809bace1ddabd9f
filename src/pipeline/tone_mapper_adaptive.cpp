#include "pipeline/tone_mapper_adaptive.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/colour.h"
#include "core/image.h"
#include "pipeline/log_luminance.h"
#include "pipeline/tone_math.h"

namespace pellax {

double DisplayModel::reflected() const {
    return REFLECTIVITY / M_PI * ambient;
}
double DisplayModel::lowestLog2() const {
    return std::log2(black + reflected());
}
double DisplayModel::highestLog2() const {
    return std::log2(peak + reflected());
}

AdaptiveCurve::AdaptiveCurve(const LogLuminanceHistogram& statistics, const DisplayModel& display) : display_(display) {
    const double low = display.lowestLog2();
    const double high = display.highestLog2();
    const double display_range = high - low;
    const double lo = statistics.percentile(TAIL);
    const double hi = statistics.percentile(1.0 - TAIL);
    first_ = lo;
    const int bins = std::max(1, static_cast<int>(std::ceil((hi - lo) / BIN_STOPS)));

    // The fine histogram gathered into the curve's bins (pixels beyond the tails into the
    // end bins).
    std::vector<double> counts(static_cast<std::size_t>(bins), 0.0);
    for (int b = 0; b < LogLuminanceHistogram::BINS; ++b) {
        const double centre = LogLuminanceHistogram::binStart(b) + 0.5 / LogLuminanceHistogram::BINS_PER_STOP;
        const int k = std::min(bins - 1, std::max(0, static_cast<int>(std::floor((centre - lo) / BIN_STOPS))));
        counts[static_cast<std::size_t>(k)] += static_cast<double>(statistics.counts[static_cast<std::size_t>(b)]);
    }

    // Trimming: a bin above the ceiling T * bin / display range is cut to it, T being the
    // remaining total, until what is cut is a small share of T. When the scene spans less
    // than the display the ceiling cannot be met; the curve is then the identity in stops.
    const bool fits = (hi - lo) <= display_range || statistics.total == 0;
    bool linear = fits;
    if (!linear) {
        for (int iteration = 0; iteration < 100; ++iteration) {
            double total = 0.0;
            for (const double c : counts)
                total += c;
            if (total <= 0.0) {
                linear = true;
                break;
            }
            const double ceiling = total * BIN_STOPS / display_range;
            double trimmed = 0.0;
            for (double& c : counts) {
                if (c > ceiling) {
                    trimmed += c - ceiling;
                    c = ceiling;
                }
            }
            if (trimmed < TOLERANCE * total)
                break;
        }
    }

    cumulative_.assign(static_cast<std::size_t>(bins) + 1, 0.0);
    if (linear) {
        // Slope 1, the top at the display's white.
        for (int k = 0; k <= bins; ++k)
            cumulative_[static_cast<std::size_t>(k)] = high - (hi - lo) + std::min(hi - lo, k * BIN_STOPS);
        return;
    }
    double total = 0.0;
    for (const double c : counts)
        total += c;
    double below = 0.0;
    for (int k = 0; k < bins; ++k) {
        cumulative_[static_cast<std::size_t>(k)] = low + display_range * below / total;
        below += counts[static_cast<std::size_t>(k)];
    }
    cumulative_[static_cast<std::size_t>(bins)] = high;
}

double AdaptiveCurve::displayLog2(double scene_log2) const {
    const double position = (scene_log2 - first_) / BIN_STOPS;
    if (!(position > 0.0))
        return cumulative_.front();
    const double last = static_cast<double>(cumulative_.size() - 1);
    if (position >= last)
        return cumulative_.back();
    const std::size_t k = static_cast<std::size_t>(position);
    const double f = position - static_cast<double>(k);
    return cumulative_[k] + (cumulative_[k + 1] - cumulative_[k]) * f;
}

double AdaptiveCurve::driveLevel(double scene_luminance) const {
    if (!(scene_luminance > 0.0))
        return 0.0;
    const double shown = std::exp2(displayLog2(std::log2(scene_luminance)));
    const double lowest = display_.black + display_.reflected();
    return std::max(0.0, (shown - lowest) / (display_.peak - display_.black));
}

namespace {

// Every pixel scaled by the drive level over its luminance, which keeps its chromaticity.
class AdaptiveOperator final : public ToneOperator {
public:
    explicit AdaptiveOperator(const AdaptiveCurve& curve)
        : factor_([&](double l) { return curve.driveLevel(l) / l; }) {}

    void mapRow(const Colour3f* in, Colour3f* out, std::size_t n, int, int) const override {
        for (std::size_t i = 0; i < n; ++i) {
            const Colour3f c = in[i];
            const float l = luminance(c);
            if (!(l <= 3.40282347e38f)) {  // NaN stays black, an infinite light white
                const float v = l > 0.0f ? 1.0f : 0.0f;
                out[i] = Colour3f(v, v, v);
                continue;
            }
            const float f = factor_(l);
            out[i] = Colour3f(std::max(0.0f, c.r * f), std::max(0.0f, c.g * f), std::max(0.0f, c.b * f));
        }
    }

private:
    OctaveTable factor_;
};

}  // namespace

ToneCurve AdaptiveToneMapper::prepare(const LogLuminanceHistogram& statistics) const {
    return ToneCurve::of(std::make_shared<AdaptiveOperator>(AdaptiveCurve(statistics, display_)));
}

}  // namespace pellax

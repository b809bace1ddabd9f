#include "pipeline/tone_mapper_filmic.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/colour.h"
#include "display/display_gamma.h"
#include "core/image.h"
#include "pipeline/log_luminance.h"
#include "pipeline/tone_math.h"

namespace pellax {

namespace {

// g(t) = t / (1 + t^p)^(1/p).
double levelling(double t, double p) { return t / std::pow(1.0 + std::pow(t, p), 1.0 / p); }

// k for which height * k / g(k span) = slope, i.e. the side's slope at the pivot
// ((k span)^p = (slope span / height)^p - 1).
double sideScale(double slope, double span, double height, double p) {
    return std::pow(std::pow(slope * span / height, p) - 1.0, 1.0 / p) / span;
}

class FilmicOperator final : public ToneOperator {
public:
    FilmicOperator(const FilmicCurve& curve, double scale)
        : table_([&](double v) {
              // The display value back to linear light, for the display gamma that follows.
              return std::pow(curve(curve.encode(v * scale)), 1.0 / static_cast<double>(DISPLAY_GAMMA));
          }) {}

    void mapRow(const Colour3f* in, Colour3f* out, std::size_t n, int) const override {
        constexpr float keep = 1.0f - FilmicToneMapper::INSET;
        constexpr float outset = 1.0f / keep;
        for (std::size_t i = 0; i < n; ++i) {
            const Colour3f c = in[i];
            const float mix = FilmicToneMapper::INSET * luminance(c);
            const float r = table_(keep * c.r + mix);
            const float g = table_(keep * c.g + mix);
            const float b = table_(keep * c.b + mix);
            const float back = FilmicToneMapper::INSET * luminance(Colour3f(r, g, b));
            out[i] = Colour3f(std::max(0.0f, (r - back) * outset), std::max(0.0f, (g - back) * outset),
                              std::max(0.0f, (b - back) * outset));
        }
    }

private:
    OctaveTable table_;
};

}  // namespace

FilmicCurve::FilmicCurve(double contrast, double black_stops, double white_stops)
    : black_(black_stops), white_(white_stops) {
    x0_ = -black_ / (white_ - black_);
    y0_ = std::pow(MIDDLE_GREY, static_cast<double>(DISPLAY_GAMMA));
    const double steepest_line = std::max((1.0 - y0_) / (1.0 - x0_), y0_ / x0_);
    slope_ = std::max(contrast, 1.01 * steepest_line);
    k_toe_ = sideScale(slope_, x0_, y0_, TOE_POWER);
    k_shoulder_ = sideScale(slope_, 1.0 - x0_, 1.0 - y0_, SHOULDER_POWER);
}

double FilmicCurve::encode(double value) const {
    if (!(value > 0.0))
        return 0.0;
    const double x = (std::log2(value / MIDDLE_GREY) - black_) / (white_ - black_);
    return std::min(1.0, std::max(0.0, x));
}

double FilmicCurve::operator()(double x) const {
    if (x >= x0_)
        return y0_ + (1.0 - y0_) * levelling(k_shoulder_ * (x - x0_), SHOULDER_POWER) /
                         levelling(k_shoulder_ * (1.0 - x0_), SHOULDER_POWER);
    return y0_ - y0_ * levelling(k_toe_ * (x0_ - x), TOE_POWER) / levelling(k_toe_ * x0_, TOE_POWER);
}

ToneCurve FilmicToneMapper::prepare(const LogLuminanceHistogram& statistics) const {
    const FilmicCurve curve(contrast_, black_, white_);
    const double scale = FilmicCurve::MIDDLE_GREY * std::exp2(static_cast<double>(exposure_) - statistics.logAverage());
    return ToneCurve::of(std::make_shared<FilmicOperator>(curve, scale));
}

}  // namespace pellax

#include "pipeline/tone_mapper_filmic.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/colour.h"
#include "core/image.h"
#include "display/display_gamma.h"
#include "pipeline/log_luminance.h"
#include "pipeline/tone_math.h"

namespace pellax {

namespace {

// g(t) = t / (1 + t^p)^(1/p).
double levelling(double t, double p) {
    return t / std::pow(1.0 + std::pow(t, p), 1.0 / p);
}

// k for which height * k / g(k span) = slope, i.e. the side's slope at the pivot
// ((k span)^p = (slope span / height)^p - 1).
double sideScale(double slope, double span, double height, double p) {
    return std::pow(std::pow(slope * span / height, p) - 1.0, 1.0 / p) / span;
}

// The table covers 80 octaves of values, and a picture's values may lie anywhere in the 277
// octaves of float: each pixel is first scaled by 2^shift (two exact powers of two, as 2^shift may lie
// beyond float), the shift putting the picture's log-average near 1, and the table is made
// for the scaled values. A power of two moves a value's bits by whole octaves and changes
// neither its mantissa nor the inset mix's rounding, so a picture that fitted the table
// unscaled maps to the same bits.
class FilmicOperator final : public ToneOperator {
public:
    FilmicOperator(const FilmicCurve& curve, double scale, int shift)
        : table_([&](double v) {
              // The display value back to linear light, for the display gamma that follows.
              return std::pow(curve(curve.encode(std::ldexp(v, -shift) * scale)),
                              1.0 / static_cast<double>(DISPLAY_GAMMA));
          }),
          first_factor_(static_cast<float>(std::ldexp(1.0, shift / 2))),
          second_factor_(static_cast<float>(std::ldexp(1.0, shift - shift / 2))) {}

    // Pieces of the row through small arrays of channels, four pixels to a vector.
    void mapRow(const Colour3f* in, Colour3f* out, std::size_t n, int, int) const override {
        constexpr std::size_t PIECE = 64;
        float red[PIECE], green[PIECE], blue[PIECE];
        for (std::size_t start = 0; start < n; start += PIECE) {
            const std::size_t m = std::min(PIECE, n - start);
            const std::size_t lanes = (m + 3) & ~static_cast<std::size_t>(3);
            for (std::size_t i = 0; i < lanes; ++i) {
                const Colour3f c = i < m ? in[start + i] : Colour3f(0.0f, 0.0f, 0.0f);
                red[i] = c.r;
                green[i] = c.g;
                blue[i] = c.b;
            }
            for (std::size_t i = 0; i < lanes; i += 4)
                mapFour(red + i, green + i, blue + i);
            for (std::size_t i = 0; i < m; ++i)
                out[start + i] = Colour3f(red[i], green[i], blue[i]);
        }
    }

private:
    void mapFour(float* red, float* green, float* blue) const {
        constexpr float keep = 1.0f - FilmicToneMapper::INSET;
        constexpr float outset = 1.0f / keep;
        const Vec4 r_in = load4(red) * first_factor_ * second_factor_;
        const Vec4 g_in = load4(green) * first_factor_ * second_factor_;
        const Vec4 b_in = load4(blue) * first_factor_ * second_factor_;
        const Vec4 mix = FilmicToneMapper::INSET * luminance4(r_in, g_in, b_in);
        const Vec4 r = table_(keep * r_in + mix);
        const Vec4 g = table_(keep * g_in + mix);
        const Vec4 b = table_(keep * b_in + mix);
        const Vec4 back = FilmicToneMapper::INSET * luminance4(r, g, b);
        const Vec4 zero = splat4(0.0f);
        const Vec4 r_out = (r - back) * outset, g_out = (g - back) * outset, b_out = (b - back) * outset;
        store4(red, 0.0f < r_out ? r_out : zero);
        store4(green, 0.0f < g_out ? g_out : zero);
        store4(blue, 0.0f < b_out ? b_out : zero);
    }

    // luminance() of four pixels, in its order of operations.
    static Vec4 luminance4(Vec4 r, Vec4 g, Vec4 b) {
        return LUMINANCE_GREEN * g + LUMINANCE_BLUE * b + LUMINANCE_RED * r;
    }

    OctaveTable table_;
    float first_factor_, second_factor_;  // 2^shift in two parts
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
    const double log_average = statistics.logAverage();
    const double scale = FilmicCurve::MIDDLE_GREY * std::exp2(static_cast<double>(exposure_) - log_average);
    const int shift = static_cast<int>(std::lround(std::min(200.0, std::max(-200.0, -log_average))));
    return ToneCurve::of(std::make_shared<FilmicOperator>(curve, scale, shift));
}

}  // namespace pellax

#pragma once

#include "pipeline/tone_mappers.h"

namespace pellax {

struct LogLuminanceHistogram;

// The filmic sigmoid: a value encoded as x in [0, 1] over a window of stops around middle
// grey is mapped to a display value y in [0, 1] (before display gamma). Middle grey sits at
// the pivot x0 = -black / (white - black) and goes to y0 = 0.18^(1/2.2), the display value
// of 0.18; the curve's slope there is the contrast. Above the pivot a shoulder, below a toe,
// each y0 +- its height * g(k t) / g(k span) with g(t) = t / (1 + t^p)^(1/p), whose slope is
// 1 at 0 and which levels off to 1: the curve is smooth through the pivot and reaches 0 and
// 1 at the window's ends, with k chosen so the slope at the pivot is the contrast.
class FilmicCurve {
public:
    static constexpr double TOE_POWER = 1.6;
    static constexpr double SHOULDER_POWER = 1.6;
    static constexpr double MIDDLE_GREY = 0.18;

    // black_stops < 0 < white_stops: the window around middle grey. The contrast is raised
    // where needed to just above the slope of a straight line from the pivot to either end,
    // which a sigmoid through both ends must exceed.
    FilmicCurve(double contrast, double black_stops, double white_stops);

    // Scene-linear value (middle grey 0.18) to the encoded x, clamped to [0, 1].
    double encode(double value) const;
    // Encoded x to display value y.
    double operator()(double x) const;
    double pivotX() const { return x0_; }
    double pivotY() const { return y0_; }
    double slope() const { return slope_; }

private:
    double black_, white_;
    double x0_, y0_, slope_;
    double k_toe_, k_shoulder_;
};

// A display transform for renderings: the picture scaled so its log-average luminance sits
// at middle grey (times 2^exposure), then, per channel in primaries pulled towards white
// (each channel mixed with INSET of the luminance), the filmic curve; the result is turned
// back into linear light and the primaries pushed out again by the inverse mix. A bright
// saturated light thus drives all three inset channels up the shoulder and ends white,
// rather than at a clipped pure hue. NaN gives black; black stays black.
class FilmicToneMapper {
public:
    static constexpr float INSET = 0.2f;

    FilmicToneMapper(float exposure_stops, float contrast, float black_stops, float white_stops)
        : exposure_(exposure_stops), contrast_(contrast), black_(black_stops), white_(white_stops) {}
    ToneCurve prepare(const LogLuminanceHistogram& statistics) const;

private:
    float exposure_, contrast_, black_, white_;
};

}  // namespace pellax

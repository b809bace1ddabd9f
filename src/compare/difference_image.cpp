/*
 * Builds a display picture of where and how much a picture differs from a reference.
 * differenceImage checks that the sizes match, then fills each output row in parallel. The signed
 * mode maps the mean of the channel differences onto a blue-white-red ramp through signedColour.
 * Every other mode maps each channel on its own through channelValue. differenceModeNames gives
 * each mode's key and label for lookups by name.
 */
#include "compare/difference_image.h"

#include <cmath>

#include "compare/image_metrics.h"
#include "core/image.h"
#include "core/parallel_for.h"

namespace pellax {

namespace {

double clamp01(double v) {
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// Signed adds no term of its own here and leaves v at 0, since differenceImage sends that mode to
// signedColour instead. Example: Relative with a = 0.5, b = 0.3 and scale 2 gives 0.2 / 0.31 ≈
// 0.645, times 2 ≈ 1.29, clamped to 1.
float channelValue(DifferenceMode mode, double a, double b, double scale) {
    const double d = a - b;
    double v = 0.0;
    switch (mode) {
    case DifferenceMode::Absolute:
        v = std::fabs(d);
        break;
    case DifferenceMode::Squared:
        v = d * d;
        break;
    case DifferenceMode::Relative:
        v = std::fabs(d) / (std::fabs(b) + RELATIVE_DIFFERENCE_EPSILON);
        break;
    case DifferenceMode::Signed:
        break;
    }
    return static_cast<float>(clamp01(v * scale));
}

// Example: a difference of 0.3 in every channel with scale 2 gives t = 0.6 and (1, 0.4, 0.4), a
// light red; t = -0.6 gives (0.4, 0.4, 1).
Colour3f signedColour(const Colour3f& a, const Colour3f& b, double scale) {
    const double mean =
        ((static_cast<double>(a.r) - b.r) + (static_cast<double>(a.g) - b.g) + (static_cast<double>(a.b) - b.b)) / 3.0;
    double t = mean * scale;
    t = t < -1.0 ? -1.0 : (t > 1.0 ? 1.0 : t);
    if (t >= 0.0)
        return Colour3f(1.0f, static_cast<float>(1.0 - t), static_cast<float>(1.0 - t));
    return Colour3f(static_cast<float>(1.0 + t), static_cast<float>(1.0 + t), 1.0f);
}

}  // namespace

const std::vector<NamedValue<DifferenceMode>>& differenceModeNames() {
    static const std::vector<NamedValue<DifferenceMode>> NAMES = {
        {DifferenceMode::Signed, "signed", "Signed difference"},
        {DifferenceMode::Absolute, "abs", "Absolute difference"},
        {DifferenceMode::Squared, "squared", "Squared error"},
        {DifferenceMode::Relative, "relative", "Relative error"},
    };
    return NAMES;
}

Image differenceImage(const Image& picture, const Image& reference, DifferenceMode mode, double scale) {
    requireSameSize(picture, reference);
    Image out(picture.getWidth(), picture.getHeight());
    const int width = picture.getWidth();
    // Each iteration writes only its own row of `out`, so rows can run in any order.
    parallelForRows(picture.getHeight(), [&](int y) {
        const Colour3f* a = picture.row(y);
        const Colour3f* b = reference.row(y);
        Colour3f* o = out.row(y);
        for (int x = 0; x < width; ++x) {
            if (mode == DifferenceMode::Signed) {
                o[x] = signedColour(a[x], b[x], scale);
            } else {
                o[x] = Colour3f(channelValue(mode, a[x].r, b[x].r, scale), channelValue(mode, a[x].g, b[x].g, scale),
                                channelValue(mode, a[x].b, b[x].b, scale));
            }
        }
    });
    return out;
}

}  // namespace pellax

#pragma once

#include <vector>

#include "core/named_values.h"

namespace pellax {

class Image;

// Pictures of where and how much a picture A differs from a reference B, as display values
// (what the screen and a saved PNG show, already encoded: the viewer shows them as they
// are, and their 8-bit bytes are trunc(v x 255), as every display value's). Per pixel and
// channel c, with d = A - B, each mode's value before `scale` and the clamp to [0, 1]:
//   Absolute  |d_c|
//   Squared   d_c^2
//   Relative  |d_c| / (|B_c| + 0.01)
//   Signed    a blue-white-red ramp of t = clamp(scale x (d_r + d_g + d_b) / 3, -1, 1):
//             (1, 1 - t, 1 - t) for t >= 0 (A brighter: white to red),
//             (1 + t, 1 + t, 1) for t < 0 (A darker: white to blue); equal pixels are white.
// Computed in double, rounded to float once.
enum class DifferenceMode { Signed, Absolute, Squared, Relative };

// The added term of the relative difference's denominator.
constexpr double RELATIVE_DIFFERENCE_EPSILON = 0.01;

// The modes by name: key (as `pellax-cli compare --mode` takes it: signed, abs, squared,
// relative) and label. valueOfKey and keysText (named_values.h) look them up.
const std::vector<NamedValue<DifferenceMode>>& differenceModeNames();

// The difference picture at the pictures' size. Throws ImageSizeMismatch (image_metrics.h).
Image differenceImage(const Image& picture, const Image& reference, DifferenceMode mode, double scale = 1.0);

}  // namespace pellax

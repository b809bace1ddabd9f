#pragma once

// Transfer functions: a linear value in [0, 1] and its encoded value. Each keeps its own
// arithmetic exactly, since saved pictures are made with it.
#include <cmath>

namespace pellax {

// Display gamma: the float just below the one nearest to 1/2.2 (bits 0x3EE8BA2E).
constexpr float DISPLAY_GAMMA = 0.45454544f;

// powf(v, DISPLAY_GAMMA). The power of 0 and of 1 is exact by definition (pow(+-0, y) = +0
// for y > 0 not an odd integer, pow(1, y) = 1), which spares the call for black and for the
// saturated pixels of a reduced image.
inline float displayGamma(float v) {
    // No light (the FFT's rounding leaves small negatives around a bright bloom), and NaN,
    // show black, as quantisation makes them: the displayed values stay finite.
    if (!(v > 0.0f))
        return 0.0f;
    if (v == 1.0f)
        return 1.0f;
    return std::pow(v, DISPLAY_GAMMA);
}

// The sRGB curve (IEC 61966-2-1), encoding side; no light and NaN give 0.
inline float srgbEncode(float v) {
    if (!(v > 0.0f))
        return 0.0f;
    if (v <= 0.0031308f)
        return 12.92f * v;
    return static_cast<float>(1.055 * std::pow(static_cast<double>(v), 1.0 / 2.4) - 0.055);
}

// The sRGB curve's decoding side, in double.
inline double srgbDecode(double e) {
    if (!(e > 0.0))
        return 0.0;
    if (e <= 0.04045)
        return e / 12.92;
    return std::pow((e + 0.055) / 1.055, 2.4);
}

// The inverse of the BT.1886 EOTF with a black of 0: a 1/2.4 power.
inline float bt1886Encode(float v) {
    if (!(v > 0.0f))
        return 0.0f;
    return static_cast<float>(std::pow(static_cast<double>(v), 1.0 / 2.4));
}

// BT.1886 with a black of 0, in double.
inline double bt1886Decode(double e) {
    return e > 0.0 ? std::pow(e, 2.4) : 0.0;
}

// The plain display gamma's decoding side (a 2.2 power), in double.
inline double displayGammaDecode(double e) {
    return e > 0.0 ? std::pow(e, 1.0 / static_cast<double>(DISPLAY_GAMMA)) : 0.0;
}

}  // namespace pellax

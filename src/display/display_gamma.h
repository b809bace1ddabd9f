#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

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

// The display byte of a value before gamma, quantiseProduct(displayGamma(v) * 255, 255)
// (see quantise.h), for n values, without a power per value: from thresholds, the smallest
// value of each byte, found once per process (on first use by a large enough picture, in
// parallel) with the power itself and checked around every threshold. Where that check
// fails, and for a few values, the power is used for every value. Parallel.
void gammaEncodeTo8Bits(const float* values, std::size_t n, unsigned char* out);

// The thresholds it works from: entry b (1 to 255) holds the bits of the smallest positive
// float whose byte is at least b, entry 0 is 0. Made on the first call.
const std::uint32_t* gammaByteThresholds();

}  // namespace pellax

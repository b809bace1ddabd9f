#pragma once

#include <cstddef>

#include "colour/transfer_functions.h"  // DISPLAY_GAMMA, displayGamma

namespace pellax {

// The display byte of a value before gamma, quantiseProduct(displayGamma(v) * 255, 255)
// (see quantise.h), for n values, without a power per value: from thresholds, the smallest
// value of each byte, found once per process with the power itself and checked around every
// threshold. Where that check fails the power is used for every value. Parallel.
void gammaEncodeTo8Bits(const float* values, std::size_t n, unsigned char* out);

}  // namespace pellax

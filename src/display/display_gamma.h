#pragma once

#include <cstddef>
#include <cstdint>

#include "colour/transfer_functions.h"  // DISPLAY_GAMMA, displayGamma

namespace pellax {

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

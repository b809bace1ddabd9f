#pragma once

#include <cstddef>
#include <cstdint>

namespace pellax {

// Quantisation of gamma-corrected display values to 8 or 16 bits: the integer of value x
// top is trunc(value x top) computed in single precision, saturated at top; NaN and
// negative values give 0. Clamping before the conversion keeps it defined for every input.
// With top = 255 and 65535 the 16-bit value of any input, divided by 257, is within 1 of
// its 8-bit value.
inline int quantiseProduct(float product, float top) {
    float c = product >= 0.0f ? product : 0.0f;
    c = c < top ? c : top;
    return static_cast<int>(c);
}

// out[k] = quantiseProduct(values[k] * 255, 255) for k < n.
void quantiseTo8Bits(const float* values, std::size_t n, unsigned char* out);
// out[k] = quantiseProduct(values[k] * 65535, 65535) for k < n.
void quantiseTo16Bits(const float* values, std::size_t n, std::uint16_t* out);

}  // namespace pellax

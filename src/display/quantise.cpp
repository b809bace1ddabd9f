#include "display/quantise.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pellax {

namespace {

constexpr float TOP_8 = 255.0f;
constexpr float TOP_16 = 65535.0f;

#if defined(__SSE2__)
// Four values at once, the same operations as quantiseProduct: max(p, 0) gives 0 for NaN
// (the second operand wins when either is NaN), min then saturates, and the conversion
// truncates.
inline __m128i quantise4(const float* values, __m128 top) {
    const __m128 p = _mm_mul_ps(_mm_loadu_ps(values), top);
    return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(p, _mm_setzero_ps()), top));
}
#endif

}  // namespace

void quantiseTo8Bits(const float* values, std::size_t n, unsigned char* out) {
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128 top = _mm_set1_ps(TOP_8);
    for (; k + 16 <= n; k += 16) {
        const __m128i a = _mm_packs_epi32(quantise4(values + k, top), quantise4(values + k + 4, top));
        const __m128i b = _mm_packs_epi32(quantise4(values + k + 8, top), quantise4(values + k + 12, top));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(a, b));
    }
#endif
    for (; k < n; ++k)
        out[k] = static_cast<unsigned char>(quantiseProduct(values[k] * TOP_8, TOP_8));
}

void quantiseTo16Bits(const float* values, std::size_t n, std::uint16_t* out) {
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128 top = _mm_set1_ps(TOP_16);
    // SSE2 packs to signed 16 bits only: shift 0 .. 65535 down by 32768, pack, flip back.
    const __m128i half = _mm_set1_epi32(32768);
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    for (; k + 8 <= n; k += 8) {
        const __m128i a = _mm_sub_epi32(quantise4(values + k, top), half);
        const __m128i b = _mm_sub_epi32(quantise4(values + k + 4, top), half);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_xor_si128(_mm_packs_epi32(a, b), flip));
    }
#endif
    for (; k < n; ++k)
        out[k] = static_cast<std::uint16_t>(quantiseProduct(values[k] * TOP_16, TOP_16));
}

}  // namespace pellax

#include "io/picture/png_filter.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pellax {

namespace {

constexpr int FILTERS = 5;

// Paeth's predictor: whichever of left, above and upper left is closest to
// left + above - upper left, ties going in that order. Every quantity fits 16 bits, which
// lets the compiler work on eight bytes per register rather than four.
inline std::uint8_t paeth(std::int16_t a, std::int16_t b, std::int16_t c) {
    const std::int16_t p = static_cast<std::int16_t>(b - c);
    const std::int16_t q = static_cast<std::int16_t>(a - c);
    const std::int16_t pa = p < 0 ? static_cast<std::int16_t>(-p) : p;
    const std::int16_t pb = q < 0 ? static_cast<std::int16_t>(-q) : q;
    const std::int16_t r = static_cast<std::int16_t>(p + q);
    const std::int16_t pc = r < 0 ? static_cast<std::int16_t>(-r) : r;
    const std::int16_t pick_a = (pa <= pb) & (pa <= pc);
    const std::int16_t pick_b = pb <= pc;
    return static_cast<std::uint8_t>(pick_a ? a : (pick_b ? b : c));
}

// Sum of the bytes as signed values' magnitudes.
std::uint64_t cost(const unsigned char* bytes, std::size_t n) {
    std::uint64_t sum = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // |v| of a signed byte is the smaller of v and -v read as unsigned bytes; the sums of
    // absolute differences against zero then add sixteen of them at a time.
    const __m128i zero = _mm_setzero_si128();
    __m128i total = zero;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i magnitude = _mm_min_epu8(v, _mm_sub_epi8(zero, v));
        total = _mm_add_epi64(total, _mm_sad_epu8(magnitude, zero));
    }
    std::uint64_t halves[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), total);
    sum = halves[0] + halves[1];
#endif
    for (; i < n; ++i) {
        const int v = static_cast<signed char>(bytes[i]);
        sum += static_cast<std::uint64_t>(v < 0 ? -v : v);
    }
    return sum;
}

}  // namespace

void filterPngRow(PngFilter filter, const unsigned char* row, const unsigned char* above, std::size_t n, int bpp,
                  unsigned char* out) {
    const std::size_t first = static_cast<std::size_t>(bpp) < n ? static_cast<std::size_t>(bpp) : n;
    switch (filter) {
    case PngFilter::None:
        for (std::size_t i = 0; i < n; ++i)
            out[i] = row[i];
        break;
    case PngFilter::Sub:
        for (std::size_t i = 0; i < first; ++i)
            out[i] = row[i];
        for (std::size_t i = first; i < n; ++i)
            out[i] = static_cast<unsigned char>(row[i] - row[i - bpp]);
        break;
    case PngFilter::Up:
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<unsigned char>(row[i] - above[i]);
        break;
    case PngFilter::Average:
        for (std::size_t i = 0; i < first; ++i)
            out[i] = static_cast<unsigned char>(row[i] - (above[i] >> 1));
        for (std::size_t i = first; i < n; ++i)
            out[i] = static_cast<unsigned char>(row[i] - ((row[i - bpp] + above[i]) >> 1));
        break;
    case PngFilter::Paeth:
        for (std::size_t i = 0; i < first; ++i)
            out[i] = static_cast<unsigned char>(row[i] - above[i]);  // left and upper left are 0
        for (std::size_t i = first; i < n; ++i)
            out[i] = static_cast<unsigned char>(row[i] - paeth(row[i - bpp], above[i], above[i - bpp]));
        break;
    }
}

void filterPngRowAdaptive(const unsigned char* row, const unsigned char* above, std::size_t row_bytes, int pixel_bytes,
                          unsigned char* out, unsigned char* scratch) {
    int best = 0;
    std::uint64_t best_cost = 0;
    for (int f = 0; f < FILTERS; ++f) {
        unsigned char* candidate = scratch + static_cast<std::size_t>(f) * row_bytes;
        filterPngRow(static_cast<PngFilter>(f), row, above, row_bytes, pixel_bytes, candidate);
        const std::uint64_t c = cost(candidate, row_bytes);
        if (f == 0 || c < best_cost) {
            best = f;
            best_cost = c;
        }
    }
    out[0] = static_cast<unsigned char>(best);
    std::memcpy(out + 1, scratch + static_cast<std::size_t>(best) * row_bytes, row_bytes);
}

}  // namespace pellax

#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/vec4.h"

namespace pellax {

// The arithmetic the scene-referred tone mappers (local, adaptive, filmic) do per pixel:
// base-2 logarithm and power from the float's bits and a short series, and a table of a
// smooth function of a positive value indexed by the value's bits. Plain float operations
// with no library call, so a pixel maps to the same bits wherever it is mapped (preview,
// export, any thread).

inline std::uint32_t floatBits(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

inline float bitsFloat(std::uint32_t bits) {
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// log2(v) within 2e-5 for a positive finite v, subnormals included (scaled up by 2^64 first,
// exactly); zero, negatives and NaN count as 2^-100.
inline float fastLog2(float v) {
    constexpr float SMALLEST = 7.88860905e-31f;  // 2^-100
    constexpr float NORMAL = 1.17549435e-38f;    // 2^-126
    float offset = 0.0f;
    if (!(v >= NORMAL)) {
        if (v > 0.0f) {
            v *= 0x1p64f;
            offset = 64.0f;
        } else {
            v = SMALLEST;
        }
    }
    const std::uint32_t bits = floatBits(v);
    const int exponent = static_cast<int>(bits >> 23) - 127;
    const float m = bitsFloat((bits & 0x007FFFFFu) | 0x3F800000u);  // [1, 2)
    // log2(m) = 2 / ln 2 * atanh(t), t = (m - 1) / (m + 1) in [0, 1/3).
    const float t = (m - 1.0f) / (m + 1.0f);
    const float t2 = t * t;
    const float series = t * (1.0f + t2 * (1.0f / 3.0f + t2 * (1.0f / 5.0f + t2 * (1.0f / 7.0f + t2 * (1.0f / 9.0f)))));
    return static_cast<float>(exponent) + 2.88539008f * series - offset;
}

// 2^y within a relative 2e-6 for y in [-126, 127]; beyond, the nearest end.
inline float fastExp2(float y) {
    if (!(y > -126.0f))
        return y != y ? 0.0f : 1.17549435e-38f;
    if (y > 127.0f)
        y = 127.0f;
    const float whole = std::floor(y);
    const float f = (y - whole) * 0.693147181f;  // e^f with f in [0, ln 2)
    const float e =
        1.0f +
        f * (1.0f + f * (0.5f + f * (1.0f / 6.0f +
                                     f * (1.0f / 24.0f + f * (1.0f / 120.0f + f * (1.0f / 720.0f + f / 5040.0f))))));
    const std::uint32_t scale = static_cast<std::uint32_t>(static_cast<int>(whole) + 127) << 23;
    return e * bitsFloat(scale);
}

// Four lanes of the two above, each lane the scalar form's operations in its order (VECTOR
// PATHS REPRODUCE THE SCALAR BITS, core_conventions.h): floor is the truncation stepped down
// where it rounded up, exact over the range fastExp2 works in.
typedef std::int32_t Int4 __attribute__((vector_size(16)));

inline Vec4 fastLog2(Vec4 v) {
    const Vec4 smallest = splat4(7.88860905e-31f);
    const Int4 subnormal = (v < 1.17549435e-38f) & (v > 0.0f);
    const Int4 none = ~(v > 0.0f);  // NaN too
    v = subnormal ? v * 0x1p64f : v;
    v = none ? smallest : v;
    const Vec4 offset = subnormal ? splat4(64.0f) : splat4(0.0f);
    const Int4 bits = reinterpret_cast<Int4>(v);
    const Int4 exponent = (bits >> 23) - 127;  // the sign bit is clear
    const Int4 mantissa = (bits & 0x007FFFFF) | 0x3F800000;
    const Vec4 m = reinterpret_cast<Vec4>(mantissa);
    const Vec4 t = (m - 1.0f) / (m + 1.0f);
    const Vec4 t2 = t * t;
    const Vec4 series = t * (1.0f + t2 * (1.0f / 3.0f + t2 * (1.0f / 5.0f + t2 * (1.0f / 7.0f + t2 * (1.0f / 9.0f)))));
    return __builtin_convertvector(exponent, Vec4) + 2.88539008f * series - offset;
}

inline Vec4 fastExp2(Vec4 y) {
    const Int4 below = ~(y > -126.0f);  // NaN too
    const Vec4 low_value = y != y ? splat4(0.0f) : splat4(1.17549435e-38f);
    y = below ? splat4(0.0f) : y;
    y = y > 127.0f ? splat4(127.0f) : y;
    Int4 whole = __builtin_convertvector(y, Int4);
    whole += __builtin_convertvector(whole, Vec4) > y;  // -1 where the truncation rounded up
    const Vec4 f = (y - __builtin_convertvector(whole, Vec4)) * 0.693147181f;
    const Vec4 e =
        1.0f +
        f * (1.0f + f * (0.5f + f * (1.0f / 6.0f +
                                     f * (1.0f / 24.0f + f * (1.0f / 120.0f + f * (1.0f / 720.0f + f / 5040.0f))))));
    const Int4 scale = (whole + 127) << 23;
    return below ? low_value : e * reinterpret_cast<Vec4>(scale);
}

// Whether no lane of a comparison's result is set.
inline bool noLane(Int4 mask) {
    typedef std::uint64_t Halves __attribute__((vector_size(16)));
    const Halves halves = reinterpret_cast<Halves>(mask);
    return (halves[0] | halves[1]) == 0;
}

// From a table of (sample, step to the next) pairs, sample i + step * fraction in each lane:
// a linear interpolation, as sample i + (sample i+1 - sample i) * fraction gives it.
inline Vec4 readPairs(const float* pairs, Int4 i, Vec4 fraction) {
    typedef float Vec2 __attribute__((vector_size(8)));
    const auto pair = [&](int lane) {
        Vec2 p;
        std::memcpy(&p, pairs + 2 * static_cast<std::size_t>(i[lane]), sizeof p);
        return p;
    };
    const Vec4 low = __builtin_shufflevector(pair(0), pair(1), 0, 1, 2, 3);
    const Vec4 high = __builtin_shufflevector(pair(2), pair(3), 0, 1, 2, 3);
    return __builtin_shufflevector(low, high, 0, 2, 4, 6) + __builtin_shufflevector(low, high, 1, 3, 5, 7) * fraction;
}

// A smooth function of a positive value, tabulated at SAMPLES_PER_OCTAVE values per octave
// from 2^LOWEST to 2^HIGHEST (spaced evenly inside each octave) and read by linear
// interpolation between the two samples around the value, found from its bits. Below the
// range it gives the first sample, above it (and at +Inf) the last; 0 for zero, negatives
// and NaN.
class OctaveTable {
public:
    static constexpr int LOWEST = -40;
    static constexpr int HIGHEST = 40;
    static constexpr int MANTISSA_BITS = 8;  // 256 samples per octave
    static constexpr int SAMPLES_PER_OCTAVE = 1 << MANTISSA_BITS;

    OctaveTable() = default;
    // Tabulates f (a callable of double) once.
    template <class F>
    explicit OctaveTable(F f) {
        const std::size_t n = (HIGHEST - LOWEST) * SAMPLES_PER_OCTAVE + 1;
        // Each sample with the step to the next beside it: one read finds both.
        values_.assign(2 * n, 0.0f);
        for (std::size_t i = 0; i < n; ++i)
            values_[2 * i] = static_cast<float>(f(sampleValue(static_cast<int>(i))));
        for (std::size_t i = 0; i + 1 < n; ++i)
            values_[2 * i + 1] = values_[2 * i + 2] - values_[2 * i];
    }

    // The value the i-th sample is taken at.
    static double sampleValue(int i) {
        const int octave = i / SAMPLES_PER_OCTAVE;
        const int step = i % SAMPLES_PER_OCTAVE;
        return std::ldexp(1.0 + static_cast<double>(step) / SAMPLES_PER_OCTAVE, LOWEST + octave);
    }

    float operator()(float v) const {
        constexpr std::uint32_t FIRST = static_cast<std::uint32_t>(LOWEST + 127) << 23;
        constexpr std::uint32_t LAST = static_cast<std::uint32_t>(HIGHEST + 127) << 23;
        constexpr int SHIFT = 23 - MANTISSA_BITS;
        const std::uint32_t bits = floatBits(v);
        if (bits < FIRST || bits >= 0x80000000u)  // below the range, zero, negative
            return v > 0.0f ? first() : 0.0f;
        if (bits >= LAST)  // above, +Inf and NaN with the sign bit clear
            return v != v ? 0.0f : last();
        const std::uint32_t offset = bits - FIRST;
        const std::uint32_t i = offset >> SHIFT;
        const float fraction = static_cast<float>(offset & ((1u << SHIFT) - 1)) * (1.0f / (1u << SHIFT));
        return values_[2 * i] + values_[2 * i + 1] * fraction;
    }

    // Four values at once, each lane as the scalar read gives it.
    Vec4 operator()(Vec4 v) const {
        typedef std::uint32_t Bits4 __attribute__((vector_size(16)));
        constexpr std::uint32_t FIRST = static_cast<std::uint32_t>(LOWEST + 127) << 23;
        constexpr std::uint32_t LAST = static_cast<std::uint32_t>(HIGHEST + 127) << 23;
        constexpr int SHIFT = 23 - MANTISSA_BITS;
        const Bits4 bits = reinterpret_cast<Bits4>(v);
        const Int4 under = (bits < FIRST) | (bits >= 0x80000000u);
        const Int4 over = ~under & (bits >= LAST);
        const Int4 outside = under | over;
        const bool all_inside = noLane(outside);
        const Bits4 offset = all_inside ? bits - FIRST : (outside ? Bits4{0, 0, 0, 0} : bits - FIRST);
        const Int4 i = reinterpret_cast<Int4>(offset >> SHIFT);
        const Vec4 fraction = __builtin_convertvector(reinterpret_cast<Int4>(offset & ((1u << SHIFT) - 1)), Vec4) *
                              (1.0f / (1u << SHIFT));
        const Vec4 read = readPairs(values_.data(), i, fraction);
        if (all_inside)
            return read;
        const Vec4 zero = splat4(0.0f);
        return under ? (v > 0.0f ? splat4(first()) : zero) : over ? (v != v ? zero : splat4(last())) : read;
    }

private:
    float first() const { return values_.front(); }
    float last() const { return values_[values_.size() - 2]; }

    std::vector<float> values_;  // sample, step to the next, sample, ...
};

}  // namespace pellax

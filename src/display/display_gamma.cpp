#include "display/display_gamma.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "display/quantise.h"

namespace pellax {

namespace {

constexpr float TOP_8 = 255.0f;

// The byte the literal form gives: the definition every fast path must reproduce.
unsigned char literalByte(float v) {
    return static_cast<unsigned char>(quantiseProduct(displayGamma(v) * TOP_8, TOP_8));
}

std::uint32_t bitsOf(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

float floatOf(std::uint32_t bits) {
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Positive floats are ordered as their bit patterns. Values from ONE_BITS up give 255, zero,
// negatives and NaN give 0.
constexpr std::uint32_t ONE_BITS = 0x3F800000u;
// Buckets of 2^12 consecutive bit patterns below ONE_BITS, each with the byte of its first
// value: no bucket holds more than one threshold (the thresholds lie tens of thousands of
// floats apart, checked when the table is made), so one comparison finishes a value.
constexpr int BUCKET_SHIFT = 12;
constexpr std::uint32_t BUCKETS = (ONE_BITS >> BUCKET_SHIFT) + 1;
// How far on either side of each threshold the table is checked against the power, in
// floats. The power is within an ulp of exact, so only values whose exact power lies within
// an ulp or two of a byte's edge could break the order: a few floats, far inside this.
constexpr std::uint32_t CHECKED_NEIGHBOURS = 256;

struct ByteTable {
    // threshold[b]: bits of the smallest positive value whose byte is at least b (b >= 1).
    std::array<std::uint32_t, 257> threshold{};
    std::array<unsigned char, BUCKETS> bucket_byte{};
    bool exact = false;

    // About 140 000 powers and a walk over the buckets: a few milliseconds on one thread,
    // less than starting a team of threads costs on a busy machine.
    ByteTable() {
        // The byte never falls as the value grows (checked below): the first value of each
        // byte by bisection over the bit patterns of (0, 1].
        threshold[0] = 0;
        for (int b = 1; b <= 255; ++b) {
            std::uint32_t lo = 1;  // the smallest positive float
            std::uint32_t hi = ONE_BITS;
            while (lo < hi) {
                const std::uint32_t mid = lo + (hi - lo) / 2;
                if (literalByte(floatOf(mid)) >= b)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            threshold[static_cast<std::size_t>(b)] = lo;
        }
        threshold[256] = 0xFFFFFFFFu;
        exact = literalByte(floatOf(ONE_BITS)) == 255;
        // Each bucket of bit patterns holds at most one threshold, so they rise by more than a
        // bucket from byte to byte (which also makes byteOf's single comparison enough).
        for (int b = 1; b < 255 && exact; ++b)
            exact = (threshold[static_cast<std::size_t>(b + 1)] >> BUCKET_SHIFT) >
                    (threshold[static_cast<std::size_t>(b)] >> BUCKET_SHIFT);
        if (!exact)
            return;
        int mismatches = 0;
        for (int b = 1; b <= 255 && mismatches == 0; ++b) {
            const std::uint32_t t = threshold[static_cast<std::size_t>(b)];
            const std::uint32_t from = t > CHECKED_NEIGHBOURS ? t - CHECKED_NEIGHBOURS : 1;
            const std::uint32_t to = t + CHECKED_NEIGHBOURS < ONE_BITS ? t + CHECKED_NEIGHBOURS : ONE_BITS;
            for (std::uint32_t bits = from; bits <= to; ++bits)
                mismatches += literalByte(floatOf(bits)) != fromThresholds(bits);
        }
        exact = mismatches == 0;
        // The thresholds rise, so the byte of each bucket's first value follows from the
        // previous bucket's.
        unsigned b = 0;
        for (std::uint32_t k = 0; k < BUCKETS; ++k) {
            while (b < 255 && (k << BUCKET_SHIFT) >= threshold[b + 1])
                ++b;
            bucket_byte[k] = static_cast<unsigned char>(b);
        }
    }

    // The byte of the thresholds: the number of them at or below `bits` (they rise).
    unsigned char fromThresholds(std::uint32_t bits) const {
        const auto first_above = std::upper_bound(threshold.begin() + 1, threshold.begin() + 256, bits);
        return static_cast<unsigned char>(first_above - (threshold.begin() + 1));
    }

    unsigned char byteOf(float v) const {
        const std::uint32_t bits = bitsOf(v);
        if (bits >= ONE_BITS) {
            // 1 and above and both infinities (the power of -infinity is +infinity) give 255;
            // NaN and every other negative value (whose power is NaN) give 0.
            constexpr std::uint32_t PLUS_INFINITY = 0x7F800000u;
            constexpr std::uint32_t MINUS_INFINITY = 0xFF800000u;
            return bits <= PLUS_INFINITY || bits == MINUS_INFINITY ? 255 : 0;
        }
        if (bits == 0)
            return 0;
        const unsigned b = bucket_byte[bits >> BUCKET_SHIFT];
        return static_cast<unsigned char>(b + (bits >= threshold[b + 1] ? 1u : 0u));
    }
};

const ByteTable& byteTable() {
    static const ByteTable table;
    return table;
}

}  // namespace

const std::uint32_t* gammaByteThresholds() {
    return byteTable().threshold.data();
}

void gammaEncodeTo8Bits(const float* values, std::size_t n, unsigned char* out) {
    const long long count = static_cast<long long>(n);
    // A few values are cheaper to raise to the power one by one than the table is to make:
    // a small picture does not wait for it.
    constexpr std::size_t VALUES_WORTH_THE_TABLE = std::size_t{1} << 16;
    if (n < VALUES_WORTH_THE_TABLE) {
#pragma omp parallel for schedule(static) if (n > 4096)
        for (long long k = 0; k < count; ++k)
            out[k] = literalByte(values[k]);
        return;
    }
    const ByteTable& table = byteTable();
    if (!table.exact) {
#pragma omp parallel for schedule(static)
        for (long long k = 0; k < count; ++k)
            out[k] = literalByte(values[k]);
        return;
    }
#pragma omp parallel for schedule(static)
    for (long long k = 0; k < count; ++k)
        out[k] = table.byteOf(values[k]);
}

}  // namespace pellax

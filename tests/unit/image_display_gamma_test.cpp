// Display bytes straight from values before gamma: the same byte as the power and the
// truncation, for every kind of float, with the edges of every byte checked float by float.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "display/display_gamma.h"

using namespace pellax;

namespace {

// The byte by its definition: the power, times 255, truncated, saturated; NaN and negative
// values give 0.
unsigned char literalByte(float v) {
    float gamma = v == 0.0f ? 0.0f : std::pow(v, 0.45454544f);
    float product = gamma * 255.0f;
    if (!(product >= 0.0f))
        return 0;
    return static_cast<unsigned char>(product >= 255.0f ? 255 : static_cast<int>(product));
}

float floatOf(std::uint32_t bits) {
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The bits of the smallest positive float whose literal byte is at least b, by bisection.
std::uint32_t firstFloatOfByte(int b) {
    std::uint32_t lo = 1, hi = 0x3F800000u;
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (literalByte(floatOf(mid)) >= b)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

void expectBytes(const std::vector<float>& values) {
    std::vector<unsigned char> bytes(values.size());
    gammaEncodeTo8Bits(values.data(), values.size(), bytes.data());
    long long mismatches = 0;
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (bytes[k] != literalByte(values[k]) && ++mismatches <= 5)
            ADD_FAILURE() << "value " << values[k] << " (bits " << std::hex <<
                [&] {
                    std::uint32_t b;
                    std::memcpy(&b, &values[k], sizeof b);
                    return b;
                }() << std::dec
                          << "): " << int(bytes[k]) << " instead of " << int(literalByte(values[k]));
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(GammaBytes, SpecialValuesAndASweepOfTheUnitInterval) {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 -1.0f,
                                 -inf,
                                 inf,
                                 std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::denorm_min(),
                                 std::numeric_limits<float>::min(),
                                 1.0f,
                                 std::nextafter(1.0f, 0.0f),
                                 std::nextafter(1.0f, 2.0f),
                                 2.0f,
                                 1e30f,
                                 0.5f,
                                 1.0f / 255.0f,
                                 1e-6f};
    // Every 61st float from 0 to 1, some 17 million values.
    for (std::uint32_t bits = 0; bits <= 0x3F800000u; bits += 61)
        values.push_back(floatOf(bits));
    expectBytes(values);
}

TEST(GammaBytes, EveryFloatAroundEveryByteEdge) {
    // Each edge found here by bisection over the literal form, then the floats around it.
    std::vector<float> values;
    for (int b = 1; b <= 255; ++b) {
        const std::uint32_t lo = firstFloatOfByte(b);
        for (std::uint32_t bits = lo > 2000 ? lo - 2000 : 1; bits <= lo + 2000 && bits <= 0x3F800000u; ++bits)
            values.push_back(floatOf(bits));
    }
    expectBytes(values);
}

}  // namespace

namespace {

// The table's thresholds are those a bisection over the literal form finds, byte by byte,
// each by a slow walk of its own.
TEST(GammaBytes, TheThresholdsAreTheFirstFloatOfEveryByte) {
    const std::uint32_t* thresholds = gammaByteThresholds();
    EXPECT_EQ(thresholds[0], 0u);
    for (int b = 1; b <= 255; ++b) {
        const std::uint32_t lo = firstFloatOfByte(b);
        EXPECT_EQ(thresholds[b], lo) << "byte " << b;
        EXPECT_EQ(literalByte(floatOf(lo)), b);
        EXPECT_EQ(literalByte(floatOf(lo - 1)), b - 1);
    }
}

// Pictures of every size give the literal bytes, those below the size that makes the table
// worth building and those above it alike.
TEST(GammaBytes, FewAndManyValuesGiveTheSameBytes) {
    for (const std::size_t n :
         {std::size_t{1}, std::size_t{4097}, std::size_t{65535}, std::size_t{65536}, std::size_t{200000}}) {
        std::vector<float> values(n);
        for (std::size_t k = 0; k < n; ++k)
            values[k] = floatOf(static_cast<std::uint32_t>((k * 2654435761u) % 0x3F900000u));
        SCOPED_TRACE(n);
        expectBytes(values);
    }
}

}  // namespace

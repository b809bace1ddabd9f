#include "display/screen_colour.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "colour/linear_srgb.h"
#include "colour/output_space.h"
#include "colour/rgb_to_xyz.h"
#include "colour/transfer_functions.h"
#include "core/parallel_for.h"

namespace pellax {

namespace {

// Linear sRGB steps of the encoding table: near black the curve's slope is 12.92, so a step
// is a twentieth of a level there and far less above.
constexpr int ENCODE_STEPS = 65535;

struct ScreenConversion {
    std::array<float, 256> decoded{};  // byte -> linear in the picture's space
    float to_srgb[3][3];
    std::vector<unsigned char> encoded;  // linear sRGB in ENCODE_STEPS steps -> byte

    explicit ScreenConversion(OutputSpace space) {
        for (int b = 0; b < 256; ++b)
            decoded[static_cast<std::size_t>(b)] = static_cast<float>(decodeTransfer(space, b / 255.0));
        // Both whites are D65: the picture's RGB to XYZ as the colour layer places it, then to
        // linear sRGB, with no adaptation.
        const RgbToXyzMatrix from = *rgbToXyzMatrix(outputSpacePrimaries(space));
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                double sum = 0.0;
                for (int k = 0; k < 3; ++k)
                    sum += static_cast<double>(XYZ_TO_LINEAR_SRGB[i][k]) * static_cast<double>(from.m[k][j]);
                to_srgb[i][j] = static_cast<float>(sum);
            }
        }
        encoded.resize(ENCODE_STEPS + 1);
        for (int k = 0; k <= ENCODE_STEPS; ++k) {
            const float e = srgbEncode(static_cast<float>(k) / ENCODE_STEPS);
            encoded[static_cast<std::size_t>(k)] = static_cast<unsigned char>(std::lround(std::min(e, 1.0f) * 255.0f));
        }
    }

    unsigned char encode(float linear) const {
        const float clipped = std::min(std::max(linear, 0.0f), 1.0f);
        return encoded[static_cast<std::size_t>(clipped * ENCODE_STEPS + 0.5f)];
    }
};

const ScreenConversion& conversionFor(OutputSpace space) {
    static const ScreenConversion p3(OutputSpace::DisplayP3);
    static const ScreenConversion rec2020(OutputSpace::Rec2020);
    return space == OutputSpace::Rec2020 ? rec2020 : p3;
}

}  // namespace

void convertToScreen(OutputSpace space, RgbImage& bytes) {
    if (space != OutputSpace::DisplayP3 && space != OutputSpace::Rec2020)
        return;
    const ScreenConversion& c = conversionFor(space);
    const int width = bytes.width;
    parallelForRows(bytes.height, [&](int y) {
        unsigned char* p = bytes.pixel(0, y);
        for (int x = 0; x < width; ++x, p += 3) {
            const float r = c.decoded[p[0]], g = c.decoded[p[1]], b = c.decoded[p[2]];
            const float(&m)[3][3] = c.to_srgb;
            p[0] = c.encode(m[0][0] * r + m[0][1] * g + m[0][2] * b);
            p[1] = c.encode(m[1][0] * r + m[1][1] * g + m[1][2] * b);
            p[2] = c.encode(m[2][0] * r + m[2][1] * g + m[2][2] * b);
        }
    });
}

}  // namespace pellax

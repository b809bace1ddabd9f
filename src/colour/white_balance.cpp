#include "colour/white_balance.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "colour/linear_srgb.h"
#include "core/image.h"
#include "core/parallel_for.h"
#include "core/vec4.h"
#include "util/printable_text.h"

namespace pellax {

namespace {

// Bradford cone-response matrix and its inverse (the published inverse, not computed from M,
// so that the adaptation matches the reference values to the last bit).
const Matrix3f BRADFORD = {{
    {0.8951f, 0.2664f, -0.1614f},
    {-0.7502f, 1.7135f, 0.0367f},
    {0.0389f, -0.0685f, 1.0296f},
}};
const Matrix3f BRADFORD_INVERSE = {{
    {0.986993f, -0.147054f, 0.159963f},
    {0.432305f, 0.51836f, 0.049291f},
    {-0.008529f, 0.040043f, 0.968487f},
}};
// CIE XYZ -> linear sRGB (Rec. 709 primaries, D65 white).
const Matrix3f XYZ_TO_SRGB = {{
    {XYZ_TO_LINEAR_SRGB[0][0], XYZ_TO_LINEAR_SRGB[0][1], XYZ_TO_LINEAR_SRGB[0][2]},
    {XYZ_TO_LINEAR_SRGB[1][0], XYZ_TO_LINEAR_SRGB[1][1], XYZ_TO_LINEAR_SRGB[1][2]},
    {XYZ_TO_LINEAR_SRGB[2][0], XYZ_TO_LINEAR_SRGB[2][1], XYZ_TO_LINEAR_SRGB[2][2]},
}};

struct Preset {
    const char* name;
    float x;
    float y;
};

// In the order the viewer lists them; lookups take the first match.
const Preset PRESETS[] = {
    {"E", 1.0f / 3.0f, 1.0f / 3.0f},   {"D50", 0.34567f, 0.3585f},  {"D55", 0.33242f, 0.34743f},
    {"D65", D65_WHITE_X, D65_WHITE_Y}, {"D75", 0.29902f, 0.31485f}, {"A", 0.44757f, 0.40745f},
    {"B", 0.34842f, 0.35161f},         {"C", 0.31006f, 0.31616f},   {"9300", 0.2848f, 0.2932f},
    {"F2", 0.37207f, 0.37512f},        {"F7", 0.31285f, 0.32918f},  {"F11", 0.38054f, 0.37691f},
};
constexpr int NUM_PRESETS = static_cast<int>(sizeof(PRESETS) / sizeof(PRESETS[0]));

const char* const PRESET_NAMES[NUM_PRESETS] = {"E", "D50", "D55",  "D65", "D75", "A",
                                               "B", "C",   "9300", "F2",  "F7",  "F11"};

// XYZ of the white with chromaticity (x, y), scaled to Y = 1 (up to rounding).
Colour3f whiteXyz(float x, float y) {
    const float inv_y = 1.0f / y;
    return Colour3f(inv_y * x, inv_y * y, ((1.0f - x) - y) * inv_y);
}

}  // namespace

Matrix3f Matrix3f::identity() {
    return Matrix3f{{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
}

Matrix3f Matrix3f::operator*(const Matrix3f& other) const {
    Matrix3f result;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            result.m[i][j] = m[i][0] * other.m[0][j] + m[i][1] * other.m[1][j] + m[i][2] * other.m[2][j];
    return result;
}

Colour3f Matrix3f::operator*(const Colour3f& v) const {
    return Colour3f((m[0][1] * v.g + m[0][2] * v.b) + m[0][0] * v.r, (m[1][1] * v.g + m[1][2] * v.b) + m[1][0] * v.r,
                    (m[2][1] * v.g + m[2][2] * v.b) + m[2][0] * v.r);
}

WhiteBalance::WhiteBalance(float source_x, float source_y, float dest_x, float dest_y) {
    const Colour3f source_white = whiteXyz(source_x, source_y);
    const Colour3f dest_white = whiteXyz(dest_x, dest_y);

    const Colour3f source_cone = BRADFORD * source_white;
    const Colour3f dest_cone = BRADFORD * dest_white;

    Matrix3f gain = Matrix3f::identity();
    gain.m[0][0] = dest_cone.r / source_cone.r;
    gain.m[1][1] = dest_cone.g / source_cone.g;
    gain.m[2][2] = dest_cone.b / source_cone.b;

    adaptation = (BRADFORD_INVERSE * gain) * BRADFORD;
    xyz_to_rgb = XYZ_TO_SRGB;
    combined = xyz_to_rgb * adaptation;
}

WhiteBalance::WhiteBalance(float source_x, float source_y)
    : WhiteBalance(source_x, source_y, D65_WHITE_X, D65_WHITE_Y) {}

WhiteBalance::WhiteBalance(float source_x, float source_y, const float (&output_rgb)[3][3])
    : WhiteBalance(source_x, source_y) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            xyz_to_rgb.m[i][j] = output_rgb[i][j];
    combined = xyz_to_rgb * adaptation;
}

namespace {

// One pixel: the matrix, then no negative components (later stages rely on that); NaN fails
// the test and becomes 0 too.
inline Colour3f convertPixel(const Matrix3f& matrix, const Colour3f& p) {
    Colour3f c = matrix * p;
    if (!(c.r >= 0.0f))
        c.r = 0.0f;
    if (!(c.g >= 0.0f))
        c.g = 0.0f;
    if (!(c.b >= 0.0f))
        c.b = 0.0f;
    return c;
}

}  // namespace

void convertPixels(const WhiteBalance& balance, const Colour3f* in, Colour3f* out, std::size_t n) {
    const Matrix3f matrix = balance.combined;
    // Four pixels at a time: gathered into x, y and z vectors, each row of the matrix applied
    // in the scalar form's order, negatives and NaN set to 0 as the scalar test does (VECTOR
    // PATHS REPRODUCE THE SCALAR BITS, core_conventions.h).
    Vec4 m[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = splat4(matrix.m[i][j]);
    const Vec4 zero = splat4(0.0f);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const float* src = &in[i].r;
        const Vec4 a = load4(src), b = load4(src + 4), c = load4(src + 8);
        // a = x0 y0 z0 x1, b = y1 z1 x2 y2, c = z2 x3 y3 z3
        const Vec4 x = {a[0], a[3], b[2], c[1]};
        const Vec4 y = {a[1], b[0], b[3], c[2]};
        const Vec4 z = {a[2], b[1], c[0], c[3]};
        Vec4 rgb[3];
        for (int row = 0; row < 3; ++row) {
            const Vec4 v = (m[row][1] * y + m[row][2] * z) + m[row][0] * x;
            // v >= 0 is false for NaN and negatives: those lanes become 0.
            rgb[row] = v >= zero ? v : zero;
        }
        float* dst = &out[i].r;
        store4(dst, Vec4{rgb[0][0], rgb[1][0], rgb[2][0], rgb[0][1]});
        store4(dst + 4, Vec4{rgb[1][1], rgb[2][1], rgb[0][2], rgb[1][2]});
        store4(dst + 8, Vec4{rgb[2][2], rgb[0][3], rgb[1][3], rgb[2][3]});
    }
    for (; i < n; ++i)
        out[i] = convertPixel(matrix, in[i]);
}

void convertImage(const WhiteBalance& balance, Image& image) {
    Colour3f* p = image.data();
    parallelForBlocks(image.numPixels(), PIXEL_BLOCK,
                      [&](std::size_t begin, std::size_t n) { convertPixels(balance, p + begin, p + begin, n); });
}

std::optional<std::pair<float, float>> findWhitepointPreset(const std::string& name) {
    const auto same = [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    };
    for (const Preset& preset : PRESETS) {
        const std::string own = preset.name;
        if (name.size() == own.size() && std::equal(name.begin(), name.end(), own.begin(), same))
            return std::make_pair(preset.x, preset.y);
    }
    return std::nullopt;
}

std::pair<float, float> whitepointForPreset(const std::string& name) {
    if (const std::optional<std::pair<float, float>> whitepoint = findWhitepointPreset(name))
        return *whitepoint;
    std::string names;
    for (const char* own : PRESET_NAMES)
        names += (names.empty() ? "" : ", ") + std::string(own);
    throw WhitepointPresetError("'" + printableText(name) + "' is not a white-balance preset (one of " + names +
                                ", in any case)");
}

const char* const* whitepointPresetNames(int* count) {
    if (count)
        *count = NUM_PRESETS;
    return PRESET_NAMES;
}

}  // namespace pellax

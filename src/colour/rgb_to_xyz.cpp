/*
 * Builds the matrix that takes a file's linear RGB in given primaries to the pipeline's XYZ, and
 * applies it to an image in place. The pipeline's Rec. 709 RGB to XYZ is taken as the inverse of
 * XYZ_TO_LINEAR_SRGB, so Rec. 709 files return exactly where the white balance began. Other
 * primaries go to XYZ by their normalised primary matrix, then to Rec. 709 RGB, then through that
 * same inverse. Degenerate primaries or whites give no matrix.
 */
#include "colour/rgb_to_xyz.h"

#include <cmath>

#include "colour/linear_srgb.h"
#include "core/image.h"
#include "core/pixel_value_limits.h"

namespace pellax {

namespace {

struct Matrix3d {
    double m[3][3];

    Matrix3d operator*(const Matrix3d& o) const {
        Matrix3d r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
        return r;
    }

    double determinant() const {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    }

    // By the adjugate; the caller has checked that the determinant is far from 0.
    Matrix3d inverse() const {
        const double d = determinant();
        Matrix3d r;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                // The indices run cyclically, so each product difference is already a signed
                // cofactor of m[j][i], and no separate sign table is needed.
                const int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, e = (i + 2) % 3;
                r.m[i][j] = (m[a][c] * m[b][e] - m[a][e] * m[b][c]) / d;
            }
        }
        return r;
    }
};

// Primaries on one line (or nearly) leave no colour space; such a matrix is refused.
constexpr double MIN_DETERMINANT = 1e-9;

// The normalised primary matrix: RGB -> XYZ with the white at Y = 1.
std::optional<Matrix3d> primaryMatrix(const RgbPrimaries& p) {
    const Chromaticity c[3] = {p.red, p.green, p.blue};
    Matrix3d xyz;
    for (int k = 0; k < 3; ++k) {
        // Column k holds the primary's x, y and z = 1 - x - y.
        xyz.m[0][k] = c[k].x;
        xyz.m[1][k] = c[k].y;
        xyz.m[2][k] = 1.0 - c[k].x - c[k].y;
    }
    const double det = xyz.determinant();
    // The !(... > MIN) form also rejects a NaN y, since a NaN comparison is false.
    if (!std::isfinite(det) || std::fabs(det) < MIN_DETERMINANT || !std::isfinite(p.white.x) ||
        !std::isfinite(p.white.y) || !(std::fabs(p.white.y) > MIN_DETERMINANT))
        return std::nullopt;
    // The white's XYZ with Y = 1. For D65 (0.3127, 0.3290) this gives about (0.9505, 1, 1.0891).
    const double white[3] = {p.white.x / p.white.y, 1.0, (1.0 - p.white.x - p.white.y) / p.white.y};
    const Matrix3d inv = xyz.inverse();
    Matrix3d npm;
    for (int j = 0; j < 3; ++j) {
        // Each primary's column is scaled so that RGB (1, 1, 1) sums to the white's XYZ.
        const double scale = inv.m[j][0] * white[0] + inv.m[j][1] * white[1] + inv.m[j][2] * white[2];
        for (int i = 0; i < 3; ++i)
            npm.m[i][j] = xyz.m[i][j] * scale;
    }
    // Catches a white that gives a primary a scale near 0, such as a white on the line through two
    // primaries.
    if (!std::isfinite(npm.determinant()) || std::fabs(npm.determinant()) < MIN_DETERMINANT)
        return std::nullopt;
    return npm;
}

bool sameAsRec709(const RgbPrimaries& p) {
    const RgbPrimaries& r = REC709_PRIMARIES;
    // Exact equality sends only the stored Rec. 709 values down the direct path. Primaries that
    // are only close still take the computed path and give a nearly equal matrix.
    return p.red.x == r.red.x && p.red.y == r.red.y && p.green.x == r.green.x && p.green.y == r.green.y &&
           p.blue.x == r.blue.x && p.blue.y == r.blue.y && p.white.x == r.white.x && p.white.y == r.white.y;
}

}  // namespace

std::optional<RgbToXyzMatrix> rgbToXyzMatrix(const RgbPrimaries& primaries) {
    Matrix3d srgb_to_xyz;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            srgb_to_xyz.m[i][j] = static_cast<double>(XYZ_TO_LINEAR_SRGB[i][j]);
    srgb_to_xyz = srgb_to_xyz.inverse();

    Matrix3d total = srgb_to_xyz;
    if (!sameAsRec709(primaries)) {
        const std::optional<Matrix3d> file = primaryMatrix(primaries);
        if (!file)
            return std::nullopt;
        // File RGB -> XYZ -> Rec. 709 RGB by the book, then into the pipeline's XYZ.
        total = srgb_to_xyz * (primaryMatrix(REC709_PRIMARIES)->inverse() * *file);
    }
    RgbToXyzMatrix result;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            result.m[i][j] = static_cast<float>(total.m[i][j]);
    return result;
}

void convertRgbToXyz(const RgbToXyzMatrix& matrix, Image& image) {
    // A local copy that every OpenMP thread reads.
    const RgbToXyzMatrix m = matrix;
    Colour3f* p = image.data();
    const long long n = static_cast<long long>(image.numPixels());
#pragma omp parallel for schedule(static)
    for (long long i = 0; i < n; ++i) {
        // Bounded first: near float's limit the matrix's sums would overflow.
        const Colour3f c = limitedPixel(p[i]);
        p[i] = Colour3f(m.m[0][0] * c.r + m.m[0][1] * c.g + m.m[0][2] * c.b,
                        m.m[1][0] * c.r + m.m[1][1] * c.g + m.m[1][2] * c.b,
                        m.m[2][0] * c.r + m.m[2][1] * c.g + m.m[2][2] * c.b);
    }
}

}  // namespace pellax

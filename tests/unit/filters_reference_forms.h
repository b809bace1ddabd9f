#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/image.h"
#include "filters/gaussian.h"
#include "filters/sampler.h"

namespace pellax {

// Whole-image forms of the filters' row kernels, which the product only runs fused into
// larger passes (the glare rotates a row straight into its blur): tests build the fused
// result from these one step at a time.

// dst (resized to src) sampled from src through the rotation by -theta about the centre
// (W/2, H/2), bilinearly.
inline void rotateImage(const Image& src, Image& dst, float theta) {
    const int width = src.getWidth();
    const int height = src.getHeight();
    dst.resize(width, height);
    const float cs = std::cos(-theta);
    const float sn = std::sin(-theta);
    const Matrix2f m(cs, -sn, sn, cs);
    const Vec2f c(static_cast<float>(width) * 0.5f, static_cast<float>(height) * 0.5f);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Vec2f at = m * (Vec2f(static_cast<float>(x), static_cast<float>(y)) - c) + c;
            dst.row(y)[x] = bilinearSample(src.data(), width, height, at);
        }
    }
}

// dst (resized to src) the Gaussian blur of src along rows only, each row through the row
// kernel with its zero padding.
inline void gaussianBlurHorizontal(const Image& src, Image& dst, float sigma) {
    const int width = src.getWidth();
    const int height = src.getHeight();
    const GaussianTable table = gaussianTable(sigma, false);
    std::vector<float> padded(3 * (static_cast<std::size_t>(width) + 2 * GAUSSIAN_ROW_PADDING), 0.0f);
    float* row = padded.data() + 3 * GAUSSIAN_ROW_PADDING;
    dst.resize(width, height);
    for (int y = 0; y < height; ++y) {
        const float* from = &src.row(y)->r;
        std::copy(from, from + 3 * width, row);
        gaussianBlurRow(row, &dst.row(y)->r, width, table);
    }
}

}  // namespace pellax

#include "filters/gaussian.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>

#include "image/image.h"

// Both passes are written in gather form: each output element sums its contributions in the
// same order as the scatter loops (ascending source position) starting from the same value,
// so the result is bit-identical to the scatter form while outputs can be computed in
// registers, in blocks, and on several threads.

namespace {

typedef float Vec4 __attribute__((vector_size(16)));

inline Vec4 load4(const float* p) {
    Vec4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(float* p, Vec4 v) { std::memcpy(p, &v, sizeof v); }

inline Vec4 splat4(float f) { return Vec4{f, f, f, f}; }

// Output elements are produced in blocks of 16 pixels (48 floats, 12 vectors): enough
// independent accumulators to keep the multiply and add units busy, few enough to stay in
// registers.
constexpr int BLOCK_PIXELS = 16;
constexpr int BLOCK_FLOATS = 3 * BLOCK_PIXELS;
constexpr int BLOCK_VECTORS = BLOCK_FLOATS / 4;
static_assert(GAUSSIAN_ROW_PADDING >= BLOCK_PIXELS - 1, "a block may reach this far past the row");

GaussianTable identityTable() {
    GaussianTable table;
    table.radius = 0;
    table.weights.assign(1, 1.0f);
    return table;
}

// Horizontal blur of one padded row. Float f = 3 m + c of the result goes to
// out[(f / BLOCK_FLOATS) * block_stride + f % BLOCK_FLOATS], so a row can be written
// straight into the strip layout of the 2-D blur's intermediate image.
void blurRowBlocks(const float* row, float* out, std::size_t block_stride, int width,
                   const GaussianTable& table) {
    const int r = table.radius;
    const float* w = table.weights.data();
    int m0 = 0;
    std::size_t block = 0;
    for (; m0 + BLOCK_PIXELS <= width; m0 += BLOCK_PIXELS, ++block) {
        // Taps that reach the row for at least one pixel of the block; for the others the
        // tap reads the zero padding and adds +0, which changes no sum that starts at +0.
        const int k_begin = std::max(0, r - (m0 + BLOCK_PIXELS - 1));
        const int k_end = std::min(2 * r, r + width - 1 - m0);
        Vec4 acc[BLOCK_VECTORS];
        for (int q = 0; q < BLOCK_VECTORS; ++q)
            acc[q] = splat4(0.0f);
        for (int k = k_begin; k <= k_end; ++k) {
            // Source pixel x = m - r + k has weight index m - x + r = 2r - k.
            const Vec4 wk = splat4(w[2 * r - k]);
            const float* s = row + 3 * static_cast<std::ptrdiff_t>(m0 - r + k);
            for (int q = 0; q < BLOCK_VECTORS; ++q)
                acc[q] += wk * load4(s + 4 * q);
        }
        float* o = out + block * block_stride;
        for (int q = 0; q < BLOCK_VECTORS; ++q)
            store4(o + 4 * q, acc[q]);
    }
    // The last partial block, with exact clipping.
    float* o = out + block * block_stride;
    for (int m = m0; m < width; ++m) {
        const int x_begin = std::max(m - r, 0);
        const int x_end = std::min(m + r, width - 1);
        for (int c = 0; c < 3; ++c) {
            float acc = 0.0f;
            for (int x = x_begin; x <= x_end; ++x)
                acc += w[m - x + r] * row[3 * x + c];
            o[3 * (m - m0) + c] = acc;
        }
    }
}

// Per-thread row buffers with zero padding on both sides, allocated before any parallel
// region so that an allocation failure throws on the calling thread.
class PaddedRows {
public:
    explicit PaddedRows(int width)
        : stride_(3 * (static_cast<std::size_t>(width) + 2 * GAUSSIAN_ROW_PADDING)),
          storage_(static_cast<std::size_t>(omp_get_max_threads()) * stride_, 0.0f) {}
    // Pointer to pixel 0 of the calling thread's row.
    float* row() {
        return storage_.data() + static_cast<std::size_t>(omp_get_thread_num()) * stride_ +
               3 * GAUSSIAN_ROW_PADDING;
    }

private:
    std::size_t stride_;
    std::vector<float> storage_;
};

}  // namespace

GaussianTable gaussianTable(float sigma, bool two_dimensional) {
    // Also catches NaN. A zero or negative width has no Gaussian; its limit is the identity.
    if (!(sigma > 0.0f))
        return identityTable();

    const float sqrt_2pi = std::sqrt(6.2831855f);
    const float inv_sqrt_2pi = 1.0f / sqrt_2pi;

    // Offset at which the normalised density falls to 1e-5.
    const float t = sqrt_2pi * sigma * 1e-5f;
    const float v = std::log(t) * sigma * sigma * -2.0f;
    int r = 1;
    if (std::isfinite(v) && v >= 1.0f)
        r = static_cast<int>(std::sqrt(v));

    GaussianTable table;
    table.radius = r;
    table.weights.resize(static_cast<std::size_t>(2 * r + 1));
    const float s = 1.0f / sigma;
    for (int i = 0; i <= 2 * r; ++i) {
        const float d = static_cast<float>(i) - static_cast<float>(r);
        float w = std::exp(s * s * d * d * -0.5f) * s * inv_sqrt_2pi;
        if (!(w >= 1e-12f))
            w = 0.0f;
        table.weights[static_cast<std::size_t>(i)] = w;
    }

    float scale;
    if (two_dimensional) {
        float sum = 0.0f;
        for (float wi : table.weights)
            for (float wj : table.weights)
                sum += wi * wj;
        scale = std::sqrt(1.0f / sum);
    } else {
        float sum = 0.0f;
        for (float w : table.weights)
            sum += w;
        scale = 1.0f / sum;
    }
    // A sigma below about 1e-19 makes every weight 0 (or NaN) and the sum 0; one above about
    // 1e38 makes 1/sigma 0. Either would spread NaN over the image.
    if (!std::isfinite(scale))
        return identityTable();
    for (float& w : table.weights)
        w *= scale;
    return table;
}

void gaussianBlurRow(const float* row, float* out, int width, const GaussianTable& table) {
    blurRowBlocks(row, out, BLOCK_FLOATS, width, table);
}

void gaussianBlur(const Image& src, Image& dst, float sigma) {
    const int width = src.getWidth();
    const int height = src.getHeight();
    // The destination is added into pixel by pixel; a mismatched one is left alone.
    if (dst.getWidth() != width || dst.getHeight() != height || width == 0 || height == 0)
        return;

    const GaussianTable table = gaussianTable(sigma, true);
    const int r = table.radius;
    const float* w = table.weights.data();

    // Intermediate image in vertical strips of BLOCK_FLOATS floats (16 pixels), each strip
    // stored row after row, so that the vertical pass reads each strip contiguously.
    const int row_floats = 3 * width;
    const int strips = (row_floats + BLOCK_FLOATS - 1) / BLOCK_FLOATS;
    const std::size_t strip_stride = static_cast<std::size_t>(height) * BLOCK_FLOATS;
    std::unique_ptr<float[]> inter(new float[static_cast<std::size_t>(strips) * strip_stride]);
    const int tail_begin = row_floats - (strips - 1) * BLOCK_FLOATS;  // used floats of the last strip

    PaddedRows rows(width);

    // Horizontal pass, rows in parallel.
#pragma omp parallel for schedule(static)
    for (int y = 0; y < height; ++y) {
        float* row = rows.row();
        const float* from = &src.row(y)->r;
        std::copy(from, from + row_floats, row);
        float* out = inter.get() + static_cast<std::size_t>(y) * BLOCK_FLOATS;
        blurRowBlocks(row, out, strip_stride, width, table);
        // Clear the unused end of the last strip so that the vertical pass computes on zeros.
        float* last = out + static_cast<std::size_t>(strips - 1) * strip_stride;
        std::fill(last + tail_begin, last + BLOCK_FLOATS, 0.0f);
    }

    // Vertical pass, strips in parallel. Each destination element starts from its own value
    // and gains the contributions of the rows above and below it in ascending row order.
    float* dst_floats = &dst.data()->r;
#pragma omp parallel for schedule(static)
    for (int strip = 0; strip < strips; ++strip) {
        const float* t = inter.get() + static_cast<std::size_t>(strip) * strip_stride;
        const int used = strip == strips - 1 ? tail_begin : BLOCK_FLOATS;
        for (int v = 0; v < height; ++v) {
            float* d = dst_floats + static_cast<std::size_t>(v) * row_floats +
                       static_cast<std::size_t>(strip) * BLOCK_FLOATS;
            alignas(16) float start[BLOCK_FLOATS] = {};
            std::copy(d, d + used, start);
            Vec4 acc[BLOCK_VECTORS];
            for (int q = 0; q < BLOCK_VECTORS; ++q)
                acc[q] = load4(start + 4 * q);
            const int y_begin = std::max(v - r, 0);
            const int y_end = std::min(v + r, height - 1);
            for (int y = y_begin; y <= y_end; ++y) {
                const Vec4 wk = splat4(w[v - y + r]);
                const float* ty = t + static_cast<std::size_t>(y) * BLOCK_FLOATS;
                for (int q = 0; q < BLOCK_VECTORS; ++q)
                    acc[q] += wk * load4(ty + 4 * q);
            }
            for (int q = 0; q < BLOCK_VECTORS; ++q)
                store4(start + 4 * q, acc[q]);
            std::copy(start, start + used, d);
        }
    }
}

void gaussianBlurHorizontal(const Image& src, Image& dst, float sigma) {
    const int width = src.getWidth();
    const int height = src.getHeight();
    const GaussianTable table = gaussianTable(sigma, false);
    PaddedRows rows(width);
    dst.resize(width, height);
    // Every element is written below as 0 plus its contributions, which is what clearing
    // dst and adding into it gives.
#pragma omp parallel for schedule(static)
    for (int y = 0; y < height; ++y) {
        float* row = rows.row();
        const float* from = &src.row(y)->r;
        std::copy(from, from + 3 * width, row);
        blurRowBlocks(row, &dst.row(y)->r, BLOCK_FLOATS, width, table);
    }
}

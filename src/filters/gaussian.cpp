#include "filters/gaussian.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/core_constants.h"
#include "core/image.h"
#include "core/vec4.h"
#include "util/task_progress.h"

namespace pellax {

// Both passes are written in gather form: each output element sums its contributions in the
// same order as the scatter loops (ascending source position) starting from the same value,
// so the result is bit-identical to the scatter form while outputs are computed in
// registers, 16 pixels at a time, and on several threads.

namespace {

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

// The 16 outputs of one block: out[3 i + c] = sum over k in [k_begin, k_end], ascending, of
// weights[2r - k] * taps[3 (k + i) + c], starting from 0. taps[0] is the source pixel that
// tap k = 0 reaches for output 0 (offset -r from it).
inline void blurBlock(const float* taps, int k_begin, int k_end, const float* w, int r, float* out) {
    Vec4 acc[BLOCK_VECTORS];
    for (int q = 0; q < BLOCK_VECTORS; ++q)
        acc[q] = splat4(0.0f);
    for (int k = k_begin; k <= k_end; ++k) {
        // Source pixel x = m - r + k of output m has weight index m - x + r = 2r - k.
        const Vec4 wk = splat4(w[2 * r - k]);
        const float* s = taps + 3 * k;
        for (int q = 0; q < BLOCK_VECTORS; ++q)
            acc[q] += wk * load4(s + 4 * q);
    }
    for (int q = 0; q < BLOCK_VECTORS; ++q)
        store4(out + 4 * q, acc[q]);
}

// Taps that reach the row for at least one output of the block starting at pixel m0; for
// the other outputs such a tap reads a zero outside the row and adds +0, which changes no
// sum that starts at +0.
inline int firstTap(int m0, int r) {
    return std::max(0, r - (m0 + BLOCK_PIXELS - 1));
}
inline int lastTap(int m0, int r, int width) {
    return std::min(2 * r, r + width - 1 - m0);
}

// Horizontal blur of one row with GAUSSIAN_ROW_PADDING zero pixels on both sides, into a
// contiguous output row.
void blurRowBlocks(const float* row, float* out, int width, const GaussianTable& table) {
    const int r = table.radius;
    const float* w = table.weights.data();
    int m0 = 0;
    for (; m0 + BLOCK_PIXELS <= width; m0 += BLOCK_PIXELS)
        blurBlock(row + 3 * static_cast<std::ptrdiff_t>(m0 - r), firstTap(m0, r), lastTap(m0, r, width), w, r,
                  out + 3 * m0);
    // The last partial block, with exact clipping.
    for (int m = m0; m < width; ++m) {
        const int x_begin = std::max(m - r, 0);
        const int x_end = std::min(m + r, width - 1);
        for (int c = 0; c < 3; ++c) {
            float acc = 0.0f;
            for (int x = x_begin; x <= x_end; ++x)
                acc += w[m - x + r] * row[3 * x + c];
            out[3 * m + c] = acc;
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
        return storage_.data() + static_cast<std::size_t>(omp_get_thread_num()) * stride_ + 3 * GAUSSIAN_ROW_PADDING;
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

    const float sqrt_2pi = std::sqrt(TWO_PI_FLOAT);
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
    blurRowBlocks(row, out, width, table);
}

// The image is processed in vertical strips of 16 pixels, each on one thread: the
// horizontal pass of a strip goes into a per-thread buffer (the strip's part of the
// intermediate image, small enough to stay in cache), which the vertical pass of the strip
// then reads. The full intermediate image is never stored.
void gaussianBlur(const Image& src, Image& dst, float sigma, TaskProgress* progress) {
    const int width = src.getWidth();
    const int height = src.getHeight();
    // The destination is added into pixel by pixel; a mismatched one is left alone.
    if (dst.getWidth() != width || dst.getHeight() != height || width == 0 || height == 0)
        return;

    const GaussianTable table = gaussianTable(sigma, true);
    const int r = table.radius;
    const float* w = table.weights.data();
    const int strips = (width + BLOCK_PIXELS - 1) / BLOCK_PIXELS;
    const std::size_t row_floats = 3 * static_cast<std::size_t>(width);

    // Per-thread buffers, allocated here so that a failure throws on the calling thread:
    // the strip of the intermediate image, and the source pixels one block row reaches
    // (2r + 16 of them, zero outside the image) for strips near the left or right edge.
    const std::size_t threads = static_cast<std::size_t>(omp_get_max_threads());
    const std::size_t strip_floats = static_cast<std::size_t>(height) * BLOCK_FLOATS;
    const std::size_t reach_floats = 3 * (2 * static_cast<std::size_t>(r) + BLOCK_PIXELS);
    std::vector<float> strip_buffers(threads * strip_floats);
    std::vector<float> reach_buffers(threads * reach_floats);

    const float* src_floats = &src.data()->r;
    float* dst_floats = &dst.data()->r;

    if (progress)
        progress->start("Gaussian bloom", strips);
    parallelForRowsCancellable(0, strips, progress, [&](int strip) {
        const std::size_t thread = static_cast<std::size_t>(omp_get_thread_num());
        float* t = strip_buffers.data() + thread * strip_floats;
        float* reach = reach_buffers.data() + thread * reach_floats;
        const int m0 = strip * BLOCK_PIXELS;
        const int used = 3 * std::min(BLOCK_PIXELS, width - m0);  // floats of the strip inside the image
        const int k_begin = firstTap(m0, r);
        const int k_end = lastTap(m0, r, width);
        // Source pixels m0 - r .. m0 + r + 15 all inside the image: read them in place.
        const bool inside = m0 - r >= 0 && m0 + r + BLOCK_PIXELS - 1 <= width - 1;
        const int x_first = std::max(m0 - r, 0);
        const int x_last = std::min(m0 + r + BLOCK_PIXELS - 1, width - 1);

        // Horizontal pass of the strip. Near an edge the reachable pixels are copied into a
        // buffer whose part outside the image stays zero.
        if (!inside)
            std::fill(reach, reach + reach_floats, 0.0f);
        for (int y = 0; y < height; ++y) {
            const float* row = src_floats + static_cast<std::size_t>(y) * row_floats;
            const float* taps;
            if (inside) {
                taps = row + 3 * static_cast<std::ptrdiff_t>(m0 - r);
            } else {
                std::copy(row + 3 * x_first, row + 3 * (x_last + 1), reach + 3 * (x_first - (m0 - r)));
                taps = reach;
            }
            blurBlock(taps, k_begin, k_end, w, r, t + static_cast<std::size_t>(y) * BLOCK_FLOATS);
        }

        // Vertical pass. Each destination element starts from its own value and gains the
        // contributions of the rows above and below it in ascending row order.
        for (int v = 0; v < height; ++v) {
            float* d = dst_floats + static_cast<std::size_t>(v) * row_floats + 3 * static_cast<std::size_t>(m0);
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
    });
    if (progress)
        progress->finish();
}

}  // namespace pellax

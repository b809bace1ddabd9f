#include "filters/noise_filters.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/image.h"
#include "core/vec4.h"
#include "util/task_progress.h"

namespace pellax {

// All three filters are computed in gather form, one destination row per iteration, so the
// rows can be shared between threads; each destination element receives exactly the
// arithmetic of the scatter (Chiu) or per-pixel (Median, OOG) description, in the same order.

namespace {

constexpr int BLOCK_FLOATS = 48;
constexpr int BLOCK_VECTORS = BLOCK_FLOATS / 4;

inline bool sameSize(const Image& a, const Image& b) {
    return a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight();
}

inline const float* floatRow(const Image& image, int y) {
    return &image.row(y)->r;
}
inline float* floatRow(Image& image, int y) {
    return &image.row(y)->r;
}

// ---- Chiu -------------------------------------------------------------------------------

// Largest radius: a 8193 x 8193 kernel (256 MiB) costing 67 million multiply-adds per
// pixel, far beyond any useful setting; larger radii are clamped to it rather than asking
// for more memory than the machine has.
constexpr float CHIU_MAX_RADIUS = 4096.0f;

std::vector<float> chiuKernel(float r, int big_r, bool include_centre) {
    const int n = 2 * big_r + 1;
    std::vector<float> kernel(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const float di = static_cast<float>(i - big_r);
            const float dj = static_cast<float>(j - big_r);
            float value;
            if (i == big_r && j == big_r)
                value = include_centre ? 1.0f : 0.0f;
            else
                value = std::pow(std::max(1.0f - std::sqrt(di * di + dj * dj) / r, 0.0f), 4.0f);
            kernel[static_cast<std::size_t>(i) * n + j] = value;
        }
    }
    float sum = 0.0f;
    for (float value : kernel)
        sum += value;
    const float scale = 1.0f / sum;
    // No positive entry (radius 1 without the centre): there is nothing to add. Scaling the
    // zeros by 1/0 would turn the whole image into NaN.
    if (!(sum > 0.0f) || !std::isfinite(scale))
        return {};
    for (float& value : kernel)
        value *= scale;
    return kernel;
}

// dst(u, v) plus its clipped neighbourhood sum, channel c, in scatter order (rows, then
// columns ascending).
inline float chiuPixel(const Image& src, const float* kernel, int big_r, int u, int v, int c, float start) {
    const int n = 2 * big_r + 1;
    const int x_begin = std::max(u - big_r, 0);
    const int x_end = std::min(u + big_r, src.getWidth() - 1);
    const int y_begin = std::max(v - big_r, 0);
    const int y_end = std::min(v + big_r, src.getHeight() - 1);
    float acc = start;
    for (int y = y_begin; y <= y_end; ++y) {
        // Entry at offset (u - x, v - y) from the kernel's centre.
        const std::ptrdiff_t base = static_cast<std::ptrdiff_t>(v - y + big_r) * n + big_r + u;
        const float* s = floatRow(src, y) + c;
        for (int x = x_begin; x <= x_end; ++x)
            acc += kernel[base - x] * s[3 * x];
    }
    return acc;
}

// ---- Median -----------------------------------------------------------------------------

// Floats mapped to integers of the same order (-0 just below +0, NaNs beyond the
// infinities by sign), so that sorting is a total order even with NaN in the image.
inline std::int32_t orderKey(float f) {
    std::int32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits ^ ((bits >> 31) & 0x7fffffff);
}

inline float fromOrderKey(std::int32_t key) {
    const std::int32_t bits = key ^ ((key >> 31) & 0x7fffffff);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

constexpr int MEDIAN_CHUNK = 64;

inline void sortPair(std::int32_t* a, std::int32_t* b, int len) {
    for (int i = 0; i < len; ++i) {
        const std::int32_t lo = std::min(a[i], b[i]);
        const std::int32_t hi = std::max(a[i], b[i]);
        a[i] = lo;
        b[i] = hi;
    }
}

// 3 x 3 window: the median of nine by a fixed exchange network, element-wise over a chunk
// of the row, leaving it in p[4].
void median9(std::int32_t (*p)[MEDIAN_CHUNK], int len) {
    static const int pairs[19][2] = {{1, 2}, {4, 5}, {7, 8}, {0, 1}, {3, 4}, {6, 7}, {1, 2}, {4, 5}, {7, 8}, {0, 3},
                                     {5, 8}, {4, 7}, {3, 6}, {1, 4}, {2, 5}, {4, 7}, {4, 2}, {6, 4}, {4, 2}};
    for (const auto& pair : pairs)
        sortPair(p[pair[0]], p[pair[1]], len);
}

void median3x3Row(const Image& src, Image& dst, int y) {
    const int row_end = 3 * (src.getWidth() - 1);
    float* out = floatRow(dst, y);
    std::int32_t p[9][MEDIAN_CHUNK];
    for (int j0 = 3; j0 < row_end; j0 += MEDIAN_CHUNK) {
        const int len = std::min(MEDIAN_CHUNK, row_end - j0);
        for (int dy = 0; dy < 3; ++dy) {
            const float* s = floatRow(src, y - 1 + dy) + j0;
            for (int dx = 0; dx < 3; ++dx) {
                std::int32_t* q = p[3 * dy + dx];
                const float* sx = s + 3 * (dx - 1);
                for (int i = 0; i < len; ++i)
                    q[i] = orderKey(sx[i]);
            }
        }
        median9(p, len);
        for (int i = 0; i < len; ++i)
            out[j0 + i] = fromOrderKey(p[4][i]);
    }
}

void medianGeneralRow(const Image& src, Image& dst, int y, int h, std::int32_t* buffer) {
    const int side = 2 * h + 1;
    const int count = side * side;
    const int mid = (count - 1) / 2;
    Colour3f* out = dst.row(y);
    for (int x = h; x < src.getWidth() - h; ++x) {
        for (int c = 0; c < 3; ++c) {
            int i = 0;
            for (int dy = -h; dy <= h; ++dy) {
                const float* s = floatRow(src, y + dy) + c;
                for (int dx = -h; dx <= h; ++dx)
                    buffer[i++] = orderKey(s[3 * (x + dx)]);
            }
            std::nth_element(buffer, buffer + mid, buffer + count);
            (&out[x].r)[c] = fromOrderKey(buffer[mid]);
        }
    }
}

}  // namespace

void chiuFilter(const Image& src, Image& dst, float radius, bool include_centre, TaskProgress* progress) {
    const int width = src.getWidth();
    const int height = src.getHeight();
    if (!sameSize(src, dst) || width == 0 || height == 0)
        return;
    // The kernel radius is the truncated radius; a radius below 1 (or NaN) leaves only the
    // centre.
    radius = std::min(radius, CHIU_MAX_RADIUS);
    const int big_r = radius >= 1.0f ? static_cast<int>(radius) : 0;
    const std::vector<float> kernel_storage = chiuKernel(radius, big_r, include_centre);
    if (kernel_storage.empty())
        return;
    const float* kernel = kernel_storage.data();
    const int n = 2 * big_r + 1;
    // Pixels whose whole window lies inside the row are done in blocks without clipping.
    const int inner_begin = big_r;
    const int inner_end = std::max(big_r, width - big_r);  // exclusive

    if (progress)
        progress->start("Chiu filter", height);
    parallelForRowsCancellable(0, height, progress, [&](int v) {
        float* out = floatRow(dst, v);
        const int y_begin = std::max(v - big_r, 0);
        const int y_end = std::min(v + big_r, height - 1);
        int u = 0;
        for (; u < std::min(inner_begin, width); ++u)
            for (int c = 0; c < 3; ++c)
                out[3 * u + c] = chiuPixel(src, kernel, big_r, u, v, c, out[3 * u + c]);
        for (; u + BLOCK_FLOATS / 3 <= inner_end; u += BLOCK_FLOATS / 3) {
            float* o = out + 3 * u;
            Vec4 acc[BLOCK_VECTORS];
            for (int q = 0; q < BLOCK_VECTORS; ++q)
                acc[q] = load4(o + 4 * q);
            for (int y = y_begin; y <= y_end; ++y) {
                const float* k = kernel + static_cast<std::size_t>(v - y + big_r) * n + big_r;
                const float* s = floatRow(src, y) + 3 * u;
                for (int dx = -big_r; dx <= big_r; ++dx) {
                    const float w = k[-dx];
                    const Vec4 wk = splat4(w);
                    const float* sx = s + 3 * dx;
                    for (int q = 0; q < BLOCK_VECTORS; ++q)
                        acc[q] += wk * load4(sx + 4 * q);
                }
            }
            for (int q = 0; q < BLOCK_VECTORS; ++q)
                store4(o + 4 * q, acc[q]);
        }
        for (; u < width; ++u)
            for (int c = 0; c < 3; ++c)
                out[3 * u + c] = chiuPixel(src, kernel, big_r, u, v, c, out[3 * u + c]);
    });
    if (progress)
        progress->finish();
}

void medianFilter(const Image& src, Image& dst, int kernel_size, TaskProgress* progress) {
    const int width = src.getWidth();
    const int height = src.getHeight();
    if (!sameSize(src, dst))
        return;
    // A kernel size below 1 is taken as 1: a one-pixel window, i.e. a copy.
    const int h = kernel_size >= 1 ? (kernel_size - 1) / 2 : 0;
    if (width < 2 * h + 1 || height < 2 * h + 1)
        return;

    if (h == 0) {
        dst = src;
        return;
    }
    if (progress)
        progress->start("Median filter", height - 2 * h);
    if (h == 1) {
        parallelForRowsCancellable(1, height - 1, progress, [&](int y) { median3x3Row(src, dst, y); });
    } else {
        const std::size_t count = static_cast<std::size_t>(2 * h + 1) * static_cast<std::size_t>(2 * h + 1);
        std::vector<std::int32_t> buffers(static_cast<std::size_t>(omp_get_max_threads()) * count);
        parallelForRowsCancellable(h, height - h, progress, [&](int y) {
            medianGeneralRow(src, dst, y, h, buffers.data() + static_cast<std::size_t>(omp_get_thread_num()) * count);
        });
    }
    if (progress)
        progress->finish();
}

void oogFilter(const Image& src, Image& dst, float threshold, TaskProgress* progress) {
    const int width = src.getWidth();
    const int height = src.getHeight();
    if (!sameSize(src, dst))
        return;
    if (progress)
        progress->start("OOG filter", height - 2);
    parallelForRowsCancellable(1, height - 1, progress, [&](int y) {
        const Colour3f* above = src.row(y - 1);
        const Colour3f* here = src.row(y);
        const Colour3f* below = src.row(y + 1);
        Colour3f* out = dst.row(y);
        for (int x = 1; x < width - 1; ++x) {
            const Colour3f m = (above[x] + here[x + 1] + below[x] + here[x - 1]) * 0.25f;
            const Colour3f c = here[x];
            const float ratio =
                ((c.r + 1.0f) / (m.r + 1.0f) + (c.g + 1.0f) / (m.g + 1.0f) + (c.b + 1.0f) / (m.b + 1.0f)) * 0.33333334f;
            out[x] = ratio >= threshold ? m : c;
        }
    });
    if (progress)
        progress->finish();
}

}  // namespace pellax

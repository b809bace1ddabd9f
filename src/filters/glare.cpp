#include "filters/glare.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include <omp.h>

#include "core/core_constants.h"
#include "core/image.h"
#include "filters/gaussian.h"
#include "filters/sampler.h"
#include "util/task_progress.h"

namespace pellax {

namespace {

// Position in `from` that pixel (x, y) of the rotated image samples: m * ((x, y) - c) + c.
inline Vec2f rotatedPosition(const Matrix2f& m, const Vec2f& c, int x, int y) {
    return m * (Vec2f(static_cast<float>(x), static_cast<float>(y)) - c) + c;
}

inline Matrix2f rotation(float angle) {
    const float cs = std::cos(angle);
    const float sn = std::sin(angle);
    return Matrix2f(cs, -sn, sn, cs);
}

inline Vec2f centreOf(int width, int height) {
    return Vec2f(static_cast<float>(width) * 0.5f, static_cast<float>(height) * 0.5f);
}

}  // namespace

// Each orientation is rotated, blurred along rows and rotated back; the rotation of a row
// feeds its blur directly, so the rotated image itself is never stored. The orientations
// are summed into dst one after the other, as in a serial loop, so the result does not
// depend on the number of threads.
void cameraGlare(const Image& src, Image& dst, int n, float sigma, TaskProgress* progress) {
    const int width = src.getWidth();
    const int height = src.getHeight();
    // No orientation means no streak at all: the glare is the image itself, so blending it
    // in changes nothing (an average over zero blurs would be 0/0).
    if (n < 1) {
        dst = src;
        return;
    }

    const GaussianTable table = gaussianTable(sigma, false);
    const std::size_t padded = 3 * (static_cast<std::size_t>(width) + 2 * GAUSSIAN_ROW_PADDING);
    std::vector<float> row_buffers(static_cast<std::size_t>(omp_get_max_threads()) * padded, 0.0f);
    Image blurred(width, height);
    dst.resize(width, height);
    dst.zero();

    const Colour3f* pixels = src.data();
    const Vec2f c = centreOf(width, height);
    const float inv_n = 1.0f / static_cast<float>(n);
    if (progress)
        progress->start("Camera glare", 2 * n * height);

    for (int i = 0; i < n; ++i) {
        const float theta = static_cast<float>(i) * TWO_PI_FLOAT / static_cast<float>(n);
        const Matrix2f there = rotation(-theta);
        const Matrix2f back = rotation(theta);

        parallelForRowsCancellable(0, height, progress, [&](int y) {
            float* row =
                row_buffers.data() + static_cast<std::size_t>(omp_get_thread_num()) * padded + 3 * GAUSSIAN_ROW_PADDING;
            for (int x = 0; x < width; ++x) {
                const Colour3f s = bilinearSample(pixels, width, height, rotatedPosition(there, c, x, y));
                row[3 * x] = s.r;
                row[3 * x + 1] = s.g;
                row[3 * x + 2] = s.b;
            }
            gaussianBlurRow(row, &blurred.row(y)->r, width, table);
        });

        const Colour3f* streaks = blurred.data();
        const bool last = i == n - 1;
        parallelForRowsCancellable(0, height, progress, [&](int y) {
            Colour3f* out = dst.row(y);
            for (int x = 0; x < width; ++x) {
                Colour3f sum = out[x] + bilinearSample(streaks, width, height, rotatedPosition(back, c, x, y));
                if (last)
                    sum *= inv_n;
                out[x] = sum;
            }
        });
    }
    if (progress)
        progress->finish();
}

}  // namespace pellax

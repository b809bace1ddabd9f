#include "filters/diffraction_bloom.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <vector>

#include "filters/convolution.h"
#include "image/image.h"
#include "image/task_progress.h"

namespace {

constexpr double GRID_STEP = 0.001;

// The dark-ring walk visits millions of grid positions one after another; the positions are
// a running sum, but A at them is independent, so it is evaluated a block at a time in
// parallel ahead of the walk.
class AiryGrid {
public:
    AiryGrid() { fill(GRID_STEP); }

    // Position and A of the grid point after the one at index i (i is the walk's current
    // index; the walk only moves forward).
    void next(std::size_t i, double& position, double& value) {
        const std::size_t j = i + 1;
        while (j >= base_ + BLOCK)
            fill(positions_[BLOCK - 1] + GRID_STEP, base_ + BLOCK);
        position = positions_[j - base_];
        value = values_[j - base_];
    }

private:
    static constexpr std::size_t BLOCK = 1 << 15;

    void fill(double first, std::size_t base = 0) {
        base_ = base;
        positions_.resize(BLOCK);
        values_.resize(BLOCK);
        double x = first;
        for (std::size_t k = 0; k < BLOCK; ++k) {
            positions_[k] = x;
            x += GRID_STEP;
        }
        const double* pos = positions_.data();
        double* val = values_.data();
#pragma omp parallel for schedule(static)
        for (int k = 0; k < static_cast<int>(BLOCK); ++k)
            val[k] = airyIntensity(pos[k]);
    }

    std::size_t base_ = 0;
    std::vector<double> positions_;
    std::vector<double> values_;
};

// Kernel side for a reach of R pixels: 2R + 1, or the odd size nearest the limit from above
// when a positive limit is smaller. A negative or NaN reach gives 1.
int kernelSide(double reach, int limit) {
    const double r = reach >= 0.0 ? reach : 0.0;
    const double size = 2.0 * r + 1.0;
    if (limit > 0 && limit < size)
        return 2 * (limit / 2) + 1;
    if (!(size <= static_cast<double>(std::numeric_limits<int>::max())))
        throw std::bad_alloc();
    return static_cast<int>(size);
}

// A at the sub-positions of one row of sub-samples, |q| eighths of a pixel from the kernel
// centre vertically. The value only depends on |p| and |q| (p the horizontal offset in
// eighths), so each distinct pair is evaluated once and shared by mirrored pixels. Layout:
// phase r = -4 .. 3, entry m holds |p| = |8m + r|, at table[(r + 4) * stride + m].
void fillSubRow(double* table, int stride, int abs_q, int cx, double scale, double cutoff) {
    const double dy = abs_q * 0.125;
    for (int r = -4; r < 4; ++r) {
        double* out = table + static_cast<std::size_t>(r + 4) * static_cast<std::size_t>(stride);
        for (int m = 0; m <= cx + 1; ++m) {
            const int p = 8 * m + r;
            const double dx = (p < 0 ? -p : p) * 0.125;
            const double t = std::sqrt(dx * dx + dy * dy) * scale;
            out[m] = t > cutoff ? 0.0 : airyIntensity(t);
        }
    }
}

// One kernel row: pixel (cx +- m) sums its 8 x 8 sub-positions in the order rows k, then
// columns l, reading sub-row sub_row[k] of the table. Done for whole rows at once so the
// inner loop runs over contiguous pixels.
void accumulateRow(float* out, const double* table, std::size_t sub_row_size, int stride, const int* sub_row,
                   int cx, double* right, double* left) {
    for (int m = 0; m <= cx; ++m)
        right[m] = 0.0;
    for (int m = 0; m <= cx; ++m)
        left[m] = 0.0;
    for (int k = 0; k < 8; ++k) {
        const double* phases = table + static_cast<std::size_t>(sub_row[k]) * sub_row_size;
        for (int l = 0; l < 8; ++l) {
            // Right half and centre: p = 8m + (l - 4).
            const double* rp = phases + static_cast<std::size_t>(l) * static_cast<std::size_t>(stride);
            for (int m = 0; m <= cx; ++m)
                right[m] += rp[m];
            // Left half: p = -8m + (l - 4), so |p| = 8m + (4 - l), or 8(m + 1) - 4 for l = 0.
            const double* lp = l == 0 ? phases + 1
                                      : phases + static_cast<std::size_t>(8 - l) * static_cast<std::size_t>(stride);
            for (int m = 1; m <= cx; ++m)
                left[m] += lp[m];
        }
    }
    for (int m = 0; m <= cx; ++m)
        out[cx + m] = static_cast<float>(right[m]);
    for (int m = 1; m <= cx; ++m)
        out[cx - m] = static_cast<float>(left[m]);
}

// Samples the Airy pattern into kernel (already sized, odd), one parallel task per pair of
// rows mirrored about the centre, which share their sub-rows.
void sampleKernel(Array2D<float>& kernel, double scale, double cutoff, TaskProgress* progress) {
    const int width = kernel.getWidth();
    const int height = kernel.getHeight();
    const int cx = width / 2;
    const int cy = height / 2;
    const int stride = cx + 2;
    const std::size_t sub_row_size = 8 * static_cast<std::size_t>(stride);

#pragma omp parallel
    {
        std::vector<double> table(9 * sub_row_size);
        std::vector<double> right(static_cast<std::size_t>(cx) + 1);
        std::vector<double> left(static_cast<std::size_t>(cx) + 1);
#pragma omp for schedule(static, 1)
        for (int n = 0; n <= cy; ++n) {
            // Rows cy + n and cy - n use |q| = 8n - 4 .. 8n + 4 (0 .. 4 for the centre row).
            const int q_base = n == 0 ? 0 : 8 * n - 4;
            const int sub_rows = n == 0 ? 5 : 9;
            for (int s = 0; s < sub_rows; ++s)
                fillSubRow(table.data() + static_cast<std::size_t>(s) * sub_row_size, stride, q_base + s, cx, scale,
                           cutoff);
            int below[8];
            int above[8];
            for (int k = 0; k < 8; ++k) {
                const int q = 8 * n + k - 4;  // row cy + n
                below[k] = (q < 0 ? -q : q) - q_base;
                above[k] = (8 * n + 4 - k) - q_base;  // row cy - n: |q| = 8n + 4 - k
            }
            accumulateRow(kernel.row(cy + n), table.data(), sub_row_size, stride, below, cx, right.data(),
                          left.data());
            if (progress)
                progress->increment();
            if (n > 0) {
                accumulateRow(kernel.row(cy - n), table.data(), sub_row_size, stride, above, cx, right.data(),
                              left.data());
                if (progress)
                    progress->increment();
            }
        }
    }
}

}  // namespace

double airyIntensity(double t) {
    const double u = t >= 1e-7 ? t : 1e-7;
    const double v = j1(u) / u;
    return v * v;
}

double refineMinimum(double lo, double hi) {
    while (hi - lo > 1e-9) {
        const double m1 = lo + (hi - lo) * 0.3333333333333;
        const double m2 = lo + (hi - lo) * 0.6666666666666;
        if (airyIntensity(m1) >= airyIntensity(m2))
            lo = m1;
        else
            hi = m2;
    }
    return lo;
}

AiryMinima findAiryMinima() {
    AiryGrid grid;
    std::vector<double> minima;
    std::size_t index = 0;  // grid index of x
    double x = GRID_STEP;
    double previous = 99.0;  // above any value of A
    for (;;) {
        double next_x = 0.0;
        double value = 0.0;
        double current = 0.0;
        // Climb while A does not fall.
        for (;;) {
            grid.next(index, next_x, value);
            if (value >= previous) {
                previous = value;
                x = next_x;
                ++index;
            } else {
                current = value;
                break;
            }
        }
        // Descend while A does not rise.
        for (;;) {
            grid.next(index, next_x, value);
            if (value > current)
                break;
            current = value;
            x = next_x;
            ++index;
        }
        minima.push_back(refineMinimum(x - GRID_STEP, x + GRID_STEP));
        const double j0x = j0(x);
        const double j1x = j1(x);
        // Fraction of the pattern's energy inside radius x.
        if (1.0 - j0x * j0x - j1x * j1x > 0.9999)
            break;
        grid.next(index, next_x, value);
        previous = value;
    }
    AiryMinima result;
    result.first = minima.front();
    result.last = minima.back();
    result.count = static_cast<int>(minima.size());
    return result;
}

const AiryMinima& airyMinima() {
    static const AiryMinima minima = findAiryMinima();
    return minima;
}

DiffractionBloom::DiffractionBloom() { computeKernel(nullptr); }

void DiffractionBloom::setParameters(double new_radius, int new_max_width, int new_max_height,
                                     TaskProgress* progress) {
    if (new_radius != radius)
        release();
    radius = new_radius;
    max_width = new_max_width;
    max_height = new_max_height;
    computeKernel(progress);
}

int DiffractionBloom::numProgressSteps(const Image& src) const {
    return convolutionSteps(kernel_width, kernel_height, src.getWidth(), src.getHeight());
}

void DiffractionBloom::apply(const Image& src, Image& dst, TaskProgress* progress) const {
    convolve(src, dst, kernel, progress);
}

void DiffractionBloom::release() {
    kernel_width = 0;
    kernel_height = 0;
    kernel.release();
}

void DiffractionBloom::computeKernel(TaskProgress* progress) {
    // With radius 0 the scale is infinite: every sub-position but the centre lies beyond any
    // finite cutoff and the kernel is 1 x 1 whatever the rings are, so the search (the
    // slow part of a first pass) is left until a real radius needs it.
    double first = 1.0;
    double last = 1.0;
    if (radius != 0.0) {
        const AiryMinima& rings = airyMinima();
        first = rings.first;
        last = rings.last;
    }

    const double reach = std::ceil(radius / first * last);
    const int width = kernelSide(reach, max_width);
    const int height = kernelSide(reach, max_height);
    if (width == kernel_width && height == kernel_height)
        return;

    release();
    kernel.resize(width, height, 0.0f);
    kernel_width = width;
    kernel_height = height;

    if (progress)
        progress->start("Calculating bloom kernel", height);
    sampleKernel(kernel, first / radius, last, progress);

    float sum = 0.0f;
    const std::size_t count = kernel.size();
    for (std::size_t i = 0; i < count; ++i)
        sum += kernel[i];
    const float inverse = 1.0f / sum;
    for (std::size_t i = 0; i < count; ++i)
        kernel[i] *= inverse;

    if (progress)
        progress->finish();
}

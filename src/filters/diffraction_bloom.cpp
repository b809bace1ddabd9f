#include "filters/diffraction_bloom.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "core/image.h"
#include "filters/convolution.h"
#include "util/task_progress.h"

namespace pellax {

namespace {

// Below this argument A(t) is taken at it (J1(t) / t is 0 / 0 at the centre).
constexpr double SMALLEST_ARGUMENT = 1e-7;
// Each kernel pixel sums A at SUB_SAMPLES x SUB_SAMPLES sub-positions, at offsets
// (k - HALF_SUB) / SUB_SAMPLES, k = 0 .. SUB_SAMPLES - 1, from its centre along each axis.
constexpr int SUB_SAMPLES = 8;
constexpr int HALF_SUB = SUB_SAMPLES / 2;
constexpr double SUB_STEP = 1.0 / SUB_SAMPLES;  // exact: a power of two
// Side of the shared tiles of the AiryTable.
constexpr int TILE = 8;
constexpr int TILE_VALUES = TILE * TILE;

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

// A(t) = airyIntensity(t) on [0, cutoff] for the kernel, from a table: the kernel needs
// A at hundreds of millions of distances for a large picture, and each Bessel function
// evaluation costs far more than a table lookup. Between samples RADIAL_STEPS apart per
// unit of t, A is interpolated by the cubic through the two neighbouring samples' values
// and slopes (Hermite). A is smooth and, beyond the first rings, small and slowly varying,
// so the error stays below 1e-11 of A(0) everywhere, far inside the kernel's tolerance of
// 1e-6 of its peak pixel (tests/unit/diffraction_kernel_test.cpp checks it against the
// literal form).
class AiryRadialTable {
public:
    explicit AiryRadialTable(double cutoff) {
        const double reach = cutoff >= 0.0 ? std::min(cutoff, MAX_REACH) : 0.0;
        const int count = static_cast<int>(std::ceil(reach * RADIAL_STEPS)) + 2;
        end_ = static_cast<double>(count - 1);
        samples_.resize(2 * static_cast<std::size_t>(count));
        double* samples = samples_.data();
#pragma omp parallel for schedule(static)
        for (int i = 0; i < count; ++i) {
            const double t = static_cast<double>(i) / RADIAL_STEPS;
            samples[2 * i] = airyIntensity(t);
            samples[2 * i + 1] = airySlope(t) / RADIAL_STEPS;  // slope per table step
        }
    }

    double operator()(double t) const {
        const double x = t * RADIAL_STEPS;
        if (!(x >= 0.0 && x < end_))  // NaN, negative or beyond the table: the exact value
            return airyIntensity(t);
        const int i = static_cast<int>(x);
        const double s = x - static_cast<double>(i);
        const double* p = samples_.data() + 2 * static_cast<std::size_t>(i);
        const double s2 = s * s;
        const double s3 = s2 * s;
        const double h01 = 3.0 * s2 - 2.0 * s3;
        return p[0] + (p[2] - p[0]) * h01 + p[1] * (s3 - 2.0 * s2 + s) + p[3] * (s3 - s2);
    }

private:
    static constexpr double RADIAL_STEPS = 16.0;
    // Far beyond the cutoff the dark-ring walk produces (about 6369): bounds the table.
    static constexpr double MAX_REACH = 1e6;

    // dA/dt = 2 (J1(t) / t) (J0(t) / t - 2 J1(t) / t^2); 0 at the centre, where A is flat.
    static double airySlope(double t) {
        if (t < SMALLEST_ARGUMENT)
            return 0.0;
        const double j1t = j1(t) / t;
        return 2.0 * j1t * (j0(t) / t - 2.0 * j1t / t);
    }

    std::vector<double> samples_;  // A and its slope per step, interleaved
    double end_ = 0.0;             // x = t * RADIAL_STEPS below this has both neighbours
};

// The kernel's sub-positions lie p / SUB_SAMPLES and q / SUB_SAMPLES pixels from the
// centre, p and q integers (every offset is a multiple of 1/8, so the literal sums that
// produce dx and dy are exact). A at a sub-position therefore depends only on |p| and |q|,
// unordered, since dx * dx + dy * dy is exact and commutative. Each distinct pair is
// evaluated once: pairs with both |p| and |q| in the square covered by kernel rows are
// shared between the two sub-rows that use them, through a table of 8 x 8 tiles over that
// square's upper triangle; the rest is evaluated per sub-row.
class AiryTable {
public:
    AiryTable(int max_p, int max_q, double scale, double cutoff)
        : max_p_(max_p), scale_(scale), cutoff_(cutoff), radial_(cutoff), tiles_((std::min(max_p, max_q) + 1) / TILE) {
        values_.resize(tileIndex(tiles_, tiles_) * TILE_VALUES);
    }

    double evaluate(int p, int q) const {
        const double dx = p * SUB_STEP;
        const double dy = q * SUB_STEP;
        const double t = std::sqrt(dx * dx + dy * dy) * scale_;
        return t > cutoff_ ? 0.0 : radial_(t);
    }

    // Fills the shared tiles, rows of tiles spread over the threads.
    void fillTiles() {
#pragma omp for schedule(dynamic)
        for (int tq = 0; tq < tiles_; ++tq) {
            for (int tp = tq; tp < tiles_; ++tp) {
                double* tile = values_.data() + tileIndex(tq, tp) * TILE_VALUES;
                for (int i = 0; i < TILE; ++i)
                    for (int j = 0; j < TILE; ++j)
                        tile[i * TILE + j] = evaluate(TILE * tp + j, TILE * tq + i);
            }
        }
    }

    // A for |q| = q and every |p| = 0 .. max_p, into line. Whole tiles only cover
    // 0 .. TILE * tiles_ - 1, within both ranges.
    void fillLine(double* line, int q) const {
        const int tq = q / TILE;
        int p = 0;
        if (tq < tiles_) {
            const int i = q % TILE;
            for (int tp = 0; tp < tq; ++tp) {  // below the diagonal: the transposed tile
                const double* tile = values_.data() + tileIndex(tp, tq) * TILE_VALUES;
                for (int j = 0; j < TILE; ++j)
                    line[TILE * tp + j] = tile[j * TILE + i];
            }
            for (int tp = tq; tp < tiles_; ++tp) {
                const double* tile = values_.data() + tileIndex(tq, tp) * TILE_VALUES + i * TILE;
                for (int j = 0; j < TILE; ++j)
                    line[TILE * tp + j] = tile[j];
            }
            p = TILE * tiles_;
        }
        for (; p <= max_p_; ++p)
            line[p] = evaluate(p, q);
    }

private:
    // Tiles (tq, tp), tq <= tp, row by row.
    std::size_t tileIndex(int tq, int tp) const {
        const std::size_t row_start = static_cast<std::size_t>(tq) * static_cast<std::size_t>(tiles_) -
                                      static_cast<std::size_t>(tq) * static_cast<std::size_t>(tq - 1) / 2;
        return row_start + static_cast<std::size_t>(tp - tq);
    }

    int max_p_;
    double scale_;
    double cutoff_;
    AiryRadialTable radial_;
    int tiles_;
    std::vector<double, LargeBufferAllocator<double>> values_;
};

// One sub-row rearranged for whole-row accumulation: phase r = -4 .. 3, entry m holds
// |p| = |8m + r|, at phases[(r + 4) * stride + m] (8 = SUB_SAMPLES, 4 = HALF_SUB).
void splitPhases(double* phases, int stride, const double* line, int cx) {
    for (int r = -HALF_SUB; r < HALF_SUB; ++r) {
        double* out = phases + static_cast<std::size_t>(r + HALF_SUB) * static_cast<std::size_t>(stride);
        for (int m = 0; m <= cx + 1; ++m) {
            const int p = SUB_SAMPLES * m + r;
            out[m] = line[p < 0 ? -p : p];
        }
    }
}

// One kernel row: pixel (cx +- m) sums its 8 x 8 sub-positions in the order rows k, then
// columns l, reading sub-row sub_rows[k]. Done for whole rows at once so the inner loops
// run over contiguous pixels.
void accumulateRow(float* out, double* const* sub_rows, int stride, int cx, double* right, double* left) {
    for (int m = 0; m <= cx; ++m)
        right[m] = 0.0;
    for (int m = 0; m <= cx; ++m)
        left[m] = 0.0;
    for (int k = 0; k < SUB_SAMPLES; ++k) {
        const double* phases = sub_rows[k];
        for (int l = 0; l < SUB_SAMPLES; ++l) {
            // Right half and centre: p = 8m + (l - 4).
            const double* rp = phases + static_cast<std::size_t>(l) * static_cast<std::size_t>(stride);
            for (int m = 0; m <= cx; ++m)
                right[m] += rp[m];
            // Left half: p = -8m + (l - 4), so |p| = 8m + (4 - l), or 8(m + 1) - 4 for l = 0.
            const double* lp =
                l == 0 ? phases + 1
                       : phases + static_cast<std::size_t>(SUB_SAMPLES - l) * static_cast<std::size_t>(stride);
            for (int m = 1; m <= cx; ++m)
                left[m] += lp[m];
        }
    }
    for (int m = 0; m <= cx; ++m)
        out[cx + m] = static_cast<float>(right[m]);
    for (int m = 1; m <= cx; ++m)
        out[cx - m] = static_cast<float>(left[m]);
}

// Samples the Airy pattern into kernel (already sized, odd). Rows cy + n and cy - n are done
// together, as they use the same nine sub-rows |q| = 8n - 4 .. 8n + 4 (five, 0 .. 4, for the
// centre row); runs of consecutive row pairs pass their last sub-row on to the next pair.
void sampleKernel(Array2D<float>& kernel, double scale, double cutoff, TaskProgress* progress) {
    const int width = kernel.getWidth();
    const int height = kernel.getHeight();
    const int cx = width / 2;
    const int cy = height / 2;
    const int stride = cx + 2;
    const std::size_t sub_row_size = SUB_SAMPLES * static_cast<std::size_t>(stride);
    const int max_p = SUB_SAMPLES * (cx + 1) + HALF_SUB;
    const int max_q = SUB_SAMPLES * cy + HALF_SUB;
    // A row pair uses the sub-rows |q| = 8n - 4 .. 8n + 4; the centre row only 0 .. 4.
    constexpr int PAIR_SUB_ROWS = SUB_SAMPLES + 1;
    constexpr int CENTRE_SUB_ROWS = HALF_SUB + 1;
    constexpr int RUN = 8;  // row pairs per task
    const int runs = cy / RUN + 1;
    AiryTable table(max_p, max_q, scale, cutoff);

#pragma omp parallel
    {
        table.fillTiles();  // ends with the loop's barrier

        std::vector<double> storage(PAIR_SUB_ROWS * sub_row_size);
        double* sub_rows[PAIR_SUB_ROWS];
        for (int s = 0; s < PAIR_SUB_ROWS; ++s)
            sub_rows[s] = storage.data() + static_cast<std::size_t>(s) * sub_row_size;
        std::vector<double> line(static_cast<std::size_t>(max_p) + 1);
        std::vector<double> right(static_cast<std::size_t>(cx) + 1);
        std::vector<double> left(static_cast<std::size_t>(cx) + 1);
#pragma omp for schedule(dynamic)
        for (int run = 0; run < runs; ++run) {
            if (progress && progress->cancelRequested())
                continue;
            const int n_end = std::min(cy, (run + 1) * RUN - 1);
            int carried = -1;  // index of the previous pair's last sub-row, if in this run
            for (int n = run * RUN; n <= n_end; ++n) {
                const int q_base = n == 0 ? 0 : SUB_SAMPLES * n - HALF_SUB;
                const int count = n == 0 ? CENTRE_SUB_ROWS : PAIR_SUB_ROWS;
                int first = 0;
                if (carried >= 0) {
                    std::swap(sub_rows[0], sub_rows[carried]);
                    first = 1;
                }
                for (int s = first; s < count; ++s) {
                    table.fillLine(line.data(), q_base + s);
                    splitPhases(sub_rows[s], stride, line.data(), cx);
                }
                carried = count - 1;

                double* below[SUB_SAMPLES];  // row cy + n: |q| = |8n + k - 4|
                for (int k = 0; k < SUB_SAMPLES; ++k) {
                    const int q = SUB_SAMPLES * n + k - HALF_SUB;
                    below[k] = sub_rows[(q < 0 ? -q : q) - q_base];
                }
                accumulateRow(kernel.row(cy + n), below, stride, cx, right.data(), left.data());
                if (progress)
                    progress->increment();
                if (n > 0) {
                    double* above[SUB_SAMPLES];  // row cy - n: |q| = 8n + 4 - k
                    for (int k = 0; k < SUB_SAMPLES; ++k)
                        above[k] = sub_rows[SUB_SAMPLES - k];
                    accumulateRow(kernel.row(cy - n), above, stride, cx, right.data(), left.data());
                    if (progress)
                        progress->increment();
                }
            }
        }
    }
    if (progress)
        progress->throwIfCancelled();
}

}  // namespace

double airyIntensity(double t) {
    const double u = t >= SMALLEST_ARGUMENT ? t : SMALLEST_ARGUMENT;
    const double v = j1(u) / u;
    return v * v;
}

const AiryMinima& airyMinima() {
    // Stored, not searched for: the walk along the pattern in steps of 0.001 that finds them
    // evaluates A millions of times, a good part of a first diffraction pass.
    // tests/unit/diffraction_kernel_test.cpp walks it and checks these bits.
    static const AiryMinima minima{0x1.ea75575a2b0c8p+1, 0x1.8e0cb2c85be9cp+12, 2027};
    return minima;
}

DiffractionBloom::DiffractionBloom() {
    computeKernel(nullptr);
}

void DiffractionBloom::setParameters(double new_radius, int new_max_width, int new_max_height, TaskProgress* progress) {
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
    // finite cutoff and the kernel is 1 x 1 whatever the rings are.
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
    try {
        sampleKernel(kernel, first / radius, last, progress);
    } catch (...) {
        release();  // a cancelled kernel is half made: the next pass makes it again
        throw;
    }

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

}  // namespace pellax

#include "pipeline/tone_mapper_local.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/image.h"
#include "pipeline/log_luminance.h"
#include "pipeline/tone_math.h"
#include "util/task_progress.h"

namespace pellax {

namespace {

constexpr float LARGEST_FLOAT = 3.40282347e38f;
constexpr double KEY = 0.125;

// The [1 4 6 4 1] / 16 blur of `length` values `stride` apart from `v`, in place; zero
// beyond the ends.
void blurLine(double* v, std::size_t length, std::size_t stride, std::vector<double>& scratch) {
    scratch.assign(length + 4, 0.0);
    for (std::size_t i = 0; i < length; ++i)
        scratch[i + 2] = v[i * stride];
    for (std::size_t i = 0; i < length; ++i)
        v[i * stride] =
            (scratch[i] + 4.0 * scratch[i + 1] + 6.0 * scratch[i + 2] + 4.0 * scratch[i + 3] + scratch[i + 4]) / 16.0;
}

}  // namespace

BilateralGrid::BilateralGrid(const Image& image, const WhiteBalance* balance, const LogLuminanceHistogram& statistics,
                             const TaskProgress* progress) {
    std::vector<float> logs(static_cast<std::size_t>(image.getWidth()) * static_cast<std::size_t>(image.getHeight()));
    measureLogLuminance(image, balance, logs.data());
    build(logs.data(), image.getWidth(), image.getHeight(), statistics, progress);
}

BilateralGrid::BilateralGrid(const float* logs, int image_width, int image_height,
                             const LogLuminanceHistogram& statistics, const TaskProgress* progress) {
    build(logs, image_width, image_height, statistics, progress);
}

void BilateralGrid::build(const float* logs, int image_width, int image_height, const LogLuminanceHistogram& statistics,
                          const TaskProgress* progress) {
    cell_ = std::max(1.0f, static_cast<float>(std::max(image_width, image_height)) / SPATIAL_CELLS);
    width_ = static_cast<int>(std::ceil(static_cast<float>(image_width) / cell_)) + 1 + 2 * PAD;
    height_ = static_cast<int>(std::ceil(static_cast<float>(image_height) / cell_)) + 1 + 2 * PAD;
    const double lo = statistics.total ? statistics.percentile(0.0001) : 0.0;
    const double hi = statistics.total ? statistics.percentile(0.9999) : 0.0;
    range_start_ = static_cast<float>(lo);
    depth_ = static_cast<int>(std::ceil((hi - lo) / RANGE_CELL)) + 1 + 2 * PAD;

    const std::size_t w = static_cast<std::size_t>(width_), d = static_cast<std::size_t>(depth_);
    const std::size_t slice = w * d * 2;  // one cell row: x fastest, then range, (sum, weight)
    std::vector<double> grid(slice * static_cast<std::size_t>(height_), 0.0);
    const float last_range = static_cast<float>(depth_ - 1 - PAD);

    // Each cell row gathers the pixel rows nearest to it, so the rows of cells fill in
    // parallel with no shared cell and a fixed order of additions.
    const float inverse_cell = 1.0f / cell_;
    const std::size_t row_length = static_cast<std::size_t>(image_width);
#pragma omp parallel for schedule(dynamic)
    for (int cy = 0; cy < height_; ++cy) {
        // A newer request may supersede the pass: the bands left are skipped, and the
        // exception is thrown outside the parallel region.
        if (progress && progress->cancelRequested())
            continue;
        double* cells = grid.data() + slice * static_cast<std::size_t>(cy);
        // A row before the first whose centre is nearest, so that rounding cannot skip one.
        const int first = std::max(0, static_cast<int>(std::ceil((static_cast<float>(cy - PAD) - 0.5f) * cell_)) - 1);
        for (int y = first; y < image_height; ++y) {
            const int nearest = static_cast<int>(std::floor(static_cast<float>(y) * inverse_cell + 0.5f)) + PAD;
            if (nearest < cy)
                continue;
            if (nearest > cy)
                break;
            const float* row = logs + static_cast<std::size_t>(y) * row_length;
            for (int x = 0; x < image_width; ++x) {
                const float log_l = row[x];
                if (log_l != log_l)  // no luminance
                    continue;
                const float r = std::min(
                    last_range, std::max(static_cast<float>(PAD), (log_l - range_start_) * (1.0f / RANGE_CELL) + PAD));
                const int ir = static_cast<int>(r);
                const double fr = static_cast<double>(r - static_cast<float>(ir));
                const std::size_t cx =
                    static_cast<std::size_t>(std::floor(static_cast<float>(x) * inverse_cell + 0.5f)) + PAD;
                double* cell = cells + (static_cast<std::size_t>(ir) * w + cx) * 2;
                cell[0] += (1.0 - fr) * log_l;
                cell[1] += 1.0 - fr;
                cell[2 * w] += fr * log_l;
                cell[2 * w + 1] += fr;
            }
        }
    }

    if (progress)
        progress->throwIfCancelled();

    // The blur along x, the range and y, for sums and weights alike.
    std::vector<double> scratch;
    const std::size_t h = static_cast<std::size_t>(height_);
    for (std::size_t part = 0; part < 2; ++part) {
        for (std::size_t cy = 0; cy < h; ++cy) {
            for (std::size_t r = 0; r < d; ++r)
                blurLine(grid.data() + cy * slice + r * w * 2 + part, w, 2, scratch);
            for (std::size_t x = 0; x < w; ++x)
                blurLine(grid.data() + cy * slice + x * 2 + part, d, w * 2, scratch);
        }
        for (std::size_t i = 0; i < w * d; ++i)
            blurLine(grid.data() + i * 2 + part, h, slice, scratch);
    }
    sums_.assign(grid.begin(), grid.end());
}

float BilateralGrid::base(int x, int y, float log_l) const {
    std::vector<float> cells(rowCells());
    sliceRow(static_cast<float>(y), cells.data());
    const float logs[4] = {log_l, log_l, log_l, log_l};
    float bases[4];
    basesInRow(cells.data(), x, logs, bases, 4);
    return bases[0];
}

void BilateralGrid::sliceRow(float y, float* cells) const {
    const float fy = y / cell_ + PAD;
    const int iy = std::min(height_ - 2, static_cast<int>(fy));
    const float ay = fy - static_cast<float>(iy);
    const std::size_t n = rowCells();
    const float* c0 = sums_.data() + static_cast<std::size_t>(iy) * n;
    const float* c1 = c0 + n;
    for (std::size_t i = 0; i < n; ++i)
        cells[i] = c0[i] + (c1[i] - c0[i]) * ay;
}

void BilateralGrid::basesInRow(const float* cells, int x, const float* log_l, float* bases, std::size_t n) const {
    const std::size_t w = static_cast<std::size_t>(width_);
    const Int4 last_x = {width_ - 2, width_ - 2, width_ - 2, width_ - 2};
    const Int4 last_r = {depth_ - 2, depth_ - 2, depth_ - 2, depth_ - 2};
    const Vec4 lowest = splat4(static_cast<float>(PAD));
    const Vec4 highest = splat4(static_cast<float>(depth_ - 1 - PAD));
    for (std::size_t i = 0; i < n; i += 4) {
        const int column = x + static_cast<int>(i);
        const Vec4 xs = {static_cast<float>(column), static_cast<float>(column + 1), static_cast<float>(column + 2),
                         static_cast<float>(column + 3)};
        const Vec4 logs = load4(log_l + i);
        const Vec4 fx = xs / cell_ + static_cast<float>(PAD);
        Vec4 fr = (logs - range_start_) * (1.0f / RANGE_CELL) + static_cast<float>(PAD);
        fr = lowest < fr ? fr : lowest;
        fr = fr < highest ? fr : highest;
        Int4 ix = __builtin_convertvector(fx, Int4);
        ix = ix < last_x ? ix : last_x;
        Int4 ir = __builtin_convertvector(fr, Int4);
        ir = ir < last_r ? ir : last_r;
        const Vec4 ax = fx - __builtin_convertvector(ix, Vec4);
        const Vec4 ar = fr - __builtin_convertvector(ir, Vec4);
        Vec4 sum, weight;
        for (int lane = 0; lane < 4; ++lane) {
            // The four corners around the pixel, (sum, weight) each: along x, then the range.
            const float* p = cells + (static_cast<std::size_t>(ir[lane]) * w + static_cast<std::size_t>(ix[lane])) * 2;
            const Vec4 below = load4(p), above = load4(p + 2 * w);
            const Vec4 left = __builtin_shuffle(below, above, Int4{0, 1, 4, 5});
            const Vec4 right = __builtin_shuffle(below, above, Int4{2, 3, 6, 7});
            const Vec4 along_x = left + (right - left) * ax[lane];  // s0, w0, s1, w1
            const Vec4 near = __builtin_shuffle(along_x, Int4{0, 1, 0, 1});
            const Vec4 far = __builtin_shuffle(along_x, Int4{2, 3, 2, 3});
            const Vec4 read = near + (far - near) * ar[lane];
            sum[lane] = read[0];
            weight[lane] = read[1];
        }
        store4(bases + i, weight > 1e-4f ? sum / weight : logs);
    }
}

namespace {

// The soft shoulder t / (1 + t^p)^(1/p) in stops: log2 of it is u + shoulder(u) for
// u = log2 t, with shoulder(u) = -log2(1 + 2^(p u)) / p tabulated over the stops where it
// bends (0 below them within 1e-7, -u above) and read by linear interpolation.
class ShoulderTable {
public:
    static constexpr float POWER = 3.0f;
    static constexpr int LIMIT = 8;  // stops either side of 0
    static constexpr int STEPS_PER_STOP = 128;

    ShoulderTable() : values_(2 * (2 * LIMIT * STEPS_PER_STOP + 1), 0.0f) {
        // Each sample with the step to the next beside it (readPairs).
        for (std::size_t i = 0; i < values_.size(); i += 2) {
            const double u = static_cast<double>(i / 2) / STEPS_PER_STOP - LIMIT;
            values_[i] = static_cast<float>(-std::log2(1.0 + std::exp2(POWER * u)) / POWER);
        }
        for (std::size_t i = 0; i + 2 < values_.size(); i += 2)
            values_[i + 1] = values_[i + 2] - values_[i];
    }

    Vec4 operator()(Vec4 u) const {
        const Int4 below = ~(u > -static_cast<float>(LIMIT));
        const Int4 above = u >= static_cast<float>(LIMIT);
        const Int4 outside = below | above;
        const bool all_inside = noLane(outside);
        const Vec4 inside = all_inside ? u : (outside ? splat4(0.0f) : u);
        const Vec4 t = (inside + static_cast<float>(LIMIT)) * static_cast<float>(STEPS_PER_STOP);
        const Int4 i = __builtin_convertvector(t, Int4);
        const Vec4 read = readPairs(values_.data(), i, t - __builtin_convertvector(i, Vec4));
        if (all_inside)
            return read;
        return below ? splat4(0.0f) : above ? -u : read;
    }

private:
    std::vector<float> values_;  // sample, step to the next, sample, ...
};

const ShoulderTable& shoulderTable() {
    static const ShoulderTable table;
    return table;
}

class LocalOperator final : public ToneOperator {
public:
    // Stops over which the detail fades out below the darkest percentile.
    static constexpr float FADE_STOPS = 2.0f;
    // Detail this far from the base, in stops, gets half the boost of the detail gain.
    static constexpr float NOISE_STOPS = 0.1f;
    // A detail gain above the base's compression maps a pixel just darker than a bright base
    // (the rim of a lamp or of a flame's core, whose base the core lifts) below a darker
    // pixel beside it whose base is the glow's: the light would show hollow, with rings. So
    // each pixel maps at least as bright as values ORDER_STEP_STOPS, 2 x ..., ORDER_STEPS x
    // that many stops darker would at its place. A pixel's luminance moves its base only
    // through the grid's range cells, their blur and the interpolation between them (about
    // 2.25 stops), which the steps span.
    static constexpr int ORDER_STEPS = 6;
    static constexpr float ORDER_STEP_STOPS = 0.375f;

    LocalOperator(std::shared_ptr<const BilateralGrid> grid, float offset, float compression, float detail,
                  float fade_start, float saturation)
        : grid_(std::move(grid)),
          shoulder_(shoulderTable()),
          offset_(offset),
          compression_(compression),
          detail_(detail),
          fade_start_(fade_start),
          saturation_(saturation) {
        if (saturation_ != 1.0f)
            ratio_power_ = OctaveTable([s = static_cast<double>(saturation_)](double v) { return std::pow(v, s); });
    }

    bool positional() const override { return true; }

    void mapRow(const Colour3f* in, Colour3f* out, std::size_t n, int row, int column) const override {
        thread_local std::vector<float> cells;
        cells.resize(grid_->rowCells());
        grid_->sliceRow(static_cast<float>(row), cells.data());
        // Pieces of the row through small arrays, four pixels to a vector; lanes past the
        // row's end are black and unused.
        constexpr std::size_t PIECE = 64;
        float luminances[PIECE], logs[PIECE], bases[PIECE], factors[PIECE], below[PIECE], mapped[PIECE];
        for (std::size_t start = 0; start < n; start += PIECE) {
            const std::size_t m = std::min(PIECE, n - start);
            const std::size_t lanes = (m + 3) & ~static_cast<std::size_t>(3);
            for (std::size_t i = 0; i < m; ++i)
                luminances[i] = luminance(in[start + i]);
            for (std::size_t i = m; i < lanes; ++i)
                luminances[i] = 0.0f;
            for (std::size_t i = 0; i < lanes; i += 4)
                store4(logs + i, fastLog2(load4(luminances + i)));
            grid_->basesInRow(cells.data(), column + static_cast<int>(start), logs, bases, lanes);
            for (std::size_t i = 0; i < lanes; i += 4)
                store4(mapped + i, logMapped(load4(logs + i), load4(bases + i)));
            // The mapping of a darker value at the same place is a floor (see ORDER_STEPS).
            for (int step = 1; step <= ORDER_STEPS; ++step) {
                const float shift = static_cast<float>(step) * ORDER_STEP_STOPS;
                for (std::size_t i = 0; i < lanes; i += 4)
                    store4(below + i, load4(logs + i) - shift);
                grid_->basesInRow(cells.data(), column + static_cast<int>(start), below, bases, lanes);
                for (std::size_t i = 0; i < lanes; i += 4) {
                    const Vec4 floor = logMapped(load4(below + i), load4(bases + i));
                    const Vec4 own = load4(mapped + i);
                    store4(mapped + i, own < floor ? floor : own);
                }
            }
            for (std::size_t i = 0; i < lanes; i += 4) {
                const Vec4 log_mapped = load4(mapped + i);
                // Mid-tones keep their value, highlights approach white instead of clipping.
                store4(factors + i, fastExp2(log_mapped + shoulder_(log_mapped) - load4(logs + i)));
            }
            for (std::size_t i = 0; i < m; ++i) {
                const Colour3f c = in[start + i];
                const float l = luminances[i];
                if (!(l > 0.0f && l <= LARGEST_FLOAT)) {  // black, NaN stay black; an infinite light is white
                    const float v = l > LARGEST_FLOAT ? 1.0f : 0.0f;
                    out[start + i] = Colour3f(v, v, v);
                    continue;
                }
                const float k = factors[i];
                if (saturation_ == 1.0f) {
                    out[start + i] =
                        Colour3f(std::max(0.0f, c.r * k), std::max(0.0f, c.g * k), std::max(0.0f, c.b * k));
                } else {
                    const float mapped_l = l * k;
                    const float inverse = 1.0f / l;
                    out[start + i] =
                        Colour3f(mapped_l * ratio_power_(c.r * inverse), mapped_l * ratio_power_(c.g * inverse),
                                 mapped_l * ratio_power_(c.b * inverse));
                }
            }
        }
    }

private:
    // The mapped log2 luminance, before the shoulder, of a pixel of log2 luminance `log_l`
    // over base `base`.
    Vec4 logMapped(Vec4 log_l, Vec4 base) const {
        Vec4 fade = (base - fade_start_) * (1.0f / FADE_STOPS);
        fade = 0.0f < fade ? fade : splat4(0.0f);
        fade = fade < 1.0f ? fade : splat4(1.0f);
        const Vec4 d = log_l - base;
        // A gain above 1 reaches detail of small amplitude (noise in a flat area) only
        // softly: d^2 / (d^2 + t^2) of the boost.
        const Vec4 gain = detail_ * fade;
        const Vec4 soft = 1.0f + (gain - 1.0f) * (d * d) / (d * d + NOISE_STOPS * NOISE_STOPS);
        return offset_ + compression_ * base + (gain > 1.0f ? soft : gain) * d;
    }

    std::shared_ptr<const BilateralGrid> grid_;
    const ShoulderTable& shoulder_;
    OctaveTable ratio_power_;  // v^saturation, when the saturation changes
    float offset_, compression_, detail_, fade_start_, saturation_;
};

}  // namespace

ToneCurve LocalToneMapper::prepare(std::shared_ptr<const BilateralGrid> grid,
                                   const LogLuminanceHistogram& statistics) const {
    if (statistics.total == 0)
        return ToneCurve::identity();
    const double lo = statistics.percentile(0.01);
    const double hi = statistics.percentile(0.99);
    const double compression = std::min(1.0, static_cast<double>(range_) / std::max(hi - lo, 1e-3));
    // The log-average goes to the key, a little below middle grey: the detail gain spreads
    // the mid-tones both ways and the shoulder keeps the highlights.
    const double offset = std::log2(KEY) + static_cast<double>(exposure_) - compression * statistics.logAverage();
    return ToneCurve::of(std::make_shared<LocalOperator>(std::move(grid), static_cast<float>(offset),
                                                         static_cast<float>(compression), detail_,
                                                         static_cast<float>(lo), saturation_));
}

}  // namespace pellax

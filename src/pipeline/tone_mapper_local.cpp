#include "pipeline/tone_mapper_local.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/image.h"
#include "pipeline/log_luminance.h"
#include "pipeline/tone_math.h"
#include "colour/white_balance.h"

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

BilateralGrid::BilateralGrid(const Image& image, const WhiteBalance* balance,
                             const LogLuminanceHistogram& statistics) {
    const int image_width = image.getWidth();
    const int image_height = image.getHeight();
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
#pragma omp parallel
    {
        std::vector<Colour3f> balanced(balance ? row_length : 0);
#pragma omp for schedule(dynamic)
        for (int cy = 0; cy < height_; ++cy) {
            double* cells = grid.data() + slice * static_cast<std::size_t>(cy);
            // A row before the first whose centre is nearest, so that rounding cannot skip one.
            const int first =
                std::max(0, static_cast<int>(std::ceil((static_cast<float>(cy - PAD) - 0.5f) * cell_)) - 1);
            for (int y = first; y < image_height; ++y) {
                const int nearest = static_cast<int>(std::floor(static_cast<float>(y) * inverse_cell + 0.5f)) + PAD;
                if (nearest < cy)
                    continue;
                if (nearest > cy)
                    break;
                const Colour3f* row = image.row(y);
                if (balance) {
                    convertPixels(*balance, row, balanced.data(), row_length);
                    row = balanced.data();
                }
                for (int x = 0; x < image_width; ++x) {
                    const float l = luminance(row[x]);
                    if (!(l > 0.0f && l <= LARGEST_FLOAT))
                        continue;
                    const float log_l = fastLog2(l);
                    const float r = std::min(last_range,
                                             std::max(static_cast<float>(PAD), (log_l - range_start_) / RANGE_CELL + PAD));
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
    }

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

float BilateralGrid::base(float x, float y, float log_l) const {
    const float fx = x / cell_ + PAD;
    const float fy = y / cell_ + PAD;
    const float fr = std::min(static_cast<float>(depth_ - 1 - PAD),
                              std::max(static_cast<float>(PAD), (log_l - range_start_) / RANGE_CELL + PAD));
    const int ix = std::min(width_ - 2, static_cast<int>(fx));
    const int iy = std::min(height_ - 2, static_cast<int>(fy));
    const int ir = std::min(depth_ - 2, static_cast<int>(fr));
    const float ax = fx - static_cast<float>(ix), ay = fy - static_cast<float>(iy), ar = fr - static_cast<float>(ir);
    const std::size_t w = static_cast<std::size_t>(width_);
    const std::size_t slice = w * static_cast<std::size_t>(depth_) * 2;
    const float* c = sums_.data() + static_cast<std::size_t>(iy) * slice + (static_cast<std::size_t>(ir) * w + static_cast<std::size_t>(ix)) * 2;
    // The four corners of each cell row, along x then range, then the two rows along y.
    auto plane = [&](const float* p, int k) {
        const float a = p[k] + (p[2 + k] - p[k]) * ax;
        const float b = p[2 * w + k] + (p[2 * w + 2 + k] - p[2 * w + k]) * ax;
        return a + (b - a) * ar;
    };
    const float s0 = plane(c, 0), w0 = plane(c, 1);
    const float s1 = plane(c + slice, 0), w1 = plane(c + slice, 1);
    const float sum = s0 + (s1 - s0) * ay;
    const float weight = w0 + (w1 - w0) * ay;
    return weight > 1e-4f ? sum / weight : log_l;
}

namespace {

class LocalOperator final : public ToneOperator {
public:
    // Stops over which the detail fades out below the darkest percentile.
    static constexpr float FADE_STOPS = 2.0f;
    static constexpr float SHOULDER = 3.0f;

    LocalOperator(std::shared_ptr<const BilateralGrid> grid, float offset, float compression, float detail,
                  float fade_start, float saturation)
        : grid_(std::move(grid)), offset_(offset), compression_(compression), detail_(detail),
          fade_start_(fade_start), saturation_(saturation) {}

    bool positional() const override { return true; }

    void mapRow(const Colour3f* in, Colour3f* out, std::size_t n, int row) const override {
        const float y = static_cast<float>(row);
        for (std::size_t i = 0; i < n; ++i) {
            const Colour3f c = in[i];
            const float l = luminance(c);
            if (!(l > 0.0f && l <= LARGEST_FLOAT)) {  // black, NaN stay black; an infinite light is white
                const float v = l > LARGEST_FLOAT ? 1.0f : 0.0f;
                out[i] = Colour3f(v, v, v);
                continue;
            }
            const float log_l = fastLog2(l);
            const float base = grid_->base(static_cast<float>(i), y, log_l);
            const float fade = std::min(1.0f, std::max(0.0f, (base - fade_start_) * (1.0f / FADE_STOPS)));
            const float log_mapped = offset_ + compression_ * base + detail_ * fade * (log_l - base);
            // A soft shoulder, t / (1 + t^p)^(1/p): mid-tones keep their value, highlights
            // approach white instead of clipping.
            const float mapped =
                fastExp2(log_mapped - fastLog2(1.0f + fastExp2(SHOULDER * log_mapped)) * (1.0f / SHOULDER));
            if (saturation_ == 1.0f) {
                const float k = mapped / l;
                out[i] = Colour3f(std::max(0.0f, c.r * k), std::max(0.0f, c.g * k), std::max(0.0f, c.b * k));
            } else {
                out[i] = Colour3f(channel(c.r, l, mapped), channel(c.g, l, mapped), channel(c.b, l, mapped));
            }
        }
    }

private:
    float channel(float v, float l, float mapped) const {
        return v > 0.0f ? mapped * fastExp2(saturation_ * fastLog2(v / l)) : 0.0f;
    }

    std::shared_ptr<const BilateralGrid> grid_;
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

#include "pipeline/tone_mappers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include <omp.h>

#include "colour/white_balance.h"
#include "core/image.h"
#include "core/parallel_for.h"
#include "core/vec4.h"
#include "util/task_progress.h"

namespace pellax {

namespace {

// The key: tone mapping puts the image's average luminance at this value.
constexpr float KEY = 0.1f;

}  // namespace

namespace {

// The key's share that a few pixels may take: each pixel's luminance counts towards the mean
// as at most KEY_CAP_STOPS stops above the top of the octave that all but KEY_CAP_SHARE of
// the pixels' magnitudes stay within. A picture with no pixel beyond that keys to its plain
// mean (real pictures measured were at most 12 stops above it: a sunrise's sun); one stray
// pixel of 1e20 in a full-HD frame no longer sets the exposure of the other two million.
constexpr double KEY_CAP_SHARE = 0.001;
constexpr int KEY_CAP_STOPS = 16;
constexpr std::size_t OCTAVES = 256;

// The octave of |l| for a finite l: its float exponent field (0 for zero and subnormals).
inline int octaveOf(float l) {
    std::uint32_t bits;
    std::memcpy(&bits, &l, sizeof bits);
    return static_cast<int>((bits >> 23) & 0xFFu);
}

// The cap on a pixel's contribution from the octave counts of the picture's finite
// luminances: 2^KEY_CAP_STOPS times the top of the octave the (1 - KEY_CAP_SHARE) quantile
// falls in (subnormals count as the lowest normal octave).
double keyCap(const std::vector<std::uint64_t>& octaves, std::uint64_t counted) {
    const double target = (1.0 - KEY_CAP_SHARE) * static_cast<double>(counted);
    std::uint64_t below = 0;
    for (int e = 0; e < static_cast<int>(OCTAVES); ++e) {
        below += octaves[static_cast<std::size_t>(e)];
        if (static_cast<double>(below) >= target)
            return std::ldexp(1.0, std::max(e, 1) - 127 + 1 + KEY_CAP_STOPS);
    }
    return std::ldexp(1.0, 128 + KEY_CAP_STOPS);
}

}  // namespace

// Every row is summed in double from left to right and the row sums are added to the total
// in row order. The row sums are independent, so they run in parallel, and each thread
// advances four rows in step (four separate chains of additions, each in its own row's
// order) so that the additions' latency overlaps; the rounding is that of the serial form.
// The maximum and the octave counts do not depend on the order. Only where some pixel lies
// beyond the key's cap are the rows summed again, each luminance clamped to it.
LuminanceStatistics luminanceStatistics(const Image& image, const WhiteBalance* balance) {
    constexpr int ROWS = 4;
    const int width = image.getWidth();
    const int height = image.getHeight();
    std::vector<double> row_sums(static_cast<std::size_t>(height > 0 ? height : 0));
    std::vector<std::uint64_t> row_counts(row_sums.size());
    const int groups = (height + ROWS - 1) / ROWS;
    float m = 0.0f;
    float extreme = 0.0f;
    // Balanced rows go through per-thread buffers (ALLOCATE BEFORE THE PARALLEL REGION,
    // core_conventions.h).
    const int threads = omp_get_max_threads();
    const std::size_t row_length = static_cast<std::size_t>(width > 0 ? width : 0);
    std::vector<Colour3f> balanced(balance ? static_cast<std::size_t>(threads) * ROWS * row_length : 0);
    std::vector<std::uint64_t> octave_counts(static_cast<std::size_t>(threads) * OCTAVES, 0);

    // Sums one group of rows, each luminance clamped to [-cap, cap] when a cap is given; the
    // first pass also counts the octaves and finds the largest luminance and magnitude.
    const auto sumGroup = [&](int group, double cap, bool first_pass) {
        const int first = group * ROWS;
        const std::size_t t = static_cast<std::size_t>(omp_get_thread_num());
        const Colour3f* rows[ROWS];
        for (int k = 0; k < ROWS; ++k) {
            rows[k] = image.row(first + k < height ? first + k : first);  // a short last group repeats a row
            if (balance) {
                Colour3f* buffer = balanced.data() + (t * ROWS + static_cast<std::size_t>(k)) * row_length;
                convertPixels(*balance, rows[k], buffer, row_length);
                rows[k] = buffer;
            }
        }
        double sums[ROWS] = {0.0, 0.0, 0.0, 0.0};
        std::uint64_t counts[ROWS] = {0, 0, 0, 0};
        float row_max = 0.0f, row_extreme = 0.0f;
        std::uint64_t* octaves = octave_counts.data() + t * OCTAVES;
        for (int x = 0; x < width; ++x) {
            for (int k = 0; k < ROWS; ++k) {
                const float l = luminance(rows[k][x]);
                if (!std::isfinite(l))  // NaN and infinities have no part in the key
                    continue;
                sums[k] += cap > 0.0 ? std::clamp(static_cast<double>(l), -cap, cap) : static_cast<double>(l);
                ++counts[k];
                if (first_pass && first + k < height) {
                    ++octaves[octaveOf(l)];
                    row_extreme = std::max(row_extreme, std::fabs(l));
                    row_max = std::max(row_max, l);
                }
            }
        }
        for (int k = 0; k < ROWS && first + k < height; ++k) {
            row_sums[static_cast<std::size_t>(first + k)] = sums[k];
            row_counts[static_cast<std::size_t>(first + k)] = counts[k];
        }
        return std::make_pair(row_max, row_extreme);
    };

#pragma omp parallel for num_threads(threads) schedule(static) reduction(max : m, extreme)
    for (int group = 0; group < groups; ++group) {
        const auto found = sumGroup(group, 0.0, true);
        m = std::max(m, found.first);
        extreme = std::max(extreme, found.second);
    }

    std::uint64_t counted = 0;
    for (const std::uint64_t c : row_counts)
        counted += c;
    std::vector<std::uint64_t> octaves(OCTAVES, 0);
    for (std::size_t i = 0; i < octave_counts.size(); ++i)
        octaves[i % OCTAVES] += octave_counts[i];
    const double cap = keyCap(octaves, counted);
    if (static_cast<double>(extreme) > cap) {
#pragma omp parallel for num_threads(threads) schedule(static)
        for (int group = 0; group < groups; ++group)
            sumGroup(group, cap, false);
    }

    double total = 0.0;
    for (const double s : row_sums)
        total += s;
    LuminanceStatistics statistics;
    statistics.average = counted == 0 ? std::numeric_limits<float>::quiet_NaN()
                                      : static_cast<float>(total / static_cast<double>(counted));
    statistics.largest = m;
    return statistics;
}

namespace {

// Reinhard's curve for n pixels. Four pixels (twelve floats, three vectors) at a time: the
// components are scaled in place, gathered into red, green and blue vectors for the
// luminance and the factor, and each component multiplied by its pixel's factor (VECTOR
// PATHS REPRODUCE THE SCALAR BITS, core_conventions.h).
void reinhardPixels(const Colour3f* in, Colour3f* out, std::size_t n, float s, float u, float post) {
    const Vec4 vs = splat4(s), vu = splat4(u), vpost = splat4(post), one = splat4(1.0f);
    const Vec4 wr = splat4(LUMINANCE_RED), wg = splat4(LUMINANCE_GREEN), wb = splat4(LUMINANCE_BLUE);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const float* src = &in[i].r;
        Vec4 a = load4(src), b = load4(src + 4), c = load4(src + 8);
        a *= vs;
        b *= vs;
        c *= vs;
        // a = r0 g0 b0 r1, b = g1 b1 r2 g2, c = b2 r3 g3 b3
        const Vec4 r = {a[0], a[3], b[2], c[1]};
        const Vec4 g = {a[1], b[0], b[3], c[2]};
        const Vec4 bl = {a[2], b[1], c[0], c[3]};
        const Vec4 l = (wr * r + wg * g) + wb * bl;
        const Vec4 f = (l * vu + one) * vpost / (l + one);
        a *= Vec4{f[0], f[0], f[0], f[1]};
        b *= Vec4{f[1], f[1], f[2], f[2]};
        c *= Vec4{f[2], f[3], f[3], f[3]};
        float* dst = &out[i].r;
        store4(dst, a);
        store4(dst + 4, b);
        store4(dst + 8, c);
    }
    for (; i < n; ++i) {
        const float r = in[i].r * s;
        const float g = in[i].g * s;
        const float b = in[i].b * s;
        const float l = (LUMINANCE_RED * r + LUMINANCE_GREEN * g) + LUMINANCE_BLUE * b;
        const float f = (l * u + 1.0f) * post / (l + 1.0f);
        out[i] = Colour3f(r * f, g * f, b * f);
    }
}

}  // namespace

void applyToneCurve(const ToneCurve& curve, Image& image, TaskProgress* progress, PixelOrigin origin) {
    if (curve.isIdentity())
        return;
    const int width = image.getWidth();
    if (curve.positional() || progress || origin.x != 0 || origin.y != 0) {
        // No progress steps: mapping is not a stage of its own, only a place to stop.
        const int height = image.getHeight();
#pragma omp parallel for schedule(static)
        for (int y = 0; y < height; ++y) {
            if (progress && progress->cancelRequested())
                continue;
            curve.applyRow(image.row(y), image.row(y), static_cast<std::size_t>(width), origin.y + y, origin.x);
        }
        if (progress)
            progress->throwIfCancelled();
        return;
    }
    Colour3f* p = image.data();
    parallelForBlocks(image.numPixels(), PIXEL_BLOCK,
                      [&](std::size_t begin, std::size_t n) { curve.apply(p + begin, p + begin, n); });
}

ToneCurve ToneCurve::linearScale(float k) {
    ToneCurve curve;
    curve.kind = Kind::LinearScale;
    curve.factor = k;
    return curve;
}

ToneCurve ToneCurve::linearPower(float k, float contrast_exponent) {
    ToneCurve curve;
    curve.kind = Kind::LinearPower;
    curve.factor = k;
    curve.contrast = contrast_exponent;
    return curve;
}

ToneCurve ToneCurve::reinhard(float s, float u, float post) {
    ToneCurve curve;
    curve.kind = Kind::Reinhard;
    curve.factor = s;
    curve.inverse_white_squared = u;
    curve.post_scale = post;
    return curve;
}

ToneCurve ToneCurve::scaledPower(float k, float exponent) {
    ToneCurve curve;
    curve.kind = Kind::ScaledPower;
    curve.factor = k;
    curve.contrast = exponent;
    return curve;
}

ToneCurve ToneCurve::of(std::shared_ptr<const ToneOperator> op) {
    ToneCurve curve;
    curve.kind = Kind::Operator;
    curve.op_ = std::move(op);
    return curve;
}

void ToneCurve::applyRow(const Colour3f* in, Colour3f* out, std::size_t n, int row, int column) const {
    switch (kind) {
    case Kind::Operator:
        op_->mapRow(in, out, n, row, column);
        return;
    case Kind::Identity:
        if (in != out)
            for (std::size_t i = 0; i < n; ++i)
                out[i] = in[i];
        return;
    case Kind::LinearScale: {
        const float k = factor;
        for (std::size_t i = 0; i < n; ++i)
            out[i] = Colour3f(in[i].r * k, in[i].g * k, in[i].b * k);
        return;
    }
    case Kind::LinearPower: {
        const float k = factor;
        const float e = contrast;
        for (std::size_t i = 0; i < n; ++i)
            out[i] = Colour3f(std::pow(k * in[i].r, e), std::pow(k * in[i].g, e), std::pow(k * in[i].b, e));
        return;
    }
    case Kind::ScaledPower: {
        const float k = factor;
        const float e = contrast;
        const auto power = [e](float v) {
            return v > 0.0f ? std::pow(v, e) : v;
        };
        for (std::size_t i = 0; i < n; ++i)
            out[i] = Colour3f(power(in[i].r * k), power(in[i].g * k), power(in[i].b * k));
        return;
    }
    case Kind::Reinhard:
        // The scale that puts the average at KEY pre_scale is fused with the operator: each
        // component is first multiplied by the scale and rounded, exactly as a separate
        // scale of the whole image would leave it.
        reinhardPixels(in, out, n, factor, inverse_white_squared, post_scale);
        return;
    }
}

ToneCurve LinearToneMapper::prepare(const Image& image) const {
    return prepare(luminanceStatistics(image));
}

ToneCurve LinearToneMapper::prepare(const LuminanceStatistics& statistics) const {
    const double a = statistics.average;
    if (a == 0.0 || std::isnan(a))
        return ToneCurve::identity();  // nothing to key the exposure to
    const float k = static_cast<float>(static_cast<double>(std::pow(2.0f, exposure)) / a * static_cast<double>(KEY));
    // An exponent of exactly 1 (the control's default) is a plain multiply, no powf.
    if (contrast == 1.0f || std::isnan(contrast))
        return ToneCurve::linearScale(k);
    return ToneCurve::linearPower(k, contrast);
}

ToneCurve DisplayToneMapper::prepare() const {
    const float k = static_cast<float>(std::exp2(static_cast<double>(exposure_)));
    // A gamma of exactly 1 (the control's default) is a plain multiply.
    if (gamma_ == 1.0f || !(gamma_ > 0.0f))
        return ToneCurve::linearScale(k);
    return ToneCurve::scaledPower(k, 1.0f / gamma_);
}

ToneCurve ReinhardToneMapper::prepare(const Image& image) const {
    return prepare(luminanceStatistics(image));
}

ToneCurve ReinhardToneMapper::prepare(const LuminanceStatistics& statistics) const {
    const float m = statistics.largest;
    const float i = 1.0f / statistics.average;
    if (m == 0.0f)
        return ToneCurve::identity();  // no pixel has a finite positive luminance (or none at all)
    const float s = (i * pre_scale_) * KEY;
    const float w = (burn_ * pre_scale_) * KEY;
    const float u = 1.0f / (w * w);
    return ToneCurve::reinhard(s, u, post_scale_);
}

}  // namespace pellax

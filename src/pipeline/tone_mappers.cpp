#include "pipeline/tone_mappers.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "image/image.h"

namespace {

// The image's mean luminance, bit-identical to Image::averageLuminance: every row is summed
// in double from left to right and the row sums are added to the total in row order. Only
// the independent row sums run in parallel, so the rounding is the same as the serial form.
// When `largest` is given it receives the largest finite luminance (at least 0), with L
// summed as (0.587 g + 0.114 b) + 0.3 r; the maximum does not depend on the order.
float averageLuminance(const Image& image, float* largest) {
    const int width = image.getWidth();
    const int height = image.getHeight();
    std::vector<double> row_sums(static_cast<std::size_t>(height > 0 ? height : 0));
    float m = 0.0f;

#pragma omp parallel for schedule(static) reduction(max : m)
    for (int y = 0; y < height; ++y) {
        const Colour3f* p = image.row(y);
        double row_sum = 0.0;
        float row_max = 0.0f;
        for (int x = 0; x < width; ++x) {
            const float l = luminance(p[x]);
            row_sum += static_cast<double>(l);
            if (std::isfinite(l) && l > row_max)
                row_max = l;
        }
        row_sums[static_cast<std::size_t>(y)] = row_sum;
        if (row_max > m)
            m = row_max;
    }

    double total = 0.0;
    for (const double s : row_sums)
        total += s;
    if (largest)
        *largest = m;
    return static_cast<float>(total / (static_cast<double>(width) * static_cast<double>(height)));
}

}  // namespace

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

void ToneCurve::apply(const Colour3f* in, Colour3f* out, std::size_t n) const {
    switch (kind) {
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
    case Kind::Reinhard: {
        // The scale that puts the average at 0.1 preScale is fused with the operator: each
        // component is first multiplied by the scale and rounded, exactly as a separate
        // scale of the whole image would leave it.
        const float s = factor;
        const float u = inverse_white_squared;
        const float post = post_scale;
        for (std::size_t i = 0; i < n; ++i) {
            const float r = in[i].r * s;
            const float g = in[i].g * s;
            const float b = in[i].b * s;
            const float l = (0.3f * r + 0.587f * g) + 0.114f * b;
            const float f = (l * u + 1.0f) * post / (l + 1.0f);
            out[i] = Colour3f(r * f, g * f, b * f);
        }
        return;
    }
    }
}

ToneCurve LinearToneMapper::prepare(const Image& image) const {
    const double a = averageLuminance(image, nullptr);
    if (a == 0.0 || std::isnan(a))
        return ToneCurve::identity();  // nothing to key the exposure to
    const float k = static_cast<float>(static_cast<double>(std::pow(2.0f, exposure)) / a * static_cast<double>(0.1f));
    // An exponent of exactly 1 (the control's default) is a plain multiply, no powf.
    if (contrast == 1.0f || std::isnan(contrast))
        return ToneCurve::linearScale(k);
    return ToneCurve::linearPower(k, contrast);
}

void LinearToneMapper::toneMapImage(Image& image) {
    toneMap(image);
}

void LinearToneMapper::toneMap(Image& image) {
    const ToneCurve curve = prepare(image);
    if (curve.isIdentity())
        return;
    const int width = image.getWidth();
    const int height = image.getHeight();
#pragma omp parallel for schedule(static)
    for (int y = 0; y < height; ++y)
        curve.apply(image.row(y), image.row(y), static_cast<std::size_t>(width));
}

ToneCurve ReinhardToneMapper::prepare(const Image& image) const {
    float m = 0.0f;
    const float a = averageLuminance(image, &m);
    const float i = 1.0f / a;
    if (image.getWidth() == 0)
        return ToneCurve::identity();
    if (m == 0.0f)
        return ToneCurve::identity();  // no pixel has a finite positive luminance
    const float s = (i * preScale) * 0.1f;
    const float w = (burn * preScale) * 0.1f;
    const float u = 1.0f / (w * w);
    return ToneCurve::reinhard(s, u, postScale);
}

void ReinhardToneMapper::toneMapImage(Image& image) {
    // Both entry points share one body.
    ReinhardToneMapper::toneMap(image);
}

void ReinhardToneMapper::toneMap(Image& image) {
    const ToneCurve curve = prepare(image);
    if (curve.isIdentity())
        return;
    // One flat range of width x height pixels, in blocks so each thread gets a contiguous run.
    constexpr long long BLOCK = 4096;
    Colour3f* p = image.data();
    const long long n = static_cast<long long>(image.numPixels());
    const long long blocks = (n + BLOCK - 1) / BLOCK;
#pragma omp parallel for schedule(static)
    for (long long b = 0; b < blocks; ++b) {
        const long long begin = b * BLOCK;
        const long long count = (n - begin < BLOCK) ? n - begin : BLOCK;
        curve.apply(p + begin, p + begin, static_cast<std::size_t>(count));
    }
}

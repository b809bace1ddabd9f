/*
 * Measures how far a picture is from a reference over a region, as mean absolute, squared and
 * relative errors and a PSNR. imageMetrics checks the sizes and cuts the region to the pictures.
 * It then sums four quantities per row in parallel, adds the row sums in row order, and divides
 * them by the number of RGB values compared. namedMetrics pairs each metric with its key, and
 * metricKeysText and imageMetricsLines print from that list.
 */
#include "compare/image_metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/image.h"
#include "core/parallel_for.h"

namespace pellax {

namespace {

// The four sums a row adds to.
struct Sums {
    double absolute = 0.0;
    double squared = 0.0;
    double relative = 0.0;
    // Feeds only psnr: both values are clipped to [0, 1] first, so the peak of 1 in psnr's formula
    // holds.
    double clipped_squared = 0.0;
};

double clip01(double v) {
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

}  // namespace

void requireSameSize(const Image& picture, const Image& reference) {
    if (picture.getWidth() != reference.getWidth() || picture.getHeight() != reference.getHeight())
        throw ImageSizeMismatch(picture.getWidth(), picture.getHeight(), reference.getWidth(), reference.getHeight());
}

ImageSizeMismatch::ImageSizeMismatch(int width, int height, int reference_width, int reference_height)
    : std::invalid_argument("the pictures differ in size: " + std::to_string(width) + " x " + std::to_string(height) +
                            " against the reference's " + std::to_string(reference_width) + " x " +
                            std::to_string(reference_height)) {}

ImageMetrics imageMetrics(const Image& picture, const Image& reference) {
    return imageMetrics(picture, reference, PixelRegion{0, 0, picture.getWidth(), picture.getHeight()});
}

ImageMetrics imageMetrics(const Image& picture, const Image& reference, const PixelRegion& region) {
    requireSameSize(picture, reference);
    const PixelRegion cut = clippedRegion(region, picture.getWidth(), picture.getHeight());
    const long long x0 = cut.x, y0 = cut.y;
    const long long x1 = x0 + cut.width, y1 = y0 + cut.height;
    ImageMetrics metrics;
    // An empty region leaves nothing to divide by, so every metric is NaN and `values` stays 0.
    if (x1 <= x0 || y1 <= y0) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        metrics.mae = metrics.mse = metrics.rmse = metrics.relmse = metrics.psnr = nan;
        return metrics;
    }
    const int rows = static_cast<int>(y1 - y0);
    // A sum per row, added in row order afterwards: the result does not depend on the
    // number of threads.
    std::vector<Sums> row_sums(static_cast<std::size_t>(rows));
    parallelForRows(rows, [&](int r) {
        const Colour3f* a = picture.row(static_cast<int>(y0) + r);
        const Colour3f* b = reference.row(static_cast<int>(y0) + r);
        Sums sums;
        for (long long x = x0; x < x1; ++x) {
            const float av[3] = {a[x].r, a[x].g, a[x].b};
            const float bv[3] = {b[x].r, b[x].g, b[x].b};
            for (int c = 0; c < 3; ++c) {
                const double d = static_cast<double>(av[c]) - static_cast<double>(bv[c]);
                const double bd = bv[c];
                const double dc = clip01(av[c]) - clip01(bd);
                sums.absolute += std::fabs(d);
                sums.squared += d * d;
                // The epsilon keeps the term finite on black: d = 0.1 against B = 0 gives 0.01 /
                // 0.01 = 1.
                sums.relative += d * d / (bd * bd + RELMSE_EPSILON);
                sums.clipped_squared += dc * dc;
            }
        }
        row_sums[static_cast<std::size_t>(r)] = sums;
    });
    Sums total;
    for (const Sums& s : row_sums) {
        total.absolute += s.absolute;
        total.squared += s.squared;
        total.relative += s.relative;
        total.clipped_squared += s.clipped_squared;
    }
    // Three values per pixel: a 4 x 2 region gives 24.
    metrics.values = static_cast<std::size_t>(x1 - x0) * static_cast<std::size_t>(rows) * 3;
    const double n = static_cast<double>(metrics.values);
    metrics.mae = total.absolute / n;
    metrics.mse = total.squared / n;
    metrics.rmse = std::sqrt(metrics.mse);
    metrics.relmse = total.relative / n;
    const double clipped_mse = total.clipped_squared / n;
    // Example: clipped_mse = 0.01 gives 10 log10(100) = 20. Equal clipped values give zero and
    // +infinity, rather than a division by zero.
    metrics.psnr = clipped_mse > 0.0 ? 10.0 * std::log10(1.0 / clipped_mse) : std::numeric_limits<double>::infinity();
    return metrics;
}

std::vector<NamedMetric> namedMetrics(const ImageMetrics& m) {
    return {{"mae", m.mae}, {"mse", m.mse}, {"rmse", m.rmse}, {"relmse", m.relmse}, {"psnr", m.psnr}};
}

std::string metricKeysText() {
    std::string text;
    // The keys come from namedMetrics on a default ImageMetrics, so this text follows the same
    // order as the printed lines and needs no separate list.
    for (const NamedMetric& metric : namedMetrics(ImageMetrics()))
        text += (text.empty() ? "" : ", ") + std::string(metric.key);
    return text;
}

std::string metricValueText(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    // Large enough for any double in "%.6g"; -1.23457e+308, for instance, takes 13 characters.
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

std::vector<std::string> imageMetricsLines(const ImageMetrics& metrics) {
    std::vector<std::string> lines;
    for (const NamedMetric& metric : namedMetrics(metrics))
        lines.push_back(std::string(metric.key) + ": " + metricValueText(metric.value));
    return lines;
}

}  // namespace pellax

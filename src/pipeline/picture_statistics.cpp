/*
 * Measures the luminance of an XYZ image, reading Y from each sample's g channel. Rows are
 * measured in parallel, each into its own RowFigures slot, and the slots are merged one after
 * another in row order, so no thread shares an accumulator and the double sums have the same bits
 * however the rows were shared out. sourceLuminanceLines turns the figures into text.
 */
#include "pipeline/picture_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

#include "core/image.h"
#include "core/parallel_for.h"

namespace pellax {

namespace {

// One row's share, summed in double; the rows are then added in order, so the sums do not
// depend on how the rows were shared out.
struct RowFigures {
    std::uint64_t counted = 0;
    std::uint64_t positive = 0;
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    double sum = 0.0;
    double log_sum = 0.0;
};

}  // namespace

SourceLuminance measureSourceLuminance(const Image& xyz) {
    const int width = xyz.getWidth();
    const int height = xyz.getHeight();
    // One slot per row; a negative height gives none and nothing is measured.
    std::vector<RowFigures> rows(static_cast<std::size_t>(height > 0 ? height : 0));
    parallelForRows(height, [&](int y) {
        RowFigures& figures = rows[static_cast<std::size_t>(y)];
        const Colour3f* row = xyz.row(y);
        for (int x = 0; x < width; ++x) {
            const double luminance = row[x].g;
            if (!std::isfinite(luminance))
                continue;
            ++figures.counted;
            figures.min = std::min(figures.min, luminance);
            figures.max = std::max(figures.max, luminance);
            figures.sum += luminance;
            // Zero and negative Y count towards min, max and mean but not the log-average, since
            // log needs Y > 0; for Y = 0, 1 and 4 the mean is 5/3 and the log-average exp((0 + ln
            // 4) / 2) = 2.
            if (luminance > 0.0) {
                ++figures.positive;
                figures.log_sum += std::log(luminance);
            }
        }
    });

    RowFigures all;
    for (const RowFigures& figures : rows) {
        all.counted += figures.counted;
        all.positive += figures.positive;
        // A row with no finite sample keeps min at +inf and max at -inf, which leave the merged
        // extremes unchanged.
        all.min = std::min(all.min, figures.min);
        all.max = std::max(all.max, figures.max);
        all.sum += figures.sum;
        all.log_sum += figures.log_sum;
    }
    SourceLuminance statistics;
    // No finite sample at all: every figure stays 0, and counted 0 makes sourceLuminanceLines say
    // so.
    if (all.counted == 0)
        return statistics;
    statistics.counted = all.counted;
    statistics.min = all.min;
    statistics.max = all.max;
    statistics.mean = all.sum / static_cast<double>(all.counted);
    if (all.positive > 0)
        statistics.log_average = std::exp(all.log_sum / static_cast<double>(all.positive));
    return statistics;
}

std::vector<std::string> sourceLuminanceLines(const SourceLuminance& statistics) {
    if (statistics.counted == 0)
        return {"luminance: no finite value"};
    const std::pair<const char*, double> figures[] = {{"luminance min", statistics.min},
                                                      {"luminance max", statistics.max},
                                                      {"luminance mean", statistics.mean},
                                                      {"luminance log-average", statistics.log_average}};
    std::vector<std::string> lines;
    for (const auto& [name, value] : figures) {
        char text[64];
        // %.4g keeps four significant digits and switches to exponent form for large or small
        // values: 0.333333 prints as 0.3333, 123456 as 1.235e+04.
        std::snprintf(text, sizeof text, "%s: %.4g", name, value);
        lines.emplace_back(text);
    }
    return lines;
}

}  // namespace pellax

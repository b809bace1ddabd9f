#include "pipeline/tone_map_reduce.h"

#include <omp.h>

#include <algorithm>
#include <vector>

#include "colour/output_space.h"
#include "colour/white_balance.h"
#include "core/image.h"
#include "core/parallel_for.h"
#include "display/display_gamma.h"
#include "display/histogram.h"
#include "display/histogram_thread_counts.h"
#include "display/supersample_rows.h"
#include "pipeline/tone_mappers.h"
#include "util/task_progress.h"

namespace pellax {

void applyDisplayGamma(Colour3f* p, std::size_t n, OutputSpace space) {
    if (space != OutputSpace::Untagged) {
        encodeTransfer(space, &p->r, 3 * n);
        return;
    }
    for (std::size_t x = 0; x < n; ++x)
        p[x] = Colour3f(displayGamma(p[x].r), displayGamma(p[x].g), displayGamma(p[x].b));
}

void applyDisplayGamma(Image& image, OutputSpace space) {
    const int height = image.getHeight();
    parallelForRows(height,
                    [&](int y) { applyDisplayGamma(image.row(y), static_cast<std::size_t>(image.getWidth()), space); });
}

void toneMapAndReduce(const ToneCurve& curve, const WhiteBalance* balance, const Image& input, Image& display,
                      int factor, int bins, ImageHistogram& histogram, bool gamma, OutputSpace space,
                      TaskProgress* progress, PixelOrigin origin) {
    const int f = factor;
    const int out_width = input.getWidth() / f;
    const int out_height = input.getHeight() / f;
    const std::size_t used_width = static_cast<std::size_t>(out_width) * static_cast<std::size_t>(f);
    const float w = static_cast<float>(1.0 / (static_cast<double>(f) * static_cast<double>(f)));
    // A single pass reduces the image in its own buffer (see below); the viewer's passes read
    // the cache and write the result kept from the previous pass.
    const bool in_place = &input == &display;
    if (!in_place && (display.getWidth() != out_width || display.getHeight() != out_height))
        display = Image(out_width, out_height);
    Colour3f* const output = display.data();

    histogram.reset(bins, 1.0);

    // Per-thread buffers (ALLOCATE BEFORE THE PARALLEL REGION, core_conventions.h): two
    // mapped source rows (factor 2 maps a row pair at once), the clamped sums and the
    // means of one output row.
    const int threads = omp_get_max_threads();
    const std::size_t row_len = static_cast<std::size_t>(out_width);
    const std::size_t per_thread = 2 * used_width + 2 * row_len;
    std::vector<Colour3f> buffers(static_cast<std::size_t>(threads) * per_thread);
    HistogramThreadCounts counts(histogram, threads);

    // A source row, white-balanced first when asked, then tone-mapped into `mapped`.
    auto mapRow = [&](int r, Colour3f* mapped) {
        if (balance) {
            convertPixels(*balance, input.row(r), mapped, used_width);
            curve.applyRow(mapped, mapped, used_width, origin.y + r, origin.x);
        } else {
            curve.applyRow(input.row(r), mapped, used_width, origin.y + r, origin.x);
        }
    };
    // One output row: its f source rows mapped into the thread's buffers, reduced, the display
    // gamma applied. Every source row is read before the output row is written.
    auto reduceRow = [&](int y, int t) {
        if (progress && progress->cancelRequested())
            return;
        Colour3f* mapped = buffers.data() + static_cast<std::size_t>(t) * per_thread;
        Colour3f* mapped_below = mapped + used_width;
        Colour3f* clamped_sums = mapped_below + used_width;
        Colour3f* means = clamped_sums + row_len;
        Colour3f* out = output + static_cast<std::size_t>(y) * row_len;
        if (f == 2) {
            mapRow(2 * y, mapped);
            mapRow(2 * y + 1, mapped_below);
            reduceRowFactor2(mapped, mapped_below, out_width, w, out, means);
        } else {
            clearRowSums(out_width, clamped_sums, means);
            for (int j = 0; j < f; ++j) {
                mapRow(f * y + j, mapped);
                addRowSums(mapped, f, out_width, clamped_sums, means);
            }
            finishRowSums(out_width, w, clamped_sums, out, means);
        }
        if (gamma)
            applyDisplayGamma(out, row_len, space);
        counts.count(t, means, row_len);
    };

    // In place, in bands that never overwrite a source row still to be read.
    forEachReducedRow(out_height, f, in_place, threads, reduceRow);
    if (progress)
        progress->throwIfCancelled();

    counts.merge();

    if (in_place)
        display.keepLeadingPixels(out_width, out_height);
}

void reduceAndView(const Image& input, const WhiteBalance* balance, int f, Image& display,
                   const ColourManagement::ViewFunction& view, int bins, ImageHistogram& histogram,
                   TaskProgress* progress) {
    constexpr int BAND_ROWS = 16;
    const int out_width = input.getWidth() / f;
    const int out_height = input.getHeight() / f;
    const std::size_t used_width = static_cast<std::size_t>(out_width) * static_cast<std::size_t>(f);
    const float w = static_cast<float>(1.0 / (static_cast<double>(f) * static_cast<double>(f)));
    // Apart from the input, or in place when nothing is reduced; a reduction in place would
    // overwrite rows still to be read, so it goes to a new, smaller image.
    const bool in_place = &input == &display;
    Image reduced;
    Image& out = in_place && f > 1 ? reduced : display;
    if (&out != &input && (out.getWidth() != out_width || out.getHeight() != out_height))
        out = Image(out_width, out_height);
    // Per-thread rows for the balance (ALLOCATE BEFORE THE PARALLEL REGION, core_conventions.h).
    const int threads = omp_get_max_threads();
    std::vector<Colour3f> buffers(balance && f > 1 ? static_cast<std::size_t>(threads) * used_width : 0);
    histogram.reset(bins, 1.0);
    HistogramThreadCounts counts(histogram, threads);
    const int bands = (out_height + BAND_ROWS - 1) / BAND_ROWS;
#pragma omp parallel for num_threads(threads) schedule(dynamic)
    for (int b = 0; b < bands; ++b) {
        if (progress && progress->cancelRequested())
            continue;
        const int first = b * BAND_ROWS;
        const int last = std::min(out_height, first + BAND_ROWS);
        for (int y = first; y < last; ++y) {
            Colour3f* o = out.row(y);
            if (f == 1) {
                if (balance)
                    convertPixels(*balance, input.row(y), o, used_width);
                else if (o != input.row(y))
                    std::copy(input.row(y), input.row(y) + used_width, o);
                continue;
            }
            std::fill(o, o + out_width, Colour3f(0.0f, 0.0f, 0.0f));
            for (int j = 0; j < f; ++j) {
                const Colour3f* src = input.row(f * y + j);
                if (balance) {
                    Colour3f* buffer = buffers.data() + static_cast<std::size_t>(omp_get_thread_num()) * used_width;
                    convertPixels(*balance, src, buffer, used_width);
                    src = buffer;
                }
                for (int x = 0; x < out_width; ++x)
                    for (int i = 0; i < f; ++i)
                        o[x] += src[static_cast<std::size_t>(f) * x + i];
            }
            for (int x = 0; x < out_width; ++x)
                o[x] = o[x] * w;
        }
        view(&out.row(first)->r, out_width, last - first);
        counts.count(omp_get_thread_num(), out.row(first),
                     static_cast<std::size_t>(out_width) * static_cast<std::size_t>(last - first));
    }
    if (progress)
        progress->throwIfCancelled();
    counts.merge();
    if (&out == &reduced)
        display = std::move(reduced);
}

}  // namespace pellax

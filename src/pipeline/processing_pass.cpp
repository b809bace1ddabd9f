#include "pipeline/processing_pass.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>

#include "filters/chromatic_aberration.h"
#include "filters/diffraction_bloom.h"
#include "filters/gaussian.h"
#include "filters/glare.h"
#include "filters/noise_filters.h"
#include "image/histogram.h"
#include "image/image.h"
#include "image/number_text.h"
#include "image/task_progress.h"
#include "image/timing.h"
#include "pipeline/tone_mappers.h"
#include "pipeline/white_balance.h"

namespace {

// Display gamma: the float just below the one nearest to 1/2.2 (bits 0x3EE8BA2E).
constexpr float DISPLAY_GAMMA = 0.45454544f;

// image = image * (1 - weight) + effect * weight.
void blend(Image& image, Image& effect, float weight) {
    image.scale(1.0f - weight);
    effect.scale(weight);
    image.addImage(effect, 0, 0);
}

float largerSide(const Image& image) {
    return static_cast<float>(std::max(image.getWidth(), image.getHeight()));
}

// Output rows reduced per strip in toneMapAndReduce: the strip's sub-samples (a few MB)
// stay in cache between tone mapping and reduction.
constexpr int STRIP_ROWS = 16;

// Display gamma of rows [begin, end), as Image::raiseToPower does it, spread over threads.
void applyDisplayGamma(Image& image, int begin, int end) {
    const int width = image.getWidth();
#pragma omp parallel for schedule(static)
    for (int y = begin; y < end; ++y) {
        Colour3f* p = image.row(y);
        for (int x = 0; x < width; ++x)
            p[x] = Colour3f(std::pow(p[x].r, DISPLAY_GAMMA), std::pow(p[x].g, DISPLAY_GAMMA),
                            std::pow(p[x].b, DISPLAY_GAMMA));
    }
}

// The tone mapper's toneMap, given the curve it prepared for this image.
void applyCurve(const ToneCurve& curve, Image& image) {
    if (curve.isIdentity())
        return;
    const int width = image.getWidth();
    const int height = image.getHeight();
#pragma omp parallel for schedule(static)
    for (int y = 0; y < height; ++y)
        curve.apply(image.row(y), image.row(y), static_cast<std::size_t>(width));
}

// Tone maps `input`, reduces its supersamples while counting the histogram, and applies the
// display gamma; the output-resolution result goes to `display` (which may be `input`).
// Same result as tone mapping the whole image, then reduceSupersamples, then raiseToPower:
// each output row depends only on its own factor source rows, so the work runs in strips of
// output rows, and the full-resolution tone-mapped image never exists as a whole. A
// tone-map-only pass therefore reads the cache and writes only the small result, into the
// buffer display_image already has from the previous pass.
void toneMapAndReduce(const ToneCurve& curve, const Image& input, Image& display, int factor, int bins,
                      ImageHistogram& histogram) {
    const int width = input.getWidth();
    const int out_width = width / factor;
    const int out_height = input.getHeight() / factor;

    Image separate_output;
    Image& output = (&input == &display) ? separate_output : display;
    if (output.getWidth() != out_width || output.getHeight() != out_height)
        output = Image(out_width, out_height);

    histogram.reset(bins, 1.0);
    Image strip;
    for (int first = 0; first < out_height; first += STRIP_ROWS) {
        const int rows = std::min(STRIP_ROWS, out_height - first);
        const int source_rows = rows * factor;
        if (strip.getWidth() != width || strip.getHeight() != source_rows)
            strip = Image(width, source_rows);
#pragma omp parallel for schedule(static)
        for (int y = 0; y < source_rows; ++y)
            curve.apply(input.row(first * factor + y), strip.row(y), static_cast<std::size_t>(width));
        // Adds this strip's counts to the histogram; the strip becomes out_width x rows.
        strip.reduceSupersamples(factor, histogram);
        for (int y = 0; y < rows; ++y)
            std::copy(strip.row(y), strip.row(y) + out_width, output.row(first + y));
        applyDisplayGamma(output, first, first + rows);
    }

    if (&input == &display)
        display = std::move(separate_output);
}

// Runs the effect chain on display_image (already a copy of the source). Returns whether
// the image was collapsed to output resolution for the diffraction bloom.
bool runEffectChain(const ProcessingSettings& s, Image& display, TaskProgress& progress,
                    const LogSink& log, std::unique_ptr<DiffractionBloom>& bloom) {
    const ColourSpaceConverter converter(s.whitepoint_x, s.whitepoint_y);
    convertImage(converter, display);

    if (s.chiu_filter) {
        const Image copy = display;
        chiuFilter(copy, display, s.chiu_radius, s.chiu_include_centre);
    }
    if (s.median_filter) {
        const Image copy = display;
        medianFilter(copy, display, s.median_kernel_size);
    }
    if (s.oog_filter) {
        const Image copy = display;
        oogFilter(copy, display, s.oog_threshold);
    }

    if (s.glare_enabled) {
        const float radius = largerSide(display) * s.glare_radius;
        Image glare = display;
        cameraGlare(display, glare, s.glare_directions, radius);
        blend(display, glare, s.glare_weight);
    }

    if (s.ca_enabled) {
        Image shifted = display;
        chromaticAberration(display, shifted, s.ca_amount);
        display = std::move(shifted);
    }

    if (s.gaussian_bloom) {
        const double start = currentTimeSeconds();
        Image blurred = display;
        blurred.zero();
        gaussianBlur(display, blurred, largerSide(display) * s.gaussian_radius);
        blend(display, blurred, s.gaussian_weight);
        log("Gaussian filter took " + toString(currentTimeSeconds() - start) + " seconds.");
    }

    if (!bloom)
        bloom = std::make_unique<DiffractionBloom>();

    if (!s.diffraction_bloom) {
        bloom->release();
        return false;
    }

    bool collapsed = false;
    if (s.collapse_supersamples && s.supersample_factor >= 2) {
        display.downsample(s.supersample_factor);
        collapsed = true;
    }
    // In pixels of the image being convolved; a float like the setting it comes from.
    float radius = s.diffraction_radius;
    if (s.supersample_factor > 1 && !collapsed)
        radius *= static_cast<float>(s.supersample_factor);
    bloom->setParameters(radius, display.getWidth(), display.getHeight(), &progress);

    const double start = currentTimeSeconds();
    Image convolved = display;
    progress.start("Computing Bloom", bloom->numProgressSteps(display));
    bloom->apply(display, convolved, &progress);
    display = std::move(convolved);
    progress.finish();
    log("Diffraction filter took " + toString(currentTimeSeconds() - start) + " seconds.");
    return collapsed;
}

}  // namespace

bool runProcessingPass(const ProcessingSettings& s, const PassBuffers& buffers,
                       TaskProgress& progress, const LogSink& log,
                       std::unique_ptr<DiffractionBloom>& bloom) {
    const Image& source = *buffers.source_image;
    Image& filtered = *buffers.filtered_image;
    Image& display = *buffers.display_image;
    ImageHistogram& histogram = *buffers.histogram;

    try {
        bool tonemap_only = s.tonemap_only;
        if (filtered.getWidth() == 0 || filtered.getHeight() == 0)
            tonemap_only = false;  // no cache to start from

        // A tone-map-only pass works from the cache directly rather than from a copy of it
        // in display_image: the result is the same, and the copy's memory is not needed.
        bool collapsed;
        const Image* tonemap_input = &display;
        if (tonemap_only) {
            tonemap_input = &filtered;
            // The cache was made after the supersamples had been reduced for the bloom.
            collapsed = filtered.getWidth() != source.getWidth();
        } else {
            display = source;
            collapsed = runEffectChain(s, display, progress, log, bloom);
            filtered = display;
        }

        ToneCurve curve = ToneCurve::identity();
        if (s.use_reinhard)
            curve = ReinhardToneMapper(std::pow(2.0f, s.reinhard_prescale), std::pow(2.0f, s.reinhard_postscale),
                                       s.reinhard_burn)
                        .prepare(*tonemap_input);
        else if (s.use_linear)
            curve = LinearToneMapper(s.linear_exposure, s.linear_contrast).prepare(*tonemap_input);

        if (s.supersample_factor > 1 && !collapsed) {
            toneMapAndReduce(curve, *tonemap_input, display, s.supersample_factor, s.histogram_bins, histogram);
        } else {
            if (tonemap_input != &display)
                display = *tonemap_input;
            applyCurve(curve, display);
            histogram.accumulate(display, s.histogram_bins, 1.0);
            applyDisplayGamma(display, 0, display.getHeight());
        }
        return true;
    } catch (const std::bad_alloc&) {
        log("Not enough memory to process the image; try a smaller effect radius or close other programs.");
    } catch (const std::exception& e) {
        log(std::string("Processing failed: ") + e.what());
    }
    // A stage may have stopped halfway: leave nothing that looks like a finished result, and
    // drop the cache so the next pass starts again from the source.
    progress.finish();
    display = Image();
    filtered = Image();
    return false;
}

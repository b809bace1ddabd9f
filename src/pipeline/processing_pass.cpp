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
    double radius = s.diffraction_radius;
    if (s.supersample_factor > 1 && !collapsed)
        radius *= s.supersample_factor;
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

        bool collapsed;
        if (tonemap_only) {
            display = filtered;
            // The cache was made after the supersamples had been reduced for the bloom.
            collapsed = filtered.getWidth() != source.getWidth();
        } else {
            display = source;
            collapsed = runEffectChain(s, display, progress, log, bloom);
            filtered = display;
        }

        if (s.use_reinhard) {
            ReinhardToneMapper mapper(std::pow(2.0f, s.reinhard_prescale), std::pow(2.0f, s.reinhard_postscale),
                                      s.reinhard_burn);
            mapper.toneMap(display);
        } else if (s.use_linear) {
            LinearToneMapper mapper(s.linear_exposure, s.linear_contrast);
            mapper.toneMap(display);
        }

        if (s.supersample_factor > 1 && !collapsed) {
            histogram.reset(s.histogram_bins, 1.0);
            display.reduceSupersamples(s.supersample_factor, histogram);
        } else {
            histogram.accumulate(display, s.histogram_bins, 1.0);
        }

        display.raiseToPower(DISPLAY_GAMMA);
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

#include "pipeline/effect_chain.h"

#include <algorithm>
#include <utility>

#include "colour/output_space.h"
#include "colour/white_balance.h"
#include "core/image.h"
#include "filters/chromatic_aberration.h"
#include "filters/diffraction_bloom.h"
#include "filters/gaussian.h"
#include "filters/glare.h"
#include "filters/noise_filters.h"
#include "pipeline/parameters.h"
#include "util/number_text.h"
#include "util/task_progress.h"
#include "util/timing.h"

namespace pellax {

namespace {

// image = image * (1 - weight) + effect * weight.
void blend(Image& image, Image& effect, float weight) {
    image.scale(1.0f - weight);
    effect.scale(weight);
    image.addImage(effect, 0, 0);
}

float largerSide(const Image& image) {
    return static_cast<float>(std::max(image.getWidth(), image.getHeight()));
}

}  // namespace

bool hasEffects(const ProcessingSettings& s) {
    return s.noise_filter != NoiseFilterKind::None || s.glare_enabled || s.ca_enabled || s.bloom != BloomKind::None;
}

OutputSpace workingSpaceOf(const ProcessingSettings& s) {
    return s.tone_mapper == ToneMapperKind::OcioView ? OutputSpace::Untagged : s.colour.output_space;
}

WhiteBalance whiteBalanceOf(const ProcessingSettings& s) {
    const OutputSpace space = workingSpaceOf(s);
    if (space == OutputSpace::Untagged || space == OutputSpace::Srgb)
        return WhiteBalance(s.whitepoint_x, s.whitepoint_y);
    return WhiteBalance(s.whitepoint_x, s.whitepoint_y, xyzToOutputRgb(space).m);
}

bool stageEnabled(const ProcessingSettings& s, PassStage stage) {
    switch (stage) {
    case PassStage::WhiteBalance:
        return true;
    case PassStage::NoiseFilter:
        return s.noise_filter != NoiseFilterKind::None;
    case PassStage::Glare:
        return s.glare_enabled;
    case PassStage::ChromaticAberration:
        return s.ca_enabled;
    case PassStage::Bloom:
        return s.bloom != BloomKind::None;
    case PassStage::ToneMap:
        break;
    }
    return false;
}

bool sameUpToStage(const ProcessingSettings& made, const ProcessingSettings& wanted, PassStage stage) {
    if (workingSpaceOf(made) != workingSpaceOf(wanted))
        return false;
    for (const Parameter& parameter : parameterTable()) {
        if (parameter.stage <= stage && parameter.get(made) != parameter.get(wanted))
            return false;
    }
    return true;
}

bool runEffectChain(const ProcessingSettings& s, int supersample_factor, Image& image, TaskProgress& progress,
                    const LogSink& log, std::unique_ptr<DiffractionBloom>& bloom, PassStage first,
                    const StageDone& done) {
    const auto ran = [&](PassStage stage) {
        if (done)
            done(stage, image);
    };
    const auto runs = [&](PassStage stage) {
        return first <= stage && stageEnabled(s, stage);
    };

    if (runs(PassStage::WhiteBalance)) {
        convertImage(whiteBalanceOf(s), image);
        ran(PassStage::WhiteBalance);
    }

    // Second image-sized buffer: a noise filter reads the neighbours of the unfiltered image
    // while it writes the filtered one.
    if (runs(PassStage::NoiseFilter)) {
        const Image copy = image;
        if (s.noise_filter == NoiseFilterKind::Chiu)
            chiuFilter(copy, image, s.chiu_radius, s.chiu_include_centre, &progress);
        if (s.noise_filter == NoiseFilterKind::Median)
            medianFilter(copy, image, s.median_kernel_size, &progress);
        if (s.noise_filter == NoiseFilterKind::Oog)
            oogFilter(copy, image, s.oog_threshold, &progress);
        ran(PassStage::NoiseFilter);
    }

    // Second image-sized buffer: the glare image, blended into the picture afterwards.
    if (runs(PassStage::Glare)) {
        const float radius = largerSide(image) * s.glare_radius;
        Image glare = image;
        cameraGlare(image, glare, s.glare_directions, radius, &progress);
        blend(image, glare, s.glare_weight);
        ran(PassStage::Glare);
    }

    // Second image-sized buffer: the shifted channels read the unshifted picture.
    if (runs(PassStage::ChromaticAberration)) {
        Image shifted = image;
        chromaticAberration(image, shifted, s.ca_amount, &progress);
        image = std::move(shifted);
        ran(PassStage::ChromaticAberration);
    }

    // Second image-sized buffer: the blurred image, blended into the picture afterwards.
    if (runs(PassStage::Bloom) && s.bloom == BloomKind::Gaussian) {
        const double start = currentTimeSeconds();
        Image blurred = image;
        blurred.zero();
        gaussianBlur(image, blurred, largerSide(image) * s.gaussian_radius, &progress);
        blend(image, blurred, s.gaussian_weight);
        log("Gaussian filter took " + toString(currentTimeSeconds() - start) + " seconds.");
        ran(PassStage::Bloom);
    }

    if (!bloom)
        bloom = std::make_unique<DiffractionBloom>();

    if (s.bloom != BloomKind::Diffraction) {
        bloom->release();
        return false;
    }
    if (!runs(PassStage::Bloom))
        return false;

    bool collapsed = false;
    if (s.collapse_supersamples && supersample_factor >= 2) {
        image.downsample(supersample_factor);
        collapsed = true;
    }
    // In pixels of the image being convolved; a float like the setting it comes from.
    float radius = s.diffraction_radius;
    if (supersample_factor > 1 && !collapsed)
        radius *= static_cast<float>(supersample_factor);
    bloom->setParameters(radius, image.getWidth(), image.getHeight(), &progress);

    // The convolution replaces the picture in place (its transforms need memory of their own,
    // but no second image).
    const double start = currentTimeSeconds();
    progress.start("Computing Bloom", bloom->numProgressSteps(image));
    bloom->apply(image, image, &progress);
    progress.finish();
    log("Diffraction filter took " + toString(currentTimeSeconds() - start) + " seconds.");
    ran(PassStage::Bloom);
    return collapsed;
}

void averageSupersamples(Image& image, int factor, bool collapsed) {
    if (factor > 1 && !collapsed)
        image.downsample(factor);
}

}  // namespace pellax

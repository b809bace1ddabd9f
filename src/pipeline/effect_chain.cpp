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

// What a stage works on while it runs.
struct StageRun {
    const ProcessingSettings& settings;
    int supersample_factor;  // of `image` as the chain received it
    Image& image;            // the stage's input, replaced by its result
    TaskProgress& progress;
    const LogSink& log;
    DiffractionBloom& bloom;  // the diffraction kernel, kept from one pass to the next
    bool collapsed;           // set when a stage has reduced the supersamples to output resolution
};

// One stage of the chain: whether the settings turn it on, and its work. A slow stage reports
// its progress and throws PassCancelled when the pass is cancelled, its image then half made.
struct EffectStage {
    PassStage stage;
    bool (*enabled)(const ProcessingSettings&);
    void (*run)(StageRun&);
};

// image = image * (1 - weight) + effect * weight.
void blend(Image& image, Image& effect, float weight) {
    image.scale(1.0f - weight);
    effect.scale(weight);
    image.addImage(effect, 0, 0);
}

float largerSide(const Image& image) {
    return static_cast<float>(std::max(image.getWidth(), image.getHeight()));
}

void gaussianBloom(StageRun& r) {
    const double start = currentTimeSeconds();
    Image blurred = r.image;
    blurred.zero();
    gaussianBlur(r.image, blurred, largerSide(r.image) * r.settings.gaussian_radius, &r.progress);
    blend(r.image, blurred, r.settings.gaussian_weight);
    r.log("Gaussian filter took " + toString(currentTimeSeconds() - start) + " seconds.");
}

void diffractionBloom(StageRun& r) {
    const int factor = r.supersample_factor;
    if (r.settings.collapse_supersamples && factor >= 2) {
        r.image.downsample(factor);
        r.collapsed = true;
    }
    // In pixels of the image being convolved; a float like the setting it comes from.
    float radius = r.settings.diffraction_radius;
    if (factor > 1 && !r.collapsed)
        radius *= static_cast<float>(factor);
    r.bloom.setParameters(radius, r.image.getWidth(), r.image.getHeight(), &r.progress);

    const double start = currentTimeSeconds();
    r.progress.start("Computing Bloom", r.bloom.numProgressSteps(r.image));
    r.bloom.apply(r.image, r.image, &r.progress);
    r.progress.finish();
    r.log("Diffraction filter took " + toString(currentTimeSeconds() - start) + " seconds.");
}

}  // namespace

OutputSpace workingSpaceOf(const ProcessingSettings& s) {
    return s.tone_mapper == ToneMapperKind::OcioView ? OutputSpace::Untagged : s.colour.output_space;
}

WhiteBalance whiteBalanceOf(const ProcessingSettings& s) {
    const OutputSpace space = workingSpaceOf(s);
    if (space == OutputSpace::Untagged || space == OutputSpace::Srgb)
        return WhiteBalance(s.whitepoint_x, s.whitepoint_y);
    return WhiteBalance(s.whitepoint_x, s.whitepoint_y, xyzToOutputRgb(space).m);
}

namespace {

using S = ProcessingSettings;

// The chain in its order, which is that of PassStage. Each stage that needs a second
// image-sized buffer says why.
constexpr EffectStage STAGES[] = {
    {PassStage::WhiteBalance, [](const S&) { return true; },
     [](StageRun& r) {
         convertImage(whiteBalanceOf(r.settings), r.image);
     }},

    // A noise filter reads the neighbours of the unfiltered image while it writes the filtered
    // one.
    {PassStage::NoiseFilter, [](const S& s) { return s.noise_filter != NoiseFilterKind::None; },
     [](StageRun& r) {
         const S& s = r.settings;
         const Image copy = r.image;
         if (s.noise_filter == NoiseFilterKind::Chiu)
             chiuFilter(copy, r.image, s.chiu_radius, s.chiu_include_centre, &r.progress);
         if (s.noise_filter == NoiseFilterKind::Median)
             medianFilter(copy, r.image, s.median_kernel_size, &r.progress);
         if (s.noise_filter == NoiseFilterKind::Oog)
             oogFilter(copy, r.image, s.oog_threshold, &r.progress);
     }},

    // The glare image, blended into the picture afterwards.
    {PassStage::Glare, [](const S& s) { return s.glare_enabled; },
     [](StageRun& r) {
         Image glare = r.image;
         cameraGlare(r.image, glare, r.settings.glare_directions, largerSide(r.image) * r.settings.glare_radius,
                     &r.progress);
         blend(r.image, glare, r.settings.glare_weight);
     }},

    // The shifted channels read the unshifted picture.
    {PassStage::ChromaticAberration, [](const S& s) { return s.ca_enabled; },
     [](StageRun& r) {
         Image shifted = r.image;
         chromaticAberration(r.image, shifted, r.settings.ca_amount, &r.progress);
         r.image = std::move(shifted);
     }},

    // The Gaussian's blurred image is blended into the picture afterwards; the diffraction
    // convolution replaces the picture in place (its transforms need memory of their own, but
    // no second image).
    {PassStage::Bloom, [](const S& s) { return s.bloom != BloomKind::None; },
     [](StageRun& r) {
         if (r.settings.bloom == BloomKind::Gaussian)
             gaussianBloom(r);
         else
             diffractionBloom(r);
     }},
};

}  // namespace

bool hasEffects(const ProcessingSettings& s) {
    for (const EffectStage& stage : STAGES) {
        if (stage.stage != PassStage::WhiteBalance && stage.enabled(s))
            return true;
    }
    return false;
}

bool stageEnabled(const ProcessingSettings& s, PassStage stage) {
    for (const EffectStage& row : STAGES) {
        if (row.stage == stage)
            return row.enabled(s);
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
    if (!bloom)
        bloom = std::make_unique<DiffractionBloom>();
    StageRun run{s, supersample_factor, image, progress, log, *bloom, false};
    for (const EffectStage& stage : STAGES) {
        if (stage.stage < first || !stage.enabled(s))
            continue;
        stage.run(run);
        if (done)
            done(stage.stage, image);
    }
    // The kernel is kept only while the chain has the diffraction bloom.
    if (s.bloom != BloomKind::Diffraction)
        bloom->release();
    return run.collapsed;
}

void averageSupersamples(Image& image, int factor, bool collapsed) {
    if (factor > 1 && !collapsed)
        image.downsample(factor);
}

}  // namespace pellax

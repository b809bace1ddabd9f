#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "colour/colour_management.h"
#include "colour/white_balance.h"
#include "core/image.h"
#include "core/pixel_region.h"
#include "display/histogram.h"
#include "pipeline/effect_chain.h"
#include "pipeline/picture_output.h"
#include "pipeline/processing_settings.h"
#include "pipeline/tone_mapper_choice.h"
#include "pipeline/tone_mappers.h"

namespace pellax {

class DiffractionBloom;
class TaskProgress;

// One pass as a front end asks for it: the user's settings, and the facts of this pass that
// are not the user's to set.
struct PassRequest {
    ProcessingSettings settings;
    // Start from the effect cache (only the tone mapping changed); without a cache the pass
    // runs in full.
    bool tonemap_only = false;
    // Samples per output pixel along each axis, of the loaded file.
    int supersample_factor = 1;
    // Bins of the histogram: the viewer asks for one per pixel column of its strip.
    int histogram_bins = 100;
    // The log-luminance histogram the tone mappers key to, when measured elsewhere: the
    // preview's reduced picture keys as the full-resolution one does. Null: measured here.
    std::shared_ptr<const LogLuminanceHistogram> key_histogram;
    // What the caller would take: GammaEncoded (the default), or ToneMapped for a caller that
    // only wants 8-bit bytes and takes them with gammaEncodeTo8Bits (display_gamma.h), which
    // spares a power per value. A pass through an OCIO view or into a tagged output space
    // encodes its result whatever this says: resultValues() tells what it holds.
    ResultValues values = ResultValues::GammaEncoded;
};

// One picture being processed, pass after pass: the loaded source image, the effect-chain
// cache that lets a tone-mapping change skip the effects, the result and its histogram, and
// the diffraction bloom whose kernel is kept from one pass to the next.
//
// Not thread-safe: one thread at a time runs a pass or looks at the buffers (the viewer
// hands the session to its worker for the length of a pass).
class ProcessingSession {
public:
    // KeepCache: every full pass stores the effect chain's result for later tone-map-only
    // passes (the viewer). SinglePass: one full pass per source, worked in the source's own
    // buffer, which it consumes; no cache is kept (pellax-cli).
    enum class Mode { KeepCache, SinglePass };

    explicit ProcessingSession(Mode mode = Mode::KeepCache);
    ~ProcessingSession();
    ProcessingSession(const ProcessingSession&) = delete;
    ProcessingSession& operator=(const ProcessingSession&) = delete;

    // Takes a new source image (XYZ, at its stored resolution). The effect cache belonged to
    // the previous image and is dropped; the last result stays until the next pass.
    void setSource(Image source);
    const Image& source() const { return source_; }
    bool hasSource() const { return source_.numPixels() != 0; }

    // Runs one pass: white balance and the effect chain (or, for a tone-map-only pass, the
    // cache), tone mapping, supersample reduction with the histogram, display gamma. A
    // tone-map-only request without a cache runs in full. Returns false when a stage failed
    // (out of memory): the reason has gone to `log`, the result is empty and the cache
    // dropped, so the next pass starts again from the source. A pass whose `progress` is
    // asked to cancel throws PassCancelled: the result is empty, and the cache is kept
    // only when it had been finished.
    bool runPass(const PassRequest& request, TaskProgress& progress, const LogSink& log);

    // The picture a tone-map-only pass of `request` would make, for `region` only (in output
    // pixels, cut to the picture), into `out`: for a viewer zoomed in, which shows the part
    // in view before mapping the rest. Its pixels are those of the same region of the whole
    // pass's result. The result, its histogram and the cache stay as they were; what the
    // tone mappers measure of the whole cache is kept for the pass that follows. False, with
    // nothing made, when the request needs the effect chain (runPass would not map the cache)
    // or the region is empty. Throws PassCancelled as runPass does, and, unlike runPass,
    // lets other failures through.
    bool runRegionPass(const PassRequest& request, const PixelRegion& region, Image& out, TaskProgress& progress);

    // Runs the effect chain of a full pass and leaves its scene-linear result: linear sRGB
    // with white balance and every effect, the supersamples averaged to output resolution,
    // no tone mapping and no gamma. For compositing (OpenEXR output). Returns false when a
    // stage failed, as runPass does.
    bool runSceneLinearPass(const PassRequest& request, TaskProgress& progress, const LogSink& log);
    // The scene-linear picture of the effect cache, as runSceneLinearPass makes it (empty
    // without a cache).
    Image sceneLinearCache() const;

    // What the last pass's result holds: the scene-linear values of runSceneLinearPass, the
    // encoded picture, or the picture before the display gamma (only when the request asked
    // for it and nothing else encodes it). Hand it to writeResult with the result.
    ResultValues resultValues() const { return result_values_; }

    // The colour management of the passes: the OpenColorIO config and processors, kept from
    // pass to pass. Front ends check settings and convert the input of loaded files with it.
    ColourManagement& colourManagement() { return colour_; }

    // The last pass's gamma-corrected picture at output resolution (empty after a failure).
    const Image& result() const { return result_; }
    Image takeResult() { return std::move(result_); }
    const ImageHistogram& histogram() const { return histogram_; }
    // The settings the result was made with: those of the full pass that made the effect
    // cache, with the tone mapping of the pass that made the result.
    const ProcessingSettings& resultSettings() const { return result_settings_; }
    // The effect chain's result that tone-map-only passes start from, at the resolution the
    // chain left it (empty when there is none). A copy: when the chain is the white balance
    // alone the session keeps no such image and balances the source as it reads it.
    Image effectResult() const;
    // The diffraction bloom, once a full pass has run (null before).
    const DiffractionBloom* diffractionBloom() const { return bloom_.get(); }

    // The effect chain's stages the last full pass ran, in order: those from the first stage
    // whose settings changed on (none when the effect cache still held).
    const std::vector<PassStage>& stagesRun() const { return stages_run_; }
    // Bytes held by the stage results kept for reruns (see keepStageResult).
    std::size_t stageCacheBytes() const;

private:
    bool hasEffectCache() const;
    // Whether a pass of `request` tone-maps the effect cache rather than running the chain.
    bool mapsEffectCache(const PassRequest& request) const;
    // The end of a pass: tone maps `input` (all of `whole`, the effect chain's result, or a
    // crop of it whose pixel (0, 0) lies at `origin` of it), white balanced by `balance` when
    // given, reduces its supersamples unless `collapsed`, and applies the display gamma, into
    // `out`. The tone mappers look at `whole`.
    void mapPicture(const PassRequest& request, const Image& whole, const Image& input, const WhiteBalance* balance,
                    bool collapsed, Image& out, ImageHistogram& histogram, TaskProgress& progress, PixelOrigin origin);
    // The source as the pass's working image: moved in a single pass, copied otherwise.
    void takeSourceInto(Image& image);
    // Runs `pass`; a failure (out of memory) is reported through `log` and leaves no result,
    // no cache and no stage results. Returns whether the pass ran through. A cancelled pass
    // (PassCancelled) leaves no result and no effect cache but keeps the stage results made
    // before it stopped, and the exception goes on to the caller.
    bool guarded(TaskProgress& progress, const LogSink& log, const std::function<void()>& pass);
    // The chain of a full pass into the effect cache, from the latest stage result that still
    // holds for `s`, keeping the results of the stages it runs as the policy allows.
    bool runChainFromKeptStages(const ProcessingSettings& s, int factor, TaskProgress& progress, const LogSink& log);
    void keepStageResult(PassStage stage, const Image& image, const ProcessingSettings& s, int factor);

    Mode mode_;
    ResultValues result_values_ = ResultValues::GammaEncoded;
    ColourManagement colour_;
    Image source_;
    // The effect chain's result that tone-map-only passes start from (see effectResult).
    Image effect_cache_;
    // The last pass's result: the picture at output resolution, or the scene-linear image
    // after a scene-linear pass.
    Image result_;
    ImageHistogram histogram_;
    ProcessingSettings cache_settings_;
    int cache_supersample_factor_ = 1;
    // True when the effect cache is the source with cache_balance_ applied (effect_cache_ empty).
    bool cache_is_balanced_source_ = false;
    // True while the effect chain is writing the cache: a pass stopped then leaves no cache.
    bool cache_unfinished_ = false;
    WhiteBalance cache_balance_{1.0f / 3.0f, 1.0f / 3.0f};
    std::optional<LuminanceStatistics> cache_statistics_;  // of the effect cache, once measured
    ToneMeasurements tone_measurements_;                   // of the effect cache, as the mappers ask
    ProcessingSettings result_settings_;
    std::unique_ptr<DiffractionBloom> bloom_;
    // The image after a stage of the chain, for a later pass that changes only later stages.
    struct StageResult {
        PassStage stage;
        ProcessingSettings settings;
        int supersample_factor;
        Image image;
    };
    std::vector<StageResult> stage_results_;  // in the chain's order
    std::vector<PassStage> stages_run_;
};

}  // namespace pellax

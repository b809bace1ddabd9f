#include "pipeline/processing_session.h"

#include <cmath>
#include <exception>
#include <new>
#include <utility>

#include <unistd.h>

#include "colour/white_balance.h"
#include "core/image.h"
#include "core/pixel_region.h"
#include "display/histogram.h"
#include "filters/diffraction_bloom.h"
#include "pipeline/effect_chain.h"
#include "pipeline/parameters.h"
#include "pipeline/tone_map_reduce.h"
#include "pipeline/tone_mapper_choice.h"
#include "pipeline/tone_mappers.h"
#include "util/task_progress.h"

namespace pellax {

ProcessingSession::ProcessingSession(Mode mode) : mode_(mode) {}

bool ProcessingSession::runSceneLinearPass(const PassRequest& request, TaskProgress& progress, const LogSink& log) {
    const ProcessingSettings& s = request.settings;
    const int factor = request.supersample_factor;
    return guarded(progress, log, [&] {
        takeSourceInto(result_);
        const bool collapsed = runEffectChain(s, factor, result_, progress, log, bloom_);
        cache_statistics_.reset();
        tone_measurements_.reset();
        cache_is_balanced_source_ = false;
        if (mode_ == Mode::KeepCache)
            effect_cache_ = result_;
        cache_settings_ = s;
        cache_supersample_factor_ = factor;
        result_settings_ = s;
        averageSupersamples(result_, factor, collapsed);
        result_values_ = ResultValues::SceneLinear;
    });
}

Image ProcessingSession::sceneLinearCache() const {
    Image linear = effectResult();
    // The cache was made after the supersamples had been reduced for the bloom when its
    // width differs from the source's.
    averageSupersamples(linear, cache_supersample_factor_, linear.getWidth() != source_.getWidth());
    return linear;
}

ProcessingSession::~ProcessingSession() = default;

void ProcessingSession::setSource(Image source) {
    source_ = std::move(source);
    effect_cache_ = Image();
    stage_results_.clear();
    stages_run_.clear();
    cache_is_balanced_source_ = false;
    cache_statistics_.reset();
    tone_measurements_.reset();
}

bool ProcessingSession::runPass(const PassRequest& request, TaskProgress& progress, const LogSink& log) {
    const ProcessingSettings& s = request.settings;
    const int factor = request.supersample_factor;
    // A pass cancelled before it starts still gets as far as its first stage: a full pass
    // must drop the effect cache it was asked to replace, or a later tone-map-only pass would
    // map effects made with the old settings.
    return guarded(progress, log, [&] {
        Image& result = result_;
        const bool tonemap_only = mapsEffectCache(request);
        if (!(request.tonemap_only && tonemap_only))
            stages_run_.clear();  // a full pass was asked for, or is needed

        // Tone mapping reads the effect chain's result where it lies: the cache (also right
        // after a full pass made it), the source itself when the chain is the white balance
        // alone, or the working image of a single pass. `balance` is set when the white
        // balance is still to be applied to what it reads.
        bool collapsed = false;
        const Image* tonemap_input = &result;
        if (tonemap_only) {
            tonemap_input = cache_is_balanced_source_ ? &source_ : &effect_cache_;
            // The cache was made after the supersamples had been reduced for the bloom.
            collapsed = !cache_is_balanced_source_ && effect_cache_.getWidth() != source_.getWidth();
        } else if (mode_ == Mode::KeepCache) {
            effect_cache_ = Image();
            cache_statistics_.reset();
            tone_measurements_.reset();
            cache_settings_ = s;
            cache_supersample_factor_ = factor;
            if (!hasEffects(s)) {
                // The white balance alone: applied row by row as the source is read, so the
                // viewer keeps no second image-sized copy.
                cache_is_balanced_source_ = true;
                cache_balance_ = whiteBalanceOf(s);
                tonemap_input = &source_;
                // As after any chain without the diffraction bloom: its kernel is let go.
                if (!bloom_)
                    bloom_ = std::make_unique<DiffractionBloom>();
                bloom_->release();
            } else {
                // The chain runs in the cache itself, and the old cache went first: a pass
                // holds the source, the kept stage results, the new cache and the small result.
                cache_is_balanced_source_ = false;
                cache_unfinished_ = true;
                collapsed = runChainFromKeptStages(s, factor, progress, log);
                cache_unfinished_ = false;
                tonemap_input = &effect_cache_;
            }
        } else {
            takeSourceInto(result);
            collapsed = runEffectChain(s, factor, result, progress, log, bloom_);
            cache_settings_ = s;
            cache_supersample_factor_ = factor;
        }
        // The last place a cancelled pass stops before the tone mapping writes the result.
        progress.throwIfCancelled();
        const WhiteBalance* balance = tonemap_input == &source_ ? &cache_balance_ : nullptr;
        result_settings_ = cache_settings_;
        for (const Parameter& parameter : parameterTable()) {
            if (parameter.pass == ParameterPass::ToneMap)
                parameter.set(result_settings_, parameter.get(s));
        }
        result_settings_.colour = s.colour;

        mapPicture(request, *tonemap_input, *tonemap_input, balance, collapsed, result, histogram_, progress, {});
    });
}

bool ProcessingSession::mapsEffectCache(const PassRequest& request) const {
    const ProcessingSettings& s = request.settings;
    if (mode_ != Mode::KeepCache || !hasEffectCache())
        return false;  // no cache to start from
    if (workingSpaceOf(s) != workingSpaceOf(cache_settings_))
        return false;  // the cache is in another RGB
    // A full pass whose effect settings are those of the cache needs no effect either.
    return request.tonemap_only || (request.supersample_factor == cache_supersample_factor_ &&
                                    sameUpToStage(cache_settings_, s, PassStage::Bloom));
}

bool ProcessingSession::runRegionPass(const PassRequest& request, const PixelRegion& region, Image& out,
                                      TaskProgress& progress) {
    if (!mapsEffectCache(request))
        return false;
    const Image& whole = cache_is_balanced_source_ ? source_ : effect_cache_;
    const WhiteBalance* balance = cache_is_balanced_source_ ? &cache_balance_ : nullptr;
    const bool collapsed = !cache_is_balanced_source_ && effect_cache_.getWidth() != source_.getWidth();
    // The region in the cache's pixels: whole supersample blocks, so that each output pixel
    // is reduced from the same samples as in the whole picture.
    const int f = collapsed ? 1 : request.supersample_factor;
    const PixelRegion cut = clippedRegion(region, whole.getWidth() / f, whole.getHeight() / f);
    if (cut.empty())
        return false;
    const PixelRegion samples{cut.x * f, cut.y * f, cut.width * f, cut.height * f};
    const Image part = croppedImage(whole, samples);
    ImageHistogram histogram;  // of the region only, and not wanted
    // What the result holds is still the last whole pass's.
    const ResultValues result_values = result_values_;
    try {
        mapPicture(request, whole, part, balance, collapsed, out, histogram, progress,
                   PixelOrigin{samples.x, samples.y});
    } catch (const PassCancelled&) {
        // Measurements stopped halfway are made again by the next pass.
        tone_measurements_.reset();
        result_values_ = result_values;
        throw;
    }
    result_values_ = result_values;
    return true;
}

void ProcessingSession::mapPicture(const PassRequest& request, const Image& whole, const Image& input,
                                   const WhiteBalance* balance, bool collapsed, Image& out, ImageHistogram& histogram,
                                   TaskProgress& progress, PixelOrigin origin) {
    const ProcessingSettings& s = request.settings;
    const int factor = request.supersample_factor;
    if (s.tone_mapper == ToneMapperKind::OcioView) {
        reduceAndView(input, balance, collapsed ? 1 : factor, out, colour_.view(s.colour), request.histogram_bins,
                      histogram, &progress);
        result_values_ = ResultValues::GammaEncoded;
        return;
    }
    const OutputSpace space = displayTransferSpace(s);
    const bool gamma = request.values != ResultValues::ToneMapped || space != OutputSpace::Untagged;
    result_values_ = gamma ? ResultValues::GammaEncoded : ResultValues::ToneMapped;

    // The statistics Reinhard and linear key to are kept with the cache: a tone-map-only
    // pass reads the cache once, to map it. The other mappers measure what they need. A
    // single pass maps its own working image, `out` itself.
    const bool of_cache = &whole != &out;
    LuminanceStatistics statistics;
    if (keysToMeanLuminance(s.tone_mapper)) {
        if (of_cache) {
            if (!cache_statistics_)
                cache_statistics_ = luminanceStatistics(whole, balance);
            statistics = *cache_statistics_;
        } else {
            statistics = luminanceStatistics(whole);
        }
    }
    ToneMeasurements fresh;
    ToneMeasurements& measurements = of_cache ? tone_measurements_ : fresh;
    if (request.key_histogram)
        measurements.keyTo(request.key_histogram);
    const ToneCurve curve = chooseToneCurve(s, statistics, whole, balance, measurements, &progress);

    if (factor > 1 && !collapsed) {
        toneMapAndReduce(curve, balance, input, out, factor, request.histogram_bins, histogram, gamma, space, &progress,
                         origin);
    } else {
        if (&input != &out)
            out = input;
        if (balance)
            convertImage(*balance, out);
        applyToneCurve(curve, out, &progress, origin);
        histogram.accumulate(out, request.histogram_bins, 1.0);
        if (gamma)
            applyDisplayGamma(out, space);
    }
}

namespace {

// Stage results are kept while together they hold at most this many images of the source's
// size, and each only while it takes at most half the memory still free; the earliest stage
// goes first. Recomputing the white balance is cheap, so its result is never kept, nor is the
// last stage's, which is the effect cache itself.
constexpr std::size_t STAGE_CACHE_IMAGES = 2;

std::size_t imageBytes(const Image& image) {
    return image.numPixels() * sizeof(Colour3f);
}

std::size_t freeMemoryBytes() {
#if defined(_SC_AVPHYS_PAGES) && defined(_SC_PAGESIZE)
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page_size > 0)
        return static_cast<std::size_t>(pages) * static_cast<std::size_t>(page_size);
#endif
    return static_cast<std::size_t>(-1);
}

}  // namespace

std::size_t ProcessingSession::stageCacheBytes() const {
    std::size_t bytes = 0;
    for (const StageResult& kept : stage_results_)
        bytes += imageBytes(kept.image);
    return bytes;
}

bool ProcessingSession::runChainFromKeptStages(const ProcessingSettings& s, int factor, TaskProgress& progress,
                                               const LogSink& log) {
    // Results that no longer hold go, and with them every later one (a later stage's result
    // holds only where the earlier stages' settings are unchanged too).
    std::size_t holding = 0;
    while (holding < stage_results_.size() && stage_results_[holding].supersample_factor == factor &&
           sameUpToStage(stage_results_[holding].settings, s, stage_results_[holding].stage))
        ++holding;
    stage_results_.resize(holding);

    PassStage first = PassStage::WhiteBalance;
    if (stage_results_.empty()) {
        effect_cache_ = source_;
    } else {
        effect_cache_ = stage_results_.back().image;
        first = static_cast<PassStage>(static_cast<int>(stage_results_.back().stage) + 1);
    }
    PassStage last = PassStage::WhiteBalance;
    for (int i = 0; i < static_cast<int>(PassStage::ToneMap); ++i)
        if (stageEnabled(s, static_cast<PassStage>(i)))
            last = static_cast<PassStage>(i);
    return runEffectChain(s, factor, effect_cache_, progress, log, bloom_, first,
                          [&](PassStage stage, const Image& image) {
                              stages_run_.push_back(stage);
                              if (stage != PassStage::WhiteBalance && stage != last)
                                  keepStageResult(stage, image, s, factor);
                          });
}

void ProcessingSession::keepStageResult(PassStage stage, const Image& image, const ProcessingSettings& s, int factor) {
    const std::size_t bytes = imageBytes(image);
    const std::size_t budget = STAGE_CACHE_IMAGES * imageBytes(source_);
    if (bytes > budget || bytes > freeMemoryBytes() / 2)
        return;
    std::size_t total = stageCacheBytes();
    while (total + bytes > budget && !stage_results_.empty()) {
        total -= imageBytes(stage_results_.front().image);
        stage_results_.erase(stage_results_.begin());
    }
    stage_results_.push_back(StageResult{stage, s, factor, image});
}

bool ProcessingSession::hasEffectCache() const {
    return cache_is_balanced_source_ || (effect_cache_.getWidth() != 0 && effect_cache_.getHeight() != 0);
}

Image ProcessingSession::effectResult() const {
    if (!cache_is_balanced_source_)
        return effect_cache_;
    Image balanced = source_;
    convertImage(cache_balance_, balanced);
    return balanced;
}

void ProcessingSession::takeSourceInto(Image& image) {
    if (mode_ == Mode::SinglePass)
        image = std::move(source_);  // the one image-sized buffer of the pass
    else
        image = source_;
}

bool ProcessingSession::guarded(TaskProgress& progress, const LogSink& log, const std::function<void()>& pass) {
    try {
        pass();
        return true;
    } catch (const PassCancelled&) {
        // Not a failure: the caller asked for it. What the pass had half made goes; an effect
        // cache it had finished, and the stage results kept before it, stay for the next pass.
        progress.finish();
        result_ = Image();
        // A tone mapper stopped while measuring (the local one's grid) leaves half-made
        // measurements; they are cheap to make again.
        tone_measurements_.reset();
        if (cache_unfinished_) {
            effect_cache_ = Image();
            cache_is_balanced_source_ = false;
            cache_statistics_.reset();
            cache_unfinished_ = false;
        }
        throw;
    } catch (const std::bad_alloc&) {
        log("Not enough memory to process the image; try a smaller effect radius or close other programs.");
    } catch (const std::exception& e) {
        log(std::string("Processing failed: ") + e.what());
    }
    // A stage may have stopped halfway: leave nothing that looks like a finished result, and
    // drop the cache so the next pass starts again from the source.
    progress.finish();
    result_ = Image();
    effect_cache_ = Image();
    stage_results_.clear();
    cache_is_balanced_source_ = false;
    cache_unfinished_ = false;
    cache_statistics_.reset();
    tone_measurements_.reset();
    return false;
}

}  // namespace pellax

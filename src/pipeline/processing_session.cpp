#include "pipeline/processing_session.h"

#include <cmath>
#include <exception>
#include <new>
#include <utility>

#include "colour/white_balance.h"
#include "core/image.h"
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
    cache_is_balanced_source_ = false;
    cache_statistics_.reset();
    tone_measurements_.reset();
}

bool ProcessingSession::runPass(const PassRequest& request, TaskProgress& progress, const LogSink& log) {
    const ProcessingSettings& s = request.settings;
    const int factor = request.supersample_factor;
    return guarded(progress, log, [&] {
        Image& result = result_;
        bool tonemap_only = request.tonemap_only && mode_ == Mode::KeepCache;
        if (!hasEffectCache())
            tonemap_only = false;  // no cache to start from
        if (workingSpaceOf(s) != workingSpaceOf(cache_settings_))
            tonemap_only = false;  // the cache is in another RGB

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
                // holds the source, the new cache and the small result.
                cache_is_balanced_source_ = false;
                effect_cache_ = source_;
                collapsed = runEffectChain(s, factor, effect_cache_, progress, log, bloom_);
                tonemap_input = &effect_cache_;
            }
        } else {
            takeSourceInto(result);
            collapsed = runEffectChain(s, factor, result, progress, log, bloom_);
            cache_settings_ = s;
            cache_supersample_factor_ = factor;
        }
        const WhiteBalance* balance = tonemap_input == &source_ ? &cache_balance_ : nullptr;
        result_settings_ = cache_settings_;
        for (const Parameter& parameter : parameterTable()) {
            if (parameter.pass == ParameterPass::ToneMap)
                parameter.set(result_settings_, parameter.get(s));
        }
        result_settings_.colour = s.colour;

        if (s.tone_mapper == ToneMapperKind::OcioView) {
            reduceAndView(*tonemap_input, balance, collapsed ? 1 : factor, result,
                          colour_.view(s.colour), request.histogram_bins, histogram_);
            result_encoded_ = true;
            return;
        }
        const OutputSpace space = s.colour.output_space;
        const bool gamma = display_gamma_ || space != OutputSpace::Untagged;
        result_encoded_ = gamma;

        // The statistics Reinhard and linear key to are kept with the cache: a tone-map-only
        // pass reads the cache once, to map it. The other mappers measure what they need.
        LuminanceStatistics statistics;
        if (keysToMeanLuminance(s.tone_mapper)) {
            if (tonemap_input != &result) {
                if (!cache_statistics_)
                    cache_statistics_ = luminanceStatistics(*tonemap_input, balance);
                statistics = *cache_statistics_;
            } else {
                statistics = luminanceStatistics(result);
            }
        }
        ToneMeasurements fresh;
        ToneMeasurements& measurements = tonemap_input != &result ? tone_measurements_ : fresh;
        const ToneCurve curve = chooseToneCurve(s, statistics, *tonemap_input, balance, measurements, &progress);

        if (factor > 1 && !collapsed) {
            toneMapAndReduce(curve, balance, *tonemap_input, result, factor, request.histogram_bins,
                             histogram_, gamma, space);
        } else {
            if (tonemap_input != &result)
                result = *tonemap_input;
            if (balance)
                convertImage(*balance, result);
            applyToneCurve(curve, result);
            histogram_.accumulate(result, request.histogram_bins, 1.0);
            if (gamma)
                applyDisplayGamma(result, space);
        }
    });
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
    cache_is_balanced_source_ = false;
    cache_statistics_.reset();
    tone_measurements_.reset();
    return false;
}

}  // namespace pellax

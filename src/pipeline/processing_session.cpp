#include "pipeline/processing_session.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <vector>

#include <omp.h>

#include "filters/chromatic_aberration.h"
#include "filters/diffraction_bloom.h"
#include "filters/gaussian.h"
#include "filters/glare.h"
#include "colour/output_space.h"
#include "filters/noise_filters.h"
#include "image/display_gamma.h"
#include "image/histogram.h"
#include "image/histogram_thread_counts.h"
#include "image/image.h"
#include "image/number_text.h"
#include "image/supersample_rows.h"
#include "image/task_progress.h"
#include "image/timing.h"
#include "pipeline/parameters.h"
#include "pipeline/tone_mappers.h"
#include "pipeline/white_balance.h"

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

// Display gamma of n pixels in place: the output space's transfer (the plain gamma when
// untagged).
void applyDisplayGamma(Colour3f* p, std::size_t n, OutputSpace space) {
    if (space != OutputSpace::Untagged) {
        encodeTransfer(space, &p->r, 3 * n);
        return;
    }
    for (std::size_t x = 0; x < n; ++x)
        p[x] = Colour3f(displayGamma(p[x].r), displayGamma(p[x].g), displayGamma(p[x].b));
}

// Display gamma of a whole image, spread over threads.
void applyDisplayGamma(Image& image, OutputSpace space) {
    const int height = image.getHeight();
#pragma omp parallel for schedule(static)
    for (int y = 0; y < height; ++y)
        applyDisplayGamma(image.row(y), static_cast<std::size_t>(image.getWidth()), space);
}

// The space the white balance ends in: the output space's linear RGB, except through an
// OCIO view, which starts from the working RGB the config's transforms are made for.
OutputSpace workingSpaceOf(const ProcessingSettings& s) {
    return s.tone_mapper == ToneMapperKind::OcioView ? OutputSpace::Untagged : s.colour.output_space;
}

ColourSpaceConverter whiteBalanceOf(const ProcessingSettings& s) {
    const OutputSpace space = workingSpaceOf(s);
    if (space == OutputSpace::Untagged || space == OutputSpace::Srgb)
        return ColourSpaceConverter(s.whitepoint_x, s.whitepoint_y);
    return ColourSpaceConverter(s.whitepoint_x, s.whitepoint_y, xyzToOutputRgb(space).m);
}

// Tone maps `input`, reduces its supersamples while counting the histogram, and applies the
// display gamma; the output-resolution result goes to `display` (which may be `input`).
//
// The result is that of tone mapping the whole image, then Image::reduceSupersamples, then
// the display gamma of every value, bit for bit: every sum runs in the same order (source row j outer, column i
// inner, from 0), with the same weight, and the means are counted with the histogram's own
// binning. But each output row is made from its own factor source rows, tone-mapped one at
// a time into a small buffer, so the full-resolution tone-mapped image is never stored: a
// tone-map-only pass reads the cache once more after the tone mapper's look at it, and
// writes only the small result, into the result buffer kept from the previous pass.
void toneMapAndReduce(const ToneCurve& curve, const ColourSpaceConverter* balance, const Image& input, Image& display,
                      int factor, int bins, ImageHistogram& histogram, bool gamma, OutputSpace space) {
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
            curve.apply(mapped, mapped, used_width);
        } else {
            curve.apply(input.row(r), mapped, used_width);
        }
    };
    // One output row: its f source rows mapped into the thread's buffers, reduced, the display
    // gamma applied. Every source row is read before the output row is written.
    auto reduceRow = [&](int y, int t) {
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

    // In place, output row y lies at pixel y * out_width, inside source row y / f, which only
    // output rows up to y / f^2 read. Once rows 0 .. lo - 1 are done, rows lo .. f^2 lo - 1
    // overwrite nothing still to be read, so they run in parallel: bands that grow f^2 times,
    // after row 0 on its own. Apart, the rows form one band.
    const long long growth = in_place ? static_cast<long long>(f) * static_cast<long long>(f) : 0;
    int lo = 0;
    int hi = in_place ? std::min(1, out_height) : out_height;
    while (lo < out_height) {
#pragma omp parallel num_threads(threads)
        {
            const int t = omp_get_thread_num();
#pragma omp for schedule(static)
            for (int y = lo; y < hi; ++y)
                reduceRow(y, t);
        }
        lo = hi;
        hi = static_cast<int>(std::min<long long>(std::max<long long>(static_cast<long long>(hi) * growth, hi + 1),
                                                  out_height));
    }

    counts.merge();

    if (in_place)
        display.keepLeadingPixels(out_width, out_height);
}

// Runs the effect chain in `display`, which holds the source's samples (the effect cache, or
// the source's own buffer in a single pass). Returns whether the image was collapsed to
// output resolution for the diffraction bloom.
bool runEffectChain(const ProcessingSettings& s, Image& display, TaskProgress& progress,
                    const LogSink& log, std::unique_ptr<DiffractionBloom>& bloom) {
    const ColourSpaceConverter converter = whiteBalanceOf(s);
    convertImage(converter, display);

    // Second image-sized buffer: a noise filter reads the neighbours of the unfiltered image
    // while it writes the filtered one.
    if (s.noise_filter == NoiseFilterKind::Chiu) {
        const Image copy = display;
        chiuFilter(copy, display, s.chiu_radius, s.chiu_include_centre);
    }
    if (s.noise_filter == NoiseFilterKind::Median) {
        const Image copy = display;
        medianFilter(copy, display, s.median_kernel_size);
    }
    if (s.noise_filter == NoiseFilterKind::Oog) {
        const Image copy = display;
        oogFilter(copy, display, s.oog_threshold);
    }

    // Second image-sized buffer: the glare image, blended into the picture afterwards.
    if (s.glare_enabled) {
        const float radius = largerSide(display) * s.glare_radius;
        Image glare = display;
        cameraGlare(display, glare, s.glare_directions, radius);
        blend(display, glare, s.glare_weight);
    }

    // Second image-sized buffer: the shifted channels read the unshifted picture.
    if (s.ca_enabled) {
        Image shifted = display;
        chromaticAberration(display, shifted, s.ca_amount);
        display = std::move(shifted);
    }

    // Second image-sized buffer: the blurred image, blended into the picture afterwards.
    if (s.bloom == BloomKind::Gaussian) {
        const double start = currentTimeSeconds();
        Image blurred = display;
        blurred.zero();
        gaussianBlur(display, blurred, largerSide(display) * s.gaussian_radius);
        blend(display, blurred, s.gaussian_weight);
        log("Gaussian filter took " + toString(currentTimeSeconds() - start) + " seconds.");
    }

    if (!bloom)
        bloom = std::make_unique<DiffractionBloom>();

    if (s.bloom != BloomKind::Diffraction) {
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

    // The convolution replaces the picture in place (its transforms need memory of their own,
    // but no second image).
    const double start = currentTimeSeconds();
    progress.start("Computing Bloom", bloom->numProgressSteps(display));
    bloom->apply(display, display, &progress);
    progress.finish();
    log("Diffraction filter took " + toString(currentTimeSeconds() - start) + " seconds.");
    return collapsed;
}

// The effect chain's result at output resolution: the supersamples box-averaged (without
// the clamping of the display reduction), unless the chain already collapsed them.
void averageSupersamples(Image& image, int factor, bool collapsed) {
    if (factor > 1 && !collapsed)
        image.downsample(factor);
}

// The effect chain's result through the OCIO view, at output resolution. The view takes
// scene-linear light, so each output pixel is first the plain mean of its f x f samples (no
// clamping, the order of Image::downsample), white-balanced as read when `balance` is set;
// each band of output rows is averaged, viewed and counted in the histogram, on every thread.
void reduceAndView(const Image& input, const ColourSpaceConverter* balance, int f, Image& display,
                   const ColourManagement::ViewFunction& view, int bins, ImageHistogram& histogram) {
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
    counts.merge();
    if (&out == &reduced)
        display = std::move(reduced);
}

}  // namespace

ProcessingSession::ProcessingSession(Mode mode) : mode_(mode) {}

bool ProcessingSession::runSceneLinearPass(const ProcessingSettings& s, TaskProgress& progress, const LogSink& log) {
    return guarded(progress, log, [&] {
        takeSourceInto(display_);
        const bool collapsed = runEffectChain(s, display_, progress, log, bloom_);
        cache_statistics_.reset();
        cache_is_balanced_source_ = false;
        if (mode_ == Mode::KeepCache)
            filtered_ = display_;
        cache_settings_ = s;
        result_settings_ = s;
        averageSupersamples(display_, s.supersample_factor, collapsed);
    });
}

Image ProcessingSession::sceneLinearCache() const {
    Image linear = effectResult();
    // The cache was made after the supersamples had been reduced for the bloom when its
    // width differs from the source's.
    averageSupersamples(linear, cache_settings_.supersample_factor, linear.getWidth() != source_.getWidth());
    return linear;
}

ProcessingSession::~ProcessingSession() = default;

void ProcessingSession::setSource(Image source) {
    source_ = std::move(source);
    filtered_ = Image();
    cache_is_balanced_source_ = false;
    cache_statistics_.reset();
}

bool ProcessingSession::runPass(const ProcessingSettings& s, TaskProgress& progress, const LogSink& log) {
    return guarded(progress, log, [&] {
        Image& display = display_;
        bool tonemap_only = s.tonemap_only && mode_ == Mode::KeepCache;
        if (!hasEffectCache())
            tonemap_only = false;  // no cache to start from
        if (workingSpaceOf(s) != workingSpaceOf(cache_settings_))
            tonemap_only = false;  // the cache is in another RGB

        // Tone mapping reads the effect chain's result where it lies: the cache (also right
        // after a full pass made it), the source itself when the chain is the white balance
        // alone, or the working image of a single pass. `balance` is set when the white
        // balance is still to be applied to what it reads.
        bool collapsed = false;
        const Image* tonemap_input = &display;
        if (tonemap_only) {
            tonemap_input = cache_is_balanced_source_ ? &source_ : &filtered_;
            // The cache was made after the supersamples had been reduced for the bloom.
            collapsed = !cache_is_balanced_source_ && filtered_.getWidth() != source_.getWidth();
        } else if (mode_ == Mode::KeepCache) {
            filtered_ = Image();
            cache_statistics_.reset();
            cache_settings_ = s;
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
                filtered_ = source_;
                collapsed = runEffectChain(s, filtered_, progress, log, bloom_);
                tonemap_input = &filtered_;
            }
        } else {
            takeSourceInto(display);
            collapsed = runEffectChain(s, display, progress, log, bloom_);
            cache_settings_ = s;
        }
        const ColourSpaceConverter* balance = tonemap_input == &source_ ? &cache_balance_ : nullptr;
        result_settings_ = cache_settings_;
        for (const Parameter& parameter : parameterTable()) {
            if (isToneMappingParameter(parameter))
                parameter.set(result_settings_, parameter.get(s));
        }
        result_settings_.tonemap_only = tonemap_only;
        result_settings_.histogram_bins = s.histogram_bins;
        result_settings_.colour = s.colour;

        if (s.tone_mapper == ToneMapperKind::OcioView) {
            reduceAndView(*tonemap_input, balance, collapsed ? 1 : s.supersample_factor, display,
                          colour_.view(s.colour), s.histogram_bins, histogram_);
            result_encoded_ = true;
            return;
        }
        const OutputSpace space = s.colour.output_space;
        const bool gamma = display_gamma_ || space != OutputSpace::Untagged;
        result_encoded_ = gamma;

        // The statistics the tone mappers key to are kept with the cache: a tone-map-only pass
        // reads the cache once, to map it.
        LuminanceStatistics statistics;
        if (tonemap_input != &display) {
            if (!cache_statistics_)
                cache_statistics_ = luminanceStatistics(*tonemap_input, balance);
            statistics = *cache_statistics_;
        } else {
            statistics = luminanceStatistics(display);
        }
        ToneCurve curve = ToneCurve::identity();
        if (s.tone_mapper == ToneMapperKind::Reinhard)
            curve = ReinhardToneMapper(std::pow(2.0f, s.reinhard_prescale), std::pow(2.0f, s.reinhard_postscale),
                                       s.reinhard_burn)
                        .prepare(statistics);
        else if (s.tone_mapper == ToneMapperKind::Linear)
            curve = LinearToneMapper(s.linear_exposure, s.linear_contrast).prepare(statistics);

        if (s.supersample_factor > 1 && !collapsed) {
            toneMapAndReduce(curve, balance, *tonemap_input, display, s.supersample_factor, s.histogram_bins,
                             histogram_, gamma, space);
        } else {
            if (tonemap_input != &display)
                display = *tonemap_input;
            if (balance)
                convertImage(*balance, display);
            applyToneCurve(curve, display);
            histogram_.accumulate(display, s.histogram_bins, 1.0);
            if (gamma)
                applyDisplayGamma(display, space);
        }
    });
}

bool ProcessingSession::hasEffects(const ProcessingSettings& s) {
    return s.noise_filter != NoiseFilterKind::None || s.glare_enabled || s.ca_enabled || s.bloom != BloomKind::None;
}

bool ProcessingSession::hasEffectCache() const {
    return cache_is_balanced_source_ || (filtered_.getWidth() != 0 && filtered_.getHeight() != 0);
}

Image ProcessingSession::effectResult() const {
    if (!cache_is_balanced_source_)
        return filtered_;
    Image balanced = source_;
    convertImage(cache_balance_, balanced);
    return balanced;
}

void ProcessingSession::takeSourceInto(Image& display) {
    if (mode_ == Mode::SinglePass)
        display = std::move(source_);  // the one image-sized buffer of the pass
    else
        display = source_;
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
    display_ = Image();
    filtered_ = Image();
    cache_is_balanced_source_ = false;
    cache_statistics_.reset();
    return false;
}

}  // namespace pellax

/*
 * Builds the tone curve that the settings select, with ToneMeasurements caching the costly
 * measurements of the effect result between calls. The histogram and the bilateral grid are made
 * on first request and kept until reset. keyTo can supply an outside histogram instead, and the
 * grid is dropped whenever the key changes because its cells follow the histogram's range.
 * Reinhard and linear use the given luminance statistics, the display mapper measures nothing, and
 * OcioView gets the identity curve.
 */
#include "pipeline/tone_mapper_choice.h"

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/image.h"
#include "pipeline/tone_mapper_adaptive.h"
#include "pipeline/tone_mapper_filmic.h"
#include "pipeline/tone_mapper_local.h"

namespace pellax {

void ToneMeasurements::reset() {
    histogram_.reset();
    key_.reset();
    grid_.reset();
}

void ToneMeasurements::keyTo(std::shared_ptr<const LogLuminanceHistogram> histogram) {
    if (histogram == key_)
        return;
    key_ = std::move(histogram);
    grid_.reset();  // its range of cells follows the histogram
    // A null key clears the histogram, so the next request measures the image itself.
    if (key_)
        histogram_ = *key_;
    else
        histogram_.reset();
}

const LogLuminanceHistogram& ToneMeasurements::histogram(const Image& image, const WhiteBalance* balance) {
    // A histogram taken from keyTo is returned as is, without measuring this image.
    if (!histogram_)
        histogram_ = measureLogLuminance(image, balance);
    return *histogram_;
}

std::shared_ptr<const BilateralGrid> ToneMeasurements::grid(const Image& image, const WhiteBalance* balance,
                                                            const TaskProgress* progress) {
    if (!grid_) {
        // One read of the image measures both: the histogram keeps every pixel's logarithm
        // for the grid, which needs the histogram's range before it can place them.
        std::vector<float> logs(static_cast<std::size_t>(image.getWidth()) *
                                static_cast<std::size_t>(image.getHeight()));
        LogLuminanceHistogram measured = measureLogLuminance(image, balance, logs.data());
        // A keyed histogram keeps priority over the measured one, so the grid places this image's
        // logarithms within the key's range.
        if (!histogram_)
            histogram_ = std::move(measured);
        grid_ = std::make_shared<const BilateralGrid>(logs.data(), image.getWidth(), image.getHeight(), *histogram_,
                                                      progress);
    }
    return grid_;
}

ToneCurve chooseToneCurve(const ProcessingSettings& s, const LuminanceStatistics& statistics, const Image& image,
                          const WhiteBalance* balance, ToneMeasurements& measurements, const TaskProgress* progress) {
    switch (s.tone_mapper) {
    case ToneMapperKind::Reinhard:
        // Prescale and postscale are in stops; 2 raised to each gives the factor, so 1 becomes 2.
        return ReinhardToneMapper(std::pow(2.0f, s.reinhard_prescale), std::pow(2.0f, s.reinhard_postscale),
                                  s.reinhard_burn)
            .prepare(statistics);
    case ToneMapperKind::Linear:
        return LinearToneMapper(s.linear_exposure, s.linear_contrast).prepare(statistics);
    case ToneMapperKind::Local: {
        // The grid is asked for first, so its single read of the image also fills the histogram
        // used next.
        auto grid = measurements.grid(image, balance, progress);
        return LocalToneMapper(s.local_exposure, s.local_range, s.local_detail, s.local_saturation)
            .prepare(std::move(grid), measurements.histogram(image, balance));
    }
    case ToneMapperKind::Adaptive: {
        DisplayModel display;
        display.peak = s.adaptive_peak;
        display.black = s.adaptive_black;
        display.ambient = s.adaptive_ambient;
        return AdaptiveToneMapper(display).prepare(measurements.histogram(image, balance));
    }
    case ToneMapperKind::Filmic:
        return FilmicToneMapper(s.filmic_exposure, s.filmic_contrast, s.filmic_black, s.filmic_white)
            .prepare(measurements.histogram(image, balance));
    case ToneMapperKind::Display:
        return DisplayToneMapper(s.display_exposure, s.display_gamma).prepare();
    case ToneMapperKind::OcioView:
        // The session applies the config's view in place of a curve.
        break;
    }
    // Reached for OcioView, whose curve stays the identity.
    return ToneCurve::identity();
}

}  // namespace pellax

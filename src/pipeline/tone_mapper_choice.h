#pragma once

#include <memory>
#include <optional>

#include "pipeline/log_luminance.h"
#include "pipeline/processing_settings.h"
#include "pipeline/tone_mappers.h"

namespace pellax {

class BilateralGrid;
class TaskProgress;
class WhiteBalance;
class Image;

// What the local, adaptive and filmic tone mappers measure of an effect result (the
// log-luminance histogram, the local mapper's base layer), each made the first time a mapper
// asks and then kept, so that moving one of their sliders maps the cache without measuring
// it again. Reset it whenever the effect result changes.
class ToneMeasurements {
public:
    void reset();
    // Takes the histogram as measured elsewhere, of the larger picture a reduced one stands
    // for (the viewer's preview), so that the mappers key as they do on that picture. The
    // same histogram again changes nothing.
    void keyTo(std::shared_ptr<const LogLuminanceHistogram> histogram);
    const LogLuminanceHistogram& histogram(const Image& image, const WhiteBalance* balance);
    // `progress` lets a cancelled pass stop the grid's making (PassCancelled).
    std::shared_ptr<const BilateralGrid> grid(const Image& image, const WhiteBalance* balance,
                                              const TaskProgress* progress = nullptr);

private:
    std::optional<LogLuminanceHistogram> histogram_;
    std::shared_ptr<const LogLuminanceHistogram> key_;
    std::shared_ptr<const BilateralGrid> grid_;
};

// Whether the mapper keys to the mean and largest luminance (LuminanceStatistics); the
// others measure what they need through ToneMeasurements.
inline bool keysToMeanLuminance(ToneMapperKind kind) {
    return kind == ToneMapperKind::Reinhard || kind == ToneMapperKind::Linear;
}

// The transfer that encodes the tone mapper's result: the output space's, except that the
// display view encodes an untagged output with the sRGB curve (as HDR viewers show
// scene-linear files) rather than the plain 2.2 gamma.
inline OutputSpace displayTransferSpace(const ProcessingSettings& s) {
    if (s.tone_mapper == ToneMapperKind::Display && s.colour.output_space == OutputSpace::Untagged)
        return OutputSpace::Srgb;
    return s.colour.output_space;
}

// The curve of the tone mapper the settings choose, for `image` (the effect result, white
// balanced by `balance` when given), whose mean and largest luminance are `statistics`. A
// cancelled `progress` stops the local mapper's measuring with PassCancelled.
ToneCurve chooseToneCurve(const ProcessingSettings& settings, const LuminanceStatistics& statistics, const Image& image,
                          const WhiteBalance* balance, ToneMeasurements& measurements,
                          const TaskProgress* progress = nullptr);

}  // namespace pellax

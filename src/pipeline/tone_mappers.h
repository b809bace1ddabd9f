#pragma once

#include <cstddef>
#include <memory>

#include "core/colour.h"

namespace pellax {

class WhiteBalance;
class Image;
class TaskProgress;

// A tone mapper's per-pixel work once it has looked at the whole image (the operators of
// tone_mapper_local.h, tone_mapper_adaptive.h, tone_mapper_filmic.h). The n pixels lie in
// pixel row `row` of the image from `column` on; only a positional operator uses them.
class ToneOperator {
public:
    virtual ~ToneOperator() = default;
    virtual void mapRow(const Colour3f* in, Colour3f* out, std::size_t n, int row, int column) const = 0;
    // Whether a pixel's result depends on where it lies (a local operator).
    virtual bool positional() const { return false; }
};

// The per-pixel half of a tone mapper, fixed by the mapper's look at one whole image (its
// average and, for Reinhard, its largest luminance). Applying the curve to every pixel of
// that image, in any pieces and any order, tone-maps it; the pass uses this to map the cache
// piece by piece while it reduces the supersamples.
class ToneCurve {
public:
    // Leaves pixels unchanged (the mappers' early returns, or no tone mapping at all).
    static ToneCurve identity() { return ToneCurve(); }
    static ToneCurve linearScale(float k);
    static ToneCurve linearPower(float k, float contrast);
    // Scale by s, then Reinhard's operator with u = 1 / white^2 and the post-scale.
    static ToneCurve reinhard(float s, float u, float post_scale);
    // Scale by k, then each positive component raised to the exponent (zero and negatives
    // as the scale leaves them).
    static ToneCurve scaledPower(float k, float exponent);
    static ToneCurve of(std::shared_ptr<const ToneOperator> op);

    bool isIdentity() const { return kind == Kind::Identity; }
    // Maps n pixels from `in` to `out`; the two may be the same array. Serial.
    void apply(const Colour3f* in, Colour3f* out, std::size_t n) const { applyRow(in, out, n, 0, 0); }
    // The same for n pixels of row `row` of the image, from `column` on.
    void applyRow(const Colour3f* in, Colour3f* out, std::size_t n, int row, int column = 0) const;
    bool positional() const { return op_ && op_->positional(); }

private:
    enum class Kind { Identity, LinearScale, LinearPower, Reinhard, ScaledPower, Operator };
    Kind kind = Kind::Identity;
    float factor = 1.0f;                 // k (linear) or the pre-mapping scale s (Reinhard)
    float contrast = 1.0f;               // linear power, scaled power
    float inverse_white_squared = 0.0f;  // Reinhard u
    float post_scale = 1.0f;             // Reinhard
    std::shared_ptr<const ToneOperator> op_;
};

// Where pixel (0, 0) of an image lies in the picture a curve was prepared for: a crop of it
// is mapped as the same pixels of the whole would be.
struct PixelOrigin {
    int x = 0;
    int y = 0;
};

// Applies the curve to every pixel of the image in place, spread over threads. With
// `progress`, a cancelled pass stops between rows (PassCancelled, after the threads).
void applyToneCurve(const ToneCurve& curve, Image& image, TaskProgress* progress = nullptr, PixelOrigin origin = {});

// The statistics the tone mappers key to: the mean luminance of the image (rows summed in
// double, NaN for an image without a finite luminance) and its largest finite luminance (at
// least 0). NaN and infinite luminances are left out of both. The mean is the plain one
// unless a few pixels lie far above the rest: each luminance counts as at most 2^16 times
// the top of the octave that 99.9 % of the magnitudes stay within (and at least minus it),
// so that a handful of stray pixels cannot set the exposure of the whole picture.
struct LuminanceStatistics {
    float average = 0.0f;
    float largest = 0.0f;
};
// With `balance`, of the image as that white balance makes it (convertImage), without
// changing or copying it.
LuminanceStatistics luminanceStatistics(const Image& image, const WhiteBalance* balance = nullptr);

// Scales the image so that its average luminance sits at the key, then applies a power for
// contrast.
class LinearToneMapper {
public:
    LinearToneMapper(float exposure_stops, float contrast_exponent)
        : exposure(exposure_stops), contrast(contrast_exponent) {}
    // The curve that maps this image, or an image with these statistics.
    ToneCurve prepare(const Image& image) const;
    ToneCurve prepare(const LuminanceStatistics& statistics) const;

private:
    float exposure;  // stops: the scale is 2^exposure
    float contrast;  // exponent; 1 means none
};

// The display view, as HDR viewers show a picture by default: no statistics, so twice the
// light shows twice as bright; the scene-linear values times 2^exposure, each positive
// component raised to 1 / gamma, before the output's transfer (the sRGB curve when the
// output is untagged, see displayTransferSpace).
class DisplayToneMapper {
public:
    DisplayToneMapper(float exposure_stops, float gamma) : exposure_(exposure_stops), gamma_(gamma) {}
    ToneCurve prepare() const;

private:
    float exposure_;
    float gamma_;
};

// Reinhard's global operator, keyed to the image's average luminance, with a white point at
// `burn` times the key.
class ReinhardToneMapper {
public:
    ReinhardToneMapper(float pre_scale, float post_scale, float burn_factor)
        : pre_scale_(pre_scale), post_scale_(post_scale), burn_(burn_factor) {}
    // The curve that maps this image, or an image with these statistics.
    ToneCurve prepare(const Image& image) const;
    ToneCurve prepare(const LuminanceStatistics& statistics) const;

private:
    float pre_scale_;
    float post_scale_;
    float burn_;
};

}  // namespace pellax

#pragma once

class Image;

// Compresses the linear HDR image in place into the displayable range, keyed to the image's
// average luminance.
class ToneMapper {
public:
    virtual ~ToneMapper() = default;
    virtual void toneMapImage(Image& image) = 0;
    virtual void toneMap(Image& image) = 0;
};

class LinearToneMapper : public ToneMapper {
public:
    LinearToneMapper(float exposure_stops, float contrast_exponent)
        : exposure(exposure_stops), contrast(contrast_exponent) {}
    void toneMapImage(Image& image) override;
    void toneMap(Image& image) override;

private:
    float exposure;  // stops: the scale is 2^exposure
    float contrast;  // exponent; 1 means none
};

class ReinhardToneMapper : public ToneMapper {
public:
    ReinhardToneMapper(float pre_scale, float post_scale, float burn_factor)
        : preScale(pre_scale), postScale(post_scale), burn(burn_factor) {}
    void toneMapImage(Image& image) override;
    void toneMap(Image& image) override;

private:
    float preScale;
    float postScale;
    float burn;
};

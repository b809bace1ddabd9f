#pragma once

namespace pellax {

// The choices among mutually exclusive stages. Their values are the indices of the choices
// in the parameter table, and of the pages of the viewer's choicebooks.
enum class ToneMapperKind { Reinhard, Linear };
enum class NoiseFilterKind { None, Median, Chiu, Oog };
enum class BloomKind { None, Diffraction, Gaussian };

// The user's settings: every value of the parameter table, copied whole into the worker. A
// new record holds the table's defaults (parameters.h), which is where they are stated. What
// a pass needs besides is in its PassRequest (processing_session.h).
struct ProcessingSettings {
    ProcessingSettings();

    ToneMapperKind tone_mapper;
    float reinhard_prescale;
    float reinhard_postscale;
    float reinhard_burn;
    float linear_exposure;
    float linear_contrast;
    NoiseFilterKind noise_filter;
    int median_kernel_size;
    float chiu_radius;
    bool chiu_include_centre;
    float oog_threshold;
    bool ca_enabled;
    float ca_amount;
    BloomKind bloom;
    float gaussian_radius;
    float gaussian_weight;
    float diffraction_radius;
    bool collapse_supersamples;
    float whitepoint_x;
    float whitepoint_y;
    bool glare_enabled;
    int glare_directions;
    float glare_weight;
    float glare_radius;
};

}  // namespace pellax

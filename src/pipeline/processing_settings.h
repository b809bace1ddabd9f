#pragma once

#include "colour/colour_settings.h"

namespace pellax {

// The choices among mutually exclusive stages. The parameter table maps each option to its
// value (ParameterChoice::value), so these values say nothing about the order options are shown.
// Display: the scene-linear values times the user's exposure, with no statistics of the
// picture, then the output's transfer (the sRGB curve when untagged). OcioView: the
// OpenColorIO display/view transform of `colour` in place of tone mapping and gamma.
enum class ToneMapperKind { Reinhard, Linear, Local, Adaptive, Filmic, Display, OcioView };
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
    float local_exposure;
    float local_range;
    float local_detail;
    float local_saturation;
    float adaptive_peak;
    float adaptive_black;
    float adaptive_ambient;
    float filmic_exposure;
    float filmic_contrast;
    float filmic_black;
    float filmic_white;
    float display_exposure;
    float display_gamma;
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
    // Colour management: not in the parameter table (names of a config's spaces, not
    // numbers), so looks and the metadata of saved pictures leave it out.
    ColourSettings colour;
};

}  // namespace pellax

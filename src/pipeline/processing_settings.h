#pragma once

namespace pellax {

// Every control value one pass needs; copied whole into the worker. Defaults are the
// viewer's control defaults.
struct ProcessingSettings {
    bool tonemap_only = false;
    bool use_reinhard = true;
    float reinhard_prescale = 0.0f;
    float reinhard_postscale = 0.0f;
    float reinhard_burn = 6.0f;
    bool use_linear = false;
    float linear_exposure = 0.0f;
    float linear_contrast = 1.0f;
    bool median_filter = false;
    int median_kernel_size = 3;
    bool chiu_filter = false;
    float chiu_radius = 3.0f;
    bool chiu_include_centre = false;
    bool oog_filter = false;
    float oog_threshold = 1.1f;
    int supersample_factor = 1;
    bool ca_enabled = false;
    float ca_amount = 0.01f;
    bool gaussian_bloom = false;
    float gaussian_radius = 0.01f;
    float gaussian_weight = 0.1f;
    bool diffraction_bloom = false;
    float diffraction_radius = 0.8f;
    bool collapse_supersamples = true;
    float whitepoint_x = 1.0f / 3.0f;
    float whitepoint_y = 1.0f / 3.0f;
    bool glare_enabled = false;
    int glare_directions = 5;
    float glare_weight = 0.03f;
    float glare_radius = 0.03f;
    int histogram_bins = 100;
};

}  // namespace pellax

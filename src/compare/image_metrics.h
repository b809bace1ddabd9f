#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/pixel_region.h"

namespace pellax {

class Image;

// How far a picture is from a reference, over every RGB value of the pixels compared (three
// per pixel; the pictures hold no alpha), with A the picture and B the reference:
//   mae    = mean |A - B|
//   mse    = mean (A - B)^2
//   rmse   = sqrt(mse)
//   relmse = mean (A - B)^2 / (B^2 + 0.01)
//   psnr   = 10 log10(1 / mean (clip(A) - clip(B))^2), clip to [0, 1]
// Sums are taken in double. psnr is +infinity when the clipped values are equal.
// The values are taken as given: the front ends compare the files' values as stored
// (loadStoredImage, after the layer choice, before any colour conversion).
struct ImageMetrics {
    double mae = 0.0;
    double mse = 0.0;
    double rmse = 0.0;
    double relmse = 0.0;
    double psnr = 0.0;
    std::size_t values = 0;  // RGB values compared; 0 for an empty region (every metric NaN)
};

// The added term of relmse's denominator, which keeps it finite where the reference is black.
constexpr double RELMSE_EPSILON = 0.01;

// Two pictures that cannot be compared pixel by pixel; what() names both sizes.
class ImageSizeMismatch : public std::invalid_argument {
public:
    ImageSizeMismatch(int width, int height, int reference_width, int reference_height);
};

// Throws ImageSizeMismatch unless the two pictures have the same size.
void requireSameSize(const Image& picture, const Image& reference);

// Metrics of the whole pair. Throws ImageSizeMismatch.
ImageMetrics imageMetrics(const Image& picture, const Image& reference);
// Metrics of the pixels of `region` (cut to the pictures; what is left may be empty).
ImageMetrics imageMetrics(const Image& picture, const Image& reference, const PixelRegion& region);

// The metrics by name, in the order above: the keys of `pellax-cli compare --json` and of
// --fail-above.
struct NamedMetric {
    const char* key;
    double value;
};
std::vector<NamedMetric> namedMetrics(const ImageMetrics& metrics);
// "mae, mse, rmse, relmse, psnr"
std::string metricKeysText();

// A metric's value as shown: "%.6g", "inf" for +infinity, "nan" for NaN.
std::string metricValueText(double value);
// "mae: 0.0123", one line per metric, as the viewer's info panel and pellax-cli print them.
std::vector<std::string> imageMetricsLines(const ImageMetrics& metrics);

}  // namespace pellax

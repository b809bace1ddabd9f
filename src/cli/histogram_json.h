#pragma once

#include <string>

namespace pellax {

class ImageHistogram;

// The histogram of a pass as a JSON object: num_bins, bin_of_one, bin_of_minimum, markers and
// the three count lists.
std::string histogramToJson(const ImageHistogram& histogram);

}  // namespace pellax

#pragma once

#include <string>

namespace pellax {

class ImageHistogram;

// The histogram of a pass as a JSON object: numBins, binOfOne, binOfMinimum, markers and
// the three count lists.
std::string histogramToJson(const ImageHistogram& histogram);

}  // namespace pellax

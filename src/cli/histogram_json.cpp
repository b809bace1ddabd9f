/*
 * Turns a pass's histogram into one line of JSON with a trailing newline, for the histogram file.
 */
#include "cli/histogram_json.h"

#include <nlohmann/json.hpp>

#include "display/histogram.h"

namespace pellax {

std::string histogramToJson(const ImageHistogram& histogram) {
    // ordered_json keeps the keys in the order they are set below, not sorted.
    nlohmann::ordered_json json;
    json["numBins"] = histogram.num_bins;
    json["binOfOne"] = histogram.bin_of_one;
    json["binOfMinimum"] = histogram.bin_of_minimum;
    json["markers"] = histogram.markers;
    json["redCounts"] = histogram.red_counts;
    json["greenCounts"] = histogram.green_counts;
    json["blueCounts"] = histogram.blue_counts;
    return json.dump() + "\n";
}

}  // namespace pellax

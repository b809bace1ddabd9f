#include "cli/histogram_json.h"

#include <nlohmann/json.hpp>

#include "display/histogram.h"

namespace pellax {

std::string histogramToJson(const ImageHistogram& histogram) {
    nlohmann::ordered_json json;
    json["numBins"] = histogram.numBins;
    json["binOfOne"] = histogram.binOfOne;
    json["binOfMinimum"] = histogram.binOfMinimum;
    json["markers"] = histogram.markers;
    json["redCounts"] = histogram.redCounts;
    json["greenCounts"] = histogram.greenCounts;
    json["blueCounts"] = histogram.blueCounts;
    return json.dump() + "\n";
}

}  // namespace pellax

#pragma once

#include <vector>

#include "pipeline/tone_mappers.h"

namespace pellax {

struct LogLuminanceHistogram;

// The display the adaptive tone mapper fits its curve to: the luminance it shows for white
// and for black (cd/m^2), and the ambient illuminance (lux) whose reflection off the screen
// (REFLECTIVITY / pi of it) lifts both.
struct DisplayModel {
    static constexpr double REFLECTIVITY = 0.01;
    double peak = 100.0;
    double black = 0.5;
    double ambient = 100.0;

    double reflected() const;
    // The darkest and brightest luminance a viewer sees, log2.
    double lowestLog2() const;
    double highestLog2() const;
};

// Histogram adjustment with a linear contrast ceiling (Ward Larson, Rushmeier & Piatko,
// "A visibility matching tone reproduction operator for high dynamic range scenes", IEEE
// TVCG 1997): the display's log luminance follows the cumulative histogram of the scene's
// log luminance, so the luminances most pixels have get most of the display's range, but no
// bin may hold more than the count at which the curve's slope (display stops per scene
// stop) would exceed 1, so no contrast is exaggerated. A scene whose range fits the display
// is shown with slope 1, its top at the display's white.
class AdaptiveCurve {
public:
    static constexpr double BIN_STOPS = 0.25;   // width of the adjusted histogram's bins
    static constexpr double TAIL = 0.0005;      // share of pixels left out at either end
    static constexpr double TOLERANCE = 0.025;  // trimming stops below this share of the total

    AdaptiveCurve(const LogLuminanceHistogram& statistics, const DisplayModel& display);
    // The displayed luminance (log2) for a scene luminance (log2); monotone.
    double displayLog2(double scene_log2) const;
    // The value the pipeline carries for a scene luminance: the display's drive level in
    // [0, 1], linear in light, (displayed - lowest) / (peak - black).
    double driveLevel(double scene_luminance) const;

private:
    DisplayModel display_;
    double first_ = 0.0;              // scene log2 at the first bin's start
    std::vector<double> cumulative_;  // display log2 at each bin edge
};

class AdaptiveToneMapper {
public:
    explicit AdaptiveToneMapper(const DisplayModel& display) : display_(display) {}
    ToneCurve prepare(const LogLuminanceHistogram& statistics) const;

private:
    DisplayModel display_;
};

}  // namespace pellax

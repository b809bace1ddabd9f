/*
 * Builds a logarithmic false-colour heat map of luminance and paints CIE XYZ pictures with it.
 * falseColourScale chooses the stops, falseColour maps one luminance through them, and
 * falseColourImage applies that to every pixel's Y in parallel over rows. falseColourOfSource
 * downsamples the source first.
 */
#include "display/false_colour.h"

#include <cmath>

#include "core/image.h"
#include "core/parallel_for.h"

namespace pellax {

namespace {

// The ramp's colours, from the lowest stop to the highest.
constexpr Colour3f RAMP[] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {1, 1, 1}};
constexpr int RAMP_STOPS = sizeof RAMP / sizeof RAMP[0];

}  // namespace

FalseColourScale falseColourScale(std::optional<double> white_luminance) {
    FalseColourScale scale;
    // Only a positive, finite white luminance selects the absolute scale; nullopt, zero, negative,
    // NaN or infinite values give the relative one.
    scale.absolute = white_luminance.has_value() && *white_luminance > 0.0 && std::isfinite(*white_luminance);
    if (scale.absolute) {
        scale.luminance_scale = *white_luminance;
        scale.unit = "cd/m²";
        const char* const labels[RAMP_STOPS] = {"0.01", "0.1", "1", "10", "100", "1000", "10000"};
        for (int k = 0; k < RAMP_STOPS; ++k)
            scale.stops.push_back({std::pow(10.0, k - 2), RAMP[k], labels[k]});
    } else {
        scale.unit = "stops from middle grey";
        for (int k = 0; k < RAMP_STOPS; ++k) {
            // k = 0 .. 6 gives -6, -4, ..., +6 stops; k = 3 is MIDDLE_GREY itself, labelled "0"
            // without a plus.
            const int stops = 2 * k - 6;
            scale.stops.push_back(
                {MIDDLE_GREY * std::ldexp(1.0, stops), RAMP[k], (stops > 0 ? "+" : "") + std::to_string(stops)});
        }
    }
    return scale;
}

Colour3f falseColour(const FalseColourScale& scale, double luminance) {
    const std::vector<FalseColourStop>& stops = scale.stops;
    // The negated test also sends NaN and zero to the first colour.
    if (!(luminance > stops.front().luminance))
        return stops.front().colour;
    for (std::size_t k = 0; k + 1 < stops.size(); ++k) {
        const FalseColourStop& low = stops[k];
        const FalseColourStop& high = stops[k + 1];
        if (luminance >= high.luminance)
            continue;
        // For relative stops 0.18 and 0.72, luminance 0.36 gives t = ln 2 / ln 4 = 0.5: halfway
        // from green to yellow.
        const double t = std::log(luminance / low.luminance) / std::log(high.luminance / low.luminance);
        const auto mix = [t](float a, float b) {
            return static_cast<float>(a + t * (static_cast<double>(b) - a));
        };
        return Colour3f(mix(low.colour.r, high.colour.r), mix(low.colour.g, high.colour.g),
                        mix(low.colour.b, high.colour.b));
    }
    return stops.back().colour;
}

Image falseColourImage(const Image& xyz, const FalseColourScale& scale) {
    Image out(xyz.getWidth(), xyz.getHeight());
    const int width = xyz.getWidth();
    parallelForRows(xyz.getHeight(), [&](int y) {
        const Colour3f* in = xyz.row(y);
        Colour3f* o = out.row(y);
        // Y sits in the g channel of an XYZ Colour3f.
        for (int x = 0; x < width; ++x)
            o[x] = falseColour(scale, static_cast<double>(in[x].g) * scale.luminance_scale);
    });
    return out;
}

Image falseColourOfSource(Image xyz, int supersample_factor, std::optional<double> white_luminance) {
    xyz.downsample(supersample_factor);
    return falseColourImage(xyz, falseColourScale(white_luminance));
}

}  // namespace pellax

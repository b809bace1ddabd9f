#pragma once

#include "colour/colour_settings.h"
#include "core/rgb_image.h"

namespace pellax {

// What the viewer draws: the display bytes of a picture encoded in `space`, turned into the
// screen's own space in place. The screen is taken to be sRGB (no monitor profile is read):
// untagged and sRGB pictures are drawn as they are; Display P3 and Rec. 2020 ones are
// decoded by their transfer, taken from their primaries to sRGB's (the same D65 white),
// clipped to the sRGB gamut and encoded with the sRGB curve, each byte to its nearest.
// Saved pictures keep their own bytes. Parallel.
void convertToScreen(OutputSpace space, RgbImage& bytes);

}  // namespace pellax

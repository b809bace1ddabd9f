#pragma once

namespace pellax {

class Image;
struct Rgb16Image;

// 16-bit values of a gamma-corrected display image at full size, for 16-bit PNG files:
// each channel value v becomes trunc(v x 65535) saturated at 65535, NaN and negatives 0,
// the rule of the 8-bit Image::toDisplayImage at zoom 1 with 65535 for 255 (see quantise.h).
void toDisplayImage16(const Image& image, Rgb16Image& out);

}  // namespace pellax

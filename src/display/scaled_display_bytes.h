#pragma once

namespace pellax {

class Image;
struct RgbImage;

// 8-bit display bytes of a gamma-corrected image shrunk to exactly out_width x out_height
// (each at most the image's side and at least 1) by area averaging: an output pixel is the
// mean of the image over the rectangle it covers, the pixels cut by its edges weighted by
// the part inside. The viewer's Fit uses it, whose scale is any real number; the fixed zooms
// keep Image::toDisplayImage. Bytes as there: trunc(mean x 255), clamped to 0..255, NaN 0.
// Serial: it runs on the GUI thread. Throws std::bad_alloc when out of memory.
void toScaledDisplayImage(const Image& image, int out_width, int out_height, RgbImage& out);

}  // namespace pellax

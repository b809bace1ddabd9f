#pragma once

#include <cstddef>

#include "core/colour.h"

namespace pellax {

class Image;
class ImageHistogram;
class ToneCurve;
class WhiteBalance;

// The end of a pass: tone mapping, the supersample reduction with the histogram, and the
// display gamma.

// Display gamma of n pixels in place.
void applyDisplayGamma(Colour3f* p, std::size_t n);
// Display gamma of a whole image, spread over threads.
void applyDisplayGamma(Image& image);

// Tone maps `input`, reduces its supersamples while counting the histogram, and applies the
// display gamma when `gamma` is set; the output-resolution result goes to `display` (which
// may be `input`: the reduction then writes over its own input).
//
// The result is that of tone mapping the whole image, then the supersample reduction (each
// factor x factor block's mean clamped to at most 1, the unclamped mean counted), then the
// display gamma of every value, bit for bit: every sum runs in the same order (source row j
// outer, column i inner, from 0), with the same weight, and the means are counted with the
// histogram's own binning. But each output row is made from its own factor source rows,
// tone-mapped one at a time into a small buffer, so the full-resolution tone-mapped image is
// never stored: a tone-map-only pass reads the cache once more after the tone mapper's look
// at it, and writes only the small result, into the result buffer kept from the previous
// pass.
void toneMapAndReduce(const ToneCurve& curve, const WhiteBalance* balance, const Image& input, Image& display,
                      int factor, int bins, ImageHistogram& histogram, bool gamma);

}  // namespace pellax

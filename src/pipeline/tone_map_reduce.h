#pragma once

#include <cstddef>

#include "colour/colour_management.h"
#include "colour/colour_settings.h"
#include "core/colour.h"
#include "pipeline/tone_mappers.h"

namespace pellax {

class Image;
class ImageHistogram;
class TaskProgress;
class WhiteBalance;

// The end of a pass: tone mapping, the supersample reduction with the histogram, and the
// display gamma.

// Display gamma of n pixels in place: the output space's transfer (the plain gamma when
// untagged).
void applyDisplayGamma(Colour3f* p, std::size_t n, OutputSpace space = OutputSpace::Untagged);
// Display gamma of a whole image, spread over threads.
void applyDisplayGamma(Image& image, OutputSpace space = OutputSpace::Untagged);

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
//
// `input` may be a crop of the picture the curve was prepared for, whose pixel (0, 0) lies at
// `origin` of it (a multiple of the factor). With `progress`, a cancelled pass stops between
// output rows and throws PassCancelled after the threads, leaving `display` half written.
void toneMapAndReduce(const ToneCurve& curve, const WhiteBalance* balance, const Image& input, Image& display,
                      int factor, int bins, ImageHistogram& histogram, bool gamma,
                      OutputSpace space = OutputSpace::Untagged, TaskProgress* progress = nullptr,
                      PixelOrigin origin = {});

// The end of a pass through an OCIO view, in place of the above: the effect chain's result
// at output resolution goes through `view`. The view takes scene-linear light, so each
// output pixel is first the plain mean of its f x f samples (no clamping, the order of
// Image::downsample), white-balanced as read when `balance` is set; each band of output rows
// is averaged, viewed and counted in the histogram, on every thread. `display` may be
// `input`.
// `progress` stops it as it stops toneMapAndReduce.
void reduceAndView(const Image& input, const WhiteBalance* balance, int factor, Image& display,
                   const ColourManagement::ViewFunction& view, int bins, ImageHistogram& histogram,
                   TaskProgress* progress = nullptr);

}  // namespace pellax

#pragma once

namespace pellax {

class Image;

// Adds the normalised radially weighted neighbourhood sum of src onto dst (not cleared).
void chiuFilter(const Image& src, Image& dst, float radius, bool include_centre);
// Per-channel median over a (2h+1)^2 window, h = (k-1)/2; border pixels are not visited.
void medianFilter(const Image& src, Image& dst, int kernel_size);
// The OOG ("out of group") filter: replaces each pixel that stands out from the group of its
// four neighbours by more than the threshold ratio with their mean, which removes the lone
// bright samples ("fireflies") of a noisy render.
void oogFilter(const Image& src, Image& dst, float threshold);

}  // namespace pellax

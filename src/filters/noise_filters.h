#pragma once

namespace pellax {

class Image;
class TaskProgress;

// Each filter reports its rows to progress (may be null) under its own message, and stops
// between rows with PassCancelled when the pass is cancelled, dst then half written.

// Adds the normalised radially weighted neighbourhood sum of src onto dst (not cleared).
void chiuFilter(const Image& src, Image& dst, float radius, bool include_centre, TaskProgress* progress = nullptr);
// Per-channel median over a (2h+1)^2 window, h = (k-1)/2; border pixels are not visited.
void medianFilter(const Image& src, Image& dst, int kernel_size, TaskProgress* progress = nullptr);
// The OOG ("out of group") filter: replaces each pixel that stands out from the group of its
// four neighbours by more than the threshold ratio with their mean, which removes the lone
// bright samples ("fireflies") of a noisy render.
void oogFilter(const Image& src, Image& dst, float threshold, TaskProgress* progress = nullptr);

}  // namespace pellax

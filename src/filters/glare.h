#pragma once

namespace pellax {

class Image;
class TaskProgress;

// Average of n directional Gaussian streak blurs (sigma in pixels) of src, into dst. Reports
// its rows to progress (may be null) and stops between rows with PassCancelled when the pass
// is cancelled.
void cameraGlare(const Image& src, Image& dst, int n, float sigma, TaskProgress* progress = nullptr);

}  // namespace pellax

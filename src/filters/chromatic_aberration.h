#pragma once

namespace pellax {

class Image;
class TaskProgress;

// Radial channel shift: red and blue sampled outwards, green inwards. dst has src's size.
// Reports its rows to progress (may be null) and stops between rows with PassCancelled when
// the pass is cancelled.
void chromaticAberration(const Image& src, Image& dst, float amount, TaskProgress* progress = nullptr);

}  // namespace pellax

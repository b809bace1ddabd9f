#pragma once

namespace pellax {

// OpenEXR's process-wide settings, made once before its first use: a thread pool of the
// thread budget's size (thread_budget.h), and the image and tile size limits of
// image_size_limits.h.
void setUpOpenExrLibrary();

}  // namespace pellax

#pragma once

#include <functional>
#include <memory>
#include <string>

#include "pipeline/processing_settings.h"

namespace pellax {

class Image;
class ImageHistogram;
class TaskProgress;
class DiffractionBloom;

// Receives the pass's log lines ("Gaussian filter took ... seconds.", failures). May be
// called from the worker thread.
using LogSink = std::function<void(const std::string&)>;

// The buffers one pass works on; owned by the caller (the viewer's main window, or the CLI).
struct PassBuffers {
    const Image* source_image = nullptr;  // read only
    Image* filtered_image = nullptr;      // the effect-chain cache
    Image* display_image = nullptr;       // working buffer; holds the gamma-corrected result
    ImageHistogram* histogram = nullptr;
};

// Runs one processing pass: white balance and the effect chain (or the cache, for a
// tone-map-only pass), tone mapping, supersample reduction with the histogram, display gamma.
// `bloom` is the process-wide diffraction bloom holder; it is created on the first full pass.
// Returns false when a stage failed (out of memory): the failure has been reported through
// `log`, and the display image is left empty.
bool runProcessingPass(const ProcessingSettings& settings, const PassBuffers& buffers,
                       TaskProgress& progress, const LogSink& log,
                       std::unique_ptr<DiffractionBloom>& bloom);

}  // namespace pellax

#include "gui/image_thread.h"

#include <exception>
#include <memory>
#include <string>

#include "filters/diffraction_bloom.h"
#include "gui/main_window.h"
#include "image/image.h"
#include "pipeline/processing_pass.h"

namespace pellax {

namespace {

// The one diffraction bloom of the process: it keeps its kernel from one pass to the next.
// Only the single running worker touches it.
std::unique_ptr<DiffractionBloom> diffraction_bloom;

}  // namespace

ImageThread::ImageThread(MainWindow* main_window_, const Image* source_image_, Image* filtered_image_,
                         Image* display_image_, ImageHistogram* histogram_,
                         const ProcessingSettings& settings_)
    : wxThread(wxTHREAD_DETACHED),
      main_window(main_window_),
      source_image(source_image_),
      filtered_image(filtered_image_),
      display_image(display_image_),
      histogram(histogram_),
      settings(settings_) {}

wxThread::ExitCode ImageThread::Entry() {
    MainWindow* window = main_window;
    const LogSink log = [window](const std::string& line) { window->logMessage(line); };
    PassBuffers buffers;
    buffers.source_image = source_image;
    buffers.filtered_image = filtered_image;
    buffers.display_image = display_image;
    buffers.histogram = histogram;
    try {
        // A failed pass has logged its reason and left the display image empty.
        runProcessingPass(settings, buffers, window->progress, log, diffraction_bloom);
    } catch (const std::exception& e) {
        window->logMessage(std::string("Processing failed: ") + e.what());
        window->progress.finish();
        *display_image = Image();
        *filtered_image = Image();
    } catch (...) {
        window->logMessage("Processing failed.");
        window->progress.finish();
        *display_image = Image();
        *filtered_image = Image();
    }
    // Always the last action, so the window never stays waiting for a pass that ended.
    window->threadFinished();
    return static_cast<ExitCode>(0);
}

}  // namespace pellax

#pragma once

#include <wx/thread.h>

#include "pipeline/processing_settings.h"

namespace pellax {

class Image;
class ImageHistogram;
class MainWindow;

// One processing pass on a detached worker thread (the toolkit deletes the object when
// Entry returns). Works on the main window's buffers, which the window leaves alone while
// the pass runs, with a private copy of the settings.
class ImageThread : public wxThread {
public:
    ImageThread(MainWindow* main_window, const Image* source_image, Image* filtered_image,
                Image* display_image, ImageHistogram* histogram, const ProcessingSettings& settings);

protected:
    // Runs the pass, then tells the main window it has finished, also when the pass failed.
    ExitCode Entry() override;

private:
    MainWindow* main_window;
    const Image* source_image;
    Image* filtered_image;
    Image* display_image;
    ImageHistogram* histogram;
    ProcessingSettings settings;
};

}  // namespace pellax

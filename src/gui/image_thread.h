#pragma once

#include <wx/thread.h>

#include "pipeline/processing_settings.h"

namespace pellax {

class UpdateCycle;

// One processing pass on a detached worker thread (the toolkit deletes the object when
// Entry returns). Works on the cycle's session, which the GUI thread leaves alone while the
// pass runs, with a private copy of the settings.
class ImageThread : public wxThread {
public:
    ImageThread(UpdateCycle* cycle, const ProcessingSettings& settings);

protected:
    // Runs the pass, then tells the cycle it has finished, also when the pass failed.
    ExitCode Entry() override;

private:
    UpdateCycle* cycle_;
    ProcessingSettings settings_;
};

}  // namespace pellax

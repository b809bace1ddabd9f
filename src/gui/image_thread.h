#pragma once

#include <wx/thread.h>

#include "pipeline/processing_session.h"

namespace pellax {

class UpdateCycle;

// One processing pass on a detached worker thread (the toolkit deletes the object when
// Entry returns). Works on the cycle's session, which the GUI thread leaves alone while the
// pass runs, with a private copy of its request.
class ImageThread : public wxThread {
public:
    ImageThread(UpdateCycle* cycle, const PassRequest& request);

protected:
    // Runs the pass, then tells the cycle it has finished, also when the pass failed.
    ExitCode Entry() override;

private:
    UpdateCycle* cycle;
    PassRequest request;
};

}  // namespace pellax

#pragma once

#include <optional>

#include <wx/thread.h>

#include "core/pixel_region.h"

#include "pipeline/processing_session.h"

namespace pellax {

class UpdateCycle;

// One processing pass on a detached worker thread (the toolkit deletes the object when
// Entry returns). Works on the cycle's session, which the GUI thread leaves alone while the
// pass runs, with a private copy of its request.
class ImageThread : public wxThread {
public:
    // With `first`, a pass that maps the effect cache makes that region first and offers it
    // to the cycle.
    ImageThread(UpdateCycle* cycle, const PassRequest& request, std::optional<PixelRegion> first = std::nullopt);

protected:
    // Runs the pass, then tells the cycle it has finished, also when the pass failed.
    ExitCode Entry() override;

private:
    UpdateCycle* cycle_;
    PassRequest request_;
    std::optional<PixelRegion> first_;
};

}  // namespace pellax

#include "gui/main_window/main_window.h"

#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "gui/image_histogram_window.h"
#include "gui/image_window.h"
#include "gui/controls/parameter_panel.h"
#include "gui/text_conversion.h"

// The update tick: starting the requested pass and showing the finished one.

namespace pellax {

void MainWindow::deliverQueuedLog() {
    for (const std::string& line : cycle_.takeLogLines())
        logMessage(line);
}

void MainWindow::onTimer(wxTimerEvent&) { updateTick(); }

void MainWindow::onWorkerDone(wxThreadEvent&) { updateTick(); }

void MainWindow::scheduleTakeUp() {
    // Only when a request was really recorded: anything that reacted to every event would
    // also react to the toolkit's own idle-time events and keep the loop awake.
    if (take_up_pending_ || !cycle_.session().hasSource())
        return;
    take_up_pending_ = true;
    CallAfter(&MainWindow::takeUpRequests);
}

void MainWindow::takeUpRequests() {
    take_up_pending_ = false;
    if (cycle_.pending() != UpdateRequest::None && cycle_.state() == UpdateState::Idle)
        updateTick();
}

void MainWindow::updateTick() {
    deliverQueuedLog();
    startRequestedPass();
    if (cycle_.state() == UpdateState::Finished)
        takeFinishedPass();

    const TaskProgress::Snapshot snapshot = cycle_.progress().getProgress();
    if (!snapshot.message.empty())
        showStatus(toWxString(snapshot.message) + ": " + wxString::Format("%d%%", snapshot.percent), 1);
    else
        showStatus("", 1);
    SetStatusText(toWxString(status_text_), 0);
}

void MainWindow::startRequestedPass() {
    const bool was_pending = cycle_.pending() != UpdateRequest::None && cycle_.state() == UpdateState::Idle;
    const PendingPass request = cycle_.takeRequestToStart();
    if (request.kind != UpdateRequest::None) {
        enableSaveItems(false);
        logMessage(request.kind == UpdateRequest::Full ? "Updating..." : "Updating tonemapped image...");
        PassRequest pass;
        pass.settings = request.settings;
        pass.tonemap_only = request.kind == UpdateRequest::ToneMap;
        pass.supersample_factor = supersample_factor_;
        pass.settings.colour = colour_;
        // One bin per pixel column of the histogram strip.
        if (histogram_window_ && histogram_window_->GetSize().GetWidth() > 0)
            pass.histogram_bins = histogram_window_->GetSize().GetWidth();
        // Changes waiting for Apply stay waiting when no pass could start.
        if (!cycle_.start(pass, [this](wxThread* thread) { return createWorkerThread(thread); }))
            logMessage("Could not start the processing thread.");
        else if (request.kind == UpdateRequest::Full)
            panel_->fullPassStarted();
    }
    // Nothing started (no image loaded, or the worker could not start): the picture still
    // shown, if any, can still be saved.
    if (was_pending && cycle_.state() == UpdateState::Idle)
        enableSaveItems(cycle_.session().result().numPixels() != 0);
}

void MainWindow::takeFinishedPass() {
    if (!cycle_.takeResult())
        return;
    // The worker may have queued its last lines after the earlier delivery.
    deliverQueuedLog();
    // A failed pass leaves no picture: the windows keep the last good one.
    const Image& result = cycle_.session().result();
    const bool have_picture = result.numPixels() != 0;
    if (have_picture) {
        histogram_window_->setHistogram(cycle_.session().histogram());
        // Shown as the view mode asks, kept with its picture.
        if (pictures_.shown())
            keepResultOfShownPicture();
        else
            image_window_->showPicture(result);
    }
    enableSaveItems(have_picture);
    logMessage("Done.");
}

wxThreadError MainWindow::createWorkerThread(wxThread* thread) { return thread->Create(); }

}  // namespace pellax

#include "gui/main_window/main_window.h"

#include <exception>
#include <optional>
#include <string>

#include <wx/button.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "gui/controls/parameter_panel.h"
#include "gui/image_histogram_window.h"
#include "gui/image_window.h"
#include "gui/text_conversion.h"

// The update tick: starting the requested pass and showing the finished one.

namespace pellax {

void MainWindow::setUpUpdateControls() {
    wxStatusBar* bar = GetStatusBar();
    if (!bar)
        return;
    cancel_button_ = new wxButton(bar, ID_CANCEL_UPDATE, "Cancel", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                                  wxDefaultValidator, "cancel");
    cancel_button_->SetWindowVariant(wxWINDOW_VARIANT_SMALL);
    cancel_button_->SetToolTip("Cancel the update that runs (Esc)");
    cancel_button_->Hide();
    cancel_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancelUpdate(); });
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { cancelUpdate(); }, ID_CANCEL_UPDATE);
    bar->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        placeCancelButton();
    });
    // A tone mapping the colour settings cannot give (the OCIO view without a config) is
    // refused where it is chosen: the controls go back, the running pass goes on.
    cycle_.setRefusal([this](const ProcessingSettings& settings) {
        // Checked as it is chosen (from another tone mapper), not at every later change.
        if (settings.tone_mapper != ToneMapperKind::OcioView ||
            cycle_.pendingPass().settings.tone_mapper == ToneMapperKind::OcioView)
            return std::string();
        std::string why;
        if (!colour_.hasConfig()) {
            why = "The OCIO view needs an OpenColorIO config: enter one on the Colour page.";
        } else {
            try {
                colour_management_.check(colour_, true);
                return std::string();
            } catch (const ColourError& e) {
                why = std::string("The OCIO view cannot be shown: ") + e.what();
            }
        }
        // After the control's own event: its choice goes back to the settings last taken.
        CallAfter([this, why] {
            panel_->showSettings(cycle_.pendingPass().settings);
            logMessage(why);
            SetStatusText(toWxString(status_text_), 0);
        });
        return why;
    });
}

int MainWindow::cancelButtonWidth() const {
    return cancel_button_ && cancel_button_->IsShown() ? cancel_button_->GetBestSize().GetWidth() : 0;
}

void MainWindow::placeCancelButton() {
    wxStatusBar* bar = GetStatusBar();
    if (!bar || !cancel_button_)
        return;
    const bool running = updateRuns();
    if (running != cancel_button_->IsShown()) {
        cancel_button_->Show(running);
        // The progress field makes room for it, or gives the room back.
        showStatus(bar->GetStatusText(1), 1, true);
    }
    wxRect field;
    if (running && bar->GetFieldRect(1, field)) {
        const int width = cancel_button_->GetBestSize().GetWidth();
        cancel_button_->SetSize(field.GetRight() - width, field.y, width, field.height);
    }
}

bool MainWindow::updateRuns() const {
    // A pass asked to stop by a newer request still runs, in effect: the request starts next.
    return cycle_.state() == UpdateState::Running &&
           (!cycle_.progress().cancelRequested() || cycle_.pending() != UpdateRequest::None);
}

bool MainWindow::cancelUpdate() {
    if (!updateRuns())
        return false;
    cycle_.cancelRunningPass();
    cycle_.dropRequest();
    // The controls' values wait for Apply; the view shows the last picture finished, not a
    // preview of the cancelled one.
    if (wxButton* apply = panel_->applyButton())
        apply->Enable();
    preview_shown_ = false;
    logMessage("Cancelled: the picture shown is the last one finished; Apply makes the new one.");
    const OpenPicture* shown = pictures_.shown();
    if (shown && !shown->hasResult() && view_.showsResult())
        image_window_->showPicture(Image());
    showView();
    updateTick();
    return true;
}

void MainWindow::deliverQueuedLog() {
    for (const std::string& line : cycle_.takeLogLines())
        logMessage(line);
}

void MainWindow::onTimer(wxTimerEvent&) {
    updateTick();
}

void MainWindow::onWorkerDone(wxThreadEvent&) {
    updateTick();
}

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
    if (cycle_.pending() == UpdateRequest::None)
        return;
    showPreview();
    if (cycle_.state() == UpdateState::Idle)
        updateTick();
}

PassRequest MainWindow::passRequestFor(const PendingPass& request) const {
    PassRequest pass;
    pass.settings = request.settings;
    pass.tonemap_only = request.kind == UpdateRequest::ToneMap;
    pass.supersample_factor = supersample_factor_;
    pass.settings.colour = colour_;
    // One bin per pixel column of the histogram strip.
    if (histogram_window_ && histogram_window_->GetSize().GetWidth() > 0)
        pass.histogram_bins = histogram_window_->GetSize().GetWidth();
    return pass;
}

void MainWindow::showPreview() {
    const PendingPass& request = cycle_.pendingPass();
    PreviewPass& preview = cycle_.preview();
    const std::optional<wxSize> size = image_window_->previewSize();
    // Zoomed into a part, an effect change shows that part from the reduced copy; a
    // tone-map change has it exact from the worker (regionToMakeFirst).
    const std::optional<PixelRegion> region =
        !size && request.kind == UpdateRequest::Full ? image_window_->previewRegion() : std::nullopt;
    // Only over a picture of this file (the first pass of a file shows the exact picture).
    if (!view_.showsResult() || !preview.hasSource() || (!size && !region) ||
        image_window_->pictureSize() != wxSize(preview.outputWidth(), preview.outputHeight())) {
        if (request.kind == UpdateRequest::Full)
            preview.forgetEffects();
        return;
    }
    TaskProgress progress;
    // Its log lines (timings) would repeat at every step of a drag; a failure shows in the
    // exact pass that follows.
    const LogSink quiet = [](const std::string&) {
    };
    try {
        bool shown = false;
        if (size) {
            if (preview.run(passRequestFor(request), size->x, size->y, progress, quiet))
                shown = image_window_->showPreview(view_.inChannel(preview.result()), colour_.output_space);
        } else {
            // The effects run on the whole picture at the size Fit would show it; their change
            // goes on the exact picture shown now, when there is one.
            const wxSize fit = image_window_->fitSize();
            const OpenPicture* picture = pictures_.shown();
            std::optional<PassRequest> shown_request;
            if (picture && picture->hasResult()) {
                shown_request = passRequestFor(PendingPass{UpdateRequest::Full, picture->result_settings});
                shown_request->settings.colour = picture->result_settings.colour;
            }
            const std::optional<PreviewPass::ShownPicture> exact =
                shown_request ? std::optional<PreviewPass::ShownPicture>({*shown_request, picture->result})
                              : std::nullopt;
            Image part;
            if (preview.runRegion(passRequestFor(request), fit.x, fit.y, *region, part, progress, quiet,
                                  exact ? &*exact : nullptr))
                shown = image_window_->showRegionPreview(view_.inChannel(part), *region, colour_.output_space);
        }
        preview_shown_ = shown || preview_shown_;
    } catch (const std::exception&) {
        preview.forgetEffects();
    }
}

std::optional<PixelRegion> MainWindow::regionToMakeFirst() const {
    const PreviewPass& preview = cycle_.preview();
    if (!view_.showsResult() || image_window_->previewSize() ||
        image_window_->pictureSize() != wxSize(preview.outputWidth(), preview.outputHeight()))
        return std::nullopt;
    return image_window_->previewRegion();
}

void MainWindow::showRegionPicture() {
    std::optional<RegionPicture> part = cycle_.takeRegionPicture();
    // Not once a newer request waits: its own preview may already be shown.
    if (!part || cycle_.pending() != UpdateRequest::None || !view_.showsResult())
        return;
    if (image_window_->showRegionPreview(view_.inChannel(part->picture), part->region, colour_.output_space))
        preview_shown_ = true;
}

void MainWindow::updateTick() {
    deliverQueuedLog();
    // The finished pass first: a request that superseded it starts in the same tick.
    if (cycle_.state() == UpdateState::Finished)
        takeFinishedPass();
    startRequestedPass();
    showRegionPicture();

    const TaskProgress::Snapshot snapshot = cycle_.progress().getProgress();
    if (!snapshot.message.empty())
        showStatus(toWxString(snapshot.message) + ": " + wxString::Format("%d%%", snapshot.percent), 1);
    else
        showStatus("", 1);
    placeCancelButton();
    SetStatusText(toWxString(status_text_), 0);
    // The tick only follows a running pass's progress: at rest the viewer costs nothing.
    if (cycle_.state() == UpdateState::Idle && cycle_.pending() == UpdateRequest::None)
        timer_.Stop();
}

void MainWindow::startRequestedPass() {
    const bool was_pending = cycle_.pending() != UpdateRequest::None && cycle_.state() == UpdateState::Idle;
    const PendingPass request = cycle_.takeRequestToStart();
    if (request.kind != UpdateRequest::None) {
        // The last picture finished can still be saved while the next one is made.
        enableSaveItems(hasFinishedPicture());
        logMessage(request.kind == UpdateRequest::Full ? "Updating..." : "Updating tonemapped image...");
        const PassRequest pass = passRequestFor(request);
        // Changes waiting for Apply stay waiting when no pass could start.
        // Zoomed into a part, a tone-map change maps the part in view first.
        const std::optional<PixelRegion> first =
            request.kind == UpdateRequest::ToneMap ? regionToMakeFirst() : std::nullopt;
        if (!cycle_.start(
                pass, [this](wxThread* thread) { return createWorkerThread(thread); }, first)) {
            logMessage("Could not start the processing thread.");
        } else {
            if (request.kind == UpdateRequest::Full)
                panel_->fullPassStarted();
            if (!timer_.IsRunning())
                timer_.Start(TICK_MILLISECONDS, wxTIMER_CONTINUOUS);
        }
    }
    // Nothing started (no image loaded, or the worker could not start): the picture still
    // shown, if any, can still be saved.
    if (was_pending && cycle_.state() == UpdateState::Idle)
        enableSaveItems(hasFinishedPicture());
}

void MainWindow::takeFinishedPass() {
    if (!cycle_.takeResult())
        return;
    // The worker may have queued its last lines after the earlier delivery.
    deliverQueuedLog();
    // A superseded pass left nothing to show; the request that stopped it comes next.
    if (cycle_.lastPassCancelled())
        return;
    // A failed pass leaves no picture: the windows keep the last good one. A pass finished
    // just before a newer request came keeps out of the way of that request's preview.
    const Image& result = cycle_.session().result();
    const bool have_picture = result.numPixels() != 0;
    if (have_picture && preview_shown_ && cycle_.pending() != UpdateRequest::None)
        return;
    if (have_picture) {
        preview_shown_ = false;
        histogram_window_->setHistogram(cycle_.session().histogram());
        // Shown as the view mode asks, kept with its picture.
        if (pictures_.shown())
            keepResultOfShownPicture();
        else
            image_window_->showPicture(result, colour_.output_space);
    }
    enableSaveItems(hasFinishedPicture());
    logMessage("Done.");
}

wxThreadError MainWindow::createWorkerThread(wxThread* thread) {
    return thread->Create();
}

}  // namespace pellax

// The update state machine: the 100 ms tick, which starts a pass when one is wanted and takes
// its result when it has finished, and computeDisplayImage, which starts the worker.
#include <utility>

#include <wx/button.h>
#include <wx/statusbr.h>

#include "gui/image_histogram_window.h"
#include "gui/image_thread.h"
#include "gui/image_window.h"
#include "gui/main_window.h"
#include "gui/text_conversion.h"

namespace pellax {

void MainWindow::onTimer(wxTimerEvent&) { updateTick(); }

void MainWindow::onWorkerDone(wxThreadEvent&) { updateTick(); }

void MainWindow::scheduleTakeUp() {
    // Taking a request up right after the change's handlers have run, rather than at the next
    // timer tick, saves up to one timer period between a change and its picture. Scheduled
    // only when a request is really recorded: anything that reacted to every command event
    // would also react to the toolkit's own idle-time update events and keep the loop awake.
    if (take_up_pending || source_image.numPixels() == 0)
        return;
    take_up_pending = true;
    CallAfter(&MainWindow::takeUpRequests);
}

void MainWindow::takeUpRequests() {
    take_up_pending = false;
    if ((full_update_requested || tonemap_update_requested) &&
        update_state.load(std::memory_order_acquire) == STATE_IDLING)
        updateTick();
}

void MainWindow::deliverQueuedLog() {
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(log_queue.lock);
        lines.swap(log_queue.lines);
    }
    for (const std::string& line : lines)
        logMessage(line);
}

void MainWindow::updateTick() {
    deliverQueuedLog();

    // A full request wins over a tone-map request and consumes it.
    bool consumed = false;
    if (full_update_requested && update_state.load(std::memory_order_acquire) == STATE_IDLING) {
        enableSaveItems(false);
        full_update_requested = false;
        tonemap_update_requested = false;
        computeDisplayImage(false);
        if (apply_button)
            apply_button->Disable();
        consumed = true;
    } else if (tonemap_update_requested && update_state.load(std::memory_order_acquire) == STATE_IDLING) {
        enableSaveItems(false);
        tonemap_update_requested = false;
        computeDisplayImage(true);
        consumed = true;
    }
    // Nothing started (no image loaded, or the worker could not start): the picture still
    // shown, if any, can still be saved.
    if (consumed && update_state.load(std::memory_order_acquire) == STATE_IDLING)
        enableSaveItems(display_image.numPixels() != 0);

    // Acquire: pairs with the worker's release in threadFinished.
    if (update_state.load(std::memory_order_acquire) == STATE_THREAD_FINISHED) {
        // The worker may have queued its last lines after the delivery above.
        deliverQueuedLog();
        display_busy = false;
        // A failed pass leaves no picture: the windows keep the last good one.
        const bool have_picture = display_image.numPixels() != 0;
        if (have_picture) {
            if (image_window)
                image_window->setImage(display_image, zoom_factor);
            if (histogram_window)
                histogram_window->setHistogram(histogram);
        }
        update_state.store(STATE_IDLING);
        enableSaveItems(have_picture);
        logMessage("Done.");
    }

    const TaskProgress::Snapshot snapshot = progress.getProgress();
    if (!snapshot.message.empty())
        SetStatusText(toWxString(snapshot.message) + ": " + wxString::Format("%d%%", snapshot.percent), 1);
    else
        SetStatusText("", 1);
    SetStatusText(toWxString(status_text), 0);
}

void MainWindow::computeDisplayImage(bool tonemap_only) {
    if (source_image.numPixels() == 0)
        return;

    logMessage(tonemap_only ? "Updating tonemapped image..." : "Updating...");
    display_busy = true;

    ProcessingSettings settings{};
    gatherSettings(settings);
    settings.tonemap_only = tonemap_only;
    settings.supersample_factor = supersample_factor;
    // One bin per pixel column of the histogram strip.
    settings.histogram_bins = 100;
    if (histogram_window && histogram_window->GetSize().GetWidth() > 0)
        settings.histogram_bins = histogram_window->GetSize().GetWidth();

    ImageThread* thread = new ImageThread(this, &source_image, &filtered_image, &display_image, &histogram, settings);
    if (createWorkerThread(thread) != wxTHREAD_NO_ERROR) {
        delete thread;
        display_busy = false;
        logMessage("Could not start the processing thread.");
        return;
    }

    enableSaveItems(false);
    worker_active.store(true, std::memory_order_release);
    update_state.store(STATE_THREAD_RUNNING);
    if (thread->Run() != wxTHREAD_NO_ERROR) {
        // The thread never ran: the object is still ours, and so are the buffers.
        delete thread;
        worker_active.store(false, std::memory_order_release);
        update_state.store(STATE_IDLING);
        display_busy = false;
        logMessage("Could not start the processing thread.");
    }
}

}  // namespace pellax

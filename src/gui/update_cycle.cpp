#include "gui/update_cycle.h"

#include <utility>

#include "gui/image_thread.h"

namespace pellax {

UpdateCycle::UpdateCycle(WakeUp wake_up) : wake_up_(std::move(wake_up)) {}

UpdateCycle::~UpdateCycle() {
    waitForWorker();
}

void UpdateCycle::request(UpdateRequest kind, const ProcessingSettings& settings) {
    if (refusal_ && !refusal_(settings).empty())
        return;
    pending_.settings = settings;
    if (kind > pending_.kind)
        pending_.kind = kind;
    if (kind != UpdateRequest::None)
        cancelRunningPass();
}

void UpdateCycle::cancelRunningPass() {
    if (state() == UpdateState::Running)
        progress_.requestCancel();
}

void UpdateCycle::withdrawFullRequest() {
    if (pending_.kind == UpdateRequest::Full)
        pending_.kind = UpdateRequest::None;
}

PendingPass UpdateCycle::takeRequestToStart() {
    if (state() != UpdateState::Idle)
        return {};
    PendingPass request = pending_;
    pending_.kind = UpdateRequest::None;
    // With nothing loaded a request is consumed and starts nothing.
    if (!session_.hasSource())
        request.kind = UpdateRequest::None;
    return request;
}

bool UpdateCycle::start(const PassRequest& request, const ThreadCreator& create_thread,
                        std::optional<PixelRegion> first) {
    // Idle here, so no worker reads these.
    progress_.clearCancel();
    cancelled_.store(false, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(log_lock_);
        region_picture_.reset();  // an earlier pass's
    }
    ImageThread* thread = new ImageThread(this, request, first);
    if (create_thread(thread) != wxTHREAD_NO_ERROR) {
        delete thread;
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(worker_lock_);
        ++active_workers_;
    }
    state_.store(UpdateState::Running, std::memory_order_release);
    if (thread->Run() != wxTHREAD_NO_ERROR) {
        // The thread never ran: the object is still ours, and so is the session.
        delete thread;
        state_.store(UpdateState::Idle, std::memory_order_release);
        std::lock_guard<std::mutex> lock(worker_lock_);
        --active_workers_;
        return false;
    }
    return true;
}

bool UpdateCycle::takeResult() {
    UpdateState finished = UpdateState::Finished;
    if (!state_.compare_exchange_strong(finished, UpdateState::Idle, std::memory_order_acq_rel))
        return false;
    // The whole picture is here: the part made first has nothing more to show.
    std::lock_guard<std::mutex> lock(log_lock_);
    region_picture_.reset();
    return true;
}

std::optional<RegionPicture> UpdateCycle::takeRegionPicture() {
    std::lock_guard<std::mutex> lock(log_lock_);
    std::optional<RegionPicture> part;
    if (state() == UpdateState::Running)
        part.swap(region_picture_);
    return part;
}

void UpdateCycle::offerRegionPicture(RegionPicture part) {
    {
        std::lock_guard<std::mutex> lock(log_lock_);
        region_picture_ = std::move(part);
    }
    wake_up_();
}

void UpdateCycle::waitForWorker() {
    std::unique_lock<std::mutex> lock(worker_lock_);
    worker_gone_.wait(lock, [this] { return active_workers_ == 0; });
}

void UpdateCycle::queueLogLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(log_lock_);
    log_lines_.push_back(line);
}

std::vector<std::string> UpdateCycle::takeLogLines() {
    std::vector<std::string> lines;
    std::lock_guard<std::mutex> lock(log_lock_);
    lines.swap(log_lines_);
    return lines;
}

void UpdateCycle::workerFinished(bool cancelled) {
    cancelled_.store(cancelled, std::memory_order_release);
    // Release: everything the worker wrote to the session is visible to the GUI thread once
    // it reads this state.
    state_.store(UpdateState::Finished, std::memory_order_release);
    // The result is shown now rather than at the next timer tick.
    wake_up_();
    // Last: a waiter may destroy this object as soon as it sees the worker gone.
    std::lock_guard<std::mutex> lock(worker_lock_);
    --active_workers_;
    worker_gone_.notify_all();
}

}  // namespace pellax

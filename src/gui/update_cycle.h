#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <wx/thread.h>

#include "core/image.h"
#include "core/pixel_region.h"
#include "pipeline/preview_pass.h"
#include "pipeline/processing_session.h"
#include "util/task_progress.h"

namespace pellax {

// Who may touch the processing session: the GUI thread while Idle, the worker while Running;
// Finished means the worker is done and the GUI thread has not yet taken the result.
enum class UpdateState { Idle, Running, Finished };

// The kind of pass waiting to start. A full pass also does everything a tone-map-only pass
// does, so a full request absorbs a tone-map request and never the other way round.
enum class UpdateRequest { None, ToneMap, Full };

// The part of the picture in view, made by the worker before the rest of a tone-map-only pass.
struct RegionPicture {
    PixelRegion region;  // in output pixels
    Image picture;
};

// A pass waiting to start: its kind and the parameters' values it is to run with.
struct PendingPass {
    UpdateRequest kind = UpdateRequest::None;
    ProcessingSettings settings;
};

// The viewer's processing: the session with its buffers, the one worker thread that runs a
// pass on it, the request waiting for the next pass, and the worker's log lines and progress.
// Everything here is called on the GUI thread except where a comment says otherwise.
class UpdateCycle {
public:
    // Makes the worker's system thread; the viewer overrides it in tests.
    using ThreadCreator = std::function<wxThreadError(wxThread*)>;
    // Asks the GUI thread to look at the cycle soon. Called on the worker thread.
    using WakeUp = std::function<void()>;

    // Why the settings of a request cannot be processed ("" when they can).
    using Refusal = std::function<std::string(const ProcessingSettings&)>;

    explicit UpdateCycle(WakeUp wake_up);
    // Waits for a running worker: it uses the session.
    ~UpdateCycle();
    UpdateCycle(const UpdateCycle&) = delete;
    UpdateCycle& operator=(const UpdateCycle&) = delete;

    UpdateState state() const { return state_.load(std::memory_order_acquire); }
    UpdateRequest pending() const { return pending_.kind; }
    const PendingPass& pendingPass() const { return pending_; }
    // Records a wish for a pass of `kind` with `settings`: a full request wins over a
    // tone-map request, and the newest settings replace those of a request still waiting
    // (UpdateRequest::None only brings the waiting request's settings up to date). A real
    // request supersedes the running pass: it is asked to stop. Settings the refusal (if
    // any) refuses are not recorded and stop nothing.
    void request(UpdateRequest kind, const ProcessingSettings& settings);
    void setRefusal(Refusal refusal) { refusal_ = std::move(refusal); }
    // Forgets the request waiting, of either kind (its settings stay the last recorded).
    void dropRequest() { pending_.kind = UpdateRequest::None; }
    // Asks the running pass, if any, to stop at its next check; its result will not be shown.
    void cancelRunningPass();
    // Drops a waiting full request (it goes back to waiting for Apply).
    void withdrawFullRequest();
    // The request to start now, if the worker is free and there is an image; it is consumed.
    // Its kind is None when there is none.
    PendingPass takeRequestToStart();

    // Starts a worker for one pass of `request`. False (and still Idle) when the thread
    // could not be created or run. With `first`, a pass that maps the effect cache makes
    // that region first and offers it (takeRegionPicture) before the whole picture.
    bool start(const PassRequest& request, const ThreadCreator& create_thread,
               std::optional<PixelRegion> first = std::nullopt);
    // Finished -> Idle: the GUI thread takes the result. False when not Finished.
    bool takeResult();
    // Whether the pass whose result was last taken stopped when asked to (it left no result).
    bool lastPassCancelled() const { return cancelled_.load(std::memory_order_acquire); }
    // Blocks until no worker is running; for places where the session must be replaced or
    // freed and waiting is the only safe choice.
    void waitForWorker();

    // The session: the GUI thread may use it only while the state is not Running.
    ProcessingSession& session() { return session_; }
    const ProcessingSession& session() const { return session_; }
    // The quick picture at the shown size, made on the GUI thread before each exact pass;
    // its reduced source is made once per file.
    PreviewPass& preview() { return preview_; }
    const PreviewPass& preview() const { return preview_; }
    // Progress of the worker's long stages; read by the GUI thread at any time.
    TaskProgress& progress() { return progress_; }
    const TaskProgress& progress() const { return progress_; }

    // A log line from the worker, kept for the GUI thread. Any thread.
    void queueLogLine(const std::string& line);
    // The worker's lines so far, in order, and forgets them.
    std::vector<std::string> takeLogLines();

    // The running pass's region made first, once, if it has made it since the last look;
    // nothing once the pass has finished.
    std::optional<RegionPicture> takeRegionPicture();
    // The worker's region picture, offered as soon as it is made. Called on the worker thread.
    void offerRegionPicture(RegionPicture part);

    // The worker's end, called by it as its last use of this object (any failure included);
    // `cancelled` when its pass stopped because it was asked to.
    void workerFinished(bool cancelled);

private:
    WakeUp wake_up_;
    Refusal refusal_;
    ProcessingSession session_;
    PreviewPass preview_;
    TaskProgress progress_;
    std::atomic<UpdateState> state_{UpdateState::Idle};
    std::atomic<bool> cancelled_{false};
    PendingPass pending_;

    std::mutex log_lock_;
    std::vector<std::string> log_lines_;
    std::optional<RegionPicture> region_picture_;  // under log_lock_

    // Workers counted from their start until their very last access to this object. A
    // count, not a flag: the next pass may start from the result's tick before the worker
    // that made the result has said it is gone.
    std::mutex worker_lock_;
    std::condition_variable worker_gone_;
    int active_workers_ = 0;
};

}  // namespace pellax

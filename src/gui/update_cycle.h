#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <wx/thread.h>

#include "util/task_progress.h"
#include "pipeline/processing_session.h"
#include "pipeline/processing_settings.h"

namespace pellax {

// Who may touch the processing session: the GUI thread while Idle, the worker while Running;
// Finished means the worker is done and the GUI thread has not yet taken the result.
enum class UpdateState { Idle, Running, Finished };

// The kind of pass waiting to start. A full pass also does everything a tone-map-only pass
// does, so a full request absorbs a tone-map request and never the other way round.
enum class UpdateRequest { None, ToneMap, Full };

// A pass waiting to start: its kind and the parameters' values it is to run with.
struct PassRequest {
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

    explicit UpdateCycle(WakeUp wake_up);
    // Waits for a running worker: it uses the session.
    ~UpdateCycle();
    UpdateCycle(const UpdateCycle&) = delete;
    UpdateCycle& operator=(const UpdateCycle&) = delete;

    UpdateState state() const { return state_.load(std::memory_order_acquire); }
    UpdateRequest pending() const { return pending_.kind; }
    // Records a wish for a pass of `kind` with `settings`: a full request wins over a
    // tone-map request, and the newest settings replace those of a request still waiting
    // (UpdateRequest::None only brings the waiting request's settings up to date).
    void request(UpdateRequest kind, const ProcessingSettings& settings);
    // Drops a waiting full request (it goes back to waiting for Apply).
    void withdrawFullRequest();
    // The request to start now, if the worker is free and there is an image; it is consumed.
    // Its kind is None when there is none.
    PassRequest takeRequestToStart();

    // Starts a worker for one pass with `settings`. False (and still Idle) when the thread
    // could not be created or run.
    bool start(const ProcessingSettings& settings, const ThreadCreator& create_thread);
    // Finished -> Idle: the GUI thread takes the result. False when not Finished.
    bool takeResult();
    // Blocks until no worker is running; for places where the session must be replaced or
    // freed and waiting is the only safe choice.
    void waitForWorker();

    // The session: the GUI thread may use it only while the state is not Running.
    ProcessingSession& session() { return session_; }
    const ProcessingSession& session() const { return session_; }
    // Progress of the worker's long stages; read by the GUI thread at any time.
    TaskProgress& progress() { return progress_; }

    // A log line from the worker, kept for the GUI thread. Any thread.
    void queueLogLine(const std::string& line);
    // The worker's lines so far, in order, and forgets them.
    std::vector<std::string> takeLogLines();

    // The worker's end, called by it as its last use of this object (any failure included).
    void workerFinished();

private:
    WakeUp wake_up_;
    ProcessingSession session_;
    TaskProgress progress_;
    std::atomic<UpdateState> state_{UpdateState::Idle};
    PassRequest pending_;

    std::mutex log_lock_;
    std::vector<std::string> log_lines_;

    // Workers counted from their start until their very last access to this object. A
    // count, not a flag: the next pass may start from the result's tick before the worker
    // that made the result has said it is gone.
    std::mutex worker_lock_;
    std::condition_variable worker_gone_;
    int active_workers_ = 0;
};

}  // namespace pellax

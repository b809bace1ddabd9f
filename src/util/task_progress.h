#pragma once

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>

namespace pellax {

// Thrown by a long stage that finds its pass cancelled; the pass's result is then discarded.
class PassCancelled : public std::runtime_error {
public:
    PassCancelled() : std::runtime_error("cancelled") {}
};

// Progress of the worker's current long step. The worker starts, advances and finishes it;
// the GUI's timer reads it. `increment` is lock-free so parallel loops can call it.
class TaskProgress {
public:
    struct Snapshot {
        std::string message;
        int percent = 0;
    };

    void start(const std::string& message, int total);
    void increment(int n = 1) { done_.fetch_add(n, std::memory_order_relaxed); }
    void finish();
    // Message and percentage done (0 .. 100; 0 while no step is running).
    Snapshot getProgress() const;

    int done() const { return done_.load(std::memory_order_relaxed); }
    int total() const;

    // Cancellation of the pass this record follows: any thread may ask; a stage looks between
    // row bands and stops by throwing PassCancelled. The owner clears it before the next pass.
    void requestCancel() { cancel_.store(true, std::memory_order_release); }
    bool cancelRequested() const { return cancel_.load(std::memory_order_acquire); }
    void clearCancel() { cancel_.store(false, std::memory_order_release); }
    void throwIfCancelled() const {
        if (cancelRequested())
            throw PassCancelled();
    }

private:
    mutable std::mutex mutex_;
    std::atomic<int> done_{0};
    std::atomic<bool> cancel_{false};
    int total_ = 0;
    std::string message_;
};

// The rows [begin, end) of a slow stage that can be stopped: body(y) for each over OpenMP's
// threads with a static schedule (as parallelForRows: a result never depends on the number
// of threads), a progress step per row. Once the pass is cancelled the rows not yet started
// are skipped, and PassCancelled is thrown after the threads have stopped (never from inside
// the parallel region). progress may be null.
template <typename Body>
void parallelForRowsCancellable(int begin, int end, TaskProgress* progress, const Body& body) {
#pragma omp parallel for schedule(static)
    for (int y = begin; y < end; ++y) {
        if (progress && progress->cancelRequested())
            continue;
        body(y);
        if (progress)
            progress->increment();
    }
    if (progress)
        progress->throwIfCancelled();
}

}  // namespace pellax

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
        if (cancelRequested()) throw PassCancelled();
    }

private:
    mutable std::mutex mutex_;
    std::atomic<int> done_{0};
    std::atomic<bool> cancel_{false};
    int total_ = 0;
    std::string message_;
};

}  // namespace pellax

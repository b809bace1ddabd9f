#pragma once

#include <atomic>
#include <mutex>
#include <string>

namespace pellax {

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

private:
    mutable std::mutex mutex_;
    std::atomic<int> done_{0};
    int total_ = 0;
    std::string message_;
};

}  // namespace pellax

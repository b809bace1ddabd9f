/*
 * Keeps the message and total under the mutex, while workers advance done_ atomically without
 * taking it; getProgress turns the two into a percentage.
 */
#include "util/task_progress.h"

namespace pellax {

void TaskProgress::start(const std::string& message, int total) {
    std::lock_guard<std::mutex> lock(mutex_);
    message_ = message;
    done_.store(0, std::memory_order_relaxed);
    total_ = total;
}

void TaskProgress::finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    total_ = 0;
    message_.clear();
}

TaskProgress::Snapshot TaskProgress::getProgress() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Snapshot s;
    s.message = message_;
    if (total_ != 0) {
        // Computed in long long so that done times 100 cannot overflow an int, then clamped. For
        // example, 3 of 8 gives 37.
        const long long q = static_cast<long long>(done_.load(std::memory_order_relaxed)) * 100 / total_;
        s.percent = q < 0 ? 0 : (q > 100 ? 100 : static_cast<int>(q));
    }
    return s;
}

int TaskProgress::total() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return total_;
}

}  // namespace pellax

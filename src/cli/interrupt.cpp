#include "cli/interrupt.h"

#include <signal.h>

#include <atomic>

#include "util/atomic_file.h"

namespace pellax {

namespace {

std::atomic<bool> stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void removeTemporariesAndEnd(int signal_number) {
    AtomicFile::removeLiveTemporaries();
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

extern "C" void requestStop(int signal_number) {
    if (stop_requested.exchange(true))
        removeTemporariesAndEnd(signal_number);
}

}  // namespace

void stopOnSignals() {
    stop_requested.store(false);
    struct sigaction action {};
    action.sa_handler = requestStop;
    action.sa_flags = 0;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool stopRequested() {
    return stop_requested.load();
}

const char* interruptedMessage() {
    return "Interrupted: the pass was cancelled and nothing was written.";
}

}  // namespace pellax

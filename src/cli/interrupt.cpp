#include "cli/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "util/atomic_file.h"

namespace pellax {

namespace {

// No signal yet; a signal asked to stop; the command has seen that request.
enum StopState : int { RUNNING, REQUESTED, SEEN };
std::atomic<int> stop_state{RUNNING};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

constexpr char ENDED_AT_ONCE[] = "Interrupted again: ended at once; pictures being written were removed.\n";

extern "C" void removeTemporariesAndEnd(int signal_number) {
    AtomicFile::removeLiveTemporaries();
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

extern "C" void requestStop(int signal_number) {
    int state = RUNNING;
    if (stop_state.compare_exchange_strong(state, REQUESTED))
        return;
    // A signal before the command has seen the first is the same request: `timeout` and
    // `kill` to a process group deliver one to the process and another to its group.
    if (state == REQUESTED)
        return;
    const ssize_t written = write(STDERR_FILENO, ENDED_AT_ONCE, sizeof ENDED_AT_ONCE - 1);
    static_cast<void>(written);
    removeTemporariesAndEnd(signal_number);
}

}  // namespace

void stopOnSignals() {
    stop_state.store(RUNNING);
    struct sigaction action {};
    action.sa_handler = requestStop;
    action.sa_flags = 0;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool stopRequested() {
    int state = stop_state.load();
    if (state == REQUESTED)
        stop_state.compare_exchange_strong(state, SEEN);
    return state != RUNNING;
}

const char* interruptedMessage() {
    return "Interrupted: the pass was cancelled and nothing was written.";
}

}  // namespace pellax

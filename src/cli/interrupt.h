#pragma once

namespace pellax {

// Ctrl-C (SIGINT) and a scheduler's SIGTERM in pellax-cli. The first signal asks the command
// to stop: the passes under way are cancelled (FrameRenderer asks them at its next progress
// tick, a tenth of a second), pictures being written are finished, and the command ends with
// EXIT_INTERRUPTED. A second signal, once the command has seen the first (stopRequested),
// ends the program at once, as the default action would, saying so and removing the
// temporary files of the writes under way; one that comes before is part of the first.
void stopOnSignals();
// Whether a signal has asked the command to stop. A true answer marks the request seen.
bool stopRequested();
// The one line a command ends with when a signal stopped it.
const char* interruptedMessage();

}  // namespace pellax

/*
 * Serialises every write to stderr under one mutex and passes the text through printableText. The
 * progress line is drawn with a carriage return and an erase-to-end-of-line sequence, so wiping it
 * leaves the cursor at the line's start for the next write.
 */
#include "cli/console.h"

#include <cstdio>

#include "util/printable_text.h"

#include <unistd.h>

namespace pellax {

bool Console::isTerminal() {
    return isatty(STDERR_FILENO) != 0;
}

void Console::logLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    wipeProgress();
    std::fprintf(stderr, "%s\n", printableText(line).c_str());
    std::fflush(stderr);
}

void Console::showProgress(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (progress_shown_ && text == shown_text_)
        return;
    std::fprintf(stderr, "\r%s\033[K", printableText(text).c_str());
    std::fflush(stderr);
    progress_shown_ = true;
    shown_text_ = text;
}

void Console::clearProgress() {
    std::lock_guard<std::mutex> lock(mutex_);
    wipeProgress();
    std::fflush(stderr);
}

void Console::wipeProgress() {
    if (progress_shown_)
        std::fprintf(stderr, "\r\033[K");
    // Cleared even when nothing was drawn, so the next showProgress draws again even if its text
    // equals shown_text_.
    progress_shown_ = false;
}

}  // namespace pellax

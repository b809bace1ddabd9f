#pragma once

#include <mutex>
#include <string>

namespace pellax {

// stderr shared by log lines (from any thread) and one progress line that is rewritten in
// place (on a terminal only): a log line first wipes the progress line, which the next
// progress update draws again. Lines carry file names and what files say: every line is
// written as printableText, so no byte of them acts on the terminal.
class Console {
public:
    // Whether stderr is a terminal, where a progress line can be redrawn.
    static bool isTerminal();

    void logLine(const std::string& line);
    void showProgress(const std::string& text);
    void clearProgress();

private:
    void wipeProgress();

    std::mutex mutex_;
    bool progress_shown_ = false;
    std::string shown_text_;
};

}  // namespace pellax

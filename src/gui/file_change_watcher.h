#pragma once

#include <functional>
#include <memory>
#include <string>

#include <wx/event.h>
#include <wx/fswatcher.h>
#include <wx/timer.h>

namespace pellax {

// Watches one file for changes on disk and hands each settled change to a reload that may
// find the file still incomplete, or gone.
//
// The file's folder is watched (inotify on Linux), not the file, so that a file replaced by
// a rename is seen as well as one rewritten in place; events for other names are ignored.
// Each event (re)starts a one-shot settle timer; when it fires, `reload` runs. While the
// reload says the file did not read whole, a one-shot timer retries it; after
// INCOMPLETE_MILLISECONDS of that, `unreadable` runs once (StillIncomplete) and the next try
// waits for the next change (a writer that resumes makes one). A file that is not there is
// not retried: `unreadable` runs at once (Deleted). No timer is left running at rest.
class FileChangeWatcher : public wxEvtHandler {
public:
    static constexpr int SETTLE_MILLISECONDS = 300;
    static constexpr int RETRY_MILLISECONDS = 500;
    static constexpr long INCOMPLETE_MILLISECONDS = 10000;

    enum class Unreadable { StillIncomplete, Deleted };

    // `reload` returns whether the file read whole.
    FileChangeWatcher(std::function<bool()> reload, std::function<void(Unreadable)> unreadable);
    ~FileChangeWatcher() override;

    // Watches `path` from now on, instead of any earlier file. False when its folder cannot
    // be watched. Before the event loop runs, the watch starts once it does.
    bool watch(const std::string& path);
    void stop();
    bool isWatching() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // A change is waiting to settle or a retry is due.
    bool isPending() const { return settle_.IsRunning() || retry_.IsRunning(); }

private:
    bool startWatcher();
    void onFileSystem(wxFileSystemWatcherEvent& event);
    void onSettled(wxTimerEvent& event);
    void onRetry(wxTimerEvent& event);
    void attempt();

    std::function<bool()> reload_;
    std::function<void(Unreadable)> unreadable_;
    std::unique_ptr<wxFileSystemWatcher> watcher_;
    std::string path_;
    std::string name_;
    wxTimer settle_;
    wxTimer retry_;
    // Milliseconds (wxGetLocalTimeMillis) of the first failed attempt since the last good read.
    long long failing_since_ = -1;
    bool reported_ = false;
};

}  // namespace pellax

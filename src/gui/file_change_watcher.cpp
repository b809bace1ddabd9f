#include "gui/file_change_watcher.h"

#include <utility>

#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/fswatcher.h>
#include <wx/time.h>

#include "gui/text_conversion.h"

namespace pellax {

namespace {

// Writes, creations, renames and removals; never accesses, which the reload itself makes.
constexpr int WATCHED_EVENTS = wxFSW_EVENT_CREATE | wxFSW_EVENT_DELETE | wxFSW_EVENT_RENAME | wxFSW_EVENT_MODIFY;

}  // namespace

FileChangeWatcher::FileChangeWatcher(std::function<bool()> reload, std::function<void(Unreadable)> unreadable)
    : reload_(std::move(reload)), unreadable_(std::move(unreadable)) {
    settle_.SetOwner(this);
    retry_.SetOwner(this);
    Bind(wxEVT_TIMER, &FileChangeWatcher::onSettled, this, settle_.GetId());
    Bind(wxEVT_TIMER, &FileChangeWatcher::onRetry, this, retry_.GetId());
    Bind(wxEVT_FSWATCHER, &FileChangeWatcher::onFileSystem, this);
}

FileChangeWatcher::~FileChangeWatcher() {
    stop();
}

bool FileChangeWatcher::watch(const std::string& path) {
    stop();
    const wxFileName file(toWxString(path));
    path_ = path;
    name_ = toStdString(file.GetFullName());
    // The toolkit's watcher needs a running event loop to deliver to.
    if (!wxEventLoopBase::GetActive()) {
        CallAfter([this, path] {
            if (path_ == path && !watcher_)
                startWatcher();
        });
        return true;
    }
    return startWatcher();
}

bool FileChangeWatcher::startWatcher() {
    wxFileName folder(toWxString(path_));
    folder.MakeAbsolute();
    folder.SetFullName("");
    watcher_ = std::make_unique<wxFileSystemWatcher>();
    watcher_->SetOwner(this);
    if (!watcher_->Add(folder, WATCHED_EVENTS)) {
        watcher_.reset();
        return false;
    }
    return true;
}

void FileChangeWatcher::stop() {
    watcher_.reset();
    settle_.Stop();
    retry_.Stop();
    path_.clear();
    name_.clear();
    failing_since_ = -1;
    reported_ = false;
}

void FileChangeWatcher::onFileSystem(wxFileSystemWatcherEvent& event) {
    if (event.GetChangeType() & (wxFSW_EVENT_WARNING | wxFSW_EVENT_ERROR))
        return;
    const bool ours =
        toStdString(event.GetPath().GetFullName()) == name_ ||
        (event.GetChangeType() == wxFSW_EVENT_RENAME && toStdString(event.GetNewPath().GetFullName()) == name_);
    if (!ours || path_.empty())
        return;
    // A writer still at work: wait for it to settle before reading anything.
    retry_.Stop();
    settle_.StartOnce(SETTLE_MILLISECONDS);
}

void FileChangeWatcher::onSettled(wxTimerEvent&) {
    attempt();
}

void FileChangeWatcher::onRetry(wxTimerEvent&) {
    attempt();
}

void FileChangeWatcher::attempt() {
    if (path_.empty())
        return;
    if (reload_()) {
        failing_since_ = -1;
        reported_ = false;
        return;
    }
    if (!wxFileName::FileExists(toWxString(path_))) {
        // Removed: only a new file, which is an event, can be read.
        if (!reported_ && unreadable_)
            unreadable_(Unreadable::Deleted);
        reported_ = true;
        failing_since_ = -1;
        return;
    }
    const long long now = wxGetLocalTimeMillis().GetValue();
    if (failing_since_ < 0)
        failing_since_ = now;
    if (now - failing_since_ >= INCOMPLETE_MILLISECONDS) {
        // A writer that has stopped for this long will write again, and its writes are
        // events: retrying on a timer from here on would only cost time at rest.
        if (!reported_ && unreadable_)
            unreadable_(Unreadable::StillIncomplete);
        reported_ = true;
        return;
    }
    retry_.StartOnce(RETRY_MILLISECONDS);
}

}  // namespace pellax

#include "gui/recent_files.h"

#include <wx/config.h>
#include <wx/menu.h>

#include "gui/text_conversion.h"

namespace pellax {

namespace {

const char* const STORE_PATH = "/RecentFiles";

}  // namespace

RecentFiles::RecentFiles(wxConfigBase& config) : config_(config), history_(MAX_FILES, wxID_FILE1) {
    wxConfigPathChanger at(&config_, wxString(STORE_PATH) + "/");
    history_.Load(config_);
}

void RecentFiles::attachMenu(wxMenu* menu) {
    history_.UseMenu(menu);
    history_.AddFilesToMenu(menu);
}

void RecentFiles::add(const std::string& path) {
    history_.AddFileToHistory(toWxString(path));
    save();
}

void RecentFiles::remove(const std::string& path) {
    const wxString name = toWxString(path);
    for (size_t i = 0; i < history_.GetCount(); ++i) {
        if (history_.GetHistoryFile(i) == name) {
            history_.RemoveFileFromHistory(i);
            save();
            return;
        }
    }
}

std::vector<std::string> RecentFiles::paths() const {
    std::vector<std::string> list;
    for (size_t i = 0; i < history_.GetCount(); ++i)
        list.push_back(toStdString(history_.GetHistoryFile(i)));
    return list;
}

std::optional<std::string> RecentFiles::pathOfCommand(int id) const {
    const int index = id - wxID_FILE1;
    if (index < 0 || index >= static_cast<int>(history_.GetCount()))
        return std::nullopt;
    return toStdString(history_.GetHistoryFile(static_cast<size_t>(index)));
}

void RecentFiles::save() {
    // Old entries beyond the list's new length go, then the list is written afresh.
    config_.DeleteGroup(STORE_PATH);
    {
        wxConfigPathChanger at(&config_, wxString(STORE_PATH) + "/");
        history_.Save(config_);
    }
    config_.Flush();
}

}  // namespace pellax

/*
 * Wraps a wxFileHistory that is loaded from and saved to the configuration group STORE_PATH and
 * mirrored in a menu. Until attachMenu, the menu handling does nothing. add and remove save at
 * once, and save adds or drops the disabled placeholder item. Item ids start at wxID_FILE1, so
 * pathOfCommand can turn an id back into a list position.
 */
#include "gui/recent_files.h"

#include <wx/config.h>
#include <wx/menu.h>

#include "gui/text_conversion.h"

namespace pellax {

namespace {

const char* const STORE_PATH = "/RecentFiles";

}  // namespace

RecentFiles::RecentFiles(wxConfigBase& config) : config_(config), history_(MAX_FILES, wxID_FILE1) {
    // The path changer moves the configuration's current path into the group for Load, and moves
    // it back when it goes out of scope.
    wxConfigPathChanger at(&config_, wxString(STORE_PATH) + "/");
    history_.Load(config_);
}

void RecentFiles::attachMenu(wxMenu* menu) {
    menu_ = menu;
    history_.UseMenu(menu);
    history_.AddFilesToMenu(menu);
    showWhetherEmpty();
}

void RecentFiles::add(const std::string& path) {
    // Gone first: the history puts a separator after any item it finds in an empty list's menu.
    if (empty_item_) {
        menu_->Destroy(empty_item_);
        empty_item_ = nullptr;
    }
    history_.AddFileToHistory(toWxString(path));
    save();
}

void RecentFiles::showWhetherEmpty() {
    if (!menu_)
        return;
    const bool empty = history_.GetCount() == 0;
    if (empty && !empty_item_) {
        empty_item_ = menu_->Append(wxID_ANY, EMPTY_LABEL);
        empty_item_->Enable(false);
    } else if (!empty && empty_item_) {
        menu_->Destroy(empty_item_);
        empty_item_ = nullptr;
    }
}

void RecentFiles::remove(const std::string& path) {
    const wxString name = toWxString(path);
    for (size_t i = 0; i < history_.GetCount(); ++i) {
        if (history_.GetHistoryFile(i) == name) {
            // Only the first matching entry goes. A path that is not listed leaves the store
            // unwritten.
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
    // wxID_FILE1 + 2 names the third file. Ids below wxID_FILE1, or past the count, give nothing.
    const int index = id - wxID_FILE1;
    if (index < 0 || index >= static_cast<int>(history_.GetCount()))
        return std::nullopt;
    return toStdString(history_.GetHistoryFile(static_cast<size_t>(index)));
}

void RecentFiles::save() {
    showWhetherEmpty();
    // Old entries beyond the list's new length go, then the list is written afresh.
    config_.DeleteGroup(STORE_PATH);
    {
        // Save writes its entries relative to the current path, so it must run inside this scope.
        wxConfigPathChanger at(&config_, wxString(STORE_PATH) + "/");
        history_.Save(config_);
    }
    // Flush writes the changed group to the store at once.
    config_.Flush();
}

}  // namespace pellax

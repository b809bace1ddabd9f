#pragma once

#include <optional>
#include <string>
#include <vector>

#include <wx/filehistory.h>

class wxConfigBase;
class wxMenu;
class wxMenuItem;

namespace pellax {

// File > Open Recent: the last MAX_FILES files opened, newest first, kept in the
// configuration store under "/RecentFiles" and shown in a menu whose items have the ids
// wxID_FILE1 onwards; an empty list shows one disabled item, EMPTY_LABEL.
class RecentFiles {
public:
    static constexpr int MAX_FILES = 8;
    static constexpr const char* EMPTY_LABEL = "(none)";

    explicit RecentFiles(wxConfigBase& config);
    RecentFiles(const RecentFiles&) = delete;
    RecentFiles& operator=(const RecentFiles&) = delete;

    // The menu that lists the files (once, at start-up).
    void attachMenu(wxMenu* menu);
    // Puts `path` first (moving it up when it is there already) and saves the list.
    void add(const std::string& path);
    void remove(const std::string& path);
    std::vector<std::string> paths() const;
    // The file of a menu command, if the id is one of the list's items.
    std::optional<std::string> pathOfCommand(int id) const;

private:
    void save();
    // Shows EMPTY_LABEL in the menu exactly while the list is empty.
    void showWhetherEmpty();

    wxConfigBase& config_;
    wxFileHistory history_;
    wxMenu* menu_ = nullptr;
    wxMenuItem* empty_item_ = nullptr;
};

}  // namespace pellax

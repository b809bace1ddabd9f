#pragma once

#include <cstddef>
#include <vector>

#include <wx/panel.h>
#include <wx/string.h>

class wxBookCtrlBase;
class wxCommandEvent;
class wxSimplebook;
class wxSizeEvent;
class wxSizer;
class wxToggleButton;

namespace pellax {

// Pages with a row of tabs above them that wraps onto as many rows as the width needs, so
// that in a narrow panel every page is still one click away (a notebook hides the tabs that
// do not fit behind scroll arrows). The pages are made with book() as their parent.
class PageTabs : public wxPanel {
public:
    PageTabs(wxWindow* parent, const wxString& name);

    wxBookCtrlBase* book() const;
    // Adds `page` (a child of book()) with a tab labelled `label`.
    void addPage(wxWindow* page, const wxString& label);
    // The tab of page `index`.
    wxToggleButton* tab(std::size_t index) const { return tabs_.at(index); }

private:
    // Shows the book's selection as the one pressed tab.
    void showSelection();
    void onTab(wxCommandEvent& event);
    // The height of the rows of tabs in a width of `width`.
    int tabRowsHeight(int width) const;
    void onSize(wxSizeEvent& event);

    wxSizer* tab_rows_ = nullptr;
    wxSimplebook* book_ = nullptr;
    std::vector<wxToggleButton*> tabs_;
};

}  // namespace pellax

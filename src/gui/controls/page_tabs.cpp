#include "gui/controls/page_tabs.h"

#include <algorithm>

#include <wx/bookctrl.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/tglbtn.h>
#include <wx/wrapsizer.h>

#include "gui/controls/relayout.h"

namespace pellax {

namespace {

// Room right of and below each tab.
constexpr int TAB_GAP = 2;

}  // namespace

PageTabs::PageTabs(wxWindow* parent, const wxString& name)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, name) {
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    tab_rows_ = new wxWrapSizer(wxHORIZONTAL);
    sizer->Add(tab_rows_, 0, wxEXPAND, 0);
    book_ = new wxSimplebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, name + "Pages");
    sizer->Add(book_, 1, wxEXPAND, 0);
    SetSizer(sizer);
    // Whatever changes the page (a tab, the code), the tabs follow.
    book_->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
        event.Skip();
        if (event.GetEventObject() == book_)
            showSelection();
    });
    Bind(wxEVT_SIZE, &PageTabs::onSize, this);
}

int PageTabs::tabRowsHeight(int width) const {
    // The rows as the wrap sizer fills them: a tab goes to a new row when it does not fit.
    int rows = 0;
    int row_width = 0;
    int row_height = 0;
    for (const wxToggleButton* tab : tabs_) {
        const wxSize size = tab->GetBestSize() + wxSize(TAB_GAP, TAB_GAP);
        if (row_width > 0 && row_width + size.x > width) {
            rows += row_height;
            row_width = 0;
            row_height = 0;
        }
        row_width += size.x;
        row_height = std::max(row_height, size.y);
    }
    return rows + row_height;
}

void PageTabs::onSize(wxSizeEvent& event) {
    event.Skip();
    // The rows the tabs need depend on the width: the parent makes room for them once they
    // change (a sizer asks for the smallest size before it knows the width).
    const int height = tabRowsHeight(GetClientSize().x);
    if (height == tab_rows_->GetMinSize().y)
        return;
    tab_rows_->SetMinSize(wxSize(-1, height));
    CallAfter([this] { relayoutAncestors(this); });
}

wxBookCtrlBase* PageTabs::book() const {
    return book_;
}

void PageTabs::addPage(wxWindow* page, const wxString& label) {
    wxToggleButton* tab = new wxToggleButton(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                                             wxDefaultValidator, "tab");
    tab->Bind(wxEVT_TOGGLEBUTTON, &PageTabs::onTab, this);
    tab_rows_->Add(tab, 0, wxRIGHT | wxBOTTOM, TAB_GAP);
    tabs_.push_back(tab);
    // Until the panel has its width, room for a row per tab: a page squeezed below its
    // smallest size would squeeze the toolkit's controls below nothing.
    tab_rows_->SetMinSize(wxSize(-1, tabRowsHeight(0)));
    book_->AddPage(page, label, tabs_.size() == 1);
    showSelection();
}

void PageTabs::showSelection() {
    const int selected = book_->GetSelection();
    for (std::size_t i = 0; i < tabs_.size(); ++i)
        tabs_[i]->SetValue(static_cast<int>(i) == selected);
}

void PageTabs::onTab(wxCommandEvent& event) {
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        if (tabs_[i] == event.GetEventObject()) {
            book_->ChangeSelection(i);
            break;
        }
    }
    // A pressed tab stays pressed: clicking it again keeps its page.
    showSelection();
}

}  // namespace pellax

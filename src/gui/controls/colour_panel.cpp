#include "gui/controls/colour_panel.h"

#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/event.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "colour/colour_management.h"
#include "colour/output_space.h"
#include "gui/controls/relayout.h"
#include "gui/text_conversion.h"

namespace pellax {

namespace {

// The first entry of the input-space and look lists: no name chosen.
const char* const AUTOMATIC = "(automatic)";
const char* const NO_LOOK = "(none)";
// Room left and right of the message.
constexpr int MESSAGE_MARGIN = 6;
constexpr int MESSAGE_RELAYOUTS = 4;

const std::vector<OutputSpace>& outputSpaceOrder() {
    static const std::vector<OutputSpace> order = {OutputSpace::Untagged, OutputSpace::Srgb, OutputSpace::DisplayP3,
                                                   OutputSpace::Rec2020};
    return order;
}

void fill(wxChoice* choice, const std::vector<std::string>& names, const char* first = nullptr) {
    choice->Clear();
    if (first)
        choice->Append(first);
    for (const std::string& name : names)
        choice->Append(toWxString(name));
    choice->SetSelection(0);
}

// Selects `name` when the list has it, else the first entry.
void select(wxChoice* choice, const std::string& name) {
    const int index = name.empty() ? wxNOT_FOUND : choice->FindString(toWxString(name), true);
    choice->SetSelection(index == wxNOT_FOUND ? 0 : index);
}

// The chosen name, "" for the first entry of a list that starts with a placeholder.
std::string chosen(const wxChoice* choice, bool has_placeholder) {
    const int index = choice->GetSelection();
    if (index == wxNOT_FOUND || (has_placeholder && index == 0))
        return std::string();
    return toStdString(choice->GetString(static_cast<unsigned int>(index)));
}

// A list never asks for more width than this: a config's long names must not widen the side
// panel (the list shows them whole when it opens).
constexpr int SMALLEST_CHOICE_WIDTH = 120;

wxChoice* addRow(wxWindow* parent, wxFlexGridSizer* grid, const wxString& label, const wxString& name) {
    grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    wxChoice* choice =
        new wxChoice(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator, name);
    choice->SetMinSize(wxSize(SMALLEST_CHOICE_WIDTH, -1));
    grid->Add(choice, 1, wxEXPAND | wxALL, 2);
    return choice;
}

// `text` in lines at most `width` pixels wide as `window` draws them: broken at spaces, and
// a word wider than a line (a file's path) where the line is full.
wxString wrapped(const wxString& text, int width, const wxWindow& window) {
    auto fits = [&](const wxString& line) {
        return window.GetTextExtent(line).x <= width;
    };
    wxString result;
    wxString line;
    auto endLine = [&] {
        result += (result.empty() ? "" : "\n") + line;
        line.clear();
    };
    const wxArrayString paragraphs = wxSplit(text, '\n', 0);
    for (const wxString& paragraph : paragraphs) {
        for (wxString word : wxSplit(paragraph, ' ', 0)) {
            if (!line.empty() && fits(line + " " + word)) {
                line += " " + word;
                continue;
            }
            if (!line.empty())
                endLine();
            while (!fits(word) && word.length() > 1) {
                std::size_t cut = 1;
                while (cut < word.length() && fits(word.Left(cut + 1)))
                    ++cut;
                line = word.Left(cut);
                endLine();
                word = word.Mid(cut);
            }
            line = word;
        }
        endLine();
    }
    return result;
}

}  // namespace

ColourPanel::ColourPanel(wxWindow* parent, ColourManagement& colour, ApplyFunction on_apply)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "colourPanel"),
      colour_(colour),
      apply_(std::move(on_apply)) {
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    wxFlexGridSizer* grid = new wxFlexGridSizer(2, 0, 4);
    grid->AddGrowableCol(1);

    grid->Add(new wxStaticText(this, wxID_ANY, "OCIO config"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    wxBoxSizer* path_sizer = new wxBoxSizer(wxHORIZONTAL);
    config_path_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER,
                                  wxDefaultValidator, "colourConfigPath");
    config_path_->SetToolTip("An OpenColorIO config file ($OCIO when the viewer starts); Enter reads and applies it");
    config_path_->SetMinSize(wxSize(SMALLEST_CHOICE_WIDTH, -1));
    config_path_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { apply(); });
    path_sizer->Add(config_path_, 1, wxEXPAND, 0);
    wxButton* browse = new wxButton(this, wxID_ANY, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                                    wxDefaultValidator, "colourBrowse");
    browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        wxFileDialog dialog(this, "Choose an OpenColorIO config", "", "", "OCIO configs (*.ocio)|*.ocio|All files|*",
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() == wxID_OK) {
            config_path_->SetValue(dialog.GetPath());
            apply();
        }
    });
    path_sizer->Add(browse, 0, wxLEFT, 2);
    grid->Add(path_sizer, 1, wxEXPAND | wxALL, 2);

    input_space_ = addRow(this, grid, "Input space", "colourInputSpace");
    display_ = addRow(this, grid, "Display", "colourDisplay");
    view_ = addRow(this, grid, "View", "colourView");
    look_ = addRow(this, grid, "Look", "colourLook");
    output_space_ = addRow(this, grid, "Output space", "colourOutputSpace");
    for (const OutputSpace space : outputSpaceOrder())
        output_space_->Append(outputSpaceLabel(space));
    output_space_->SetSelection(0);
    // A choice applies at once, as every other control does.
    display_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        fillViews();
        apply();
    });
    for (wxChoice* choice : {input_space_, view_, look_, output_space_})
        choice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { apply(); });
    sizer->Add(grid, 0, wxEXPAND | wxALL, 4);

    // A problem's message in full, on as many lines as the width needs.
    message_ = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, "colourMessage");
    // Its width is the page's, never the length of one long line.
    message_->SetMinSize(wxSize(SMALLEST_CHOICE_WIDTH, -1));
    sizer->Add(message_, 0, wxEXPAND | wxALL, 6);
    SetSizer(sizer);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        wrapMessage();
    });
    readConfig();
}

void ColourPanel::wrapMessage() {
    const int width = GetClientSize().x - 2 * MESSAGE_MARGIN;
    if (width <= 0)
        return;
    // Broken again for a new width, or where the lines came out wider than it (measured
    // before the text was on screen, in other metrics).
    if (width != wrapped_width_ || message_->GetBestSize().x > width) {
        wrapped_width_ = width;
        // The control can come out a pixel or two wider than its lines' text: break narrower by
        // what it overshot.
        int limit = width;
        for (int attempt = 0; attempt < 3 && limit > 0; ++attempt) {
            message_->SetLabel(wrapped(toWxString(message_text_), limit, *message_));
            const int overshoot = message_->GetBestSize().x - width;
            if (overshoot <= 0)
                break;
            limit -= overshoot;
        }
        relayouts_left_ = MESSAGE_RELAYOUTS;
    }
    // The pages around it make room for every line. A size event can come before the label's
    // new height is known, so the room is checked again after each layout, a few times at most
    // so that a page that cannot grow never keeps the toolkit busy.
    const wxSize needed = message_->GetBestSize();
    const wxSize has = message_->GetSize();
    if ((has.x < needed.x || has.y < needed.y) && relayouts_left_ > 0) {
        --relayouts_left_;
        CallAfter([this] { relayoutAncestors(message_); });
    }
}

bool ColourPanel::readConfig() {
    const std::string path = toStdString(config_path_->GetValue());
    listed_config_.clear();
    for (wxChoice* choice : {input_space_, display_, view_, look_})
        choice->Clear();
    input_space_->Append(AUTOMATIC);
    input_space_->SetSelection(0);
    look_->Append(NO_LOOK);
    look_->SetSelection(0);
    showMessage("");
    if (path.empty())
        return true;
    try {
        fill(input_space_, colour_.colourSpaces(path), AUTOMATIC);
        fill(display_, colour_.displays(path));
        fill(look_, colour_.looks(path), NO_LOOK);
        ColourSettings defaults;
        defaults.config_path = path;
        select(display_, colour_.displayOf(defaults));
    } catch (const ColourError& e) {
        showMessage(e.what());
        return false;
    }
    listed_config_ = path;
    fillViews();
    return true;
}

void ColourPanel::fillViews() {
    if (listed_config_.empty())
        return;
    try {
        ColourSettings s;
        s.config_path = listed_config_;
        s.display = chosen(display_, false);
        fill(view_, colour_.views(listed_config_, s.display));
        select(view_, colour_.viewOf(s));
    } catch (const ColourError& e) {
        showMessage(e.what());
    }
}

void ColourPanel::showSettings(const ColourSettings& settings) {
    config_path_->SetValue(toWxString(settings.config_path));
    if (readConfig()) {
        select(input_space_, settings.input_space);
        select(display_, settings.display);
        fillViews();
        select(view_, settings.view);
        select(look_, settings.look);
    }
    for (std::size_t i = 0; i < outputSpaceOrder().size(); ++i) {
        if (outputSpaceOrder()[i] == settings.output_space)
            output_space_->SetSelection(static_cast<int>(i));
    }
}

ColourSettings ColourPanel::settings() const {
    ColourSettings s;
    s.config_path = toStdString(config_path_->GetValue());
    if (!listed_config_.empty() && listed_config_ == s.config_path) {
        s.input_space = chosen(input_space_, true);
        s.display = chosen(display_, false);
        s.view = chosen(view_, false);
        s.look = chosen(look_, true);
    }
    const int space = output_space_->GetSelection();
    if (space != wxNOT_FOUND)
        s.output_space = outputSpaceOrder()[static_cast<std::size_t>(space)];
    return s;
}

std::string ColourPanel::message() const {
    return message_text_;
}

void ColourPanel::apply() {
    // A path typed without Enter is read first.
    if (toStdString(config_path_->GetValue()) != listed_config_ && !readConfig())
        return;
    showMessage(apply_(settings()));
}

void ColourPanel::showMessage(const std::string& text) {
    if (text == message_text_)
        return;
    message_text_ = text;
    message_->SetToolTip(toWxString(text));
    wrapped_width_ = 0;
    wrapMessage();
    if (wrapped_width_ == 0) {
        // Not laid out yet: the first size wraps it.
        message_->SetLabel(toWxString(text));
    }
}

}  // namespace pellax

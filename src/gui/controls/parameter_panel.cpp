#include "gui/controls/parameter_panel.h"

#include <optional>
#include <utility>

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/choicebk.h>
#include <wx/event.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "colour/white_balance.h"
#include "gui/controls/page_tabs.h"
#include "gui/controls/tech_slider.h"

namespace pellax {

// How one page of parameters is laid out: a titled group of its controls, and below it,
// optionally, a Reset button; and whether it is a tab of the effects notebook. A tab whose
// page holds a choice shows a choicebook of the options' pages instead.
struct ParameterPanel::PageLayout {
    ParameterPage page;
    const char* tab;  // its label in the effects notebook; null for a page inside a choicebook
    const char* title;
    int spacer;          // the square spacer above the value controls
    bool reset;          // has a Reset button
    bool stretch;        // the Reset button sits at the bottom of the page, not under the group
    bool fill;           // the group fills the page
    bool reset_on_load;  // back to its defaults when an image is loaded
};

namespace {

using PageLayout = ParameterPanel::PageLayout;

// Every slider shows three decimals.
constexpr int SLIDER_DECIMALS = 3;
// Captions of spin controls line up with the sliders' captions.
constexpr int CAPTION_WIDTH = 80;
constexpr int CAPTION_HEIGHT = 13;
constexpr int PRESET_CAPTION_WIDTH = 60;
constexpr int BORDER = 4;

// The effects notebook's tabs come in this order.
const PageLayout PAGE_LAYOUTS[] = {
    {ParameterPage::Reinhard, nullptr, "Reinhard Tone-Mapping", 10, true, false, false, true},
    {ParameterPage::Linear, nullptr, "Linear Tone-Mapping", 10, true, true, false, false},
    {ParameterPage::Local, nullptr, "Local Tone-Mapping", 10, true, true, false, false},
    {ParameterPage::Adaptive, nullptr, "Display-Adaptive Tone-Mapping", 10, true, true, false, false},
    {ParameterPage::Filmic, nullptr, "Filmic Tone-Mapping", 10, true, true, false, false},
    {ParameterPage::Display, nullptr, "Display (Exposure and Gamma)", 10, true, true, false, false},
    {ParameterPage::Bloom, "Bloom", "", 0, false, false, false, false},
    {ParameterPage::Diffraction, nullptr, "Diffraction Limited Bloom", 10, true, true, false, true},
    {ParameterPage::Gaussian, nullptr, "Gaussian Bloom", 10, true, false, false, true},
    {ParameterPage::WhiteBalance, "White Balance", "White Balance", 8, true, true, false, true},
    {ParameterPage::ChromaticAberration, "Chromatic Aberration", "", 10, true, true, false, true},
    {ParameterPage::Glare, "Glare", "Camera Glare", 10, true, false, false, true},
    {ParameterPage::NoiseReduction, "Noise Reduction", "", 0, false, false, false, false},
    {ParameterPage::Median, nullptr, "Median Noise Reduction Filter", 10, false, false, true, false},
    {ParameterPage::Chiu, nullptr, "Chiu Noise Reduction Filter", 10, false, false, true, false},
    {ParameterPage::Oog, nullptr, "OOG Noise Reduction Filter", 10, false, false, true, false},
};

const PageLayout& layoutOf(ParameterPage page) {
    for (const PageLayout& layout : PAGE_LAYOUTS) {
        if (layout.page == page)
            return layout;
    }
    return PAGE_LAYOUTS[0];
}

// The choice a page holds alone, or null.
const Parameter* choiceOfPage(ParameterPage page) {
    const std::vector<const Parameter*> parameters = parametersOfPage(page);
    return parameters.size() == 1 && parameters[0]->kind == ParameterKind::Choice ? parameters[0] : nullptr;
}

wxPanel* newPagePanel(wxWindow* parent) {
    wxPanel* page = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    page->SetSizer(new wxBoxSizer(wxVERTICAL));
    return page;
}

wxWindow* sourceWindow(const wxEvent& event) {
    return dynamic_cast<wxWindow*>(event.GetEventObject());
}

// What a change of any parameter of `page` needs: the most any of them needs.
ParameterPass passOfPage(ParameterPage page) {
    for (const Parameter* parameter : parametersOfPage(page)) {
        if (parameter->pass == ParameterPass::Full)
            return ParameterPass::Full;
    }
    return ParameterPass::ToneMap;
}

}  // namespace

ParameterPanel::ParameterPanel(UpdateCycle& cycle, std::function<void()> changed)
    : cycle_(cycle), changed_(std::move(changed)) {}

// ---- Building ---------------------------------------------------------------------------

PageTabs* ParameterPanel::buildEffectsPages(wxWindow* parent) {
    effects_tabs_ = new PageTabs(parent, "effects");
    wxBookCtrlBase* book = effects_tabs_->book();
    for (const PageLayout& layout : PAGE_LAYOUTS) {
        if (!layout.tab)
            continue;
        const Parameter* choice = choiceOfPage(layout.page);
        wxPanel* page = choice ? buildChoicePage(book, *choice) : buildPage(book, layout);
        effects_tabs_->addPage(page, layout.tab);
    }
    listenBelow(book);
    return effects_tabs_;
}

wxBookCtrlBase* ParameterPanel::effectsNotebook() const {
    return effects_tabs_ ? effects_tabs_->book() : nullptr;
}

wxChoicebook* ParameterPanel::buildToneMappingBook(wxWindow* parent) {
    const Parameter& choice = *findParameter("tonemap");
    wxChoicebook* book = new wxChoicebook(parent, wxID_ANY);
    for (const ParameterChoice& option : choice.choices)
        book->AddPage(buildOptionPage(book, option), option.label, false);
    book->ChangeSelection(static_cast<std::size_t>(choice.default_value));
    controls_[choice.key].book = book;
    parameter_of_[book] = &choice;
    describe(book->GetChoiceCtrl(), choice);
    pages_[ParameterPage::ToneMapping] = book;
    listenBelow(book);
    return book;
}

void ParameterPanel::addAutoAndApply(wxWindow* parent, wxSizer* row) {
    auto_check_ =
        new wxCheckBox(parent, wxID_ANY, "Auto", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "check");
    auto_check_->SetValue(false);
    row->Add(auto_check_, 0, wxALIGN_CENTER_VERTICAL | wxALL, BORDER);
    apply_button_ =
        new wxButton(parent, wxID_ANY, "&Apply", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
    row->Add(apply_button_, 0, wxALIGN_CENTER_VERTICAL | wxALL, BORDER);
    apply_button_->SetDefault();
    apply_button_->Disable();
    auto_check_->Bind(wxEVT_CHECKBOX, &ParameterPanel::onAutoToggled, this);
    apply_button_->Bind(wxEVT_BUTTON, &ParameterPanel::onApply, this);
}

// A page holding only a choicebook across its width, with a page per option.
wxPanel* ParameterPanel::buildChoicePage(wxWindow* parent, const Parameter& choice) {
    wxPanel* page = newPagePanel(parent);
    wxChoicebook* book = new wxChoicebook(page, wxID_ANY);
    page->GetSizer()->Add(book, 0, wxEXPAND | wxALL, BORDER);
    for (const ParameterChoice& option : choice.choices)
        book->AddPage(buildOptionPage(book, option), option.label, false);
    book->ChangeSelection(static_cast<std::size_t>(choice.default_value));
    controls_[choice.key].book = book;
    parameter_of_[book] = &choice;
    describe(book->GetChoiceCtrl(), choice);
    pages_[choice.page] = page;
    return page;
}

// An option without a page of its own (no bloom, no noise filter, the OCIO view) gets an
// empty one.
wxPanel* ParameterPanel::buildOptionPage(wxWindow* parent, const ParameterChoice& option) {
    return option.page == ParameterPage::None ? newPagePanel(parent) : buildPage(parent, layoutOf(option.page));
}

wxPanel* ParameterPanel::buildPage(wxWindow* parent, const PageLayout& layout) {
    wxPanel* page = newPagePanel(parent);
    wxSizer* page_sizer = page->GetSizer();
    wxStaticBox* box = new wxStaticBox(page, wxID_ANY, layout.title);
    wxStaticBoxSizer* group = new wxStaticBoxSizer(box, wxVERTICAL);
    page_sizer->Add(group, layout.fill ? 1 : 0, wxEXPAND | wxALL, BORDER);

    const std::vector<const Parameter*> parameters = parametersOfPage(layout.page);
    bool first = true;
    bool spaced = false;
    for (const Parameter* parameter : parameters) {
        // A page's leading switch turns the whole effect on and sits above the spacer.
        const bool leading_switch = first && parameter->kind == ParameterKind::Switch;
        if (!leading_switch && !spaced) {
            group->Add(layout.spacer, layout.spacer, 0, wxALL, BORDER);
            spaced = true;
        }
        addControl(*parameter, box, group);
        first = false;
    }
    if (layout.page == ParameterPage::WhiteBalance)
        addWhitepointPresets(box, group);

    if (layout.reset) {
        if (layout.stretch)
            page_sizer->AddStretchSpacer(1);
        wxButton* reset = new wxButton(page, wxID_ANY, "Reset");
        // A vertical box sizer takes no vertical alignment: the button sits at the bottom
        // through the stretch spacer above it, or directly under the group without it.
        page_sizer->Add(reset, 0, wxALIGN_RIGHT | wxALL, BORDER);
        resets_[layout.page] = reset;
    }
    pages_[layout.page] = page;
    return page;
}

void ParameterPanel::addControl(const Parameter& parameter, wxWindow* box, wxSizer* group) {
    Controls& controls = controls_[parameter.key];
    switch (parameter.kind) {
    case ParameterKind::Real:
        controls.slider = new TechSlider(parameter.label, box, group, parameter.min_value, parameter.max_value,
                                         parameter.default_value, SLIDER_DECIMALS);
        break;
    case ParameterKind::Integer: {
        wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
        wxStaticText* caption = new wxStaticText(box, wxID_ANY, parameter.label);
        caption->SetMinSize(wxSize(CAPTION_WIDTH, CAPTION_HEIGHT));
        row->Add(caption, 0, wxALIGN_CENTER_VERTICAL, 0);
        controls.spin = new wxSpinCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                                       static_cast<int>(parameter.min_value), static_cast<int>(parameter.max_value),
                                       static_cast<int>(parameter.default_value));
        row->Add(controls.spin, 0, wxALIGN_CENTER_VERTICAL | wxALL, BORDER);
        group->Add(row, 0, wxALL, BORDER);
        break;
    }
    case ParameterKind::Switch:
        controls.check = new wxCheckBox(box, wxID_ANY, parameter.label);
        controls.check->SetValue(parameter.default_value != 0.0f);
        // At the left edge like the captions (the labels are sentences that an indent would
        // push out of a narrow panel).
        group->Add(controls.check, 0, wxALL, BORDER);
        break;
    case ParameterKind::Choice:
        break;  // choices are choicebooks, made by their page
    }
    for (wxWindow* control : {static_cast<wxWindow*>(controls.slider), static_cast<wxWindow*>(controls.spin),
                              static_cast<wxWindow*>(controls.check)}) {
        if (control) {
            parameter_of_[control] = &parameter;
            describe(control, parameter);
        }
    }
}

void ParameterPanel::describe(wxWindow* control, const Parameter& parameter) {
    // A tooltip shows over the window that has it alone: a slider's caption, slider and text
    // box get it each.
    const wxString text = wxString::FromUTF8(parameter.description());
    control->SetToolTip(text);
    for (wxWindow* child : control->GetChildren())
        child->SetToolTip(text);
}

void ParameterPanel::addWhitepointPresets(wxWindow* box, wxSizer* group) {
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    wxStaticText* caption = new wxStaticText(box, wxID_ANY, "Preset");
    caption->SetMinSize(wxSize(PRESET_CAPTION_WIDTH, CAPTION_HEIGHT));
    row->Add(caption, 0, wxALL, BORDER);
    wxArrayString names;
    int count = 0;
    const char* const* preset_names = whitepointPresetNames(&count);
    for (int i = 0; i < count; ++i)
        names.Add(wxString::FromUTF8(preset_names[i]));
    // No item selected: the sliders need not match any preset.
    preset_choice_ = new wxChoice(box, wxID_ANY, wxDefaultPosition, wxDefaultSize, names);
    row->Add(preset_choice_, 0, wxALL, BORDER);
    group->Add(row, 0, 0, 0);
    preset_choice_->Bind(wxEVT_CHOICE, &ParameterPanel::onPreset, this);
}

void ParameterPanel::listenBelow(wxWindow* root) {
    // The controls' events climb the window tree to `root`.
    for (const wxEventType type :
         {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP,
          wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED})
        root->Bind(wxEventTypeTag<wxScrollEvent>(type), &ParameterPanel::onChanged, this);
    root->Bind(EVT_TECHSLIDER_CHANGED, &ParameterPanel::onChanged, this);
    root->Bind(wxEVT_CHOICEBOOK_PAGE_CHANGED, &ParameterPanel::onChanged, this);
    root->Bind(wxEVT_SPINCTRL, &ParameterPanel::onChanged, this);
    root->Bind(wxEVT_TEXT, &ParameterPanel::onChanged, this);
    root->Bind(wxEVT_CHECKBOX, &ParameterPanel::onChanged, this);
    root->Bind(wxEVT_BUTTON, &ParameterPanel::onReset, this);
}

// ---- Values -------------------------------------------------------------------------------

ProcessingSettings ParameterPanel::settings() const {
    ProcessingSettings settings;
    for (const Parameter& parameter : parameterTable()) {
        const auto found = controls_.find(parameter.key);
        if (found == controls_.end())
            continue;
        const Controls& c = found->second;
        if (c.slider)
            parameter.set(settings, static_cast<double>(c.slider->getValue()));
        else if (c.check)
            parameter.set(settings, c.check->IsChecked() ? 1.0 : 0.0);
        else if (c.spin)
            parameter.set(settings, static_cast<double>(c.spin->GetValue()));
        else if (c.book)
            parameter.set(settings, static_cast<double>(c.book->GetSelection()));
    }
    return settings;
}

void ParameterPanel::showValue(const Parameter& parameter, double value) {
    const auto found = controls_.find(parameter.key);
    if (found == controls_.end())
        return;
    const Controls& c = found->second;
    ++quiet_;
    if (c.slider)
        c.slider->setValue(static_cast<float>(value));
    else if (c.check)
        c.check->SetValue(value != 0.0);
    else if (c.spin)
        c.spin->SetValue(static_cast<int>(value));
    else if (c.book)
        c.book->SetSelection(static_cast<std::size_t>(value));
    --quiet_;
}

void ParameterPanel::showSettings(const ProcessingSettings& settings) {
    for (const Parameter& parameter : parameterTable())
        showValue(parameter, parameter.get(settings));
}

void ParameterPanel::setDefaults(const ProcessingSettings& defaults) {
    defaults_ = defaults;
    for (const Parameter& parameter : parameterTable()) {
        if (TechSlider* s = slider(parameter.key))
            s->setDefaultValue(static_cast<float>(parameter.get(defaults_)));
    }
}

void ParameterPanel::resetPage(ParameterPage page) {
    for (const Parameter* parameter : parametersOfPage(page))
        showValue(*parameter, parameter->get(defaults_));
}

void ParameterPanel::resetForNewImage() {
    for (const PageLayout& layout : PAGE_LAYOUTS) {
        if (layout.reset_on_load)
            resetPage(layout.page);
    }
}

void ParameterPanel::fullPassStarted() {
    if (apply_button_)
        apply_button_->Disable();
}

// ---- Requests -----------------------------------------------------------------------------

void ParameterPanel::requestPass(UpdateRequest kind) {
    cycle_.request(kind, settings());
}

std::optional<ParameterPass> ParameterPanel::passOf(wxWindow* source) const {
    // A slider's own slider and text box sit inside it.
    for (wxWindow* window = source; window; window = window->GetParent()) {
        const auto found = parameter_of_.find(window);
        if (found != parameter_of_.end())
            return found->second->pass;
    }
    return std::nullopt;
}

void ParameterPanel::requestFor(ParameterPass pass) {
    if (quiet_ > 0)
        return;
    if (pass == ParameterPass::ToneMap) {
        requestPass(UpdateRequest::ToneMap);
        changed_();
        return;
    }
    // The effect chain must run again: now, or when Apply is pressed.
    if (auto_check_ && auto_check_->IsChecked()) {
        requestPass(UpdateRequest::Full);
        changed_();
        return;
    }
    // A request still waiting runs with the controls as they are now.
    requestPass(UpdateRequest::None);
    if (apply_button_)
        apply_button_->Enable();
}

void ParameterPanel::onChanged(wxEvent& event) {
    if (const std::optional<ParameterPass> pass = passOf(sourceWindow(event)))
        requestFor(*pass);
}

void ParameterPanel::onReset(wxCommandEvent& event) {
    for (const auto& [page, button] : resets_) {
        if (button == event.GetEventObject()) {
            resetPage(page);
            requestFor(passOfPage(page));
            return;
        }
    }
    event.Skip();
}

void ParameterPanel::onPreset(wxCommandEvent& event) {
    const wxString name = preset_choice_ ? preset_choice_->GetStringSelection() : event.GetString();
    const std::optional<std::pair<float, float>> whitepoint = findWhitepointPreset(name.utf8_string());
    if (!whitepoint)
        return;
    ++quiet_;
    if (TechSlider* x = slider("whitepoint-x"))
        x->setValue(whitepoint->first);
    if (TechSlider* y = slider("whitepoint-y"))
        y->setValue(whitepoint->second);
    --quiet_;
    requestFor(passOfPage(ParameterPage::WhiteBalance));
}

void ParameterPanel::onAutoToggled(wxCommandEvent&) {
    if (auto_check_->IsChecked()) {
        // Changes that were waiting for Apply run now. A full update already requested (by a
        // load) is kept: dropping it would leave a new image processed from the old cache.
        if (apply_button_->IsEnabled())
            requestPass(UpdateRequest::Full);
        apply_button_->Disable();
    } else if (cycle_.pending() == UpdateRequest::Full) {
        // A full update that has not started goes back to waiting for Apply.
        cycle_.withdrawFullRequest();
        apply_button_->Enable();
    }
    requestFor(ParameterPass::ToneMap);
}

void ParameterPanel::onApply(wxCommandEvent&) {
    // Apply stays enabled until the full update starts.
    requestPass(UpdateRequest::Full);
    changed_();
}

// ---- Controls -----------------------------------------------------------------------------

TechSlider* ParameterPanel::slider(const std::string& key) const {
    const auto found = controls_.find(key);
    return found == controls_.end() ? nullptr : found->second.slider;
}

wxCheckBox* ParameterPanel::checkBox(const std::string& key) const {
    const auto found = controls_.find(key);
    return found == controls_.end() ? nullptr : found->second.check;
}

wxSpinCtrl* ParameterPanel::spinControl(const std::string& key) const {
    const auto found = controls_.find(key);
    return found == controls_.end() ? nullptr : found->second.spin;
}

wxChoicebook* ParameterPanel::choiceBook(const std::string& key) const {
    const auto found = controls_.find(key);
    return found == controls_.end() ? nullptr : found->second.book;
}

wxWindow* ParameterPanel::pageWindow(ParameterPage page) const {
    const auto found = pages_.find(page);
    return found == pages_.end() ? nullptr : found->second;
}

wxButton* ParameterPanel::resetButton(ParameterPage page) const {
    const auto found = resets_.find(page);
    return found == resets_.end() ? nullptr : found->second;
}

}  // namespace pellax

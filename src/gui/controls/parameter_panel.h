#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gui/update_cycle.h"
#include "pipeline/parameters.h"
#include "pipeline/processing_settings.h"

class wxBookCtrlBase;
class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxChoicebook;
class wxCommandEvent;
class wxEvent;
class wxPanel;
class wxSizer;
class wxSpinCtrl;
class wxWindow;

namespace pellax {

class PageTabs;
class TechSlider;

// Every control that edits a processing parameter, made from the parameter table: the effect
// pages (under wrapping tabs), the tone-mapper pages (a choicebook), the Auto check box and the Apply
// button. It turns their changes into complete update requests: the pass a change needs and
// the controls' values to run it with.
//
// The parameter table says what a change needs (ParameterPass). A full pass is requested at
// once with Auto checked, and otherwise waits for Apply; a tone-map-only pass is requested at
// once.
class ParameterPanel {
public:
    // `changed` runs after every request a control's change records, so the owner can take it
    // up.
    ParameterPanel(UpdateCycle& cycle, std::function<void()> changed);
    ParameterPanel(const ParameterPanel&) = delete;
    ParameterPanel& operator=(const ParameterPanel&) = delete;

    // Builders, called once each by the frame's layout.
    // The effect pages, under tabs that wrap (the frame adds the Colour page).
    PageTabs* buildEffectsPages(wxWindow* parent);
    wxChoicebook* buildToneMappingBook(wxWindow* parent);
    // Adds Auto and Apply to `row`.
    void addAutoAndApply(wxWindow* parent, wxSizer* row);

    // The controls' values.
    ProcessingSettings settings() const;
    // Shows `settings` in every control without requesting anything (the caller decides
    // which pass follows).
    void showSettings(const ProcessingSettings& settings);
    // The values the Reset buttons return to: the table's defaults, except where the loaded
    // image asks for its own (the white point of a picture balanced for a display).
    const ProcessingSettings& defaults() const { return defaults_; }
    void setDefaults(const ProcessingSettings& defaults);
    // Back to the defaults for a newly loaded image: the pages with a Reset button except the
    // linear tone mapper's; the choices, the noise filters and Auto stay as they are.
    void resetForNewImage();
    // A full pass has started: the changes Apply was waiting for are in it.
    void fullPassStarted();
    // Hands the update cycle a request of `kind` with the controls' values now; the caller
    // takes it up.
    void requestPass(UpdateRequest kind);

    // The controls, by parameter key (null when the key has no control of that kind).
    TechSlider* slider(const std::string& key) const;
    wxCheckBox* checkBox(const std::string& key) const;
    wxSpinCtrl* spinControl(const std::string& key) const;
    wxChoicebook* choiceBook(const std::string& key) const;
    // The window holding a page's controls, and its Reset button (null when it has none).
    wxWindow* pageWindow(ParameterPage page) const;
    wxButton* resetButton(ParameterPage page) const;
    // The book of the effect pages.
    wxBookCtrlBase* effectsNotebook() const;
    PageTabs* effectsTabs() const { return effects_tabs_; }
    wxChoice* presetChoice() const { return preset_choice_; }
    wxCheckBox* autoCheck() const { return auto_check_; }
    wxButton* applyButton() const { return apply_button_; }

    // How one page is laid out (parameter_panel.cpp).
    struct PageLayout;

private:
    struct Controls {
        TechSlider* slider = nullptr;
        wxCheckBox* check = nullptr;
        wxSpinCtrl* spin = nullptr;
        wxChoicebook* book = nullptr;
    };

    wxPanel* buildOptionPage(wxWindow* parent, const ParameterChoice& option);
    wxPanel* buildPage(wxWindow* parent, const PageLayout& layout);
    wxPanel* buildChoicePage(wxWindow* parent, const Parameter& choice);
    void addControl(const Parameter& parameter, wxWindow* box, wxSizer* group);
    void addWhitepointPresets(wxWindow* box, wxSizer* group);
    // Gives `control` (and the windows inside it) the parameter's description as tooltip.
    static void describe(wxWindow* control, const Parameter& parameter);
    // Binds the change events of every control below `root`.
    void listenBelow(wxWindow* root);

    // Sets one parameter's control to `value` (see Parameter::get).
    void showValue(const Parameter& parameter, double value);
    void resetPage(ParameterPage page);
    // What a change whose event came from `source` (or a window inside it) needs; nothing
    // when it is no parameter's control.
    std::optional<ParameterPass> passOf(wxWindow* source) const;
    // The request rule for a change that needs `pass`.
    void requestFor(ParameterPass pass);

    void onChanged(wxEvent& event);
    void onReset(wxCommandEvent& event);
    void onPreset(wxCommandEvent& event);
    void onAutoToggled(wxCommandEvent& event);
    void onApply(wxCommandEvent& event);

    UpdateCycle& cycle_;
    std::function<void()> changed_;
    // Above 0 while the panel itself sets controls: their events request nothing.
    int quiet_ = 0;

    ProcessingSettings defaults_;
    std::map<std::string, Controls> controls_;
    // Each control's parameter.
    std::map<const wxWindow*, const Parameter*> parameter_of_;
    std::map<ParameterPage, wxWindow*> pages_;
    std::map<ParameterPage, wxButton*> resets_;
    PageTabs* effects_tabs_ = nullptr;
    wxChoice* preset_choice_ = nullptr;
    wxCheckBox* auto_check_ = nullptr;
    wxButton* apply_button_ = nullptr;
};

}  // namespace pellax

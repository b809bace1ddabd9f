// The parameter pages of the main window (effects notebook and tone-mapper choicebook), the
// handlers that turn their changes into update requests, the resets, and the gathering of
// the control values into a settings record.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/choicebk.h>
#include <wx/event.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "gui/main_window.h"
#include "gui/tech_slider.h"
#include "pipeline/white_balance.h"

namespace pellax {

namespace {

// Every slider shows three decimals.
constexpr int DECIMALS = 3;

// A page made of one titled group box with a vertical sizer, optionally followed by a
// stretch spacer and a Reset button.
struct GroupPage {
    // The panel handed to the notebook or choicebook as the page; it is also the parent of the
    // Reset button that finishPage adds.
    wxPanel* page;
    // The panel's own vertical sizer: the group comes first, then the optional stretch spacer and
    // the Reset button from finishPage.
    wxBoxSizer* page_sizer;
    // Parent window of every control inside the group: the add helpers create sliders, check boxes
    // and spin controls on the box, not on the panel.
    wxStaticBox* box;
    // Sizer wrapped around box; the add helpers append to it, so controls appear top to bottom in
    // the order of the calls.
    wxStaticBoxSizer* group;
};

// group_proportion 0 lets the group keep its natural height. 1 makes it take the page's spare
// height, which the noise-filter pages pass since they have no Reset button below. box_id gives
// the box a known id instead of an automatic one.
GroupPage beginGroupPage(wxWindow* parent, const wxString& title, wxWindowID box_id = wxID_ANY,
                         int group_proportion = 0) {
    GroupPage result;
    result.page = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL | wxNO_BORDER);
    result.page_sizer = new wxBoxSizer(wxVERTICAL);
    result.page->SetSizer(result.page_sizer);
    // The box must exist before its sizer, because wxStaticBoxSizer is built around an existing
    // box.
    result.box = new wxStaticBox(result.page, box_id, title);
    result.group = new wxStaticBoxSizer(result.box, wxVERTICAL);
    result.page_sizer->Add(result.group, group_proportion, wxEXPAND | wxALL, 4);
    return result;
}

// A page holding only a choicebook (the choice of one kind of effect) across its width;
// `book` receives the choicebook.
wxPanel* beginBookPage(wxWindow* parent, wxWindowID book_id, wxChoicebook*& book) {
    // book is set before the page is returned, so the caller can add pages to it right after the
    // call, as buildBloomPage and buildNoiseReductionPage do.
    wxPanel* page = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxTAB_TRAVERSAL | wxNO_BORDER);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    page->SetSizer(sizer);
    book = new wxChoicebook(page, book_id);
    sizer->Add(book, 0, wxEXPAND | wxALL, 4);
    return page;
}

// A fixed blank of width x height with a 4-pixel border. The builders place it between the group
// title (or Enabled box) and the first slider.
void addSpacer(const GroupPage& page, int width, int height) {
    page.group->Add(width, height, 0, wxALL, 4);
}

// Nothing here adds the slider to a sizer. Box and group are passed to the TechSlider constructor,
// together with the range, the default and the shared three-decimal precision.
TechSlider* addSlider(const GroupPage& page, const wxString& caption, float min_value,
                      float max_value, float default_value) {
    return new TechSlider(caption, page.box, page.group, min_value, max_value, default_value,
                          DECIMALS);
}

// Flush left in the group, unlike addIndentedCheckBox, which starts it in the sliders' column.
wxCheckBox* addCheckBox(const GroupPage& page, wxWindowID id, const wxString& label) {
    wxCheckBox* check = new wxCheckBox(page.box, id, label);
    page.group->Add(check, 0, wxALL, 4);
    return check;
}

// A check box indented to line up with the sliders, behind an 80-pixel spacer.
wxCheckBox* addIndentedCheckBox(const GroupPage& page, wxWindowID id, const wxString& label,
                                int check_flags, int row_flags, int row_border) {
    // check_flags, row_flags and row_border let callers tune alignment. The collapse check passes
    // wxALL with no row border; the Chiu check centres vertically and gives the row a 4-pixel
    // border.
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    // An 80 x 1 blank as wide as a slider caption, so the check box starts in the same column as
    // the slider controls.
    row->Add(80, 1, 0);
    wxCheckBox* check = new wxCheckBox(page.box, id, label);
    row->Add(check, 0, check_flags, 4);
    page.group->Add(row, 0, row_flags, row_border);
    return check;
}

// The caption of a spin control: centred, no border, 80 pixels wide like a slider caption.
wxStaticText* addRowCaption(wxWindow* parent, wxBoxSizer* row, const wxString& text) {
    wxStaticText* caption = new wxStaticText(parent, wxID_ANY, text);
    // Width 80 lines the spin control up with the sliders on the other pages; 13 is only a minimum
    // height.
    caption->SetMinSize(wxSize(80, 13));
    row->Add(caption, 0, wxALIGN_CENTER_VERTICAL, 0);
    return caption;
}

// onReset tells the pages apart by reset_id, so each page needs its own id listed there.
void finishPage(const GroupPage& page, wxWindowID reset_id, bool stretch) {
    if (stretch)
        page.page_sizer->AddStretchSpacer(1);
    wxButton* reset = new wxButton(page.page, reset_id, "Reset");
    // A vertical box sizer takes no vertical alignment: the button sits at the bottom
    // through the stretch spacer above it, or directly under the group without it.
    page.page_sizer->Add(reset, 0, wxALIGN_RIGHT | wxALL, 4);
}

// These accessors tolerate a null control, so a control that was never built leaves its settings
// or state unchanged instead of crashing.
void resetSlider(TechSlider* slider) {
    if (slider)
        slider->reset();
}

void setCheck(wxCheckBox* check, bool value) {
    if (check)
        check->SetValue(value);
}

// fallback is the value already in the settings record, returned when the slider does not exist.
float sliderValue(const TechSlider* slider, float fallback) {
    return slider ? slider->getValue() : fallback;
}

bool checked(const wxCheckBox* check, bool fallback) {
    return check ? check->IsChecked() : fallback;
}

// wxNOT_FOUND matches none of the page indices gatherSettings compares against. Every choice tied
// to a missing or unselected book therefore reads as off.
int selectedPage(const wxChoicebook* book) {
    return book ? book->GetSelection() : wxNOT_FOUND;
}

// wxDynamicCast yields null when the event object is not a window. requestUpdateFor then treats
// the change as a tone-map change, because the parent walk never starts.
wxWindow* sourceWindow(const wxEvent& event) {
    return wxDynamicCast(event.GetEventObject(), wxWindow);
}

}  // namespace

// ---- Page builders --------------------------------------------------------------------

wxPanel* MainWindow::buildEmptyPage(wxWindow* parent) {
    // The "None" entry of a choicebook: a blank panel with an empty sizer, so selecting it shows
    // no controls.
    wxPanel* page = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxTAB_TRAVERSAL | wxNO_BORDER);
    page->SetSizer(new wxBoxSizer(wxVERTICAL));
    return page;
}

// The three slider pointers are what gatherSettings, resetParameterControls and the
// ID_RESET_REINHARD case read. Without the stretch, Reset sits directly under the group.
wxPanel* MainWindow::buildReinhardPage(wxWindow* parent) {
    const GroupPage page = beginGroupPage(parent, "Reinhard Tone-Mapping");
    addSpacer(page, 10, 10);
    reinhard_prescale_slider = addSlider(page, "Pre-scale", -8.0f, 8.0f, 0.0f);
    reinhard_postscale_slider = addSlider(page, "Post-scale", -6.0f, 6.0f, 0.0f);
    reinhard_burn_slider = addSlider(page, "Burn", 0.0f, 10.0f, 6.0f);
    finishPage(page, ID_RESET_REINHARD, false);
    return page.page;
}

wxPanel* MainWindow::buildLinearPage(wxWindow* parent) {
    // Unlike the Reinhard page, the box gets ID_GROUP_BOX and Reset is pushed to the bottom of the
    // page.
    const GroupPage page = beginGroupPage(parent, "Linear Tone-Mapping", ID_GROUP_BOX);
    addSpacer(page, 10, 10);
    linear_exposure_slider = addSlider(page, "Exposure", -8.0f, 8.0f, 0.0f);
    linear_contrast_slider = addSlider(page, "Contrast", 0.1f, 2.0f, 1.0f);
    finishPage(page, ID_RESET_LINEAR, true);
    return page.page;
}

wxPanel* MainWindow::buildBloomPage(wxWindow* parent) {
    // The page order sets the indices gatherSettings tests: 0 None, 1 Diffraction Limited, 2
    // Gaussian. Inserting or reordering pages here shifts those meanings.
    wxPanel* page = beginBookPage(parent, ID_BLOOM_BOOK, bloom_book);
    bloom_book->AddPage(buildEmptyPage(bloom_book), "None", false);
    bloom_book->AddPage(buildDiffractionBloomPage(bloom_book), "Diffraction Limited", false);
    bloom_book->AddPage(buildGaussianBloomPage(bloom_book), "Gaussian", false);
    // ChangeSelection picks None without sending a page-changed event, so building the page
    // requests no update.
    bloom_book->ChangeSelection(0);
    return page;
}

wxPanel* MainWindow::buildDiffractionBloomPage(wxWindow* parent) {
    const GroupPage page = beginGroupPage(parent, "Diffraction Limited Bloom");
    addSpacer(page, 10, 10);
    diffraction_radius_slider = addSlider(page, "Radius (pixels)", 0.1f, 2.0f, 0.8f);
    // Created unchecked; the resets check it.
    collapse_supersamples_check = addIndentedCheckBox(
        page, ID_COLLAPSE_SUPERSAMPLES, "Collapse supersamples before convolving.", wxALL, 0, 0);
    finishPage(page, ID_RESET_DIFFRACTION, true);
    return page.page;
}

wxPanel* MainWindow::buildGaussianBloomPage(wxWindow* parent) {
    const GroupPage page = beginGroupPage(parent, "Gaussian Bloom");
    addSpacer(page, 10, 10);
    // Weight is added first and so appears above Radius. The resets handle radius first, which
    // makes no difference because neither depends on the other.
    gaussian_weight_slider = addSlider(page, "Weight", 0.0f, 0.8f, 0.1f);
    gaussian_radius_slider = addSlider(page, "Radius", 0.0f, 0.2f, 0.01f);
    finishPage(page, ID_RESET_GAUSSIAN, false);
    return page.page;
}

wxPanel* MainWindow::buildWhiteBalancePage(wxWindow* parent) {
    const GroupPage page = beginGroupPage(parent, "White Balance");
    addSpacer(page, 8, 8);
    // Both whitepoint coordinates share the range 0.25 to 0.46 and default to 1/3. A preset
    // outside that range is handed to setValue as it stands.
    whitepoint_x_slider = addSlider(page, "Whitepoint x", 0.25f, 0.46f, 1.0f / 3.0f);
    whitepoint_y_slider = addSlider(page, "Whitepoint y", 0.25f, 0.46f, 1.0f / 3.0f);

    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    wxStaticText* caption = new wxStaticText(page.box, wxID_ANY, "Preset");
    caption->SetMinSize(wxSize(60, 13));
    row->Add(caption, 0, wxALL, 4);
    wxArrayString names;
    int count = 0;
    // The preset list and its length arrive through count. The names are UTF-8, converted here and
    // converted back in onPreset before the lookup.
    const char* const* preset_names = whitepointPresetNames(&count);
    for (int i = 0; i < count; ++i)
        names.Add(wxString::FromUTF8(preset_names[i]));
    // No item selected: the sliders need not match any preset.
    wxChoice* preset = new wxChoice(page.box, ID_WHITEPOINT_PRESET, wxDefaultPosition,
                                    wxDefaultSize, names);
    row->Add(preset, 0, wxALL, 4);
    page.group->Add(row, 0, 0, 0);

    finishPage(page, ID_RESET_WHITE_BALANCE, true);
    return page.page;
}

wxPanel* MainWindow::buildChromaticAberrationPage(wxWindow* parent) {
    // Empty title: the Enabled check box heads the group instead.
    const GroupPage page = beginGroupPage(parent, "");
    // Added before the spacer, so Enabled sits above the slider, flush left.
    ca_enabled_check = addCheckBox(page, ID_CA_ENABLED, "Enabled");
    addSpacer(page, 10, 10);
    ca_amount_slider = addSlider(page, "Amount", 0.01f, 0.1f, 0.01f);
    finishPage(page, ID_RESET_CHROMATIC_ABERRATION, true);
    return page.page;
}

wxPanel* MainWindow::buildGlarePage(wxWindow* parent) {
    const GroupPage page = beginGroupPage(parent, "Camera Glare");
    glare_enabled_check = addCheckBox(page, ID_GLARE_ENABLED, "Enabled");
    addSpacer(page, 10, 10);
    glare_weight_slider = addSlider(page, "Weight", 0.0f, 0.3f, 0.03f);
    glare_radius_slider = addSlider(page, "Radius", 0.0f, 0.2f, 0.03f);
    // Range 3 to 100 directions with an initial 5, the same value both resets restore. It is added
    // straight to the group with no caption row.
    glare_directions_spin = new wxSpinCtrl(page.box, ID_GLARE_DIRECTIONS, wxEmptyString,
                                           wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 3,
                                           100, 5);
    page.group->Add(glare_directions_spin, 0, wxALL, 4);
    finishPage(page, ID_RESET_GLARE, false);
    return page.page;
}

wxPanel* MainWindow::buildNoiseReductionPage(wxWindow* parent) {
    // The page indices are 0 None, 1 Median, 2 Chiu, 3 OOG, the values gatherSettings compares
    // noise_filter against.
    wxPanel* page = beginBookPage(parent, ID_NOISE_BOOK, noise_book);

    noise_book->AddPage(buildEmptyPage(noise_book), "None", false);

    // The filter pages have no Reset button; their group fills the page.
    const GroupPage median = beginGroupPage(noise_book, "Median Noise Reduction Filter",
                                            ID_GROUP_BOX, 1);
    addSpacer(median, 10, 10);
    wxBoxSizer* median_row = new wxBoxSizer(wxHORIZONTAL);
    addRowCaption(median.box, median_row, "Kernel size");
    // Kernel size 3 to 9, initially 3. Even sizes are accepted, and medianFilter's h = (k-1)/2
    // treats them like the odd size below: 4 gives h = 1, a 3 x 3 window.
    median_kernel_spin = new wxSpinCtrl(median.box, ID_MEDIAN_KERNEL, wxEmptyString,
                                        wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 3, 9, 3);
    median_row->Add(median_kernel_spin, 0, wxALIGN_CENTER_VERTICAL, 0);
    median.group->Add(median_row, 0, wxALL, 4);
    noise_book->AddPage(median.page, "Median", false);

    const GroupPage chiu = beginGroupPage(noise_book, "Chiu Noise Reduction Filter", ID_GROUP_BOX, 1);
    addSpacer(chiu, 10, 10);
    wxBoxSizer* chiu_row = new wxBoxSizer(wxHORIZONTAL);
    addRowCaption(chiu.box, chiu_row, "Radius");
    // Whole-pixel radius 3 to 9. gatherSettings turns it into the float that chiuFilter takes.
    chiu_radius_spin = new wxSpinCtrl(chiu.box, ID_CHIU_RADIUS, wxEmptyString, wxDefaultPosition,
                                      wxDefaultSize, wxSP_ARROW_KEYS, 3, 9, 3);
    chiu_row->Add(chiu_radius_spin, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    chiu.group->Add(chiu_row, 0, wxALL, 4);
    // Starts in the wxCheckBox default state. No Reset or resetParameterControls touches it, so it
    // keeps whatever the user set.
    chiu_include_centre_check =
        addIndentedCheckBox(chiu, ID_CHIU_INCLUDE_CENTRE, "Include centre",
                            wxALIGN_CENTER_VERTICAL | wxALL, wxALL, 4);
    noise_book->AddPage(chiu.page, "Chiu", false);

    const GroupPage oog = beginGroupPage(noise_book, "OOG Noise Reduction Filter", ID_GROUP_BOX, 1);
    addSpacer(oog, 10, 10);
    // oogFilter replaces a pixel when the mean over channels of (c+1)/(m+1) reaches the threshold.
    // A grey pixel of 1.2 among neighbours averaging 1.0 gives 2.2/2.0 = 1.1, which meets the
    // default, so that pixel takes the mean.
    oog_threshold_slider = addSlider(oog, "Threshold", 1.1f, 2.0f, 1.1f);
    noise_book->AddPage(oog.page, "OOG", false);

    noise_book->ChangeSelection(0);
    return page;
}

// ---- Resets and settings --------------------------------------------------------------

void MainWindow::resetParameterControls() {
    // Restores the controls that have Reset buttons. It selects no book page and leaves the
    // noise-filter controls and the preset choice alone. It makes no update request itself, unlike
    // onReset.
    resetSlider(reinhard_prescale_slider);
    resetSlider(reinhard_postscale_slider);
    resetSlider(reinhard_burn_slider);

    setCheck(ca_enabled_check, false);
    resetSlider(ca_amount_slider);

    resetSlider(gaussian_radius_slider);
    resetSlider(gaussian_weight_slider);

    resetSlider(diffraction_radius_slider);
    setCheck(collapse_supersamples_check, true);

    resetSlider(whitepoint_x_slider);
    resetSlider(whitepoint_y_slider);

    setCheck(glare_enabled_check, false);
    // 5 is the spin's initial value from buildGlarePage.
    if (glare_directions_spin)
        glare_directions_spin->SetValue(5);
    resetSlider(glare_radius_slider);
    resetSlider(glare_weight_slider);
}

// Overwrites only fields whose control exists; each helper falls back to the value already in
// settings, so the caller can pre-fill defaults. The use_ and filter flags are always written, and
// a missing book leaves them false.
void MainWindow::gatherSettings(ProcessingSettings& settings) const {
    const int tonemapper = selectedPage(tonemapper_book);
    // Index 0 selects Reinhard and 1 linear; the -1 from a missing book turns both off. Each
    // page's parameters are gathered whether or not that page is selected.
    settings.use_reinhard = tonemapper == 0;
    settings.reinhard_prescale = sliderValue(reinhard_prescale_slider, settings.reinhard_prescale);
    settings.reinhard_postscale = sliderValue(reinhard_postscale_slider, settings.reinhard_postscale);
    settings.reinhard_burn = sliderValue(reinhard_burn_slider, settings.reinhard_burn);
    settings.use_linear = tonemapper == 1;
    settings.linear_exposure = sliderValue(linear_exposure_slider, settings.linear_exposure);
    settings.linear_contrast = sliderValue(linear_contrast_slider, settings.linear_contrast);

    // The filters need a kernel and a radius of at least one pixel.
    const int noise_filter = selectedPage(noise_book);
    // Median and Chiu read their spin controls whenever those exist, even when another filter is
    // selected.
    settings.median_filter = noise_filter == 1;
    // The clamp to 1 keeps a value below the spin range from giving medianFilter a kernel size
    // under 1.
    if (median_kernel_spin)
        settings.median_kernel_size = std::max(1, median_kernel_spin->GetValue());
    settings.chiu_filter = noise_filter == 2;
    if (chiu_radius_spin)
        settings.chiu_radius = static_cast<float>(std::max(1, chiu_radius_spin->GetValue()));
    settings.chiu_include_centre = checked(chiu_include_centre_check, settings.chiu_include_centre);
    settings.oog_filter = noise_filter == 3;
    settings.oog_threshold = sliderValue(oog_threshold_slider, settings.oog_threshold);

    settings.ca_enabled = checked(ca_enabled_check, settings.ca_enabled);
    settings.ca_amount = sliderValue(ca_amount_slider, settings.ca_amount);

    const int bloom = selectedPage(bloom_book);
    // Index 2 is Gaussian and 1 is diffraction, so at most one bloom is on at a time; None or a
    // missing book turns both off.
    settings.gaussian_bloom = bloom == 2;
    settings.gaussian_radius = sliderValue(gaussian_radius_slider, settings.gaussian_radius);
    settings.gaussian_weight = sliderValue(gaussian_weight_slider, settings.gaussian_weight);
    settings.diffraction_bloom = bloom == 1;
    settings.diffraction_radius = sliderValue(diffraction_radius_slider, settings.diffraction_radius);
    settings.collapse_supersamples =
        checked(collapse_supersamples_check, settings.collapse_supersamples);

    settings.whitepoint_x = sliderValue(whitepoint_x_slider, settings.whitepoint_x);
    settings.whitepoint_y = sliderValue(whitepoint_y_slider, settings.whitepoint_y);

    settings.glare_enabled = checked(glare_enabled_check, settings.glare_enabled);
    // No clamp here; the spin's 3 to 100 range is the only bound on the direction count.
    if (glare_directions_spin)
        settings.glare_directions = glare_directions_spin->GetValue();
    settings.glare_weight = sliderValue(glare_weight_slider, settings.glare_weight);
    settings.glare_radius = sliderValue(glare_radius_slider, settings.glare_radius);
}

// ---- Update requests --------------------------------------------------------------------

void MainWindow::requestUpdateFor(wxWindow* source) {
    // Until effects_notebook is set, every change is ignored, tone-map changes included.
    if (!effects_notebook)
        return;
    // Walks up the parent chain. A control anywhere inside the effects notebook, however deeply
    // nested in choicebooks and group boxes, counts as an effect change. Anything else, including
    // a null source, is a tone-map change.
    for (wxWindow* window = source; window; window = window->GetParent()) {
        if (window == effects_notebook) {
            // The effect chain must run again: now, or when Apply is pressed.
            if (auto_check && auto_check->IsChecked()) {
                full_update_requested = true;
                scheduleTakeUp();
            } else if (apply_button)
                apply_button->Enable();
            return;
        }
    }
    // Tone-map changes ignore the Auto setting and never enable Apply.
    tonemap_update_requested = true;
    scheduleTakeUp();
}

void MainWindow::onControlChanged(wxCommandEvent& event) { requestUpdateFor(sourceWindow(event)); }

void MainWindow::onTextUpdated(wxCommandEvent& event) {
    wxWindow* source = sourceWindow(event);
    if (log_text && source == log_text)
        return;  // the log changes on every message
    requestUpdateFor(source);
}

void MainWindow::onCheckBox(wxCommandEvent& event) { requestUpdateFor(sourceWindow(event)); }

// Turning Auto on runs any pending Apply work and disables Apply. Turning it off moves an
// unstarted full update back behind Apply. Either way the toggle then counts as a control change.
void MainWindow::onAutoToggled(wxCommandEvent&) {
    if (auto_check && auto_check->IsChecked()) {
        // Changes that were waiting for Apply run now. A full update already requested (by a
        // load) is kept: dropping it would leave a new image processed from the old cache.
        if (apply_button && apply_button->IsEnabled()) {
            full_update_requested = true;
            scheduleTakeUp();
        }
        if (apply_button)
            apply_button->Disable();
    } else if (full_update_requested) {
        // A full update that has not started goes back to waiting for Apply.
        full_update_requested = false;
        if (apply_button)
            apply_button->Enable();
    }
    // Routed like any other control: a tone-map request unless auto_check lies inside the effects
    // notebook.
    requestUpdateFor(auto_check);
}

// Works the same whether or not Auto is checked; it does not disable the button itself.
void MainWindow::onApply(wxCommandEvent&) {
    // Apply stays enabled until the full update starts.
    full_update_requested = true;
    scheduleTakeUp();
}

// Takes the name from the choice when the event comes from one, and otherwise from the event's
// string. A name with no preset returns early, changing no slider and requesting no update.
void MainWindow::onPreset(wxCommandEvent& event) {
    wxWindow* source = sourceWindow(event);
    const wxChoice* choice = wxDynamicCast(source, wxChoice);
    const wxString name = choice ? choice->GetStringSelection() : event.GetString();
    // utf8_string turns the shown name back into the UTF-8 form the preset table is built from.
    const std::optional<std::pair<float, float>> whitepoint = findWhitepointPreset(name.utf8_string());
    if (!whitepoint)
        return;
    if (whitepoint_x_slider)
        whitepoint_x_slider->setValue(whitepoint->first);
    if (whitepoint_y_slider)
        whitepoint_y_slider->setValue(whitepoint->second);
    // One request after both sliders are set, with the preset choice as source.
    requestUpdateFor(source);
}

// Switches on the button id given in finishPage. An unlisted id returns without touching any
// control or requesting an update.
void MainWindow::onReset(wxCommandEvent& event) {
    switch (event.GetId()) {
    case ID_RESET_WHITE_BALANCE:
        // The preset choice keeps its selection.
        resetSlider(whitepoint_x_slider);
        resetSlider(whitepoint_y_slider);
        break;
    case ID_RESET_REINHARD:
        resetSlider(reinhard_prescale_slider);
        resetSlider(reinhard_postscale_slider);
        resetSlider(reinhard_burn_slider);
        break;
    case ID_RESET_LINEAR:
        resetSlider(linear_exposure_slider);
        resetSlider(linear_contrast_slider);
        break;
    case ID_RESET_CHROMATIC_ABERRATION:
        setCheck(ca_enabled_check, false);
        resetSlider(ca_amount_slider);
        break;
    case ID_RESET_GAUSSIAN:
        resetSlider(gaussian_radius_slider);
        resetSlider(gaussian_weight_slider);
        break;
    case ID_RESET_DIFFRACTION:
        resetSlider(diffraction_radius_slider);
        setCheck(collapse_supersamples_check, true);
        break;
    case ID_RESET_GLARE:
        setCheck(glare_enabled_check, false);
        if (glare_directions_spin)
            glare_directions_spin->SetValue(5);
        resetSlider(glare_radius_slider);
        resetSlider(glare_weight_slider);
        break;
    default:
        return;
    }
    // One request after all of the page's controls are reset, with the button as source. A Reset
    // on a page inside the effects notebook therefore waits for Apply when Auto is off.
    requestUpdateFor(sourceWindow(event));
}

}  // namespace pellax

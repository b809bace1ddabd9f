// The parameter pages of the real main window: what each page holds, how every kind of
// control change becomes an update request (Auto / Apply), the resets, the preset choice,
// and that the controls fill the right settings fields, checked both field by field and by
// a real pass whose picture must equal the core's pass for a record filled by hand.
//
// The frame's timer is stopped so that the test decides when a tick runs.
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/choicebk.h>
#include <wx/filename.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "filters/diffraction_bloom.h"
#include "gui/main_window.h"
#include "gui/tech_slider.h"
#include "gui_test_support.h"
#include "image/histogram.h"
#include "image/image.h"
#include "image/omi_file.h"
#include "image/task_progress.h"
#include "pipeline/processing_pass.h"
#include "pipeline/processing_settings.h"

using namespace pellax;

namespace {

// The real frame, with message boxes recorded instead of shown.
class TestWindow : public MainWindow {
public:
    // Every test gets the same title, position and 1000 by 800 size, so the layout checks see the
    // same window each time.
    TestWindow() : MainWindow("Pellax Tone Mapper", wxPoint(50, 50), wxSize(1000, 800)) {}
    // Keeps the text instead of opening a modal box, so a step that reports a problem does not
    // block the test; the pass test asserts that a load left messages empty.
    void showMessageBox(const wxString& message, const wxString&, long, wxWindow*) override {
        messages.push_back(message);
    }
    // Holds the message texts in the order they were raised; it is never cleared during a test.
    std::vector<wxString> messages;
};

// ---- Driving controls the way the toolkit reports user input ----------------------------

wxTextCtrl* textOf(TechSlider* slider) {
    // Looks up the slider's child named "text"; wxDynamicCast gives null when no such child exists
    // or it is of another class.
    return wxDynamicCast(slider->FindWindow("text"), wxTextCtrl);
}

wxSlider* sliderOf(TechSlider* slider) {
    return wxDynamicCast(slider->FindWindow("slider"), wxSlider);
}

// Dereferences the cast directly, so the slider must have a static text named "staticText".
wxString captionOf(TechSlider* slider) {
    return wxDynamicCast(slider->FindWindow("staticText"), wxStaticText)->GetLabel();
}

// Typing into the slider's text box.
void type(TechSlider* slider, const std::string& text) {
    // SetValue, unlike ChangeValue, raises a text event, so the slider's own handler parses and
    // clamps the text as if it were typed; the bound checks in the slider test rely on this.
    textOf(slider)->SetValue(wxString::FromUTF8(text));
}

// Types a, or b when the value is a already: always a real change.
void typeAnother(TechSlider* slider, const std::string& a, const std::string& b) {
    // For example, the CA amount starts at 0.01, so "0.05" is typed; on the second round, with
    // 0.05 already set, "0.06" is typed instead, so every call moves the value.
    type(slider, slider->getValue() == std::stof(a) ? b : a);
}

// Fills the event as the toolkit would for user input and runs it synchronously through the
// control's own handler chain, so the frame's handlers have run and set their flags by the time
// the call returns.
void sendCommand(wxWindow* control, wxEventType type, int int_value = 0,
                 const wxString& string = wxString()) {
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    event.SetInt(int_value);
    event.SetString(string);
    control->GetEventHandler()->ProcessEvent(event);
}

void click(wxWindow* button) { sendCommand(button, wxEVT_BUTTON); }

// The value is set before the event so that a handler reading IsChecked sees the new state, and
// the event's int carries the same 1 or 0.
void clickCheck(wxCheckBox* check, bool value) {
    check->SetValue(value);
    sendCommand(check, wxEVT_CHECKBOX, value ? 1 : 0);
}

// FindString is case-sensitive here; a missing item fails the ASSERT, which returns only from this
// helper, so the calling test goes on with the selection unchanged.
void choose(wxChoice* choice, const wxString& item) {
    const int index = choice->FindString(item, true);
    ASSERT_NE(index, wxNOT_FOUND) << item.utf8_string();
    choice->SetSelection(index);
    sendCommand(choice, wxEVT_CHOICE, index, item);
}

// A spin control's edit: its text changes, and it reports the new value.
void spinTo(wxSpinCtrl* spin, int value) {
    // SetValue alone raises no event, so both events of a typed edit are sent, text then spin, and
    // a handler bound to either kind runs.
    spin->SetValue(value);
    sendCommand(spin, wxEVT_TEXT, 0, wxString::Format("%d", value));
    wxSpinEvent event(wxEVT_SPINCTRL, spin->GetId());
    event.SetEventObject(spin);
    event.SetPosition(value);
    spin->GetEventHandler()->ProcessEvent(event);
}

// Selects page a, or page b when a is already selected: always a real page change.
void switchPage(wxChoicebook* book, int a, int b) {
    // wxChoicebook::SetSelection, unlike ChangeSelection, sends the page-change events. For
    // example, with a = 0 and b = 2, page 0 goes to 2 and any other page goes to 0.
    book->SetSelection(book->GetSelection() == a ? b : a);
}

// Sends a line-down scroll event carrying the native slider's current position without moving it
// first; the TechSlider's handler decides the step.
void scrollLineDown(TechSlider* slider) {
    wxSlider* native = sliderOf(slider);
    wxScrollEvent event(wxEVT_SCROLL_LINEDOWN, native->GetId(), native->GetValue(), wxHORIZONTAL);
    event.SetEventObject(native);
    native->GetEventHandler()->ProcessEvent(event);
}

// Walks up the parent chain starting at window itself, so a window counts as inside itself.
bool isInside(wxWindow* window, wxWindow* ancestor) {
    for (; window; window = window->GetParent()) {
        if (window == ancestor)
            return true;
    }
    return false;
}

// The titled group of a page: the first static box below it.
wxStaticBox* groupOf(wxWindow* page) {
    for (wxWindow* child : page->GetChildren()) {
        if (wxStaticBox* box = wxDynamicCast(child, wxStaticBox))
            return box;
    }
    return nullptr;
}

std::vector<wxString> pageNames(wxBookCtrlBase* book) {
    std::vector<wxString> names;
    for (size_t i = 0; i < book->GetPageCount(); ++i)
        names.push_back(book->GetPageText(i));
    return names;
}

// One EXPECT per field with its name, so every differing field is reported, not only the first;
// fields not named here are never compared.
void expectSameSettings(const ProcessingSettings& actual, const ProcessingSettings& expected) {
#define PELLAX_SAME_FIELD(field) EXPECT_EQ(actual.field, expected.field) << #field
    PELLAX_SAME_FIELD(tonemap_only);
    PELLAX_SAME_FIELD(use_reinhard);
    PELLAX_SAME_FIELD(reinhard_prescale);
    PELLAX_SAME_FIELD(reinhard_postscale);
    PELLAX_SAME_FIELD(reinhard_burn);
    PELLAX_SAME_FIELD(use_linear);
    PELLAX_SAME_FIELD(linear_exposure);
    PELLAX_SAME_FIELD(linear_contrast);
    PELLAX_SAME_FIELD(median_filter);
    PELLAX_SAME_FIELD(median_kernel_size);
    PELLAX_SAME_FIELD(chiu_filter);
    PELLAX_SAME_FIELD(chiu_radius);
    PELLAX_SAME_FIELD(chiu_include_centre);
    PELLAX_SAME_FIELD(oog_filter);
    PELLAX_SAME_FIELD(oog_threshold);
    PELLAX_SAME_FIELD(supersample_factor);
    PELLAX_SAME_FIELD(ca_enabled);
    PELLAX_SAME_FIELD(ca_amount);
    PELLAX_SAME_FIELD(gaussian_bloom);
    PELLAX_SAME_FIELD(gaussian_radius);
    PELLAX_SAME_FIELD(gaussian_weight);
    PELLAX_SAME_FIELD(diffraction_bloom);
    PELLAX_SAME_FIELD(diffraction_radius);
    PELLAX_SAME_FIELD(collapse_supersamples);
    PELLAX_SAME_FIELD(whitepoint_x);
    PELLAX_SAME_FIELD(whitepoint_y);
    PELLAX_SAME_FIELD(glare_enabled);
    PELLAX_SAME_FIELD(glare_directions);
    PELLAX_SAME_FIELD(glare_weight);
    PELLAX_SAME_FIELD(glare_radius);
    PELLAX_SAME_FIELD(histogram_bins);
#undef PELLAX_SAME_FIELD
}

// Number of differing float components; -1 when the sizes differ.
long countDifferences(const Image& a, const Image& b) {
    // Compares each channel exactly. For example, two 24 by 16 pictures differ in at most 24 * 16
    // * 3 = 1152 components, and one changed pixel counts as 1 to 3.
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return -1;
    long differences = 0;
    for (int y = 0; y < a.getHeight(); ++y) {
        for (int x = 0; x < a.getWidth(); ++x) {
            const Colour3f& p = a.getPixel(x, y);
            const Colour3f& q = b.getPixel(x, y);
            differences += (p.r != q.r) + (p.g != q.g) + (p.b != q.b);
        }
    }
    return differences;
}

// The shared scene with a second, green light, so that every effect shows.
Image makeTwoLightScene(int width, int height) {
    // For a 24 by 16 scene the green light lands at (16, 4), the integer divisions of 2 * 24 / 3
    // and 16 / 4.
    Image scene = makeScene(width, height);
    scene.setPixel(2 * width / 3, height / 4, Colour3f(0.5f, 9.0f, 2.0f));
    return scene;
}

// The fixture file is written with this factor and corePicture forces it into the expected record,
// so the viewer's pass and the core's pass supersample alike.
constexpr int SUPERSAMPLE_FACTOR = 2;

// The core's picture for a settings record: a full pass on the scene.
Image corePicture(const Image& scene, ProcessingSettings settings) {
    // The record arrives by value, so the caller's expected settings keep their own factor; the
    // histogram is filled by the pass and then dropped.
    settings.supersample_factor = SUPERSAMPLE_FACTOR;
    ImageHistogram histogram;
    return corePassDisplay(scene, settings, histogram);
}

class ControlPagesTest : public ::testing::Test {
protected:
    void SetUp() override { createFrame(); }
    void TearDown() override { destroyFrame(); }

    void createFrame() {
        // The timer is stopped at once so no tick consumes a request before the test looks at it,
        // and the requests raised while the frame was built are cleared.
        frame = new TestWindow;
        frame->timer.Stop();
        clearRequests();
    }

    void destroyFrame() {
        // The fixture deletes the frame itself, so each test starts from a newly built window.
        delete frame;
        frame = nullptr;
    }

    void clearRequests() {
        // Clears only the two request flags; the Apply button keeps whatever state it has.
        frame->full_update_requested = false;
        frame->tonemap_update_requested = false;
    }

    // Checking or unchecking Auto raises requests of its own (see
    // CheckingAutoRunsTheChangesWaitingForApply); they are cleared so that only the change under
    // test is measured.
    void setAuto(bool value) {
        clickCheck(frame->auto_check, value);
        clearRequests();
    }

    // Found by id from the frame down; the result is null when no window has that id.
    wxChoice* presetChoice() { return wxDynamicCast(frame->FindWindow(ID_WHITEPOINT_PRESET), wxChoice); }

    // A default-constructed record filled from the controls, so fields the frame does not set keep
    // their defaults.
    ProcessingSettings gathered() {
        ProcessingSettings settings;
        frame->gatherSettings(settings);
        return settings;
    }

    // Runs the tick that consumes the pending request and waits until its result is taken.
    // Returns the log lines of that update.
    std::vector<std::string> runUpdate() {
        // The log is emptied first, so the "Done." matched below and the returned lines come only
        // from this update and not from an earlier one.
        frame->log_text->Clear();
        frame->updateTick();
        // Waits for both the idle state and the final "Done." line, since either one alone may
        // come before the result is taken into the window.
        const bool done = pumpEventsUntil([&] {
            return frame->update_state.load() == STATE_IDLING &&
                   frame->log_text->GetValue().EndsWith("Done.\n");
        });
        EXPECT_TRUE(done) << "the update did not finish";
        std::vector<std::string> lines;
        // Splits on newlines with no escape character and drops empty pieces, so the trailing
        // newline after "Done." adds no line.
        for (const wxString& line : wxSplit(frame->log_text->GetValue(), '\n', '\0')) {
            if (!line.empty())
                lines.push_back(line.utf8_string());
        }
        return lines;
    }

    // Set in SetUp and null again after TearDown.
    TestWindow* frame = nullptr;
};

// ---- What the pages hold ----------------------------------------------------------------

TEST_F(ControlPagesTest, PagesHoldTheirGroupsAndChoices) {
    // Page order matters: the tests select pages by index, for example 2 for Gaussian bloom and 3
    // for OOG.
    EXPECT_EQ(pageNames(frame->bloom_book),
              (std::vector<wxString>{"None", "Diffraction Limited", "Gaussian"}));
    EXPECT_EQ(pageNames(frame->noise_book), (std::vector<wxString>{"None", "Median", "Chiu", "OOG"}));
    EXPECT_EQ(frame->bloom_book->GetId(), ID_BLOOM_BOOK);
    EXPECT_EQ(frame->noise_book->GetId(), ID_NOISE_BOOK);
    EXPECT_EQ(frame->bloom_book->GetSelection(), 0);
    EXPECT_EQ(frame->noise_book->GetSelection(), 0);
    // The bloom choice sits on effects page 0 and the noise choice on page 4; the reset and tab
    // tests use the same indices.
    EXPECT_TRUE(isInside(frame->bloom_book, frame->effects_notebook->GetPage(0)));
    EXPECT_TRUE(isInside(frame->noise_book, frame->effects_notebook->GetPage(4)));
    // The "None" pages are empty.
    EXPECT_TRUE(frame->bloom_book->GetPage(0)->GetChildren().empty());
    EXPECT_TRUE(frame->noise_book->GetPage(0)->GetChildren().empty());

    // A row's id of wxID_ANY only requires that the box does not use ID_GROUP_BOX, so exactly the
    // three noise groups and the linear group carry that id.
    struct Group {
        wxWindow* page;
        const char* title;
        int id;  // wxID_ANY: any toolkit-assigned id
    };
    // Effects page 2 holds a box with an empty title, which the label check still compares
    // exactly.
    const Group groups[] = {
        {frame->tonemapper_book->GetPage(0), "Reinhard Tone-Mapping", wxID_ANY},
        {frame->tonemapper_book->GetPage(1), "Linear Tone-Mapping", ID_GROUP_BOX},
        {frame->bloom_book->GetPage(1), "Diffraction Limited Bloom", wxID_ANY},
        {frame->bloom_book->GetPage(2), "Gaussian Bloom", wxID_ANY},
        {frame->effects_notebook->GetPage(1), "White Balance", wxID_ANY},
        {frame->effects_notebook->GetPage(2), "", wxID_ANY},
        {frame->effects_notebook->GetPage(3), "Camera Glare", wxID_ANY},
        {frame->noise_book->GetPage(1), "Median Noise Reduction Filter", ID_GROUP_BOX},
        {frame->noise_book->GetPage(2), "Chiu Noise Reduction Filter", ID_GROUP_BOX},
        {frame->noise_book->GetPage(3), "OOG Noise Reduction Filter", ID_GROUP_BOX},
    };
    for (const Group& group : groups) {
        SCOPED_TRACE(group.title);
        wxStaticBox* box = groupOf(group.page);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetLabel(), group.title);
        if (group.id != wxID_ANY)
            EXPECT_EQ(box->GetId(), group.id);
        else
            EXPECT_NE(box->GetId(), ID_GROUP_BOX);
    }

    wxChoice* preset = presetChoice();
    ASSERT_NE(preset, nullptr);
    EXPECT_TRUE(isInside(preset, frame->effects_notebook->GetPage(1)));
    // The preset list is compared in order, not as a set.
    const std::vector<wxString> presets = {"E", "D50", "D55", "D65", "D75", "A",
                                           "B", "C", "9300", "F2", "F7", "F11"};
    std::vector<wxString> items;
    for (unsigned i = 0; i < preset->GetCount(); ++i)
        items.push_back(preset->GetString(i));
    EXPECT_EQ(items, presets);
    // No preset is selected after construction, even though the whitepoint starts at 1/3, 1/3.
    EXPECT_EQ(preset->GetSelection(), wxNOT_FOUND);
}

TEST_F(ControlPagesTest, SlidersHaveTheirCaptionsBoundsDefaultsAndPages) {
    // member is a pointer to a MainWindow field, read with ->* below; page is a function so that
    // each row finds its page in the frame under test.
    struct Row {
        TechSlider* MainWindow::*member;
        const char* caption;
        float min_value, max_value, default_value;
        std::function<wxWindow*(MainWindow&)> page;
    };
    // Each factory captures the page index by value and returns a lookup into the matching book.
    const auto effect = [](int i) { return [i](MainWindow& f) { return f.effects_notebook->GetPage(i); }; };
    const auto tonemapper = [](int i) { return [i](MainWindow& f) { return f.tonemapper_book->GetPage(i); }; };
    const auto bloom = [](int i) { return [i](MainWindow& f) { return f.bloom_book->GetPage(i); }; };
    const auto noise = [](int i) { return [i](MainWindow& f) { return f.noise_book->GetPage(i); }; };
    const Row rows[] = {
        {&MainWindow::reinhard_prescale_slider, "Pre-scale", -8.0f, 8.0f, 0.0f, tonemapper(0)},
        {&MainWindow::reinhard_postscale_slider, "Post-scale", -6.0f, 6.0f, 0.0f, tonemapper(0)},
        {&MainWindow::reinhard_burn_slider, "Burn", 0.0f, 10.0f, 6.0f, tonemapper(0)},
        {&MainWindow::linear_exposure_slider, "Exposure", -8.0f, 8.0f, 0.0f, tonemapper(1)},
        {&MainWindow::linear_contrast_slider, "Contrast", 0.1f, 2.0f, 1.0f, tonemapper(1)},
        {&MainWindow::diffraction_radius_slider, "Radius (pixels)", 0.1f, 2.0f, 0.8f, bloom(1)},
        {&MainWindow::gaussian_weight_slider, "Weight", 0.0f, 0.8f, 0.1f, bloom(2)},
        {&MainWindow::gaussian_radius_slider, "Radius", 0.0f, 0.2f, 0.01f, bloom(2)},
        {&MainWindow::whitepoint_x_slider, "Whitepoint x", 0.25f, 0.46f, 1.0f / 3.0f, effect(1)},
        {&MainWindow::whitepoint_y_slider, "Whitepoint y", 0.25f, 0.46f, 1.0f / 3.0f, effect(1)},
        {&MainWindow::ca_amount_slider, "Amount", 0.01f, 0.1f, 0.01f, effect(2)},
        {&MainWindow::glare_weight_slider, "Weight", 0.0f, 0.3f, 0.03f, effect(3)},
        {&MainWindow::glare_radius_slider, "Radius", 0.0f, 0.2f, 0.03f, effect(3)},
        {&MainWindow::oog_threshold_slider, "Threshold", 1.1f, 2.0f, 1.1f, noise(3)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.caption);
        TechSlider* slider = frame->*row.member;
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(captionOf(slider), row.caption);
        EXPECT_TRUE(isInside(slider, row.page(*frame)));
        // Exact float comparison: the default must be stored exactly, for example 1.0f / 3.0f for
        // the whitepoint.
        EXPECT_EQ(slider->getValue(), row.default_value);
        // Three decimals.
        EXPECT_EQ(textOf(slider)->GetValue(), wxString::Format("%1.3f", row.default_value));
        // Typed numbers beyond the bounds stop at them.
        type(slider, "-1000");
        EXPECT_EQ(slider->getValue(), row.min_value);
        type(slider, "1000");
        EXPECT_EQ(slider->getValue(), row.max_value);
        // Each slider goes back to its default before the next row, so the frame leaves this test
        // as it was built.
        slider->reset();
    }
    // Two ranges that end at position 999.
    EXPECT_EQ(sliderOf(frame->ca_amount_slider)->GetMax(), 999);
    EXPECT_EQ(sliderOf(frame->glare_weight_slider)->GetMax(), 999);
}

TEST_F(ControlPagesTest, OtherControlsHaveTheirIdsLabelsRangesAndStates) {
    // checked holds the state expected right after construction.
    struct Check {
        wxCheckBox* check;
        int id;
        const char* label;
        bool checked;
        wxWindow* page;
    };
    // The collapse box is checked by the frame's reset at the end of its construction.
    const Check checks[] = {
        {frame->ca_enabled_check, ID_CA_ENABLED, "Enabled", false, frame->effects_notebook->GetPage(2)},
        {frame->glare_enabled_check, ID_GLARE_ENABLED, "Enabled", false, frame->effects_notebook->GetPage(3)},
        {frame->collapse_supersamples_check, ID_COLLAPSE_SUPERSAMPLES,
         "Collapse supersamples before convolving.", true, frame->bloom_book->GetPage(1)},
        {frame->chiu_include_centre_check, ID_CHIU_INCLUDE_CENTRE, "Include centre", false,
         frame->noise_book->GetPage(2)},
    };
    for (const Check& c : checks) {
        SCOPED_TRACE(c.label);
        ASSERT_NE(c.check, nullptr);
        EXPECT_EQ(c.check->GetId(), c.id);
        EXPECT_EQ(c.check->GetLabel(), c.label);
        EXPECT_EQ(c.check->IsChecked(), c.checked);
        EXPECT_TRUE(isInside(c.check, c.page));
    }

    struct Spin {
        wxSpinCtrl* spin;
        int id, min_value, max_value, value;
        wxWindow* page;
    };
    const Spin spins[] = {
        {frame->glare_directions_spin, ID_GLARE_DIRECTIONS, 3, 100, 5, frame->effects_notebook->GetPage(3)},
        {frame->median_kernel_spin, ID_MEDIAN_KERNEL, 3, 9, 3, frame->noise_book->GetPage(1)},
        {frame->chiu_radius_spin, ID_CHIU_RADIUS, 3, 9, 3, frame->noise_book->GetPage(2)},
    };
    for (const Spin& s : spins) {
        // The id, not a label, names the failing spin in the trace.
        SCOPED_TRACE(s.id);
        ASSERT_NE(s.spin, nullptr);
        EXPECT_EQ(s.spin->GetId(), s.id);
        EXPECT_EQ(s.spin->GetMin(), s.min_value);
        EXPECT_EQ(s.spin->GetMax(), s.max_value);
        EXPECT_EQ(s.spin->GetValue(), s.value);
        EXPECT_TRUE(isInside(s.spin, s.page));
    }

    struct Reset {
        int id;
        wxWindow* page;
    };
    // Each reset button is found by id across the whole frame and must then sit on its page.
    const Reset resets[] = {
        {ID_RESET_WHITE_BALANCE, frame->effects_notebook->GetPage(1)},
        {ID_RESET_REINHARD, frame->tonemapper_book->GetPage(0)},
        {ID_RESET_LINEAR, frame->tonemapper_book->GetPage(1)},
        {ID_RESET_CHROMATIC_ABERRATION, frame->effects_notebook->GetPage(2)},
        {ID_RESET_GAUSSIAN, frame->bloom_book->GetPage(2)},
        {ID_RESET_DIFFRACTION, frame->bloom_book->GetPage(1)},
        {ID_RESET_GLARE, frame->effects_notebook->GetPage(3)},
    };
    for (const Reset& r : resets) {
        SCOPED_TRACE(r.id);
        wxButton* button = wxDynamicCast(frame->FindWindow(r.id), wxButton);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetLabel(), "Reset");
        EXPECT_TRUE(isInside(button, r.page));
    }
    // Neither the bloom nor the noise-reduction page has a Reset of its own.
    for (wxWindow* page : {frame->effects_notebook->GetPage(0), frame->effects_notebook->GetPage(4)}) {
        for (wxWindow* child : page->GetChildren())
            EXPECT_EQ(wxDynamicCast(child, wxButton), nullptr);
    }
}

// ---- Update requests ----------------------------------------------------------------------

TEST_F(ControlPagesTest, EffectChangeWithoutAutoOnlyEnablesApplyUntilApplied) {
    // Both preconditions are asserted, since a frame built with Auto on or Apply enabled would
    // make every check below meaningless.
    ASSERT_FALSE(frame->auto_check->IsChecked());
    ASSERT_FALSE(frame->apply_button->IsEnabled());

    type(frame->glare_weight_slider, "0.2");
    EXPECT_TRUE(frame->apply_button->IsEnabled());
    EXPECT_FALSE(frame->full_update_requested);
    EXPECT_FALSE(frame->tonemap_update_requested);

    // Apply turns the waiting effect change into a full request only; tone mapping is not
    // requested separately.
    click(frame->apply_button);
    EXPECT_TRUE(frame->full_update_requested);
    EXPECT_FALSE(frame->tonemap_update_requested);
    // Apply stays enabled until the full update starts.
    EXPECT_TRUE(frame->apply_button->IsEnabled());
}

TEST_F(ControlPagesTest, EveryKindOfEffectControlFollowsTheRule) {
    struct Change {
        const char* what;
        std::function<void(MainWindow&)> make;
    };
    const Change changes[] = {
        {"slider text", [](MainWindow& f) { typeAnother(f.ca_amount_slider, "0.05", "0.06"); }},
        {"slider scroll", [](MainWindow& f) { scrollLineDown(f.whitepoint_x_slider); }},
        {"check box", [](MainWindow& f) { clickCheck(f.glare_enabled_check, true); }},
        {"glare spin control", [](MainWindow& f) { spinTo(f.glare_directions_spin, 9); }},
        {"median spin control text", [](MainWindow& f) { spinTo(f.median_kernel_spin, 5); }},
        {"chiu check box", [](MainWindow& f) { clickCheck(f.chiu_include_centre_check, true); }},
        {"bloom choicebook", [](MainWindow& f) { switchPage(f.bloom_book, 0, 2); }},
        {"noise choicebook", [](MainWindow& f) { switchPage(f.noise_book, 0, 3); }},
        {"preset", [this](MainWindow&) { choose(presetChoice(), "D50"); }},
        {"reset", [](MainWindow& f) { click(f.FindWindow(ID_RESET_GLARE)); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        // Each change runs twice; check boxes, spins, the preset and the reset repeat the same
        // value, so the event itself, not a change of value, must raise the request.
        for (bool automatic : {false, true}) {
            SCOPED_TRACE(automatic ? "Auto" : "no Auto");
            setAuto(automatic);
            // Apply is disabled before each change, so the EXPECT below can only pass if the
            // change itself enabled it.
            frame->apply_button->Disable();
            change.make(*frame);
            // With Auto the change requests a full update at once and leaves Apply disabled;
            // without it only Apply is enabled.
            EXPECT_EQ(frame->full_update_requested, automatic);
            EXPECT_EQ(frame->apply_button->IsEnabled(), !automatic);
            EXPECT_FALSE(frame->tonemap_update_requested);
        }
    }
}

TEST_F(ControlPagesTest, ToneMappingChangesNeverWaitForApply) {
    struct Change {
        const char* what;
        std::function<void(MainWindow&)> make;
    };
    const Change changes[] = {
        {"exposure", [](MainWindow& f) { typeAnother(f.linear_exposure_slider, "1.5", "-1.5"); }},
        {"burn scroll", [](MainWindow& f) { scrollLineDown(f.reinhard_burn_slider); }},
        {"tone-mapper choicebook", [](MainWindow& f) { switchPage(f.tonemapper_book, 0, 1); }},
        {"Reinhard reset", [](MainWindow& f) { click(f.FindWindow(ID_RESET_REINHARD)); }},
        {"Linear reset", [](MainWindow& f) { click(f.FindWindow(ID_RESET_LINEAR)); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        // Each change runs with Apply disabled and enabled, and Apply must come out exactly as it
        // went in.
        for (bool apply_enabled : {false, true}) {
            setAuto(false);
            frame->apply_button->Enable(apply_enabled);
            change.make(*frame);
            EXPECT_TRUE(frame->tonemap_update_requested);
            EXPECT_FALSE(frame->full_update_requested);
            EXPECT_EQ(frame->apply_button->IsEnabled(), apply_enabled);
        }
    }
}

TEST_F(ControlPagesTest, CheckingAutoRunsTheChangesWaitingForApply) {
    // With Auto off, the Gaussian weight change only enables Apply.
    type(frame->gaussian_weight_slider, "0.4");
    ASSERT_TRUE(frame->apply_button->IsEnabled());
    // Checking Auto with Apply enabled runs the waiting effect change as a full request, adds a
    // tone-mapping request and disables Apply.
    clickCheck(frame->auto_check, true);
    EXPECT_TRUE(frame->full_update_requested);
    EXPECT_TRUE(frame->tonemap_update_requested);
    EXPECT_FALSE(frame->apply_button->IsEnabled());

    // Nothing waiting: checking Auto requests only a tone mapping.
    clickCheck(frame->auto_check, false);
    // Flags cleared and Apply disabled: there is nothing waiting, the case of the second check.
    clearRequests();
    frame->apply_button->Disable();
    clickCheck(frame->auto_check, true);
    EXPECT_FALSE(frame->full_update_requested);
    EXPECT_TRUE(frame->tonemap_update_requested);
    EXPECT_FALSE(frame->apply_button->IsEnabled());
}

TEST_F(ControlPagesTest, UncheckingAutoBeforeTheUpdateStartsReturnsItToApply) {
    // Auto is on, so the typed radius becomes a full request right away and Apply stays disabled.
    setAuto(true);
    type(frame->glare_radius_slider, "0.1");
    ASSERT_TRUE(frame->full_update_requested);
    ASSERT_FALSE(frame->apply_button->IsEnabled());

    // Unchecking before a tick has consumed that request withdraws it, gives it back to Apply and
    // asks for a tone mapping instead.
    clickCheck(frame->auto_check, false);
    EXPECT_FALSE(frame->full_update_requested);
    EXPECT_TRUE(frame->apply_button->IsEnabled());
    EXPECT_TRUE(frame->tonemap_update_requested);

    // Nothing pending: unchecking leaves Apply alone.
    setAuto(true);
    // With Apply disabled and no request pending, unchecking must not enable Apply.
    frame->apply_button->Disable();
    clickCheck(frame->auto_check, false);
    EXPECT_FALSE(frame->full_update_requested);
    EXPECT_FALSE(frame->apply_button->IsEnabled());
}

// A load requests a full update with Apply disabled; checking Auto before the tick must not
// turn it into a tone mapping of the previous image's cache.
TEST_F(ControlPagesTest, CheckingAutoKeepsAFullUpdateAlreadyRequested) {
    // Sets the flag by hand in place of a load, with the timer stopped so no tick consumes it.
    frame->full_update_requested = true;
    frame->apply_button->Disable();
    clickCheck(frame->auto_check, true);
    EXPECT_TRUE(frame->full_update_requested);
    EXPECT_FALSE(frame->apply_button->IsEnabled());
}

TEST_F(ControlPagesTest, SwitchingEffectTabsAndLoggingRequestNothing) {
    for (bool automatic : {false, true}) {
        setAuto(automatic);
        frame->apply_button->Disable();
        // Notebook page changes send their events; neither they nor log writes may request an
        // update or touch Apply.
        frame->effects_notebook->SetSelection(3);
        frame->effects_notebook->SetSelection(0);
        frame->logMessage("a line in the log");
        frame->log_text->AppendText("more text\n");
        EXPECT_FALSE(frame->full_update_requested);
        EXPECT_FALSE(frame->tonemap_update_requested);
        EXPECT_FALSE(frame->apply_button->IsEnabled());
    }
}

TEST_F(ControlPagesTest, PresetSetsTheWhitepointAndRequestsAnUpdate) {
    setAuto(true);
    choose(presetChoice(), "D65");
    // The preset stores its values exactly; only the text boxes round to three decimals, for
    // example 0.31273 to "0.313".
    EXPECT_EQ(frame->whitepoint_x_slider->getValue(), 0.31273f);
    EXPECT_EQ(frame->whitepoint_y_slider->getValue(), 0.32902f);
    EXPECT_EQ(textOf(frame->whitepoint_x_slider)->GetValue(), "0.313");
    EXPECT_EQ(textOf(frame->whitepoint_y_slider)->GetValue(), "0.329");
    EXPECT_TRUE(frame->full_update_requested);

    choose(presetChoice(), "A");
    EXPECT_EQ(frame->whitepoint_x_slider->getValue(), 0.44757f);
    EXPECT_EQ(frame->whitepoint_y_slider->getValue(), 0.40745f);
}

TEST_F(ControlPagesTest, UnknownPresetNameChangesNothing) {
    setAuto(true);
    // A second choice with the preset id, holding a name the table lacks.
    wxChoice* stray = new wxChoice(frame->effects_notebook->GetPage(1), ID_WHITEPOINT_PRESET,
                                   wxDefaultPosition, wxDefaultSize, wxArrayString(1, "D66"));
    choose(stray, "D66");
    // Whitepoints, flags and therefore Apply's request stay as they were.
    EXPECT_EQ(frame->whitepoint_x_slider->getValue(), 1.0f / 3.0f);
    EXPECT_EQ(frame->whitepoint_y_slider->getValue(), 1.0f / 3.0f);
    EXPECT_FALSE(frame->full_update_requested);
    EXPECT_FALSE(frame->tonemap_update_requested);
    // Destroyed here so the extra choice is gone before the fixture deletes the frame.
    stray->Destroy();
}

// ---- Resets -------------------------------------------------------------------------------

TEST_F(ControlPagesTest, EachResetRestoresItsPageOnly) {
    // Everything away from its default.
    const auto disturb = [](MainWindow& f) {
        type(f.reinhard_prescale_slider, "1");
        type(f.reinhard_postscale_slider, "-1");
        type(f.reinhard_burn_slider, "3");
        type(f.linear_exposure_slider, "2");
        type(f.linear_contrast_slider, "0.5");
        type(f.diffraction_radius_slider, "1.5");
        f.collapse_supersamples_check->SetValue(false);
        type(f.gaussian_weight_slider, "0.5");
        type(f.gaussian_radius_slider, "0.1");
        type(f.whitepoint_x_slider, "0.4");
        type(f.whitepoint_y_slider, "0.3");
        f.ca_enabled_check->SetValue(true);
        type(f.ca_amount_slider, "0.05");
        f.glare_enabled_check->SetValue(true);
        f.glare_directions_spin->SetValue(8);
        type(f.glare_weight_slider, "0.2");
        type(f.glare_radius_slider, "0.1");
    };
    struct Case {
        int id;
        // effect is true when the reset must request a full update and false when it must request
        // a tone mapping only.
        bool effect;
        std::function<void(MainWindow&)> check_restored;
    };
    const Case cases[] = {
        {ID_RESET_WHITE_BALANCE, true,
         [](MainWindow& f) {
             EXPECT_EQ(f.whitepoint_x_slider->getValue(), 1.0f / 3.0f);
             EXPECT_EQ(f.whitepoint_y_slider->getValue(), 1.0f / 3.0f);
         }},
        {ID_RESET_REINHARD, false,
         [](MainWindow& f) {
             EXPECT_EQ(f.reinhard_prescale_slider->getValue(), 0.0f);
             EXPECT_EQ(f.reinhard_postscale_slider->getValue(), 0.0f);
             EXPECT_EQ(f.reinhard_burn_slider->getValue(), 6.0f);
         }},
        {ID_RESET_LINEAR, false,
         [](MainWindow& f) {
             EXPECT_EQ(f.linear_exposure_slider->getValue(), 0.0f);
             EXPECT_EQ(f.linear_contrast_slider->getValue(), 1.0f);
         }},
        {ID_RESET_CHROMATIC_ABERRATION, true,
         [](MainWindow& f) {
             EXPECT_FALSE(f.ca_enabled_check->IsChecked());
             EXPECT_EQ(f.ca_amount_slider->getValue(), 0.01f);
         }},
        {ID_RESET_GAUSSIAN, true,
         [](MainWindow& f) {
             EXPECT_EQ(f.gaussian_weight_slider->getValue(), 0.1f);
             EXPECT_EQ(f.gaussian_radius_slider->getValue(), 0.01f);
         }},
        {ID_RESET_DIFFRACTION, true,
         [](MainWindow& f) {
             EXPECT_EQ(f.diffraction_radius_slider->getValue(), 0.8f);
             EXPECT_TRUE(f.collapse_supersamples_check->IsChecked());
         }},
        {ID_RESET_GLARE, true,
         [](MainWindow& f) {
             EXPECT_FALSE(f.glare_enabled_check->IsChecked());
             EXPECT_EQ(f.glare_directions_spin->GetValue(), 5);
             EXPECT_EQ(f.glare_radius_slider->getValue(), 0.03f);
             EXPECT_EQ(f.glare_weight_slider->getValue(), 0.03f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        disturb(*frame);
        // Read before Auto is checked, so before holds the disturbed values; setAuto then drops
        // the requests made by the typing and by checking Auto, leaving only those of the reset.
        const ProcessingSettings before = gathered();
        setAuto(true);
        click(frame->FindWindow(c.id));
        c.check_restored(*frame);
        EXPECT_EQ(frame->full_update_requested, c.effect);
        EXPECT_EQ(frame->tonemap_update_requested, !c.effect);

        // Put the restored controls back and nothing else differs.
        ProcessingSettings after = gathered();
        const ProcessingSettings defaults;
        switch (c.id) {
        case ID_RESET_WHITE_BALANCE:
            after.whitepoint_x = before.whitepoint_x;
            after.whitepoint_y = before.whitepoint_y;
            break;
        case ID_RESET_REINHARD:
            after.reinhard_prescale = before.reinhard_prescale;
            after.reinhard_postscale = before.reinhard_postscale;
            after.reinhard_burn = before.reinhard_burn;
            break;
        case ID_RESET_LINEAR:
            after.linear_exposure = before.linear_exposure;
            after.linear_contrast = before.linear_contrast;
            break;
        case ID_RESET_CHROMATIC_ABERRATION:
            after.ca_enabled = before.ca_enabled;
            after.ca_amount = before.ca_amount;
            break;
        case ID_RESET_GAUSSIAN:
            after.gaussian_weight = before.gaussian_weight;
            after.gaussian_radius = before.gaussian_radius;
            break;
        case ID_RESET_DIFFRACTION:
            after.diffraction_radius = before.diffraction_radius;
            after.collapse_supersamples = before.collapse_supersamples;
            break;
        case ID_RESET_GLARE:
            after.glare_enabled = before.glare_enabled;
            after.glare_directions = before.glare_directions;
            after.glare_weight = before.glare_weight;
            after.glare_radius = before.glare_radius;
            break;
        }
        expectSameSettings(after, before);
        // Auto goes off again, so the next disturb only enables Apply and the next setAuto(true)
        // starts from the same state.
        setAuto(false);
    }
}

TEST_F(ControlPagesTest, WhiteBalanceResetKeepsThePresetSelection) {
    // Choosing F11 also moves the whitepoint; the reset then returns it to 1/3 without touching
    // the choice.
    choose(presetChoice(), "F11");
    click(frame->FindWindow(ID_RESET_WHITE_BALANCE));
    EXPECT_EQ(frame->whitepoint_x_slider->getValue(), 1.0f / 3.0f);
    EXPECT_EQ(presetChoice()->GetStringSelection(), "F11");
}

TEST_F(ControlPagesTest, ResetParameterControlsLeavesLinearNoiseChoicesAndAutoAlone) {
    // Away from the defaults: everything the reset restores...
    type(frame->reinhard_burn_slider, "3");
    // Set without events; resetParameterControls reads the controls directly, so no request is
    // needed.
    frame->ca_enabled_check->SetValue(true);
    type(frame->ca_amount_slider, "0.05");
    type(frame->gaussian_radius_slider, "0.1");
    type(frame->gaussian_weight_slider, "0.5");
    type(frame->diffraction_radius_slider, "1.5");
    frame->collapse_supersamples_check->SetValue(false);
    type(frame->whitepoint_x_slider, "0.4");
    type(frame->whitepoint_y_slider, "0.3");
    frame->glare_enabled_check->SetValue(true);
    frame->glare_directions_spin->SetValue(8);
    type(frame->glare_radius_slider, "0.1");
    type(frame->glare_weight_slider, "0.2");
    // ...and what it keeps.
    type(frame->linear_exposure_slider, "2");
    type(frame->linear_contrast_slider, "0.5");
    frame->median_kernel_spin->SetValue(7);
    frame->chiu_radius_spin->SetValue(6);
    frame->chiu_include_centre_check->SetValue(true);
    type(frame->oog_threshold_slider, "1.5");
    frame->bloom_book->SetSelection(2);
    frame->noise_book->SetSelection(1);
    frame->tonemapper_book->SetSelection(1);
    // choose sends its event, so the whitepoint is first set from preset C and then reset below.
    choose(presetChoice(), "C");
    // Auto is set without an event, so no request changes while the reset is measured.
    frame->auto_check->SetValue(true);

    frame->resetParameterControls();

    // Book pages map to fields: tone-mapper page 1 selects linear instead of Reinhard, noise page
    // 1 the median filter and bloom page 2 Gaussian bloom, while the Chiu values are gathered
    // though their page is not selected.
    ProcessingSettings expected;  // the control defaults
    expected.use_reinhard = false;
    expected.use_linear = true;
    expected.linear_exposure = 2.0f;
    expected.linear_contrast = 0.5f;
    expected.median_filter = true;
    expected.median_kernel_size = 7;
    expected.chiu_radius = 6.0f;
    expected.chiu_include_centre = true;
    expected.oog_threshold = 1.5f;
    expected.gaussian_bloom = true;
    expectSameSettings(gathered(), expected);
    EXPECT_EQ(presetChoice()->GetStringSelection(), "C");
    EXPECT_TRUE(frame->auto_check->IsChecked());
}

// ---- Controls to settings, and to pictures --------------------------------------------------

TEST_F(ControlPagesTest, FreshControlsGatherTheDefaultRecord) {
    expectSameSettings(gathered(), ProcessingSettings());
}

class ControlPagesPassTest : public ControlPagesTest {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place and creates the folder, which TearDown removes with
        // everything in it.
        char pattern[] = "/tmp/pellax-control-pages-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fixture = dir + "/scene.omi";
        // The fixture is written before the frame exists, from the same scene that corePicture
        // uses for its expected pictures.
        scene = makeTwoLightScene(24, 16);
        writeOmiFile(fixture, scene, SUPERSAMPLE_FACTOR, 4.0);
        // The base SetUp runs last, so its frame starts with the timer stopped and no requests
        // pending.
        ControlPagesTest::SetUp();
    }

    void TearDown() override {
        // The frame is deleted before its folder, while the loaded file still exists.
        ControlPagesTest::TearDown();
        wxFileName::Rmdir(dir, wxPATH_RMDIR_RECURSIVE);
    }

    // Every control that a case may change, back to its default.
    void restoreDefaults() {
        // resetParameterControls leaves the linear page, the books and the noise controls alone,
        // so those are restored here too; the Linear reset and the page changes send events and
        // may raise requests.
        frame->resetParameterControls();
        click(frame->FindWindow(ID_RESET_LINEAR));
        frame->bloom_book->SetSelection(0);
        frame->noise_book->SetSelection(0);
        frame->tonemapper_book->SetSelection(0);
        frame->median_kernel_spin->SetValue(3);
        frame->chiu_radius_spin->SetValue(3);
        frame->chiu_include_centre_check->SetValue(false);
        frame->oog_threshold_slider->reset();
    }

    std::string dir;
    std::string fixture;
    Image scene;
};

TEST_F(ControlPagesPassTest, EachSettingGroupReachesThePass) {
    struct Case {
        const char* group;
        // tone_mapping names the request the change must raise; run_pass false limits the case to
        // the field check.
        bool tone_mapping;
        bool run_pass;
        std::function<void(ControlPagesTest&, MainWindow&)> set_controls;
        std::function<void(ProcessingSettings&)> expected_fields;
    };
    const Case cases[] = {
        {"Gaussian bloom", false, true,
         [](ControlPagesTest&, MainWindow& f) {
             f.bloom_book->SetSelection(2);
             type(f.gaussian_weight_slider, "0.5");
             type(f.gaussian_radius_slider, "0.1");
         },
         [](ProcessingSettings& s) {
             s.gaussian_bloom = true;
             s.gaussian_weight = 0.5f;
             s.gaussian_radius = 0.1f;
         }},
        // The first diffraction pass of a process searches the Airy rings for seconds: the
        // field check covers this group.
        {"diffraction bloom", false, false,
         [](ControlPagesTest&, MainWindow& f) {
             f.bloom_book->SetSelection(1);
             type(f.diffraction_radius_slider, "1.5");
             clickCheck(f.collapse_supersamples_check, false);
         },
         [](ProcessingSettings& s) {
             s.diffraction_bloom = true;
             s.diffraction_radius = 1.5f;
             s.collapse_supersamples = false;
         }},
        {"white balance", false, true,
         [](ControlPagesTest&, MainWindow& f) {
             type(f.whitepoint_x_slider, "0.42");
             type(f.whitepoint_y_slider, "0.39");
         },
         [](ProcessingSettings& s) {
             s.whitepoint_x = 0.42f;
             s.whitepoint_y = 0.39f;
         }},
        {"chromatic aberration", false, true,
         [](ControlPagesTest&, MainWindow& f) {
             clickCheck(f.ca_enabled_check, true);
             type(f.ca_amount_slider, "0.08");
         },
         [](ProcessingSettings& s) {
             s.ca_enabled = true;
             s.ca_amount = 0.08f;
         }},
        {"glare", false, true,
         [](ControlPagesTest&, MainWindow& f) {
             clickCheck(f.glare_enabled_check, true);
             type(f.glare_weight_slider, "0.25");
             type(f.glare_radius_slider, "0.15");
             spinTo(f.glare_directions_spin, 7);
         },
         [](ProcessingSettings& s) {
             s.glare_enabled = true;
             s.glare_weight = 0.25f;
             s.glare_radius = 0.15f;
             s.glare_directions = 7;
         }},
        {"median filter", false, true,
         [](ControlPagesTest&, MainWindow& f) {
             f.noise_book->SetSelection(1);
             spinTo(f.median_kernel_spin, 5);
         },
         [](ProcessingSettings& s) {
             s.median_filter = true;
             s.median_kernel_size = 5;
         }},
        {"Chiu filter", false, true,
         [](ControlPagesTest&, MainWindow& f) {
             f.noise_book->SetSelection(2);
             spinTo(f.chiu_radius_spin, 4);
             clickCheck(f.chiu_include_centre_check, true);
         },
         [](ProcessingSettings& s) {
             s.chiu_filter = true;
             s.chiu_radius = 4.0f;
             s.chiu_include_centre = true;
         }},
        {"OOG filter", false, true,
         [](ControlPagesTest&, MainWindow& f) {
             f.noise_book->SetSelection(3);
             type(f.oog_threshold_slider, "1.25");
         },
         [](ProcessingSettings& s) {
             s.oog_filter = true;
             s.oog_threshold = 1.25f;
         }},
        {"Reinhard", true, true,
         [](ControlPagesTest&, MainWindow& f) {
             type(f.reinhard_prescale_slider, "1.5");
             type(f.reinhard_postscale_slider, "-0.5");
             type(f.reinhard_burn_slider, "2");
         },
         [](ProcessingSettings& s) {
             s.reinhard_prescale = 1.5f;
             s.reinhard_postscale = -0.5f;
             s.reinhard_burn = 2.0f;
         }},
        {"linear", true, true,
         [](ControlPagesTest&, MainWindow& f) {
             f.tonemapper_book->SetSelection(1);
             type(f.linear_exposure_slider, "1.5");
             type(f.linear_contrast_slider, "0.75");
         },
         [](ProcessingSettings& s) {
             s.use_reinhard = false;
             s.use_linear = true;
             s.linear_exposure = 1.5f;
             s.linear_contrast = 0.75f;
         }},
    };

    // The core's picture for the defaults is computed once and reused after every restore.
    const Image default_picture = corePicture(scene, ProcessingSettings());
    frame->loadImage(fixture);
    ASSERT_TRUE(frame->messages.empty());
    setAuto(true);
    // Stands in for the load's own request, which setAuto cleared; the timer is stopped, so
    // nothing has consumed it.
    frame->full_update_requested = true;  // the load's request
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        // Back to the defaults, and a picture of them (with the effect chain in the cache).
        restoreDefaults();
        expectSameSettings(gathered(), ProcessingSettings());
        // When restoring raised no request, the displayed picture already shows the defaults from
        // the previous case.
        if (frame->full_update_requested || frame->tonemap_update_requested) {
            // Any request becomes a full one, so the cache holds the default effect chain before a
            // tone-mapping case runs.
            frame->tonemap_update_requested = false;
            frame->full_update_requested = true;
            const std::vector<std::string> log = runUpdate();
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.front(), "Updating...");
            EXPECT_EQ(countDifferences(frame->display_image, default_picture), 0);
        }

        c.set_controls(*this, *frame);
        // With Auto on, each change requests exactly one kind of update at once.
        EXPECT_EQ(frame->full_update_requested, !c.tone_mapping);
        EXPECT_EQ(frame->tonemap_update_requested, c.tone_mapping);

        ProcessingSettings expected;
        c.expected_fields(expected);
        // The gathered record must equal the defaults plus only this case's fields.
        expectSameSettings(gathered(), expected);
        if (!c.run_pass)
            continue;

        const Image expected_picture = corePicture(scene, expected);
        // The change must show, or the comparison below would prove nothing.
        ASSERT_NE(countDifferences(expected_picture, default_picture), 0);
        // A tone-mapping change re-maps the cached effect chain only.
        const std::vector<std::string> log = runUpdate();
        ASSERT_FALSE(log.empty());
        // The first log line tells which kind of update ran: tone-mapping cases only re-map the
        // cache.
        EXPECT_EQ(log.front(), c.tone_mapping ? "Updating tonemapped image..." : "Updating...");
        EXPECT_EQ(countDifferences(frame->display_image, expected_picture), 0);
    }
}

}  // namespace

// The parameter controls of the real main window: that every row of the parameter table has
// its control with the table's label, range, default and page; how every kind of control
// change becomes an update request (Auto / Apply); the resets; and that the controls fill
// the right settings fields, checked both field by field and by a real pass whose picture
// must equal the core's pass for a record filled by hand.
//
// The frame's timer is stopped so that the test decides when a tick runs.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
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

#include "core/image.h"
#include "display/histogram.h"
#include "gui/controls/parameter_panel.h"
#include "gui/controls/tech_slider.h"
#include "gui/main_window/main_window.h"
#include "gui_test_support.h"
#include "io/omi/omi_file.h"
#include "pipeline/parameters.h"
#include "pipeline/processing_settings.h"
#include "test_window.h"

using namespace pellax;

namespace {

// ---- Driving controls the way the toolkit reports user input ----------------------------

wxTextCtrl* textOf(TechSlider* slider) {
    // Looks up the slider's child window named "text" by name; the dynamic_cast gives nullptr when
    // no child of that name is a text control.
    return dynamic_cast<wxTextCtrl*>(slider->FindWindow("text"));
}

// Same lookup for the native slider inside the TechSlider, named "slider".
wxSlider* sliderOf(TechSlider* slider) {
    return dynamic_cast<wxSlider*>(slider->FindWindow("slider"));
}

// Reads the caption of the child named "staticText"; the cast result is used directly, so the
// slider must have that child.
wxString captionOf(TechSlider* slider) {
    return dynamic_cast<wxStaticText*>(slider->FindWindow("staticText"))->GetLabel();
}

// Typing into the slider's text box.
void type(TechSlider* slider, const std::string& text) {
    // wxTextCtrl::SetValue, unlike ChangeValue, emits a text-changed event, so the slider's own
    // handler runs just as it does for typing.
    textOf(slider)->SetValue(wxString::FromUTF8(text));
}

// Types a, or b when the value is a already: always a real change.
void typeAnother(TechSlider* slider, const std::string& a, const std::string& b) {
    // The exact float comparison uses std::stof(a) on the typed text. For example, with ca-amount
    // at 0.05, typeAnother(..., "0.05", "0.06") types "0.06", and otherwise it types "0.05".
    type(slider, slider->getValue() == std::stof(a) ? b : a);
}

// Builds a command event with the control's id and pointer, so handlers bound by id and handlers
// bound on the control both see it. ProcessEvent runs them synchronously, so any request they make
// is pending when this returns.
void sendCommand(wxWindow* control, wxEventType type, int int_value = 0, const wxString& string = wxString()) {
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    event.SetInt(int_value);
    event.SetString(string);
    control->GetEventHandler()->ProcessEvent(event);
}

void click(wxWindow* button) {
    // A button click carries no int or string, so both keep their defaults.
    sendCommand(button, wxEVT_BUTTON);
}

void clickCheck(wxCheckBox* check, bool value) {
    // wxCheckBox::SetValue sends no event. The state is set first so that a handler reading
    // IsChecked sees the new value, and the event then carries it as 1 or 0.
    check->SetValue(value);
    sendCommand(check, wxEVT_CHECKBOX, value ? 1 : 0);
}

void choose(wxChoice* choice, const wxString& item) {
    // The search is case-sensitive. A failed ASSERT_NE here returns only from this helper, not
    // from the calling test; the gtest failure is still recorded.
    const int index = choice->FindString(item, true);
    ASSERT_NE(index, wxNOT_FOUND) << item.utf8_string();
    // wxChoice::SetSelection sends no event, so the selection event is sent by hand with the index
    // and the item's text.
    choice->SetSelection(index);
    sendCommand(choice, wxEVT_CHOICE, index, item);
}

// A spin control's edit: its text changes, and it reports the new value.
void spinTo(wxSpinCtrl* spin, int value) {
    // Sets the value quietly, then reports it twice: first as a text event with the number as its
    // string, then as a spin event whose position is the value. Handlers bound to either event
    // therefore run.
    spin->SetValue(value);
    sendCommand(spin, wxEVT_TEXT, 0, wxString::Format("%d", value));
    wxSpinEvent event(wxEVT_SPINCTRL, spin->GetId());
    event.SetEventObject(spin);
    event.SetPosition(value);
    spin->GetEventHandler()->ProcessEvent(event);
}

// Selects page a, or page b when a is already selected: always a real page change.
void switchPage(wxChoicebook* book, int a, int b) {
    // wxChoicebook::SetSelection sends the page-changing and page-changed events, so the panel
    // reacts as it would to a user's pick. Alternating with b keeps the selection from staying the
    // same.
    book->SetSelection(book->GetSelection() == a ? b : a);
}

void scrollLineDown(TechSlider* slider) {
    // The event carries the native slider's current position, which this helper does not move
    // beforehand.
    wxSlider* native = sliderOf(slider);
    wxScrollEvent event(wxEVT_SCROLL_LINEDOWN, native->GetId(), native->GetValue(), wxHORIZONTAL);
    event.SetEventObject(native);
    native->GetEventHandler()->ProcessEvent(event);
}

bool isInside(wxWindow* window, wxWindow* ancestor) {
    // The walk starts at the window itself, so a window counts as inside itself. A null window, or
    // reaching the top without meeting the ancestor, gives false.
    for (; window; window = window->GetParent()) {
        if (window == ancestor)
            return true;
    }
    return false;
}

// The titled group of a page: the first static box below it.
wxStaticBox* groupOf(wxWindow* page) {
    // Only direct children are searched, in the toolkit's child order. A page without a static box
    // among them gives nullptr.
    for (wxWindow* child : page->GetChildren()) {
        if (wxStaticBox* box = dynamic_cast<wxStaticBox*>(child))
            return box;
    }
    return nullptr;
}

std::vector<wxString> pageNames(wxBookCtrlBase* book) {
    // Page texts in page order, index 0 first, for comparison with a list of expected labels.
    std::vector<wxString> names;
    for (size_t i = 0; i < book->GetPageCount(); ++i)
        names.push_back(book->GetPageText(i));
    return names;
}

// Every field of the record, by the table and the three fields outside it.
void expectSameSettings(const ProcessingSettings& actual, const ProcessingSettings& expected) {
    // Each row's get reads the same field from both records. A mismatch is reported with that
    // row's key, so one call reports every differing field rather than stopping at the first.
    for (const Parameter& parameter : parameterTable())
        EXPECT_EQ(parameter.get(actual), parameter.get(expected)) << parameter.key;
}

// Number of differing float components; -1 when the sizes differ.
long countDifferences(const Image& a, const Image& b) {
    // -1 is kept apart from any real count. A count never goes below 0, and for the 24x16 scene
    // used below it is at most 24*16*3 = 1152.
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return -1;
    long differences = 0;
    for (int y = 0; y < a.getHeight(); ++y) {
        for (int x = 0; x < a.getWidth(); ++x) {
            const Colour3f& p = a.getPixel(x, y);
            const Colour3f& q = b.getPixel(x, y);
            // Components are compared exactly, with no tolerance, so any change a setting makes to
            // a single channel counts.
            differences += (p.r != q.r) + (p.g != q.g) + (p.b != q.b);
        }
    }
    return differences;
}

// The shared scene with a second, green light, so that every effect shows.
Image makeTwoLightScene(int width, int height) {
    Image scene = makeScene(width, height);
    // For the 24x16 scene the extra light lands at pixel (16, 4), since 2*24/3 = 16 and 16/4 = 4.
    scene.setPixel(2 * width / 3, height / 4, Colour3f(0.5f, 9.0f, 2.0f));
    return scene;
}

// Both the written fixture file and the core's own pass use this factor, so the window's picture
// and the expected picture are made at the same supersampling.
constexpr int SUPERSAMPLE_FACTOR = 2;

// The core's picture for a settings record: a full pass on the scene.
Image corePicture(const Image& scene, const ProcessingSettings& settings) {
    // A new histogram object is made for each call, so pictures of different records share none.
    PassRequest pass;
    pass.settings = settings;
    pass.supersample_factor = SUPERSAMPLE_FACTOR;
    ImageHistogram histogram;
    return corePassDisplay(scene, pass, histogram);
}

// The pages that have a Reset button, each of which restores exactly its own parameters.
const ParameterPage PAGES_WITH_RESET[] = {ParameterPage::WhiteBalance,
                                          ParameterPage::Reinhard,
                                          ParameterPage::Linear,
                                          ParameterPage::Local,
                                          ParameterPage::Adaptive,
                                          ParameterPage::Filmic,
                                          ParameterPage::ChromaticAberration,
                                          ParameterPage::Gaussian,
                                          ParameterPage::Diffraction,
                                          ParameterPage::Glare};

// Each test gets a fresh TestWindow from SetUp, deleted again in TearDown, so no control state
// carries from one test to the next.
class ParameterPanelTest : public ::testing::Test {
protected:
    void SetUp() override { createFrame(); }
    void TearDown() override { destroyFrame(); }

    void createFrame() {
        frame = new TestWindow;
        // With the timer stopped, no update tick runs unless runUpdate calls updateTick, so
        // pending requests stay observable.
        frame->timer().Stop();
        // Drops any request made while the window was being built, so every test starts with
        // nothing pending.
        clearRequests();
    }

    void destroyFrame() {
        delete frame;
        frame = nullptr;
    }

    // These lookups return nullptr when the key has no control of that kind. disturbAll and
    // EveryControlRequestsThePassTheTableNames rely on this to find each parameter's control.
    ParameterPanel& panel() { return frame->parameterPanel(); }
    UpdateCycle& cycle() { return frame->updateCycle(); }
    UpdateRequest pending() { return cycle().pending(); }
    TechSlider* slider(const char* key) { return panel().slider(key); }
    wxCheckBox* check(const char* key) { return panel().checkBox(key); }
    wxSpinCtrl* spin(const char* key) { return panel().spinControl(key); }
    wxChoicebook* book(const char* key) { return panel().choiceBook(key); }
    wxButton* apply() { return panel().applyButton(); }

    // Forgets the requests made so far, by starting nothing (no image is loaded).
    void clearRequests() {
        // Keeps taking until the cycle reports None, so nothing is left pending whatever was
        // queued before.
        while (cycle().takeRequestToStart().kind != UpdateRequest::None) {
        }
    }

    void setAuto(bool value) {
        // Auto is changed through the event path, so the panel's own Auto handling runs. That
        // handling can itself request a pass (a tone mapping, or a full update when a change waits
        // for Apply), and the request is dropped here so that it is not mistaken for the request
        // of the change under test.
        clickCheck(panel().autoCheck(), value);
        clearRequests();
    }

    // Every parameter away from its default, as far as its control goes.
    void disturbAll() {
        // The slider target lies a quarter of the way from min to max. For example, min 0 and max
        // 1 give 0.25, and min -2 and max 2 give -1. A slider whose default sits exactly there
        // would not move; EachResetRestoresItsPageOnly checks for that.
        for (const Parameter& parameter : parameterTable()) {
            if (TechSlider* s = panel().slider(parameter.key))
                type(s, std::to_string(0.75f * parameter.min_value + 0.25f * parameter.max_value));
            if (wxCheckBox* c = panel().checkBox(parameter.key))
                c->SetValue(parameter.default_value == 0.0f);
            // Check boxes and spin controls are set quietly here, but the typed slider values do
            // fire events. Callers therefore clear the resulting requests, through setAuto, before
            // they observe anything.
            if (wxSpinCtrl* s = panel().spinControl(parameter.key))
                s->SetValue(static_cast<int>(parameter.max_value));
        }
    }

    // Runs the tick that consumes the pending request and waits until its result is taken.
    // Returns the log lines of that update.
    std::vector<std::string> runUpdate() {
        // Remembers how much log text exists, so that only the lines written by this update are
        // returned.
        const std::size_t before = frame->logText().size();
        frame->updateTick();
        EXPECT_TRUE(waitUntilDone(*frame)) << "the update did not finish";
        std::vector<std::string> lines;
        // A '\0' escape turns off wxSplit's escaping. Empty pieces, such as the one after a
        // trailing newline, are skipped.
        for (const wxString& line : wxSplit(frame->logText().Mid(before), '\n', '\0')) {
            if (!line.empty())
                lines.push_back(line.utf8_string());
        }
        return lines;
    }

    // Created in createFrame and deleted in destroyFrame, once per test.
    TestWindow* frame = nullptr;
};

// ---- What the pages hold ----------------------------------------------------------------

TEST_F(ParameterPanelTest, EveryParameterHasItsControlWithTheTablesLabelRangeDefaultAndPage) {
    // Collecting the keys in a set means any duplicate key collapses, and the size check after the
    // loop then fails.
    std::set<std::string> seen;
    for (const Parameter& parameter : parameterTable()) {
        SCOPED_TRACE(parameter.key);
        // Every window of a control the pointer can rest on tells what the parameter does.
        const wxString described = wxString::FromUTF8(parameter.description());
        // Every row must name a page that exists; ASSERT_NE ends the test at the first row that
        // does not.
        wxWindow* page = panel().pageWindow(parameter.page);
        ASSERT_NE(page, nullptr);
        switch (parameter.kind) {
        case ParameterKind::Real: {
            TechSlider* s = panel().slider(parameter.key);
            ASSERT_NE(s, nullptr);
            EXPECT_TRUE(isInside(s, page));
            EXPECT_EQ(captionOf(s), parameter.label);
            EXPECT_EQ(sliderOf(s)->GetToolTipText(), described);
            EXPECT_EQ(textOf(s)->GetToolTipText(), described);
            EXPECT_EQ(s->getValue(), parameter.default_value);
            // Three decimals.
            EXPECT_EQ(textOf(s)->GetValue(), wxString::Format("%1.3f", parameter.default_value));
            // Typed numbers beyond the bounds stop at them.
            type(s, "-1000");
            EXPECT_EQ(s->getValue(), parameter.min_value);
            type(s, "1000");
            EXPECT_EQ(s->getValue(), parameter.max_value);
            // Puts the slider back to its default, so the clamped maximum does not stay in the
            // settings while later rows are checked.
            s->reset();
            break;
        }
        case ParameterKind::Integer: {
            wxSpinCtrl* s = panel().spinControl(parameter.key);
            ASSERT_NE(s, nullptr);
            EXPECT_TRUE(isInside(s, page));
            // The table holds floats, so integer bounds and defaults are compared after truncation
            // by static_cast.
            EXPECT_EQ(s->GetMin(), static_cast<int>(parameter.min_value));
            EXPECT_EQ(s->GetMax(), static_cast<int>(parameter.max_value));
            EXPECT_EQ(s->GetValue(), static_cast<int>(parameter.default_value));
            EXPECT_EQ(s->GetToolTipText(), described);
            break;
        }
        case ParameterKind::Switch: {
            wxCheckBox* c = panel().checkBox(parameter.key);
            ASSERT_NE(c, nullptr);
            EXPECT_TRUE(isInside(c, page));
            EXPECT_EQ(c->GetLabel(), parameter.label);
            // A switch starts checked exactly when its default is nonzero.
            EXPECT_EQ(c->IsChecked(), parameter.default_value != 0.0f);
            EXPECT_EQ(c->GetToolTipText(), described);
            break;
        }
        case ParameterKind::Choice: {
            wxChoicebook* b = panel().choiceBook(parameter.key);
            ASSERT_NE(b, nullptr);
            EXPECT_TRUE(isInside(b, page));
            std::vector<wxString> labels;
            // The option labels, in table order, must match the book's page texts one for one.
            for (const ParameterChoice& option : parameter.choices) {
                labels.push_back(option.label);
                // The options' pages live in the book.
                if (option.page != ParameterPage::None) {
                    EXPECT_TRUE(isInside(panel().pageWindow(option.page), b)) << option.key;
                }
            }
            EXPECT_EQ(pageNames(b), labels);
            // A choice's default value is the index of the page selected at start.
            EXPECT_EQ(b->GetSelection(), static_cast<int>(parameter.default_value));
            EXPECT_EQ(b->GetChoiceCtrl()->GetToolTipText(), described);
            break;
        }
        }
        seen.insert(parameter.key);
    }
    EXPECT_EQ(seen.size(), parameterTable().size()) << "keys are unique";
    // Two ranges that end at position 999.
    EXPECT_EQ(sliderOf(slider("ca-amount"))->GetMax(), 999);
    EXPECT_EQ(sliderOf(slider("glare-weight"))->GetMax(), 999);
}

TEST_F(ParameterPanelTest, EveryValueBoxShowsTheWholeNumberOfEitherEndOfItsRange) {
    for (const Parameter& parameter : parameterTable()) {
        if (parameter.kind != ParameterKind::Real)
            continue;
        SCOPED_TRACE(parameter.key);
        wxTextCtrl* box = textOf(slider(parameter.key));
        for (const float end : {parameter.min_value, parameter.max_value}) {
            char text[64];
            // The text for each end at three decimals, as the box displays it; for example, an end
            // of 10 gives "10.000".
            std::snprintf(text, sizeof text, "%.3f", static_cast<double>(end));
            // The box as laid out (where its page is shown; elsewhere the least size it will
            // be given), against the toolkit's size for a box showing that text.
            const int needed = box->GetSizeFromTextSize(box->GetTextExtent(text).x).x;
            EXPECT_GE(box->IsShownOnScreen() ? box->GetSize().x : box->GetMinSize().x, needed) << text;
        }
    }
}

TEST_F(ParameterPanelTest, SwitchingToneMapperShowsItsControls) {
    const Parameter& mapper = *findParameter("tonemap");
    // Indexes the choices in table order, which is also the book's page order, so k selects option
    // k.
    for (std::size_t k = 0; k < mapper.choices.size(); ++k) {
        SCOPED_TRACE(mapper.choices[k].key);
        // Chosen without a config, the OCIO view is refused (and the choice put back): its
        // page is turned to as the book does it.
        if (mapper.choices[k].key == std::string("ocio"))
            book("tonemap")->ChangeSelection(k);
        else
            book("tonemap")->SetSelection(k);
        // Lets queued events and layout run before visibility is read, since IsShownOnScreen
        // depends on the pages actually shown.
        wxYield();
        if (mapper.choices[k].page == ParameterPage::None)
            EXPECT_TRUE(book("tonemap")->GetCurrentPage()->GetChildren().empty());
        else
            EXPECT_EQ(book("tonemap")->GetCurrentPage(), panel().pageWindow(mapper.choices[k].page));
        // Every slider of every tone-mapper page is checked, not only those of the chosen one.
        // Each must be on screen exactly when its page is the current one.
        for (const ParameterChoice& option : mapper.choices) {
            for (const Parameter* parameter : parametersOfPage(option.page)) {
                SCOPED_TRACE(parameter->key);
                ASSERT_NE(slider(parameter->key), nullptr);
                EXPECT_EQ(slider(parameter->key)->IsShownOnScreen(), option.page == mapper.choices[k].page);
            }
        }
    }
}

TEST_F(ParameterPanelTest, PagesHoldTheirGroupsChoicesAndResets) {
    wxBookCtrlBase* effects = panel().effectsNotebook();
    EXPECT_EQ(pageNames(effects), (std::vector<wxString>{"Bloom", "White Balance", "Chromatic Aberration", "Glare",
                                                         "Noise Reduction", "Colour"}));
    // Page 0 of the effects notebook is "Bloom" and page 4 is "Noise Reduction", as in the list
    // above.
    EXPECT_TRUE(isInside(book("bloom"), effects->GetPage(0)));
    EXPECT_TRUE(isInside(book("noise"), effects->GetPage(4)));
    // The "None" pages are empty.
    EXPECT_TRUE(book("bloom")->GetPage(0)->GetChildren().empty());
    EXPECT_TRUE(book("noise")->GetPage(0)->GetChildren().empty());

    struct Group {
        ParameterPage page;
        const char* title;
    };
    const Group groups[] = {
        {ParameterPage::Reinhard, "Reinhard Tone-Mapping"},
        {ParameterPage::Linear, "Linear Tone-Mapping"},
        {ParameterPage::Local, "Local Tone-Mapping"},
        {ParameterPage::Adaptive, "Display-Adaptive Tone-Mapping"},
        {ParameterPage::Filmic, "Filmic Tone-Mapping"},
        {ParameterPage::Diffraction, "Diffraction Limited Bloom"},
        {ParameterPage::Gaussian, "Gaussian Bloom"},
        {ParameterPage::WhiteBalance, "White Balance"},
        {ParameterPage::ChromaticAberration, ""},
        {ParameterPage::Glare, "Camera Glare"},
        {ParameterPage::Median, "Median Noise Reduction Filter"},
        {ParameterPage::Chiu, "Chiu Noise Reduction Filter"},
        {ParameterPage::Oog, "OOG Noise Reduction Filter"},
    };
    for (const Group& group : groups) {
        SCOPED_TRACE(group.title);
        // Looks up the first static box directly under each page. The chromatic-aberration page
        // has a box whose label is empty.
        wxStaticBox* box = groupOf(panel().pageWindow(group.page));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetLabel(), group.title);
    }
    // The white-balance page is itself the notebook's second tab, not a page nested inside it.
    EXPECT_EQ(panel().pageWindow(ParameterPage::WhiteBalance), effects->GetPage(1));

    for (const ParameterPage page : PAGES_WITH_RESET) {
        SCOPED_TRACE(static_cast<int>(page));
        // A page without a reset gives nullptr, which the loop after this one expects for the
        // bloom, noise-reduction and filter pages.
        wxButton* button = panel().resetButton(page);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetLabel(), "Reset");
        EXPECT_TRUE(isInside(button, panel().pageWindow(page)));
    }
    // Neither the bloom nor the noise-reduction page has a Reset of its own, nor the filters.
    for (const ParameterPage page : {ParameterPage::Bloom, ParameterPage::NoiseReduction, ParameterPage::Median,
                                     ParameterPage::Chiu, ParameterPage::Oog})
        EXPECT_EQ(panel().resetButton(page), nullptr);
    // Only the direct children of the Bloom and Noise Reduction tabs are looked at here.
    for (wxWindow* page : {effects->GetPage(0), effects->GetPage(4)}) {
        for (wxWindow* child : page->GetChildren())
            EXPECT_EQ(dynamic_cast<wxButton*>(child), nullptr);
    }

    wxChoice* preset = panel().presetChoice();
    ASSERT_NE(preset, nullptr);
    EXPECT_TRUE(isInside(preset, effects->GetPage(1)));
    // The preset names must appear in exactly this order.
    const std::vector<wxString> presets = {"E", "D50", "D55", "D65", "D75", "A", "B", "C", "9300", "F2", "F7", "F11"};
    std::vector<wxString> items;
    for (unsigned i = 0; i < preset->GetCount(); ++i)
        items.push_back(preset->GetString(i));
    EXPECT_EQ(items, presets);
    // No preset is selected at start, although the white-point sliders hold their defaults.
    EXPECT_EQ(preset->GetSelection(), wxNOT_FOUND);
}

// ---- Update requests ----------------------------------------------------------------------

TEST_F(ParameterPanelTest, EffectChangeWithoutAutoOnlyEnablesApplyUntilApplied) {
    // Preconditions of a fresh window: Auto unchecked and Apply disabled.
    ASSERT_FALSE(panel().autoCheck()->IsChecked());
    ASSERT_FALSE(apply()->IsEnabled());

    type(slider("glare-weight"), "0.2");
    EXPECT_TRUE(apply()->IsEnabled());
    // Without Auto, an effect change only enables Apply; nothing is queued.
    EXPECT_EQ(pending(), UpdateRequest::None);

    click(apply());
    // Apply turns the waiting change into a full update request.
    EXPECT_EQ(pending(), UpdateRequest::Full);
    // Apply stays enabled until the full update starts.
    EXPECT_TRUE(apply()->IsEnabled());
}

TEST_F(ParameterPanelTest, EveryKindOfEffectControlFollowsTheRule) {
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    // Each lambda makes one change with a different kind of control, so every event path into the
    // panel is exercised.
    const Change changes[] = {
        {"slider text",
         [this] {
             typeAnother(slider("ca-amount"), "0.05", "0.06");
         }},
        {"slider scroll",
         [this] {
             scrollLineDown(slider("whitepoint-x"));
         }},
        {"check box",
         [this] {
             clickCheck(check("glare"), true);
         }},
        {"glare spin control",
         [this] {
             spinTo(spin("glare-directions"), 9);
         }},
        {"median spin control text",
         [this] {
             spinTo(spin("median-kernel-size"), 5);
         }},
        {"chiu check box",
         [this] {
             clickCheck(check("chiu-include-centre"), true);
         }},
        {"bloom choicebook",
         [this] {
             switchPage(book("bloom"), 0, 2);
         }},
        {"noise choicebook",
         [this] {
             switchPage(book("noise"), 0, 3);
         }},
        {"preset",
         [this] {
             choose(panel().presetChoice(), "D50");
         }},
        {"reset",
         [this] {
             click(panel().resetButton(ParameterPage::Glare));
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        // Each change runs twice. In the Auto round some of them repeat the value of the first
        // round: glare is checked again, the spin goes to the same number, D50 is chosen again and
        // Glare is reset again. The Full request expected there therefore comes from the event
        // itself.
        for (bool automatic : {false, true}) {
            SCOPED_TRACE(automatic ? "Auto" : "no Auto");
            setAuto(automatic);
            // Apply is disabled before each change, so that enabling it can be seen.
            apply()->Disable();
            change.make();
            // Under Auto a change requests a full update at once and leaves Apply disabled.
            // Without Auto nothing is queued and Apply is enabled.
            EXPECT_EQ(pending(), automatic ? UpdateRequest::Full : UpdateRequest::None);
            EXPECT_EQ(apply()->IsEnabled(), !automatic);
        }
    }
}

TEST_F(ParameterPanelTest, ToneMappingChangesNeverWaitForApply) {
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    // Tone-mapping controls, including the resets of the two tone-mapper pages, are checked apart
    // from the effect controls.
    const Change changes[] = {
        {"exposure",
         [this] {
             typeAnother(slider("linear-exposure"), "1.5", "-1.5");
         }},
        {"burn scroll",
         [this] {
             scrollLineDown(slider("reinhard-burn"));
         }},
        {"tone-mapper choicebook",
         [this] {
             switchPage(book("tonemap"), 0, 1);
         }},
        {"Reinhard reset",
         [this] {
             click(panel().resetButton(ParameterPage::Reinhard));
         }},
        {"Linear reset",
         [this] {
             click(panel().resetButton(ParameterPage::Linear));
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        // Apply is set both ways before each change, to show that a tone-mapping change neither
        // enables it nor disables it.
        for (bool apply_enabled : {false, true}) {
            setAuto(false);
            apply()->Enable(apply_enabled);
            change.make();
            // Even without Auto, a tone-mapping change requests a tone mapping at once.
            EXPECT_EQ(pending(), UpdateRequest::ToneMap);
            EXPECT_EQ(apply()->IsEnabled(), apply_enabled);
        }
    }
}

TEST_F(ParameterPanelTest, EveryControlRequestsThePassTheTableNames) {
    // Whatever page or window a control sits in, its parameter's row decides.
    setAuto(true);
    for (const Parameter& parameter : parameterTable()) {
        SCOPED_TRACE(parameter.key);
        // A snapshot taken before the change, to prove the control really moved the field.
        const ProcessingSettings before = panel().settings();
        if (TechSlider* s = slider(parameter.key))
            typeAnother(s, std::to_string(parameter.min_value), std::to_string(parameter.max_value));
        else if (wxCheckBox* c = check(parameter.key))
            clickCheck(c, !c->IsChecked());
        else if (wxSpinCtrl* sp = spin(parameter.key))
            spinTo(sp, sp->GetValue() == sp->GetMax() ? sp->GetMin() : sp->GetMax());
        else if (wxChoicebook* b = book(parameter.key))
            switchPage(b, 0, 1);
        else
            FAIL() << "no control";
        // A fatal assertion, so the first control that fails to change its field ends the test.
        ASSERT_NE(parameter.get(panel().settings()), parameter.get(before)) << "the control did not change";
        // The row's pass field alone decides the kind: Full for a full pass, and ToneMap for
        // anything else.
        EXPECT_EQ(pending(), parameter.pass == ParameterPass::Full ? UpdateRequest::Full : UpdateRequest::ToneMap);
        // The request carries the controls' values: the pass runs with the change.
        const PendingPass request = cycle().takeRequestToStart();
        EXPECT_EQ(parameter.get(request.settings), parameter.get(panel().settings()));
        clearRequests();
    }
}

TEST_F(ParameterPanelTest, CheckingAutoRunsTheChangesWaitingForApply) {
    // Without Auto this change waits for Apply.
    type(slider("gaussian-weight"), "0.4");
    ASSERT_TRUE(apply()->IsEnabled());
    // Checking Auto runs the waiting change as a full update and disables Apply, since nothing
    // waits any more.
    clickCheck(panel().autoCheck(), true);
    EXPECT_EQ(pending(), UpdateRequest::Full);
    EXPECT_FALSE(apply()->IsEnabled());

    // Nothing waiting: checking Auto requests only a tone mapping.
    clickCheck(panel().autoCheck(), false);
    // Drops the request that unchecking made, so only what checking Auto requests is observed
    // next.
    clearRequests();
    apply()->Disable();
    clickCheck(panel().autoCheck(), true);
    EXPECT_EQ(pending(), UpdateRequest::ToneMap);
    EXPECT_FALSE(apply()->IsEnabled());
}

TEST_F(ParameterPanelTest, UncheckingAutoBeforeTheUpdateStartsReturnsItToApply) {
    setAuto(true);
    type(slider("glare-radius"), "0.1");
    ASSERT_EQ(pending(), UpdateRequest::Full);
    ASSERT_FALSE(apply()->IsEnabled());

    // Unchecking Auto before the tick lowers the pending full update to a tone mapping and enables
    // Apply again, so the effect change goes back to waiting.
    clickCheck(panel().autoCheck(), false);
    EXPECT_EQ(pending(), UpdateRequest::ToneMap);
    EXPECT_TRUE(apply()->IsEnabled());

    // Nothing pending: unchecking leaves Apply alone.
    setAuto(true);
    apply()->Disable();
    clickCheck(panel().autoCheck(), false);
    // Either no request or a tone mapping is accepted here; only a full update would be wrong.
    EXPECT_NE(pending(), UpdateRequest::Full);
    EXPECT_FALSE(apply()->IsEnabled());
}

// A load requests a full update with Apply disabled; checking Auto before the tick must not
// turn it into a tone mapping of the previous image's cache.
TEST_F(ParameterPanelTest, CheckingAutoKeepsAFullUpdateAlreadyRequested) {
    // Sets up the load's own request directly, without loading a file.
    panel().requestPass(UpdateRequest::Full);
    apply()->Disable();
    clickCheck(panel().autoCheck(), true);
    EXPECT_EQ(pending(), UpdateRequest::Full);
    EXPECT_FALSE(apply()->IsEnabled());
}

// Apply is disabled once that full pass starts: the change waiting for it must be in the pass.
TEST_F(ParameterPanelTest, AChangeWaitingForApplyJoinsAFullUpdateAlreadyRequested) {
    setAuto(false);
    panel().requestPass(UpdateRequest::Full);  // the load's request
    // Without Auto this change enables Apply, yet it must still join the pending full request.
    type(slider("glare-weight"), "0.2");
    EXPECT_TRUE(apply()->IsEnabled());
    EXPECT_EQ(pending(), UpdateRequest::Full);
    // The settings carried by that request already hold the typed value; "0.2" parses to exactly
    // 0.2f.
    EXPECT_EQ(cycle().takeRequestToStart().settings.glare_weight, 0.2f);
}

TEST_F(ParameterPanelTest, SwitchingEffectTabsAndLoggingRequestNothing) {
    for (bool automatic : {false, true}) {
        setAuto(automatic);
        apply()->Disable();
        // wxNotebook::SetSelection sends page-change events, so any handler on the tabs runs;
        // neither the tab switches nor the log line may queue anything.
        panel().effectsNotebook()->SetSelection(3);
        panel().effectsNotebook()->SetSelection(0);
        frame->logMessage("a line in the log");
        EXPECT_EQ(pending(), UpdateRequest::None);
        EXPECT_FALSE(apply()->IsEnabled());
    }
}

TEST_F(ParameterPanelTest, PresetSetsTheWhitepointAndRequestsAnUpdate) {
    setAuto(true);
    choose(panel().presetChoice(), "D65");
    // The slider keeps the preset's exact value while its box shows it rounded to three decimals:
    // 0.31273 reads "0.313" and 0.32902 reads "0.329".
    EXPECT_EQ(slider("whitepoint-x")->getValue(), 0.31273f);
    EXPECT_EQ(slider("whitepoint-y")->getValue(), 0.32902f);
    EXPECT_EQ(textOf(slider("whitepoint-x"))->GetValue(), "0.313");
    EXPECT_EQ(textOf(slider("whitepoint-y"))->GetValue(), "0.329");
    EXPECT_EQ(pending(), UpdateRequest::Full);

    // A second preset replaces both coordinates.
    choose(panel().presetChoice(), "A");
    EXPECT_EQ(slider("whitepoint-x")->getValue(), 0.44757f);
    EXPECT_EQ(slider("whitepoint-y")->getValue(), 0.40745f);
}

// ---- Resets -------------------------------------------------------------------------------

TEST_F(ParameterPanelTest, EachResetRestoresItsPageOnly) {
    for (const ParameterPage page : PAGES_WITH_RESET) {
        SCOPED_TRACE(static_cast<int>(page));
        // Moves every slider, switch and spin away from its default; the choice books are left as
        // they are.
        disturbAll();
        const ProcessingSettings before = panel().settings();
        // Checking Auto after the disturbance drops the requests it caused, including the full
        // update that checking Auto makes while a change waits for Apply.
        setAuto(true);
        click(panel().resetButton(page));
        // Reset pages inside the effects notebook count as effects and request Full. The
        // tone-mapper pages, which lie outside it, request ToneMap.
        const bool effect = isInside(panel().pageWindow(page), panel().effectsNotebook());
        EXPECT_EQ(pending(), effect ? UpdateRequest::Full : UpdateRequest::ToneMap);

        const ProcessingSettings after = panel().settings();
        for (const Parameter& parameter : parameterTable()) {
            SCOPED_TRACE(parameter.key);
            // Fields of the reset page return to their defaults and must have been disturbed
            // first. Every other field keeps its disturbed value.
            if (parameter.page == page) {
                EXPECT_EQ(parameter.get(after), parameter.default_value);
                EXPECT_NE(parameter.get(before), parameter.default_value) << "the test disturbed it";
            } else {
                EXPECT_EQ(parameter.get(after), parameter.get(before));
            }
        }
        // Auto goes off again, so the next round's disturbance waits for Apply instead of queuing
        // requests.
        setAuto(false);
    }
}

TEST_F(ParameterPanelTest, WhiteBalanceResetKeepsThePresetSelection) {
    choose(panel().presetChoice(), "F11");
    click(panel().resetButton(ParameterPage::WhiteBalance));
    // whitepoint-x returns to 1/3 even though a preset is selected.
    EXPECT_EQ(slider("whitepoint-x")->getValue(), 1.0f / 3.0f);
    EXPECT_EQ(panel().presetChoice()->GetStringSelection(), "F11");
}

TEST_F(ParameterPanelTest, ResetForANewImageLeavesLinearNoiseChoicesAndAutoAlone) {
    disturbAll();
    // The choice books are moved away from their defaults by SetSelection, as they would be by a
    // user's pick.
    book("bloom")->SetSelection(2);
    book("noise")->SetSelection(1);
    book("tonemap")->SetSelection(1);
    choose(panel().presetChoice(), "C");
    // Auto is set quietly with SetValue, so no Auto handling runs before the reset.
    panel().autoCheck()->SetValue(true);
    const ProcessingSettings before = panel().settings();

    panel().resetForNewImage();

    // Fields on these pages must survive. Fields on every other page, for example Reinhard,
    // Gaussian, Glare and white balance, must return to their defaults.
    const std::set<ParameterPage> kept = {
        ParameterPage::Linear,      ParameterPage::Local, ParameterPage::Adaptive,       ParameterPage::Filmic,
        ParameterPage::ToneMapping, ParameterPage::Bloom, ParameterPage::NoiseReduction, ParameterPage::Median,
        ParameterPage::Chiu,        ParameterPage::Oog,   ParameterPage::Display};
    const ProcessingSettings after = panel().settings();
    for (const Parameter& parameter : parameterTable()) {
        SCOPED_TRACE(parameter.key);
        // Each row is checked against one of the two outcomes, chosen by whether its page is kept.
        EXPECT_EQ(parameter.get(after), kept.count(parameter.page) ? parameter.get(before) : parameter.default_value);
    }
    EXPECT_EQ(panel().presetChoice()->GetStringSelection(), "C");
    EXPECT_TRUE(panel().autoCheck()->IsChecked());
}

// ---- Controls to settings, and to pictures --------------------------------------------------

TEST_F(ParameterPanelTest, FreshControlsGatherTheDefaultRecord) {
    // The settings gathered from untouched controls must equal a default-constructed record in
    // every table field.
    expectSameSettings(panel().settings(), ProcessingSettings());
}

TEST_F(ParameterPanelTest, ShownSettingsAreGatheredBackWithoutARequest) {
    // A record away from the defaults in several groups: two choice books, sliders, switches and
    // spins. chiu_radius is a float shown through a spin control.
    ProcessingSettings settings;
    settings.tone_mapper = ToneMapperKind::Linear;
    settings.linear_exposure = -2.5f;
    settings.bloom = BloomKind::Diffraction;
    settings.diffraction_radius = 1.25f;
    settings.collapse_supersamples = false;
    settings.noise_filter = NoiseFilterKind::Chiu;
    settings.chiu_radius = 7.0f;
    settings.chiu_include_centre = true;
    settings.glare_enabled = true;
    settings.glare_directions = 11;
    settings.whitepoint_x = 0.4f;
    for (bool automatic : {false, true}) {
        setAuto(automatic);
        apply()->Disable();
        // Showing settings fills the controls quietly: in both Auto modes no request is made and
        // Apply stays disabled.
        panel().showSettings(settings);
        expectSameSettings(panel().settings(), settings);
        EXPECT_EQ(pending(), UpdateRequest::None);
        EXPECT_FALSE(apply()->IsEnabled());
        // Returns the controls to the defaults between rounds, so each round shows the record onto
        // default controls.
        panel().showSettings(ProcessingSettings());
    }
}

// Adds a real image: SetUp writes the scene as a file before the base SetUp builds the window, so
// the path exists when a test loads it.
class ParameterPanelPassTest : public ParameterPanelTest {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, since no folder means no fixture file can be
        // written.
        ASSERT_FALSE(folder.path().empty());
        fixture = folder.path() + "/scene.omi";
        scene = makeTwoLightScene(24, 16);
        writeOmiFile(fixture, scene, SUPERSAMPLE_FACTOR, 4.0);
        ParameterPanelTest::SetUp();
    }

    // Initialised as a member before SetUp runs, so folder.path() is ready there.
    TemporaryFolder folder{"pellax-parameter-panel"};
    std::string fixture;
    Image scene;
};

TEST_F(ParameterPanelPassTest, EachSettingGroupReachesThePass) {
    // Each case names a group of settings and says whether it only tone-maps. It drives the
    // controls, then fills by hand the fields it expects in a default record.
    struct Case {
        const char* group;
        bool tone_mapping;
        std::function<void()> set_controls;
        std::function<void(ProcessingSettings&)> expected_fields;
    };
    const Case cases[] = {
        {"Gaussian bloom", false,
         [this] {
             book("bloom")->SetSelection(2);
             type(slider("gaussian-weight"), "0.5");
             type(slider("gaussian-radius"), "0.1");
         },
         [](ProcessingSettings& s) {
             s.bloom = BloomKind::Gaussian;
             s.gaussian_weight = 0.5f;
             s.gaussian_radius = 0.1f;
         }},
        {"diffraction bloom", false,
         [this] {
             book("bloom")->SetSelection(1);
             type(slider("diffraction-radius"), "1.5");
             clickCheck(check("collapse-supersamples"), false);
         },
         [](ProcessingSettings& s) {
             s.bloom = BloomKind::Diffraction;
             s.diffraction_radius = 1.5f;
             s.collapse_supersamples = false;
         }},
        {"white balance", false,
         [this] {
             type(slider("whitepoint-x"), "0.42");
             type(slider("whitepoint-y"), "0.39");
         },
         [](ProcessingSettings& s) {
             s.whitepoint_x = 0.42f;
             s.whitepoint_y = 0.39f;
         }},
        {"chromatic aberration", false,
         [this] {
             clickCheck(check("ca"), true);
             type(slider("ca-amount"), "0.08");
         },
         [](ProcessingSettings& s) {
             s.ca_enabled = true;
             s.ca_amount = 0.08f;
         }},
        {"glare", false,
         [this] {
             clickCheck(check("glare"), true);
             type(slider("glare-weight"), "0.25");
             type(slider("glare-radius"), "0.15");
             spinTo(spin("glare-directions"), 7);
         },
         [](ProcessingSettings& s) {
             s.glare_enabled = true;
             s.glare_weight = 0.25f;
             s.glare_radius = 0.15f;
             s.glare_directions = 7;
         }},
        {"median filter", false,
         [this] {
             book("noise")->SetSelection(1);
             spinTo(spin("median-kernel-size"), 5);
         },
         [](ProcessingSettings& s) {
             s.noise_filter = NoiseFilterKind::Median;
             s.median_kernel_size = 5;
         }},
        {"Chiu filter", false,
         [this] {
             book("noise")->SetSelection(2);
             spinTo(spin("chiu-radius"), 4);
             clickCheck(check("chiu-include-centre"), true);
         },
         [](ProcessingSettings& s) {
             s.noise_filter = NoiseFilterKind::Chiu;
             s.chiu_radius = 4.0f;
             s.chiu_include_centre = true;
         }},
        {"OOG filter", false,
         [this] {
             book("noise")->SetSelection(3);
             type(slider("oog-threshold"), "1.25");
         },
         [](ProcessingSettings& s) {
             s.noise_filter = NoiseFilterKind::Oog;
             s.oog_threshold = 1.25f;
         }},
        {"Reinhard", true,
         [this] {
             type(slider("reinhard-prescale"), "1.5");
             type(slider("reinhard-postscale"), "-0.5");
             type(slider("reinhard-burn"), "2");
         },
         [](ProcessingSettings& s) {
             s.reinhard_prescale = 1.5f;
             s.reinhard_postscale = -0.5f;
             s.reinhard_burn = 2.0f;
         }},
        {"linear", true,
         [this] {
             book("tonemap")->SetSelection(1);
             type(slider("linear-exposure"), "1.5");
             type(slider("linear-contrast"), "0.75");
         },
         [](ProcessingSettings& s) {
             s.tone_mapper = ToneMapperKind::Linear;
             s.linear_exposure = 1.5f;
             s.linear_contrast = 0.75f;
         }},
    };

    // The core's picture of the default record, the reference for each case's starting point.
    const Image default_picture = corePicture(scene, ProcessingSettings());
    frame->loadImage(fixture);
    // Loading must not have shown any message.
    ASSERT_TRUE(frame->messages.empty());
    setAuto(true);
    // Stands in for the request a load makes, so the first tick below has a full update to run.
    panel().requestPass(UpdateRequest::Full);  // the load's request
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        // Back to the defaults, and a picture of them (with the effect chain in the cache).
        panel().showSettings(ProcessingSettings());
        panel().requestPass(UpdateRequest::Full);
        const std::vector<std::string> reset_log = runUpdate();
        ASSERT_FALSE(reset_log.empty());
        EXPECT_EQ(reset_log.front(), "Updating...");
        // The window's result must match the core's default picture component for component before
        // the change is made.
        EXPECT_EQ(countDifferences(cycle().session().result(), default_picture), 0);

        c.set_controls();
        // Under Auto, the controls' changes leave a tone mapping pending for the tone-mapper
        // groups and a full update for all others.
        EXPECT_EQ(pending(), c.tone_mapping ? UpdateRequest::ToneMap : UpdateRequest::Full);

        ProcessingSettings expected;
        c.expected_fields(expected);
        // The gathered settings must equal the hand-filled record in every table field, so no
        // control writes to the wrong field.
        expectSameSettings(panel().settings(), expected);

        const Image expected_picture = corePicture(scene, expected);
        // The change must show, or the comparison below would prove nothing.
        ASSERT_NE(countDifferences(expected_picture, default_picture), 0);
        // A tone-mapping change re-maps the cached effect chain only.
        const std::vector<std::string> log = runUpdate();
        ASSERT_FALSE(log.empty());
        // The first log line tells the two kinds of update apart: "Updating tonemapped image..."
        // for a tone mapping and "Updating..." for a full pass.
        EXPECT_EQ(log.front(), c.tone_mapping ? "Updating tonemapped image..." : "Updating...");
        // The window's picture must equal the core's picture of the hand-filled record exactly.
        EXPECT_EQ(countDifferences(cycle().session().result(), expected_picture), 0);
    }
}

}  // namespace

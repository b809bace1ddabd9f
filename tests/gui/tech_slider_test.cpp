// TechSlider driven through its real child controls: the text box is written with its
// ordinary setter (which raises the same text event as typing), the slider is moved and its
// scroll events are sent, and focus loss is delivered as the toolkit delivers it.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui/controls/tech_slider.h"

using namespace pellax;

namespace {

// A frame that counts what reaches it from its children, like the main window does.
class CountingFrame : public wxFrame {
public:
    CountingFrame() : wxFrame(nullptr, wxID_ANY, "tech slider test") {
        panel = new wxPanel(this);
        sizer = new wxBoxSizer(wxVERTICAL);
        panel->SetSizer(sizer);
        Bind(EVT_TECHSLIDER_CHANGED, [this](wxCommandEvent& event) {
            ++changed;
            last_id = event.GetId();
            last_object = event.GetEventObject();
        });
        Bind(wxEVT_TEXT, [this](wxCommandEvent&) { ++texts; });
        const wxEventTypeTag<wxScrollEvent> scroll_types[] = {
            wxEVT_SCROLL_TOP,        wxEVT_SCROLL_BOTTOM,       wxEVT_SCROLL_LINEUP,
            wxEVT_SCROLL_LINEDOWN,   wxEVT_SCROLL_PAGEUP,       wxEVT_SCROLL_PAGEDOWN,
            wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED};
        for (const auto& type : scroll_types) {
            Bind(type, [this](wxScrollEvent& event) { scrolls.push_back(event.GetEventType()); });
        }
    }

    void clearCounts() {
        changed = 0;
        texts = 0;
        scrolls.clear();
    }

    wxPanel* panel;
    wxBoxSizer* sizer;
    int changed = 0;
    int texts = 0;
    int last_id = 0;
    wxObject* last_object = nullptr;
    std::vector<wxEventType> scrolls;
};

class TechSliderTest : public ::testing::Test {
protected:
    void SetUp() override { frame = new CountingFrame; }
    void TearDown() override { frame->Destroy(); }

    TechSlider* make(float min_value, float max_value, float default_value) {
        TechSlider* control =
            new TechSlider("Caption", frame->panel, frame->sizer, min_value, max_value, default_value, 3);
        slider = dynamic_cast<wxSlider*>(control->FindWindow("slider"));
        text = dynamic_cast<wxTextCtrl*>(control->FindWindow("text"));
        return control;
    }

    // One keystroke's worth of text: the setter raises the text event typing would.
    void type(const std::string& content) { text->SetValue(wxString::FromUTF8(content)); }

    void loseFocus() {
        wxFocusEvent event(wxEVT_KILL_FOCUS, text->GetId());
        event.SetEventObject(text);
        text->GetEventHandler()->ProcessEvent(event);
    }

    void scroll(wxEventType type, int position) {
        slider->SetValue(position);
        wxScrollEvent event(type, slider->GetId(), slider->GetValue(), wxHORIZONTAL);
        event.SetEventObject(slider);
        slider->GetEventHandler()->ProcessEvent(event);
    }

    std::string shown() const { return text->GetValue().utf8_string(); }

    CountingFrame* frame = nullptr;
    wxSlider* slider = nullptr;
    wxTextCtrl* text = nullptr;
};

TEST_F(TechSliderTest, ConstructionSetsRangeStepsDefaultAndNotifiesOnce) {
    struct Case {
        float min_value, max_value, default_value;
        int range_max, default_position, page, line;
        const char* text;
    };
    // Positions worked out by hand in single precision: 0.3 and 0.09 times 1000 divided by
    // themselves fall just short of 1000.
    const Case cases[] = {
        {-8.0f, 8.0f, 0.0f, 1000, 500, 6, 0, "0.000"},
        {0.0f, 0.3f, 0.03f, 999, 99, 333, 33, "0.030"},
        {0.01f, 0.1f, 0.01f, 999, 0, 1110, 111, "0.010"},
        {0.0f, 10.0f, 6.0f, 1000, 600, 10, 1, "6.000"},
        {0.25f, 0.46f, 1.0f / 3.0f, 1000, 396, 476, 48, "0.333"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        frame->clearCounts();
        TechSlider* control = make(c.min_value, c.max_value, c.default_value);
        EXPECT_EQ(slider->GetMin(), 0);
        EXPECT_EQ(slider->GetMax(), c.range_max);
        EXPECT_EQ(slider->GetValue(), c.default_position);
        EXPECT_EQ(slider->GetPageSize(), c.page);
        EXPECT_EQ(slider->GetLineSize(), c.line);
        EXPECT_EQ(shown(), c.text);
        EXPECT_EQ(control->getValue(), c.default_value);
        EXPECT_EQ(frame->changed, 1);
        EXPECT_EQ(frame->last_id, control->GetId());
        EXPECT_EQ(frame->last_object, control);
        // The first text write happens before the control listens to its text box.
        EXPECT_EQ(frame->texts, 1);
        EXPECT_EQ(dynamic_cast<wxStaticText*>(control->FindWindow("staticText"))->GetLabel(), "Caption");
        // At least 180 x 20; taller where the toolkit's slider or text box needs it.
        EXPECT_EQ(control->GetMinSize().GetWidth(), 180);
        EXPECT_GE(control->GetMinSize().GetHeight(), 20);
    }
}

TEST_F(TechSliderTest, LastPositionOfShortRangeGivesJustUnderTheMaximum) {
    TechSlider* control = make(0.0f, 0.3f, 0.03f);
    frame->clearCounts();
    scroll(wxEVT_SCROLL_THUMBTRACK, 999);
    EXPECT_NEAR(control->getValue(), 0.2997f, 1e-6f);
    EXPECT_LT(control->getValue(), 0.3f);
    EXPECT_EQ(slider->GetValue(), 999);
    EXPECT_EQ(shown(), "0.300");
    EXPECT_EQ(frame->changed, 1);
}

TEST_F(TechSliderTest, TypedText) {
    struct Case {
        std::vector<std::string> keystrokes;
        float value;
        int position;
        int notifications;
        const char* after_focus_loss;
    };
    // Bounds -8..8, starting from the default 0 (position 500).
    const Case cases[] = {
        {{"5"}, 5.0f, 812, 1, "5"},
        {{"9"}, 8.0f, 1000, 1, "8.000"},
        {{"-", "-9"}, -8.0f, 0, 1, "-8.000"},
        {{"2", "2,", "2,5"}, 2.0f, 625, 1, "2.000"},
        {{"5", "5 "}, 5.0f, 812, 1, "5.000"},
        {{"a", "ab", "abc"}, 0.0f, 500, 0, "0.000"},
        {{""}, 0.0f, 500, 0, "0.000"},
        {{"-"}, 0.0f, 500, 0, "0.000"},
        {{"1e30"}, 8.0f, 1000, 1, "8.000"},
        {{"nan"}, -8.0f, 0, 1, "-8.000"},
        {{"1", "1.", "1.5"}, 1.5f, 593, 2, "1.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keystrokes.back());
        TechSlider* control = make(-8.0f, 8.0f, 0.0f);
        frame->clearCounts();
        for (const std::string& keystroke : c.keystrokes) {
            type(keystroke);
        }
        EXPECT_EQ(control->getValue(), c.value);
        EXPECT_EQ(slider->GetValue(), c.position);
        EXPECT_EQ(frame->changed, c.notifications);
        EXPECT_EQ(shown(), c.keystrokes.back());  // never rewritten while typing
        EXPECT_EQ(frame->texts, 0);               // the control keeps its text events
        loseFocus();
        EXPECT_EQ(shown(), c.after_focus_loss);
        EXPECT_EQ(control->getValue(), c.value);
        EXPECT_EQ(frame->changed, c.notifications);
        control->Destroy();
    }
}

// Whether the text is marked invalid shows at the next focus loss: a text changed without
// a text event (ChangeValue) is rewritten only while the mark is set.
TEST_F(TechSliderTest, InvalidTextStaysMarkedAfterTheSliderRewroteIt) {
    make(-8.0f, 8.0f, 0.0f);
    type("3x");
    scroll(wxEVT_SCROLL_THUMBTRACK, 812);
    EXPECT_EQ(shown(), "4.992");
    text->ChangeValue("junk");
    loseFocus();
    EXPECT_EQ(shown(), "4.992");
    // The rewrite cleared the mark.
    text->ChangeValue("junk");
    loseFocus();
    EXPECT_EQ(shown(), "junk");
}

TEST_F(TechSliderTest, DraggingChangesValueAndText) {
    TechSlider* control = make(-8.0f, 8.0f, 0.0f);
    frame->clearCounts();
    scroll(wxEVT_SCROLL_THUMBTRACK, 812);
    // 16 * 812 * 0.001 - 8 in single precision.
    EXPECT_NEAR(control->getValue(), 4.992f, 1e-6f);
    EXPECT_EQ(shown(), "4.992");
    EXPECT_EQ(slider->GetValue(), 812);
    EXPECT_EQ(frame->changed, 1);

    // The end of the same movement changes nothing.
    scroll(wxEVT_SCROLL_CHANGED, 812);
    EXPECT_EQ(frame->changed, 1);

    scroll(wxEVT_SCROLL_THUMBTRACK, 0);
    EXPECT_EQ(control->getValue(), -8.0f);
    EXPECT_EQ(shown(), "-8.000");
    EXPECT_EQ(frame->changed, 2);

    // The value of position 3 maps back to position 2: the slider must stay where the user
    // put it.
    scroll(wxEVT_SCROLL_THUMBTRACK, 3);
    EXPECT_EQ(slider->GetValue(), 3);
    EXPECT_EQ(shown(), "-7.952");
    EXPECT_EQ(frame->changed, 3);

    // The control keeps its thumb-track and end-of-scroll events, and no text event leaks.
    EXPECT_TRUE(frame->scrolls.empty());
    EXPECT_EQ(frame->texts, 0);
}

TEST_F(TechSliderTest, ADraggedValueIsHeldAsItsTextShowsIt) {
    // A value is held as the text shows it, not as float arithmetic leaves it (6.160001 on
    // 0 to 10), and finer steps than the text shows stay apart.
    struct Case {
        float min_value, max_value;
        int position;
        float value;
    };
    for (const Case& c : {Case{0.0f, 10.0f, 616, 6.16f}, Case{0.0f, 10.0f, 999, 9.99f}, Case{-8.0f, 8.0f, 812, 4.992f},
                          Case{0.0f, 0.2f, 7, 0.0014f}, Case{0.0f, 0.2f, 8, 0.0016f}}) {
        SCOPED_TRACE(c.position);
        TechSlider* other = make(c.min_value, c.max_value, c.min_value);
        scroll(wxEVT_SCROLL_THUMBTRACK, c.position);
        EXPECT_EQ(other->getValue(), c.value);
    }
}

TEST_F(TechSliderTest, OtherScrollEventsReachTheFrameWithoutChangingTheValue) {
    TechSlider* control = make(-8.0f, 8.0f, 0.0f);
    frame->clearCounts();
    scroll(wxEVT_SCROLL_LINEDOWN, 500);
    scroll(wxEVT_SCROLL_PAGEUP, 500);
    ASSERT_EQ(frame->scrolls.size(), 2u);
    EXPECT_EQ(frame->scrolls[0], wxEVT_SCROLL_LINEDOWN);
    EXPECT_EQ(frame->scrolls[1], wxEVT_SCROLL_PAGEUP);
    EXPECT_EQ(control->getValue(), 0.0f);
    EXPECT_EQ(frame->changed, 0);
}

TEST_F(TechSliderTest, SetValueAndReset) {
    TechSlider* control = make(-8.0f, 8.0f, 0.0f);
    frame->clearCounts();

    control->setValue(0.0f);
    control->reset();
    EXPECT_EQ(frame->changed, 0);

    control->setValue(2.5f);
    EXPECT_EQ(control->getValue(), 2.5f);
    EXPECT_EQ(slider->GetValue(), 656);
    EXPECT_EQ(shown(), "2.500");
    EXPECT_EQ(frame->changed, 1);

    control->setValue(2.5f);
    EXPECT_EQ(frame->changed, 1);

    control->reset();
    EXPECT_EQ(control->getValue(), 0.0f);
    EXPECT_EQ(slider->GetValue(), 500);
    EXPECT_EQ(shown(), "0.000");
    EXPECT_EQ(frame->changed, 2);
    EXPECT_EQ(frame->texts, 0);
}

TEST_F(TechSliderTest, SetValueLeavesAnInvalidTextMarked) {
    TechSlider* control = make(-8.0f, 8.0f, 0.0f);
    type("abc");
    control->setValue(1.0f);
    EXPECT_EQ(shown(), "1.000");
    text->ChangeValue("junk");
    loseFocus();
    EXPECT_EQ(shown(), "1.000");

    // A valid typed text leaves the mark clear.
    type("7");
    text->ChangeValue("junk");
    loseFocus();
    EXPECT_EQ(shown(), "junk");
    EXPECT_EQ(control->getValue(), 7.0f);
}

// The frame may react to a notification by changing the control again; that nested change
// must be applied once and must not be parsed back as typed text.
TEST_F(TechSliderTest, NestedChangeFromTheNotification) {
    TechSlider* control = make(-8.0f, 8.0f, 0.0f);
    frame->clearCounts();
    bool nested = false;
    frame->Bind(EVT_TECHSLIDER_CHANGED, [&](wxCommandEvent& event) {
        event.Skip();
        if (!nested && control->getValue() == 5.0f) {
            nested = true;
            control->setValue(3.0f);
        }
    });
    type("5");
    EXPECT_EQ(control->getValue(), 3.0f);
    EXPECT_EQ(slider->GetValue(), 687);
    EXPECT_EQ(shown(), "3.000");
    EXPECT_EQ(frame->changed, 2);
}

}  // namespace

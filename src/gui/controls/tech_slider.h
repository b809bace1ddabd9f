#pragma once

#include <wx/event.h>
#include <wx/panel.h>
#include <wx/string.h>
#include <wx/textctrl.h>

class wxSizer;
class wxSlider;

namespace pellax {
class TechSlider;

// Raised by a TechSlider, synchronously, whenever its value changes. A command event, so it
// travels up to the frame; its id is the slider's window id and its object the TechSlider.
// It carries no value: receivers call getValue.
wxDECLARE_EVENT(EVT_TECHSLIDER_CHANGED, wxCommandEvent);

// The text box of a TechSlider: rewrites a text that was not a valid number when the user
// leaves it.
class SliderTextCtrl : public wxTextCtrl {
public:
    SliderTextCtrl(TechSlider* owner, const wxString& text);

private:
    void onKillFocus(wxFocusEvent& event);

    TechSlider* owner_;
};

// One row of caption, slider and text box editing a single float parameter. Slider and
// text are two views of the same value; every change of the value sends
// EVT_TECHSLIDER_CHANGED.
class TechSlider : public wxPanel {
public:
    // Adds itself to `sizer`. Sends one EVT_TECHSLIDER_CHANGED while it is constructed.
    TechSlider(const wxString& caption, wxWindow* parent, wxSizer* sizer, float min_value, float max_value,
               float default_value, int decimals);

    float getValue() const { return value_; }
    // Programmatic change; the caller keeps v inside the bounds. Nothing happens when v
    // equals the current value.
    void setValue(float v);
    void reset() { setValue(default_value_); }
    // The value reset() returns to.
    void setDefaultValue(float v) { default_value_ = v; }

private:
    friend class SliderTextCtrl;

    // Slider position of a value: trunc((v - min) * 1000 / (max - min)) in single precision,
    // saturated to the int range so that any typed number (inf, nan included) is safe.
    int pos(float v) const;
    // Value of a slider position, unclamped.
    float valueOfPosition(int p) const;
    // Moves the slider, keeping the position inside the slider's range.
    void moveSlider(int position);
    wxString textOfValue() const;
    // Gives the text box the width of the widest value of the range; whether that changed it.
    bool fitValueBox();
    // The user left the text box: a text that is not a valid value shows the value again.
    void restoreInvalidText();
    // Writes the text of `value_` into the text box; the resulting text event is ignored.
    void updateText();
    void sendChanged();

    void onTextChanged(wxCommandEvent& event);
    void onSliderScroll(wxScrollEvent& event);

    // Above 0 while the control writes its own slider or text box, so that those writes are
    // never parsed back as user input.
    int update_depth_ = 0;
    wxSlider* slider_ = nullptr;
    SliderTextCtrl* text_ctrl_ = nullptr;
    int decimals_;
    float min_value_;
    float max_value_;
    float default_value_;
    float value_;
    // False after the user typed something other than exactly one number inside the bounds.
    bool text_valid_ = true;
};

}  // namespace pellax

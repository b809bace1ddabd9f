#include "gui/tech_slider.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "util/number_text.h"

namespace pellax {

wxDEFINE_EVENT(EVT_TECHSLIDER_CHANGED, wxCommandEvent);

namespace {

// The minimum sizes are lower bounds: where the toolkit's theme needs a taller control
// (a GTK entry or scale is taller than 20 pixels), or a wider caption, it gets that size
// rather than being squeezed and clipped.
void setMinSizeAtLeastNatural(wxWindow* window, const wxSize& size, bool natural_width) {
    const wxSize best = window->GetBestSize();
    window->SetMinSize(wxSize(natural_width ? std::max(size.x, best.x) : size.x,
                              std::max(size.y, best.y)));
}

}  // namespace

SliderTextCtrl::SliderTextCtrl(TechSlider* owner, const wxString& text)
    : wxTextCtrl(owner, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "text"),
      owner_(owner) {
    Bind(wxEVT_KILL_FOCUS, &SliderTextCtrl::onKillFocus, this);
}

void SliderTextCtrl::onKillFocus(wxFocusEvent& event) {
    // Focus events never reach the frame; skipping only lets the native control finish its
    // own focus handling (caret, selection).
    event.Skip();
    // The toolkit may report a focus loss while the control is being torn down.
    if (!IsBeingDeleted())
        owner_->restoreInvalidText();
}

void TechSlider::restoreInvalidText() {
    if (textValid)
        return;  // a valid text stays as typed, e.g. "5" rather than "5.000"
    textValid = true;
    ++updateDepth;
    textCtrl->SetValue(textOfValue());
    --updateDepth;
}

TechSlider::TechSlider(const wxString& caption, wxWindow* parent, wxSizer* sizer,
                       float minValue_, float maxValue_, float defaultValue_, int decimals_)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
              "panel"),
      decimals(decimals_),
      minValue(minValue_),
      maxValue(maxValue_),
      defaultValue(defaultValue_),
      value(defaultValue_) {
    SetMinSize(wxSize(180, 20));

    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    SetSizer(row);

    slider = new wxSlider(this, wxID_ANY, pos(defaultValue), pos(minValue), pos(maxValue),
                          wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL, wxDefaultValidator,
                          "slider");
    setMinSizeAtLeastNatural(slider, wxSize(100, 8), false);
    // Steps span a value change of 0.1 and 0.01 measured from 0; either may be 0, or
    // larger than the whole range.
    slider->SetPageSize(pos(0.1f) - pos(0.0f));
    slider->SetLineSize(pos(0.01f) - pos(0.0f));

    textCtrl = new SliderTextCtrl(this, wxEmptyString);
    setMinSizeAtLeastNatural(textCtrl, wxSize(60, 20), false);

    wxStaticText* label = new wxStaticText(this, wxID_ANY, caption, wxDefaultPosition,
                                           wxDefaultSize, 0, "staticText");
    setMinSizeAtLeastNatural(label, wxSize(80, 20), true);

    row->Add(label, 0, wxALIGN_CENTER_VERTICAL, 0);
    // Expanding already fills the row's height; the toolkit rejects adding a vertical
    // alignment to it.
    row->Add(slider, 1, wxEXPAND, 0);
    row->Add(textCtrl, 0, wxALIGN_CENTER_VERTICAL, 0);
    SetMinSize(wxSize(180, std::max(20, row->CalcMin().y)));

    // The default is applied whatever `value` holds, so that the text box gets its first
    // text and the frame hears of the control once. The handlers are not connected yet, so
    // this text event travels up to the frame as well.
    value = defaultValue;
    moveSlider(pos(defaultValue));
    updateText();
    sendChanged();

    textCtrl->Bind(wxEVT_TEXT, &TechSlider::onTextChanged, this);
    slider->Bind(wxEVT_SCROLL_THUMBTRACK, &TechSlider::onSliderScroll, this);
    slider->Bind(wxEVT_SCROLL_CHANGED, &TechSlider::onSliderScroll, this);

    sizer->Add(this, 0, wxEXPAND, 0);
}

int TechSlider::pos(float v) const {
    const float scaled = ((v - minValue) * 1000.0f) / (maxValue - minValue);
    // Typed text may be any float (inf, nan, 1e30): keep the conversion defined.
    if (!(scaled > -2147483648.0f)) {
        return INT_MIN;
    }
    if (scaled >= 2147483648.0f) {
        return INT_MAX;
    }
    return static_cast<int>(scaled);
}

float TechSlider::valueOfPosition(int p) const {
    return ((maxValue - minValue) * static_cast<float>(p)) * 0.001f + minValue;
}

void TechSlider::moveSlider(int position) {
    if (position < slider->GetMin()) {
        position = slider->GetMin();
    }
    if (position > slider->GetMax()) {
        position = slider->GetMax();
    }
    slider->SetValue(position);
}

wxString TechSlider::textOfValue() const {
    return wxString::FromUTF8(floatToString(value, decimals));
}

void TechSlider::updateText() {
    ++updateDepth;
    textCtrl->SetValue(textOfValue());
    --updateDepth;
}

void TechSlider::sendChanged() {
    wxCommandEvent event(EVT_TECHSLIDER_CHANGED, GetId());
    event.SetEventObject(this);
    GetEventHandler()->ProcessEvent(event);
}

void TechSlider::setValue(float v) {
    if (v == value) {
        return;
    }
    value = v;
    if (updateDepth == 0) {
        moveSlider(pos(v));
        updateText();
    }
    sendChanged();
}

void TechSlider::onTextChanged(wxCommandEvent&) {
    float x = value;
    if (updateDepth == 0) {
        updateDepth = 1;
        const std::string text = textCtrl->GetValue().utf8_string();
        char trailing = 0;
        // A number followed by anything is still taken as that number, but marked invalid
        // so that the text is rewritten when the focus leaves.
        const int items = std::sscanf(text.c_str(), "%f%c", &x, &trailing);
        if (items == 1) {
            textValid = true;
            moveSlider(pos(x));
        } else if (items == 2) {
            textValid = false;
            moveSlider(pos(x));
        } else {
            textValid = false;
        }
        if (!(x >= minValue)) {  // also catches nan
            textValid = false;
            x = minValue;
        }
        if (x > maxValue) {
            textValid = false;
            x = maxValue;
        }
        updateDepth = 0;
    }
    if (x != value) {
        value = x;
        sendChanged();
    }
}

void TechSlider::onSliderScroll(wxScrollEvent&) {
    if (updateDepth != 0) {
        return;
    }
    updateDepth = 1;
    // With updateDepth at 1, setValue neither moves the slider back nor writes the text.
    setValue(valueOfPosition(slider->GetValue()));
    updateDepth += 1;
    textCtrl->SetValue(textOfValue());
    updateDepth -= 2;
}

}  // namespace pellax

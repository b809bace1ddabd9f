#include "gui/controls/tech_slider.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "gui/controls/relayout.h"
#include "util/number_text.h"

namespace pellax {

wxDEFINE_EVENT(EVT_TECHSLIDER_CHANGED, wxCommandEvent);

namespace {

// The minimum sizes are lower bounds: where the toolkit's theme needs a taller control
// (a GTK entry or scale is taller than 20 pixels), or a wider caption, it gets that size
// rather than being squeezed and clipped.
void setMinSizeAtLeastNatural(wxWindow* window, const wxSize& size, bool natural_width) {
    const wxSize best = window->GetBestSize();
    window->SetMinSize(wxSize(natural_width ? std::max(size.x, best.x) : size.x, std::max(size.y, best.y)));
}

constexpr int SMALLEST_VALUE_BOX_WIDTH = 60;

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
    if (text_valid_)
        return;  // a valid text stays as typed, e.g. "5" rather than "5.000"
    text_valid_ = true;
    ++update_depth_;
    text_ctrl_->SetValue(textOfValue());
    --update_depth_;
}

TechSlider::TechSlider(const wxString& caption, wxWindow* parent, wxSizer* sizer, float min_value, float max_value,
                       float default_value, int decimals)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      decimals_(decimals),
      min_value_(min_value),
      max_value_(max_value),
      default_value_(default_value),
      value_(default_value) {
    SetMinSize(wxSize(180, 20));

    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    SetSizer(row);

    slider_ = new wxSlider(this, wxID_ANY, pos(default_value_), pos(min_value_), pos(max_value_), wxDefaultPosition,
                           wxDefaultSize, wxSL_HORIZONTAL, wxDefaultValidator, "slider");
    setMinSizeAtLeastNatural(slider_, wxSize(100, 8), false);
    // Steps span a value change of 0.1 and 0.01 measured from 0; either may be 0, or
    // larger than the whole range.
    slider_->SetPageSize(pos(0.1f) - pos(0.0f));
    slider_->SetLineSize(pos(0.01f) - pos(0.0f));

    text_ctrl_ = new SliderTextCtrl(this, wxEmptyString);
    fitValueBox();
    // The box's margins are known once the toolkit has made it: it is measured again then.
    text_ctrl_->Bind(wxEVT_CREATE, [this](wxWindowCreateEvent& event) {
        event.Skip();
        if (event.GetWindow() == text_ctrl_ && fitValueBox())
            relayoutAncestors(text_ctrl_);
    });

    wxStaticText* label = new wxStaticText(this, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, 0, "staticText");
    setMinSizeAtLeastNatural(label, wxSize(80, 20), true);

    row->Add(label, 0, wxALIGN_CENTER_VERTICAL, 0);
    // Expanding already fills the row's height; the toolkit rejects adding a vertical
    // alignment to it.
    row->Add(slider_, 1, wxEXPAND, 0);
    row->Add(text_ctrl_, 0, wxALIGN_CENTER_VERTICAL, 0);
    SetMinSize(wxSize(180, std::max(20, row->CalcMin().y)));

    // The default is applied whatever `value_` holds, so that the text box gets its first
    // text and the frame hears of the control once. The handlers are not connected yet, so
    // this text event travels up to the frame as well.
    value_ = default_value_;
    moveSlider(pos(default_value_));
    updateText();
    sendChanged();

    text_ctrl_->Bind(wxEVT_TEXT, &TechSlider::onTextChanged, this);
    slider_->Bind(wxEVT_SCROLL_THUMBTRACK, &TechSlider::onSliderScroll, this);
    slider_->Bind(wxEVT_SCROLL_CHANGED, &TechSlider::onSliderScroll, this);

    sizer->Add(this, 0, wxEXPAND, 0);
}

bool TechSlider::fitValueBox() {
    // Wide enough for every value of the range whole ("100.000", "-10.000").
    int widest = 0;
    for (const float end : {min_value_, max_value_})
        widest = std::max(widest, text_ctrl_->GetTextExtent(wxString::FromUTF8(floatToString(end, decimals_))).x);
    const int width = std::max(SMALLEST_VALUE_BOX_WIDTH, text_ctrl_->GetSizeFromTextSize(widest).x);
    if (width == text_ctrl_->GetMinSize().x)
        return false;
    setMinSizeAtLeastNatural(text_ctrl_, wxSize(width, 20), false);
    return true;
}

int TechSlider::pos(float v) const {
    const float scaled = ((v - min_value_) * 1000.0f) / (max_value_ - min_value_);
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
    const float exact = ((max_value_ - min_value_) * static_cast<float>(p)) * 0.001f + min_value_;
    // Rounded to the decimals the text shows (more where the steps are finer), so that a
    // dragged value is held, saved in a look and shown as 6.16, not as float arithmetic's
    // 6.160001.
    const double step = (static_cast<double>(max_value_) - static_cast<double>(min_value_)) * 0.001;
    if (!(step > 0.0) || !std::isfinite(step))
        return exact;
    const double decimals = std::max(static_cast<double>(decimals_), std::ceil(-std::log10(step) - 1e-9));
    const double scale = std::pow(10.0, std::clamp(decimals, 0.0, 9.0));
    const float rounded = static_cast<float>(std::round(static_cast<double>(exact) * scale) / scale);
    return std::clamp(rounded, min_value_, max_value_);
}

void TechSlider::moveSlider(int position) {
    if (position < slider_->GetMin()) {
        position = slider_->GetMin();
    }
    if (position > slider_->GetMax()) {
        position = slider_->GetMax();
    }
    slider_->SetValue(position);
}

wxString TechSlider::textOfValue() const {
    return wxString::FromUTF8(floatToString(value_, decimals_));
}

void TechSlider::updateText() {
    ++update_depth_;
    text_ctrl_->SetValue(textOfValue());
    --update_depth_;
}

void TechSlider::sendChanged() {
    wxCommandEvent event(EVT_TECHSLIDER_CHANGED, GetId());
    event.SetEventObject(this);
    GetEventHandler()->ProcessEvent(event);
}

void TechSlider::setValue(float v) {
    if (v == value_) {
        return;
    }
    value_ = v;
    if (update_depth_ == 0) {
        moveSlider(pos(v));
        updateText();
    }
    sendChanged();
}

void TechSlider::onTextChanged(wxCommandEvent&) {
    float x = value_;
    if (update_depth_ == 0) {
        update_depth_ = 1;
        const std::string text = text_ctrl_->GetValue().utf8_string();
        char trailing = 0;
        // A number followed by anything is still taken as that number, but marked invalid
        // so that the text is rewritten when the focus leaves.
        const int items = std::sscanf(text.c_str(), "%f%c", &x, &trailing);
        if (items == 1) {
            text_valid_ = true;
            moveSlider(pos(x));
        } else if (items == 2) {
            text_valid_ = false;
            moveSlider(pos(x));
        } else {
            text_valid_ = false;
        }
        if (!(x >= min_value_)) {  // also catches nan
            text_valid_ = false;
            x = min_value_;
        }
        if (x > max_value_) {
            text_valid_ = false;
            x = max_value_;
        }
        update_depth_ = 0;
    }
    if (x != value_) {
        value_ = x;
        sendChanged();
    }
}

void TechSlider::onSliderScroll(wxScrollEvent&) {
    if (update_depth_ != 0) {
        return;
    }
    update_depth_ = 1;
    // With update_depth_ at 1, setValue neither moves the slider back nor writes the text.
    setValue(valueOfPosition(slider_->GetValue()));
    update_depth_ += 1;
    text_ctrl_->SetValue(textOfValue());
    update_depth_ -= 2;
}

}  // namespace pellax

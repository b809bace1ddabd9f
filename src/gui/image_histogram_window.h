#pragma once

#include <wx/dc.h>
#include <wx/window.h>

#include "display/histogram.h"

namespace pellax {

// The strip that shows the last pass's histogram: stacked red, green and blue bars on a
// logarithmic count scale, white lines at the axis values 2^-10 and 1.0, and ticks at the
// marker bins. Draws from its own copy only.
class ImageHistogramWindow : public wxWindow {
public:
    ImageHistogramWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);
    ~ImageHistogramWindow() override;

    // Keeps a copy of `h` and repaints. GUI thread only.
    void setHistogram(const ImageHistogram& h);

    bool hasHistogram() const { return haveHistogram; }
    // Draws the window's picture for a window of `size` onto `dc` (what a paint shows).
    void paintHistogram(wxDC& dc, const wxSize& size) const;

private:
    void onPaint(wxPaintEvent& event);

    ImageHistogram histogram;
    bool haveHistogram = false;
};

}  // namespace pellax

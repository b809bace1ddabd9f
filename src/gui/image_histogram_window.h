#pragma once

#include <vector>

#include <wx/dc.h>
#include <wx/window.h>

#include "display/histogram.h"

namespace pellax {

// The strip that shows the last pass's histogram: stacked red, green and blue bars on a
// logarithmic count scale, white lines at the axis values 2^-10 and 1.0, and ticks at the
// marker bins; below the bars, the axis in stops below 1.0 (display white). Draws from its own
// copy only.
class ImageHistogramWindow : public wxWindow {
public:
    ImageHistogramWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);
    ~ImageHistogramWindow() override;

    // Keeps a copy of `h` and repaints. GUI thread only.
    void setHistogram(const ImageHistogram& h);

    bool hasHistogram() const { return has_histogram_; }
    // Draws the bars for an area of `size` onto `dc` (what a paint shows above the axis).
    void paintHistogram(wxDC& dc, const wxSize& size) const;

    // The height of the axis strip below the bars.
    static constexpr int AXIS_HEIGHT = 12;
    // A labelled tick of the axis: the column (bin) of 2^stops.
    struct StopTick {
        int column;
        int stops;
    };
    // Every second stop from 2^-10 to 1.0, where the histogram has them (none before one).
    std::vector<StopTick> stopTicks() const;
    // A label of the axis as drawn into a strip: where ticks come closer than their labels'
    // widths, every other one (counted from 0) is left out.
    struct StopLabel {
        int stops;
        wxRect rect;
    };
    std::vector<StopLabel> stopLabels(wxDC& dc, const wxRect& strip) const;
    // Draws the axis into `strip`.
    void paintStopsAxis(wxDC& dc, const wxRect& strip) const;

private:
    void onPaint(wxPaintEvent& event);

    ImageHistogram histogram_;
    bool has_histogram_ = false;
};

}  // namespace pellax

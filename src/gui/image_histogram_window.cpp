#include "gui/image_histogram_window.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include <wx/brush.h>
#include <wx/dcclient.h>
#include <wx/pen.h>

namespace pellax {

ImageHistogramWindow::ImageHistogramWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                           const wxSize& size)
    : wxWindow(parent, id, pos, size, 0, "panel") {
    Bind(wxEVT_PAINT, &ImageHistogramWindow::onPaint, this);
}

ImageHistogramWindow::~ImageHistogramWindow() = default;

void ImageHistogramWindow::setHistogram(const ImageHistogram& h) {
    histogram = h;
    haveHistogram = true;
    Refresh(true);
}

void ImageHistogramWindow::onPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    // The whole window's size, not the client size: the bins were counted for this width.
    paintHistogram(dc, GetSize());
}

void ImageHistogramWindow::paintHistogram(wxDC& dc, const wxSize& size) const {
    const int w = size.GetWidth();
    const int h = size.GetHeight();

    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(0, 0, w, h);
    if (!haveHistogram)
        return;

    const std::size_t n = histogram.redCounts.size();
    if (histogram.greenCounts.size() != n || histogram.blueCounts.size() != n)
        return;  // not a histogram a pass produces
    std::vector<double> lr(n), lg(n), lb(n);
    for (std::size_t i = 0; i < n; ++i) {
        lr[i] = std::log(static_cast<double>(histogram.redCounts[i]) + 1.0);
        lg[i] = std::log(static_cast<double>(histogram.greenCounts[i]) + 1.0);
        lb[i] = std::log(static_cast<double>(histogram.blueCounts[i]) + 1.0);
    }

    // Scale from the interior bins: the end bins collect everything off the axis and would
    // flatten the rest. When the interior is empty (or there is none, n < 3), scale from all
    // bins so that what there is still shows; with no counts at all there are no bars.
    double S = -1000.0;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double t = (lb[i] + lg[i]) + lr[i];
        if (t > S)
            S = t;
    }
    if (!(S > 0.0)) {
        S = -1000.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double t = (lb[i] + lg[i]) + lr[i];
            if (t > S)
                S = t;
        }
    }
    if (S > 0.0) {
        const double k = 1.0 / S;
        const wxBrush red(wxColour(255, 0, 0));
        const wxBrush green(wxColour(0, 255, 0));
        const wxBrush blue(wxColour(0, 0, 255));
        for (std::size_t i = 0; i < n; ++i) {
            const int x0 = static_cast<int>(static_cast<double>(i) * w / static_cast<double>(n));
            const int x1 = static_cast<int>(static_cast<double>(i + 1) * w / static_cast<double>(n));
            const int bar = x1 - x0;
            const int hr = static_cast<int>(h * lr[i] * k);
            const int hg = static_cast<int>((lg[i] + lr[i]) * h * k);
            const int hb = static_cast<int>(((lb[i] + lg[i]) + lr[i]) * h * k);
            dc.SetBrush(red);
            dc.DrawRectangle(x0, h - hr, bar, hr);
            dc.SetBrush(green);
            dc.DrawRectangle(x0, h - hg, bar, hg - hr);
            dc.SetBrush(blue);
            dc.DrawRectangle(x0, h - hb, bar, hb - hg);
        }
    }

    // White reference lines and ticks, one pixel wide. Drawn as filled one-pixel rectangles:
    // a line drawn with a pen would be smoothed over its neighbours on some back ends; the
    // tick covers rows 0 and 1, as a line from row 0 to row 2 without its end point does.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(255, 255, 255)));
    dc.DrawRectangle(histogram.binOfMinimum, 0, 1, h);
    dc.DrawRectangle(histogram.binOfOne, 0, 1, h);
    for (int m : histogram.markers)
        dc.DrawRectangle(m, 0, 1, 2);
}

}  // namespace pellax

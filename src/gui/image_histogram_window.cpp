#include "gui/image_histogram_window.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include <wx/brush.h>
#include <wx/dcclient.h>
#include <wx/font.h>
#include <wx/pen.h>

namespace pellax {

ImageHistogramWindow::ImageHistogramWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, 0, "panel") {
    Bind(wxEVT_PAINT, &ImageHistogramWindow::onPaint, this);
}

ImageHistogramWindow::~ImageHistogramWindow() = default;

void ImageHistogramWindow::setHistogram(const ImageHistogram& h) {
    histogram_ = h;
    has_histogram_ = true;
    Refresh(true);
}

void ImageHistogramWindow::onPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    // The whole window's size, not the client size: the bins were counted for this width.
    const wxSize size = GetSize();
    const int bars = std::max(0, size.GetHeight() - AXIS_HEIGHT);
    paintHistogram(dc, wxSize(size.GetWidth(), bars));
    paintStopsAxis(dc, wxRect(0, bars, size.GetWidth(), size.GetHeight() - bars));
}

std::vector<ImageHistogramWindow::StopTick> ImageHistogramWindow::stopTicks() const {
    std::vector<StopTick> ticks;
    if (!has_histogram_ || histogram_.num_bins < 2)
        return ticks;
    for (int stops = -10; stops <= 0; stops += 2)
        ticks.push_back({histogram_.binOf(std::ldexp(1.0, stops)), stops});
    return ticks;
}

namespace {

// The room kept clear between two labels of the axis.
constexpr int LABEL_GAP = 3;

void setAxisFont(wxDC& dc, const wxRect& strip) {
    dc.SetFont(wxFontInfo(wxSize(0, std::max(6, strip.GetHeight() - 2))));
}

}  // namespace

std::vector<ImageHistogramWindow::StopLabel> ImageHistogramWindow::stopLabels(wxDC& dc, const wxRect& strip) const {
    setAxisFont(dc, strip);
    std::vector<StopLabel> labels;
    const std::vector<StopTick> ticks = stopTicks();
    // From display white down: a label that would come too close to the one right of it is
    // left out, so that where the ticks are close every other one is named.
    int right_limit = strip.GetRight() + 1 + LABEL_GAP;
    for (auto tick = ticks.rbegin(); tick != ticks.rend(); ++tick) {
        const wxString text = wxString::Format("%d", tick->stops);
        const wxSize extent = dc.GetTextExtent(text);
        // Centred on its column, kept inside the strip.
        const int x = std::clamp(tick->column - extent.x / 2, strip.GetLeft(), strip.GetRight() + 1 - extent.x);
        if (x + extent.x + LABEL_GAP > right_limit || x < strip.GetLeft())
            continue;
        labels.push_back({tick->stops, wxRect(x, strip.GetTop(), extent.x, extent.y)});
        right_limit = x;
    }
    std::reverse(labels.begin(), labels.end());
    return labels;
}

void ImageHistogramWindow::paintStopsAxis(wxDC& dc, const wxRect& strip) const {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(strip);
    dc.SetTextForeground(wxColour(255, 255, 255));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    for (const StopLabel& label : stopLabels(dc, strip))
        dc.DrawText(wxString::Format("%d", label.stops), label.rect.GetPosition());
}

void ImageHistogramWindow::paintHistogram(wxDC& dc, const wxSize& size) const {
    const int w = size.GetWidth();
    const int h = size.GetHeight();

    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(0, 0, w, h);
    if (!has_histogram_)
        return;

    const std::size_t n = histogram_.red_counts.size();
    if (histogram_.green_counts.size() != n || histogram_.blue_counts.size() != n)
        return;  // not a histogram a pass produces
    std::vector<double> lr(n), lg(n), lb(n);
    for (std::size_t i = 0; i < n; ++i) {
        lr[i] = std::log(static_cast<double>(histogram_.red_counts[i]) + 1.0);
        lg[i] = std::log(static_cast<double>(histogram_.green_counts[i]) + 1.0);
        lb[i] = std::log(static_cast<double>(histogram_.blue_counts[i]) + 1.0);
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
    dc.DrawRectangle(histogram_.bin_of_minimum, 0, 1, h);
    dc.DrawRectangle(histogram_.bin_of_one, 0, 1, h);
    for (int m : histogram_.markers)
        dc.DrawRectangle(m, 0, 1, 2);
}

}  // namespace pellax

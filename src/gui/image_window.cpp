#include "gui/image_window.h"

#include <algorithm>
#include <cstring>

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/region.h>

#include "image/image.h"
#include "image/rgb_image.h"

namespace pellax {

wxBEGIN_EVENT_TABLE(ImageWindow, wxScrolledWindow)
    EVT_PAINT(ImageWindow::onPaint)
wxEND_EVENT_TABLE()

ImageWindow::ImageWindow(wxWindow* parent)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(1000, 1000),
                       wxHSCROLL | wxVSCROLL | wxRAISED_BORDER | wxTAB_TRAVERSAL, "panel") {
    EnableScrolling(true, true);
    SetScrollRate(5, 5);
}

ImageWindow::~ImageWindow() = default;

void ImageWindow::setImage(const Image& image, float zoom) {
    RgbImage bytes;
    image.toDisplayImage(bytes, zoom);
    {
        wxMutexLocker lock(image_lock);
        if (bytes.width > 0 && bytes.height > 0) {
            zoomed_image.Create(bytes.width, bytes.height, false);
            std::memcpy(zoomed_image.GetData(), bytes.bytes.data(), bytes.bytes.size());
            has_image = true;
        } else {
            // Nothing to show: a picture of no pixels leaves an empty canvas.
            zoomed_image.Destroy();
            has_image = false;
        }
    }
    const float s = 1.0f / zoom;
    SetVirtualSize(static_cast<int>(static_cast<float>(image.getWidth()) * s),
                   static_cast<int>(static_cast<float>(image.getHeight()) * s));
    Refresh(true);
}

wxImage ImageWindow::getZoomedImage() {
    wxMutexLocker lock(image_lock);
    return zoomed_image.IsOk() ? zoomed_image.Copy() : wxImage();
}

void ImageWindow::onPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    DoPrepareDC(dc);
    if (!has_image)
        return;

    // Only the damaged part of the picture is turned into a bitmap: at high zoom the whole
    // picture can be far larger than the screen (and than a bitmap may be).
    wxRect damaged = GetUpdateRegion().GetBox();
    damaged.SetPosition(CalcUnscrolledPosition(damaged.GetPosition()));

    wxBitmap bitmap;
    wxPoint origin;
    {
        wxMutexLocker lock(image_lock);
        const wxRect picture(0, 0, zoomed_image.GetWidth(), zoomed_image.GetHeight());
        const wxRect part = damaged.Intersect(picture);
        if (part.IsEmpty())
            return;
        if (part == picture)
            bitmap = wxBitmap(zoomed_image, 24);
        else
            bitmap = wxBitmap(zoomed_image.GetSubImage(part), 24);
        origin = part.GetPosition();
    }
    dc.DrawBitmap(bitmap, origin.x, origin.y, false);
    ++painted_count;
}

}  // namespace pellax

#pragma once

#include <wx/image.h>
#include <wx/scrolwin.h>
#include <wx/thread.h>

namespace pellax {

class Image;

// The scrolled canvas showing the result of the last update. Keeps its own 8-bit copy at
// the current zoom, so painting never touches the float image the worker rewrites.
class ImageWindow : public wxScrolledWindow {
public:
    explicit ImageWindow(wxWindow* parent);
    ~ImageWindow() override;

    // Converts `image` (gamma-corrected floats) to bytes at `zoom` (image pixels per screen
    // pixel) and shows it. GUI thread only, while no worker writes `image`.
    void setImage(const Image& image, float zoom);

    // The picture being shown (a copy; empty before the first setImage).
    wxImage getZoomedImage();
    bool hasImage() const { return has_image; }
    // Number of paints that drew the picture, for diagnostics and tests.
    long paintedCount() const { return painted_count; }

private:
    void onPaint(wxPaintEvent& event);

    wxImage zoomed_image;
    bool has_image = false;
    wxMutex image_lock;
    long painted_count = 0;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace pellax

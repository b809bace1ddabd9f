#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/scrolwin.h>
#include <wx/thread.h>

#include "colour/colour_settings.h"
#include "core/image.h"
#include "core/pixel_region.h"
#include "core/rgb_image.h"
#include "display/false_colour.h"
#include "gui/view_zoom.h"

class wxDC;
class wxMouseEvent;
class wxMouseCaptureLostEvent;

namespace pellax {

// The scrolled canvas showing the result of the last update, and the view around it: the
// zoom (fixed levels and Fit), panning by dragging, zooming about the pointer with Ctrl and
// the wheel, the clipping overlay and a snapshot shown in place of the picture.
//
// Keeps its own float copy of the picture, so that the zoom can change while the worker
// rewrites the session's result, and an 8-bit copy at the current zoom, so that painting
// only copies bytes. A picture narrower or lower than the view is centred in it.
class ImageWindow : public wxScrolledWindow {
public:
    explicit ImageWindow(wxWindow* parent);
    ~ImageWindow() override;

    // Shows `image` (gamma-corrected floats) at the fixed `zoom` (picture pixels per screen
    // pixel). GUI thread only, while no worker writes `image`. A picture encoded in a tagged
    // output space (`space`) is drawn converted to the screen's (screen_colour.h).
    void setImage(const Image& image, float zoom, OutputSpace space = OutputSpace::Untagged);
    // Shows `picture` at the current zoom, keeping the scroll position. Same conditions.
    void showPicture(const Image& picture, OutputSpace space = OutputSpace::Untagged);

    // The size a quick preview of the next picture is shown at: the shown size when the
    // whole picture is in view and reduced (Fit, or a zoom below 100% that fits); nothing
    // otherwise (no picture yet, a magnified or cut picture, the snapshot shown).
    std::optional<wxSize> previewSize() const;
    // Shows `preview` (gamma-corrected floats at previewSize()) in place of the picture
    // until the next picture or view change; the picture itself, read by the pixel under
    // the pointer, stays. False (nothing changed) when the size no longer matches.
    bool showPreview(const Image& preview, OutputSpace space = OutputSpace::Untagged);
    // The part of the picture a quick preview is made for when the whole one is not
    // (previewSize() gives nothing): the picture pixels in view at a fixed zoom, widened to
    // whole blocks of the zoom's box average. Nothing without a picture, at Fit, or when the
    // snapshot is shown.
    std::optional<PixelRegion> previewRegion() const;
    // The size the picture would be shown at at Fit in this view, at most its own.
    wxSize fitSize() const;
    // Shows `part` (gamma-corrected floats of the picture's `region`, as previewRegion()
    // gave it) over that region of the picture, as showPreview does. False (nothing changed)
    // when the region no longer fits what is shown.
    bool showRegionPreview(const Image& part, const PixelRegion& region, OutputSpace space = OutputSpace::Untagged);

    const ViewZoom& zoom() const { return zoom_; }
    // Changes the zoom; the picture point at `anchor` (client coordinates; the view's centre
    // when none) stays where it is.
    void setZoom(const ViewZoom& zoom, std::optional<wxPoint> anchor = std::nullopt);
    // One fixed level larger or smaller than shown now, about `anchor`; false at the end.
    bool stepZoom(bool zoom_in, std::optional<wxPoint> anchor = std::nullopt);
    // The zoom a newly opened picture starts at: Fit when it is larger than the view, else
    // 100%. Takes effect with the next picture.
    void chooseZoomForNewPicture(int width, int height);
    // Picture pixels per screen pixel as shown now (horizontally).
    double shownScale() const { return layout_.scale_x; }

    // The picture pixel under a client point, if the point is over the picture.
    std::optional<wxPoint> picturePixelAt(const wxPoint& client) const;
    // The shown picture's size at 100% (0 x 0 before the first).
    wxSize pictureSize() const { return wxSize(picture_.getWidth(), picture_.getHeight()); }
    // Picture pixel values (gamma-corrected floats), 8-bit as at 100%.
    void displayBytesAt(int px, int py, unsigned char rgb[3]) const;

    // A legend of the false-colour scale drawn over the picture's top-left corner (nothing
    // ends it): a swatch per stop, its label beside it, the unit above.
    void setLegend(std::optional<FalseColourScale> legend);
    bool showsLegend() const { return legend_.has_value(); }
    // Draws the legend, if any, as the paint does; `dc` in the window's unscrolled
    // coordinates (a DC the window has prepared).
    void drawLegend(wxDC& dc) const;

    void setShowClipping(bool show);
    bool showsClipping() const { return show_clipping_; }

    // Split view: the picture left of a divider, `other` right of it (null ends it). The
    // divider starts at `position` (a share of the view's width) and follows the pointer
    // dragged from it, which onSplitMoved reports. `other` is encoded for `space`.
    void setSplit(const Image* other, OutputSpace space = OutputSpace::Untagged, double position = 0.5);
    void onSplitMoved(std::function<void(double position)> listener) { split_moved_ = std::move(listener); }
    bool showsSplit() const { return split_.numPixels() != 0; }
    // The divider's client x.
    int splitPosition() const { return split_x_; }

    // Keeps the picture shown now; false when there is none.
    bool takeSnapshot();
    void dropSnapshot();
    bool hasSnapshot() const { return snapshot_.numPixels() != 0; }
    // Shows the snapshot in place of the picture, or the picture again.
    void showSnapshot(bool show);
    bool showsSnapshot() const { return showing_snapshot_; }

    // Called after every change of zoom, with the new one.
    void onZoomChanged(std::function<void()> listener) { zoom_changed_ = std::move(listener); }
    // Called as the pointer moves: the picture pixel under it, or nothing when it leaves.
    void onPointer(std::function<void(std::optional<wxPoint>)> listener) { pointer_ = std::move(listener); }
    // Called when the snapshot is shown or hidden.
    void onSnapshotShown(std::function<void(bool)> listener) { snapshot_shown_ = std::move(listener); }
    // Gives the text written over a picture pixel from 1600% on: one line per value.
    void setPixelValues(std::function<std::vector<std::string>(int px, int py)> values) {
        pixel_values_ = std::move(values);
    }
    // Called after the view has moved (scrolled or zoomed), once it is painted.
    void onViewMoved(std::function<void()> listener) { view_moved_ = std::move(listener); }
    // The picture pixels in view (empty without a picture).
    wxRect visiblePixels() const;
    // Whether pixels carry their values as text at the zoom shown now.
    bool showsPixelValues() const;
    // Writes the values of the picture pixels in `area` over them; `area` and `dc` in the
    // window's unscrolled coordinates (a DC the window has prepared).
    void drawPixelValues(wxDC& dc, const wxRect& area);

    // The picture at the current zoom without overlays (a copy; empty before the first).
    wxImage getZoomedImage();
    // What is painted: the picture or the snapshot at the current zoom, with the overlay.
    wxImage shownImage();
    bool hasImage() const { return has_image_; }
    // Number of paints that drew the picture, for diagnostics and tests.
    long paintedCount() const { return painted_count_; }
    // Where the shown picture's top-left corner is, in client coordinates.
    wxPoint pictureOrigin() const;

private:
    // Rebuilds the 8-bit picture (and the snapshot's) for the current zoom and view size.
    void render();
    // 8-bit bytes of a shown picture. At the magnifying zooms they are the picture's own
    // bytes, magnified only where painted (magnified_display_bytes.h).
    struct ShownBytes {
        RgbImage bytes;
        float magnify = 1.0f;  // the zoom applied when painting, 1 for none
        int width = 0;         // shown size
        int height = 0;
        bool ok() const { return width > 0 && height > 0; }
        void clear() { *this = ShownBytes(); }
        // The part `area` of the shown picture, in shown pixels.
        wxImage part(const wxRect& area) const;
    };
    void renderInto(const Image& picture, OutputSpace space, const ViewZoom::Layout& layout, ShownBytes& out) const;
    // The offset that centres a picture smaller than the client area.
    wxPoint centringOffset() const;
    void scrollToKeep(double picture_x, double picture_y, const wxPoint& anchor);
    wxPoint viewCentre() const;

    void onPaint(wxPaintEvent& event);
    void onSize(wxSizeEvent& event);
    void onWheel(wxMouseEvent& event);
    void onLeftDown(wxMouseEvent& event);
    void onLeftUp(wxMouseEvent& event);
    void onMotion(wxMouseEvent& event);
    void onLeave(wxMouseEvent& event);
    void onCaptureLost(wxMouseCaptureLostEvent& event);
    void onKeyUp(wxKeyEvent& event);
    void onKillFocus(wxFocusEvent& event);
    void endDrag();

    // Replaces the columns of `piece` (shown pixels from `left`) right of the divider with the
    // split picture's.
    void splitInto(wxImage& piece, const wxRect& area) const;

    Image picture_;
    Image snapshot_;
    Image split_;
    // The spaces the pictures are encoded in (drawn converted to the screen's).
    OutputSpace picture_space_ = OutputSpace::Untagged;
    OutputSpace snapshot_space_ = OutputSpace::Untagged;
    OutputSpace split_space_ = OutputSpace::Untagged;
    std::optional<FalseColourScale> legend_;
    ShownBytes split_image_;
    int split_x_ = 0;
    bool dragging_divider_ = false;
    ViewZoom zoom_;
    std::optional<ViewZoom> zoom_for_next_;
    ViewZoom::Layout layout_;
    ShownBytes zoomed_image_;
    ShownBytes snapshot_image_;
    bool has_image_ = false;
    bool show_clipping_ = false;
    bool showing_snapshot_ = false;
    bool refit_pending_ = false;
    wxMutex image_lock_;
    long painted_count_ = 0;

    bool dragging_ = false;
    wxPoint drag_start_;
    wxPoint drag_view_start_;
    int wheel_rotation_ = 0;
    // Where the pointer was last seen over the window (client coordinates), so that the pixel
    // under it is read again when the zoom changes beneath a still pointer.
    std::optional<wxPoint> pointer_at_;

    std::function<void()> zoom_changed_;
    std::function<void(std::optional<wxPoint>)> pointer_;
    std::function<void(bool)> snapshot_shown_;
    std::function<std::vector<std::string>(int, int)> pixel_values_;
    std::function<void()> view_moved_;
    std::function<void(double)> split_moved_;
    wxRect painted_view_;  // the pixels in view at the last paint
};

}  // namespace pellax

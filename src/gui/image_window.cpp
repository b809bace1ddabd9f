/*
 * Shows a floating-point picture in a scrolled window at a chosen zoom, with optional overlays: a
 * split view against a second picture, a held snapshot, clipping marks, a false-colour legend and
 * per-pixel value text. render works out the zoom layout for the client size and converts each
 * picture on screen into a ShownBytes buffer, which the code reads and writes under image_lock_.
 * onPaint turns only the damaged part of the chosen buffer into a bitmap and draws the overlays on
 * it. Previews overwrite all or part of the main buffer without a render when their sizes match
 * the layout.
 */
#include "gui/image_window.h"
#include "display/display_bytes.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/font.h>
#include <wx/region.h>

#include "core/rgb_image.h"
#include "display/magnified_display_bytes.h"
#include "display/scaled_display_bytes.h"
#include "display/screen_colour.h"
#include "gui/clipping_overlay.h"

namespace pellax {

namespace {

// Pixels the plain wheel scrolls per line. The scroll unit itself is one pixel, so that
// panning and zooming about the pointer are exact.
constexpr int WHEEL_LINE_PIXELS = 5;
// How far from the split view's divider a press still takes it.
constexpr int DIVIDER_REACH = 4;

}  // namespace

ImageWindow::ImageWindow(wxWindow* parent)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(1000, 1000),
                       wxHSCROLL | wxVSCROLL | wxRAISED_BORDER | wxTAB_TRAVERSAL | wxWANTS_CHARS, "panel") {
    EnableScrolling(true, true);
    // With a unit of one pixel, GetViewStart and Scroll work in shown pixels, which scrollToKeep,
    // the wheel and the drag pass straight through.
    SetScrollRate(1, 1);
    Bind(wxEVT_PAINT, &ImageWindow::onPaint, this);
    Bind(wxEVT_SIZE, &ImageWindow::onSize, this);
    Bind(wxEVT_MOUSEWHEEL, &ImageWindow::onWheel, this);
    Bind(wxEVT_LEFT_DOWN, &ImageWindow::onLeftDown, this);
    Bind(wxEVT_LEFT_UP, &ImageWindow::onLeftUp, this);
    Bind(wxEVT_MOTION, &ImageWindow::onMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &ImageWindow::onLeave, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &ImageWindow::onCaptureLost, this);
    Bind(wxEVT_KEY_UP, &ImageWindow::onKeyUp, this);
    Bind(wxEVT_KILL_FOCUS, &ImageWindow::onKillFocus, this);
}

ImageWindow::~ImageWindow() = default;

// ---- The picture ----------------------------------------------------------------------------

void ImageWindow::setImage(const Image& image, float zoom, OutputSpace space) {
    // A fixed zoom replaces any zoom waiting for the next picture, and zoom_changed_ runs even
    // when the factor is unchanged.
    zoom_ = ViewZoom::fixed(zoom);
    zoom_for_next_.reset();
    showPicture(image, space);
    if (zoom_changed_)
        zoom_changed_();
}

// The view goes back to the top-left only when a zoom chosen for a new picture is applied; a new
// result for the same picture keeps the scroll position.
void ImageWindow::showPicture(const Image& picture, OutputSpace space) {
    picture_ = picture;
    picture_space_ = space;
    const bool new_zoom = zoom_for_next_.has_value();
    if (new_zoom) {
        zoom_ = *zoom_for_next_;
        zoom_for_next_.reset();
    }
    render();
    if (new_zoom) {
        Scroll(0, 0);
        if (zoom_changed_)
            zoom_changed_();
    }
    // The pixel under a still pointer has new values.
    if (pointer_ && pointer_at_)
        pointer_(picturePixelAt(*pointer_at_));
}

// A whole-picture preview is accepted only at exactly the shown size, only when the view shrinks
// the picture (scale_x, picture pixels per shown pixel, above 1) and all of it fits the client
// area: a picture laid out at 1000×750 with scale_x 4 takes a 1000×750 preview.
std::optional<wxSize> ImageWindow::previewSize() const {
    const wxSize client = GetClientSize();
    if (!has_image_ || showing_snapshot_ || zoom_for_next_ || layout_.scale_x <= 1.0 || layout_.width > client.x ||
        layout_.height > client.y)
        return std::nullopt;
    return wxSize(layout_.width, layout_.height);
}

// Converted at factor 1, so each preview pixel becomes one shown pixel; a preview of any other
// size returns false and leaves the view as it was.
bool ImageWindow::showPreview(const Image& preview, OutputSpace space) {
    const std::optional<wxSize> size = previewSize();
    if (!size || preview.getWidth() != size->x || preview.getHeight() != size->y)
        return false;
    {
        wxMutexLocker lock(image_lock_);
        zoomed_image_.clear();
        toDisplayImage(preview, zoomed_image_.bytes, 1.0f);
        convertToScreen(space, zoomed_image_.bytes);
        zoomed_image_.width = size->x;
        zoomed_image_.height = size->y;
    }
    Refresh(false);
    return true;
}

namespace {

// The side of toDisplayImage's blocks at a layout's zoom: 1 where it magnifies.
int blockSide(const ViewZoom::Layout& layout) {
    // Truncated: a factor of 2.5 gives blocks of 2, and any factor below 1 gives 1.
    return layout.factor >= 1.0f ? static_cast<int>(layout.factor) : 1;
}

}  // namespace

// The visible part, widened to whole blocks, that a pass can make first; none for Fit,
// area-averaged layouts, a snapshot, a zoom waiting for the next picture, or when it would cover
// the whole picture.
std::optional<PixelRegion> ImageWindow::previewRegion() const {
    if (!has_image_ || showing_snapshot_ || zoom_for_next_ || zoom_.isFit() || layout_.area_average)
        return std::nullopt;
    const wxRect visible = visiblePixels();
    if (visible.IsEmpty())
        return std::nullopt;
    const int block = blockSide(layout_);
    const int x0 = visible.x / block * block;
    const int y0 = visible.y / block * block;
    // The end is capped at the last whole block in the picture, so a trailing partial block is
    // never included: block 4 and visible columns 10 to 53 of a 1000-wide picture give x0 8 and x1
    // 56.
    const int x1 = std::min((visible.GetRight() + block) / block * block, picture_.getWidth() / block * block);
    const int y1 = std::min((visible.GetBottom() + block) / block * block, picture_.getHeight() / block * block);
    // The whole picture in view costs as much as the picture itself: no part to make first.
    if (x1 <= x0 || y1 <= y0 ||
        (x0 == 0 && y0 == 0 && x1 + block > picture_.getWidth() && y1 + block > picture_.getHeight()))
        return std::nullopt;
    return PixelRegion{x0, y0, x1 - x0, y1 - y0};
}

// The size Fit would show the picture at in this client area, capped at the picture's own size and
// at least 1×1.
wxSize ImageWindow::fitSize() const {
    const wxSize client = GetClientSize();
    const ViewZoom::Layout fit =
        ViewZoom::fit().layoutFor(picture_.getWidth(), picture_.getHeight(), client.x, client.y);
    return wxSize(std::max(1, std::min(fit.width, picture_.getWidth())),
                  std::max(1, std::min(fit.height, picture_.getHeight())));
}

// The region must be block-aligned, as previewRegion makes it, so its converted blocks land on
// whole shown pixels from (x / block, y / block): a region at x 8 with block 4 starts at shown
// column 2. Refused for area-averaged layouts, a snapshot or mismatched sizes.
bool ImageWindow::showRegionPreview(const Image& part, const PixelRegion& region, OutputSpace space) {
    if (!has_image_ || showing_snapshot_ || layout_.area_average || part.getWidth() != region.width ||
        part.getHeight() != region.height)
        return false;
    const int block = blockSide(layout_);
    if (region.x % block != 0 || region.y % block != 0 || region.width % block != 0 || region.height % block != 0)
        return false;
    RgbImage bytes;
    toDisplayImage(part, bytes, static_cast<float>(block));
    convertToScreen(space, bytes);
    {
        wxMutexLocker lock(image_lock_);
        RgbImage& shown = zoomed_image_.bytes;
        const int bx = region.x / block, by = region.y / block;
        // Checked under the lock against the buffer as it is now, since a render in between may
        // have changed its size.
        if (bx + bytes.width > shown.width || by + bytes.height > shown.height)
            return false;
        for (int y = 0; y < bytes.height; ++y)
            std::copy(bytes.pixel(0, y), bytes.pixel(0, y) + 3 * static_cast<std::size_t>(bytes.width),
                      shown.pixel(bx, by + y));
    }
    Refresh(false);
    return true;
}

wxImage ImageWindow::ShownBytes::part(const wxRect& area) const {
    if (area.IsEmpty())
        return wxImage();
    wxImage piece(area.GetWidth(), area.GetHeight(), false);
    if (!piece.IsOk())  // no memory for it: nothing is drawn rather than a crash
        return piece;
    magnifyDisplayBytes(bytes, magnify, area.GetX(), area.GetY(), area.GetWidth(), area.GetHeight(), piece.GetData());
    return piece;
}

// By layout: area_average resamples straight to the layout's size; a factor below 1 converts at
// 100% and records the factor, leaving magnification to part at paint time so the buffer stays the
// picture's size; otherwise whole blocks of the factor are reduced.
void ImageWindow::renderInto(const Image& picture, OutputSpace space, const ViewZoom::Layout& layout,
                             ShownBytes& out) const {
    out.clear();
    if (layout.area_average) {
        toScaledDisplayImage(picture, layout.width, layout.height, out.bytes);
    } else if (layout.factor < 1.0f) {
        toDisplayImage(picture, out.bytes, 1.0f);
        out.magnify = layout.factor;
    } else {
        toDisplayImage(picture, out.bytes, layout.factor);
    }
    convertToScreen(space, out.bytes);
    out.width = magnifiedSide(out.bytes.width, out.magnify);
    out.height = magnifiedSide(out.bytes.height, out.magnify);
}

// Rebuilds each buffer that is on screen: the main one always, the split while showsSplit holds,
// the snapshot only while it is shown, each laid out for its own picture's size at the same zoom.
// The virtual size then follows the main layout.
void ImageWindow::render() {
    const wxSize client = GetClientSize();
    layout_ = zoom_.layoutFor(picture_.getWidth(), picture_.getHeight(), client.x, client.y);
    {
        wxMutexLocker lock(image_lock_);
        // Nothing to show: a picture of no pixels leaves an empty canvas.
        renderInto(picture_, picture_space_, layout_, zoomed_image_);
        // has_image_ follows the buffer, so an empty picture stops painting, hit testing and
        // previews.
        has_image_ = zoomed_image_.ok();
        split_image_.clear();
        if (showsSplit())
            renderInto(split_, split_space_, zoom_.layoutFor(split_.getWidth(), split_.getHeight(), client.x, client.y),
                       split_image_);
        snapshot_image_.clear();
        if (showing_snapshot_ && hasSnapshot()) {
            const ViewZoom::Layout layout =
                zoom_.layoutFor(snapshot_.getWidth(), snapshot_.getHeight(), client.x, client.y);
            renderInto(snapshot_, snapshot_space_, layout, snapshot_image_);
        }
    }
    SetVirtualSize(layout_.width, layout_.height);
    Refresh(true);
}

wxImage ImageWindow::getZoomedImage() {
    wxMutexLocker lock(image_lock_);
    return zoomed_image_.part(wxRect(0, 0, zoomed_image_.width, zoomed_image_.height));
}

// The snapshot when it is shown, otherwise the main buffer with the split applied; clipping marks
// go over either.
wxImage ImageWindow::shownImage() {
    wxMutexLocker lock(image_lock_);
    const ShownBytes& source = showing_snapshot_ && snapshot_image_.ok() ? snapshot_image_ : zoomed_image_;
    if (!source.ok())
        return wxImage();
    wxImage shown = source.part(wxRect(0, 0, source.width, source.height));
    if (&source == &zoomed_image_)
        splitInto(shown, wxRect(0, 0, source.width, source.height));
    if (show_clipping_)
        markClipping(shown.GetData(), static_cast<std::size_t>(shown.GetWidth()) * shown.GetHeight());
    return shown;
}

// Gives the bytes a 100% render makes for picture pixel (px, py), whatever the current zoom; px
// and py must lie inside the picture.
void ImageWindow::displayBytesAt(int px, int py, unsigned char rgb[3]) const {
    // The 100% conversion itself, on the one pixel.
    Image one(1, 1);
    one.setPixel(0, 0, picture_.getPixel(px, py));
    RgbImage bytes;
    toDisplayImage(one, bytes, 1.0f);
    std::copy(bytes.bytes.begin(), bytes.bytes.end(), rgb);
}

// ---- Zoom and position ----------------------------------------------------------------------

wxPoint ImageWindow::centringOffset() const {
    // Half the spare room on each axis, zero when the picture is larger: a 600-wide layout in an
    // 800-wide client is offset by 100.
    const wxSize client = GetClientSize();
    return wxPoint(std::max(0, (client.x - layout_.width) / 2), std::max(0, (client.y - layout_.height) / 2));
}

wxPoint ImageWindow::pictureOrigin() const {
    return CalcScrolledPosition(centringOffset());
}

wxPoint ImageWindow::viewCentre() const {
    const wxSize client = GetClientSize();
    return wxPoint(client.x / 2, client.y / 2);
}

// Keeps the picture point under `anchor` (the view centre by default) in place: the point is read
// from the old layout, at the middle of its shown pixel, before render, and scrollToKeep puts it
// back under the anchor. With no picture the zoom is only stored.
void ImageWindow::setZoom(const ViewZoom& zoom, std::optional<wxPoint> anchor) {
    zoom_for_next_.reset();
    const bool changed = zoom != zoom_;
    zoom_ = zoom;
    if (picture_.numPixels() == 0) {
        if (changed && zoom_changed_)
            zoom_changed_();
        return;
    }
    const wxPoint at = anchor.value_or(viewCentre());
    // The picture point under the anchor, in picture pixels (not rounded to a pixel).
    const wxPoint shown = CalcUnscrolledPosition(at) - centringOffset();
    const double picture_x = (shown.x + 0.5) * layout_.scale_x;
    const double picture_y = (shown.y + 0.5) * layout_.scale_y;
    render();
    scrollToKeep(picture_x, picture_y, at);
    if (zoom_changed_)
        zoom_changed_();
    // A still pointer is over another pixel now.
    if (pointer_ && pointer_at_)
        pointer_(picturePixelAt(*pointer_at_));
}

void ImageWindow::scrollToKeep(double picture_x, double picture_y, const wxPoint& anchor) {
    const wxSize client = GetClientSize();
    const wxPoint offset = centringOffset();
    const int max_x = std::max(0, layout_.width - client.x);
    const int max_y = std::max(0, layout_.height - client.y);
    // A point at 201.0 with a new scale_x of 0.5 falls in shown column 402; with no centring
    // offset and anchor x 300 the view starts at 102, then clamped to the scrollable range.
    const int x = static_cast<int>(std::floor(picture_x / layout_.scale_x)) + offset.x - anchor.x;
    const int y = static_cast<int>(std::floor(picture_y / layout_.scale_y)) + offset.y - anchor.y;
    Scroll(std::clamp(x, 0, max_x), std::clamp(y, 0, max_y));
}

// Steps from the scale actually shown, so Fit steps from its fitted scale; with no picture the
// nominal factor is used. False when there is no further step.
bool ImageWindow::stepZoom(bool zoom_in, std::optional<wxPoint> anchor) {
    const double scale = picture_.numPixels() != 0 ? layout_.scale_x : static_cast<double>(zoom_.factor());
    const std::optional<ViewZoom> next = ViewZoom::stepFrom(scale, zoom_in);
    if (!next)
        return false;
    setZoom(*next, anchor);
    return true;
}

// Fit when the new picture is larger than the client area on either axis, 100% otherwise;
// showPicture applies it, and setImage or setZoom drop it.
void ImageWindow::chooseZoomForNewPicture(int width, int height) {
    const wxSize client = GetClientSize();
    zoom_for_next_ = width > client.x || height > client.y ? ViewZoom::fit() : ViewZoom::fixed(1.0f);
}

// None outside the shown picture, in the centring margins, or with nothing shown.
std::optional<wxPoint> ImageWindow::picturePixelAt(const wxPoint& client) const {
    if (!has_image_)
        return std::nullopt;
    const wxPoint shown = CalcUnscrolledPosition(client) - centringOffset();
    if (shown.x < 0 || shown.y < 0 || shown.x >= layout_.width || shown.y >= layout_.height)
        return std::nullopt;
    int px = 0, py = 0;
    ViewZoom::picturePixel(layout_, shown.x, shown.y, px, py);
    if (px < 0 || py < 0 || px >= picture_.getWidth() || py >= picture_.getHeight())
        return std::nullopt;
    return wxPoint(px, py);
}

// ---- Overlays -------------------------------------------------------------------------------

void ImageWindow::setSplit(const Image* other, OutputSpace space, double position) {
    if (!other) {
        if (!showsSplit())
            return;
        split_ = Image();
        wxMutexLocker lock(image_lock_);
        split_image_.clear();
        Refresh(false);
        return;
    }
    // The divider is placed from `position` only when the split starts, so a new split picture
    // keeps a divider the user dragged; 0.5 in an 800-wide client gives column 400.
    if (!showsSplit())
        split_x_ = static_cast<int>(std::lround(std::clamp(position, 0.0, 1.0) * GetClientSize().x));
    split_ = *other;
    split_space_ = space;
    render();
}

// `area` is the piece's place in unscrolled shown pixels; split_x_ is a client column, so scroll
// and centring are undone first. Columns and rows beyond the split buffer keep the main picture.
void ImageWindow::splitInto(wxImage& piece, const wxRect& area) const {
    if (!split_image_.ok() || !piece.IsOk())
        return;
    // The divider in shown pixels; from it on, the split picture's bytes where it has them.
    const int divider = CalcUnscrolledPosition(wxPoint(split_x_, 0)).x - centringOffset().x;
    const int from = std::max(area.GetLeft(), divider);
    const int to = std::min(area.GetRight() + 1, split_image_.width);
    const int bottom = std::min(area.GetBottom() + 1, split_image_.height);
    if (from >= to || area.GetTop() >= bottom)
        return;
    const wxImage other = split_image_.part(wxRect(from, area.GetTop(), to - from, bottom - area.GetTop()));
    for (int y = 0; y < other.GetHeight(); ++y)
        for (int x = 0; x < other.GetWidth(); ++x)
            piece.SetRGB(from - area.GetLeft() + x, y, other.GetRed(x, y), other.GetGreen(x, y), other.GetBlue(x, y));
}

void ImageWindow::setShowClipping(bool show) {
    if (show == show_clipping_)
        return;
    show_clipping_ = show;
    Refresh(false);
}

// Its bytes are dropped; showSnapshot makes them again at the zoom of the moment it is shown.
// False with no picture.
bool ImageWindow::takeSnapshot() {
    if (picture_.numPixels() == 0)
        return false;
    snapshot_ = picture_;
    snapshot_space_ = picture_space_;
    wxMutexLocker lock(image_lock_);
    snapshot_image_.clear();
    return true;
}

void ImageWindow::dropSnapshot() {
    showSnapshot(false);
    snapshot_ = Image();
    wxMutexLocker lock(image_lock_);
    snapshot_image_.clear();
}

// Turns on only with a snapshot. Its bytes are made on first show, and render keeps them current
// while it is shown.
void ImageWindow::showSnapshot(bool show) {
    show = show && hasSnapshot();
    if (show == showing_snapshot_)
        return;
    showing_snapshot_ = show;
    if (show) {
        wxMutexLocker lock(image_lock_);
        if (!snapshot_image_.ok()) {
            const wxSize client = GetClientSize();
            renderInto(snapshot_, snapshot_space_,
                       zoom_.layoutFor(snapshot_.getWidth(), snapshot_.getHeight(), client.x, client.y),
                       snapshot_image_);
        }
    }
    Refresh(false);
    if (snapshot_shown_)
        snapshot_shown_(show);
}

// ---- Events ---------------------------------------------------------------------------------

void ImageWindow::onPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    // The prepared DC draws in unscrolled coordinates, which is why the damaged box is unscrolled
    // below.
    DoPrepareDC(dc);
    if (!has_image_)
        return;

    // Only the damaged part of the picture is turned into a bitmap (and magnified): at high
    // zoom the whole picture can be far larger than the screen (and than a bitmap may be).
    wxRect damaged = GetUpdateRegion().GetBox();
    damaged.SetPosition(CalcUnscrolledPosition(damaged.GetPosition()));
    const wxPoint offset = centringOffset();

    wxBitmap bitmap;
    wxPoint origin;
    {
        wxMutexLocker lock(image_lock_);
        const ShownBytes& source = showing_snapshot_ && snapshot_image_.ok() ? snapshot_image_ : zoomed_image_;
        // The picture sits at the centring offset: with offset (100, 0) and a damaged box from x
        // 50 to 249, the part runs from 100 to 249 and is read from buffer column 0.
        const wxRect picture(offset.x, offset.y, source.width, source.height);
        const wxRect part = damaged.Intersect(picture);
        wxImage piece;
        if (!part.IsEmpty())
            piece = source.part(wxRect(part.GetPosition() - offset, part.GetSize()));
        // Only margins damaged, or no memory for the piece: just the legend is drawn.
        if (!piece.IsOk()) {
            drawLegend(dc);
            return;
        }
        if (&source == &zoomed_image_)
            splitInto(piece, wxRect(part.GetPosition() - offset, part.GetSize()));
        if (show_clipping_)
            markClipping(piece.GetData(), static_cast<std::size_t>(piece.GetWidth()) * piece.GetHeight());
        bitmap = wxBitmap(piece, 24);
        origin = part.GetPosition();
    }
    dc.DrawBitmap(bitmap, origin.x, origin.y, false);
    drawLegend(dc);
    if (showsSplit()) {
        const int divider = CalcUnscrolledPosition(wxPoint(split_x_, 0)).x;
        dc.SetPen(*wxWHITE_PEN);
        dc.DrawLine(divider, origin.y, divider, origin.y + bitmap.GetHeight());
    }
    if (showsPixelValues() && !showing_snapshot_)
        drawPixelValues(dc, wxRect(origin, bitmap.GetSize()));
    ++painted_count_;
    // When the picture pixels in view change, view_moved_ runs after the paint has returned,
    // checked again in case it was cleared meanwhile.
    const wxRect in_view = visiblePixels();
    if (in_view != painted_view_) {
        painted_view_ = in_view;
        if (view_moved_)
            CallAfter([this] {
                if (view_moved_)
                    view_moved_();
            });
    }
}

void ImageWindow::setLegend(std::optional<FalseColourScale> legend) {
    legend_ = std::move(legend);
    Refresh(false);
}

// Rows are at least the swatch height and the box fits the widest text; three stops with 16-pixel
// rows give 4 × 16 + 2 × 4 = 72 pixels of height.
void ImageWindow::drawLegend(wxDC& dc) const {
    if (!legend_)
        return;
    // Beside the picture's corner rather than the window's: a fixed spot would be smeared by
    // the blitted scrolling.
    constexpr int MARGIN = 8, SWATCH = 16, PAD = 4;
    const wxPoint corner = centringOffset() + wxPoint(MARGIN, MARGIN);
    dc.SetFont(*wxSMALL_FONT);
    const wxString unit = wxString::FromUTF8(legend_->unit.c_str());
    int label_width = dc.GetTextExtent(unit).x;
    for (const FalseColourStop& stop : legend_->stops)
        label_width = std::max(label_width, SWATCH + PAD + dc.GetTextExtent(wxString::FromUTF8(stop.label.c_str())).x);
    const int line = std::max(SWATCH, dc.GetCharHeight());
    const int rows = static_cast<int>(legend_->stops.size()) + 1;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(40, 40, 40)));
    dc.DrawRectangle(corner.x, corner.y, label_width + 2 * PAD, rows * line + 2 * PAD);
    dc.SetTextForeground(*wxWHITE);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.DrawText(unit, corner.x + PAD, corner.y + PAD);
    // The highest stop on top, as on a thermometer.
    int y = corner.y + PAD + line;
    for (auto stop = legend_->stops.rbegin(); stop != legend_->stops.rend(); ++stop, y += line) {
        // Clamped to 0–1 before scaling, so out-of-range colours still draw; 0.5 becomes 128.
        const auto byte = [](float v) {
            return static_cast<unsigned char>(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255.0f));
        };
        dc.SetBrush(wxBrush(wxColour(byte(stop->colour.r), byte(stop->colour.g), byte(stop->colour.b))));
        dc.DrawRectangle(corner.x + PAD, y, SWATCH, SWATCH);
        dc.DrawText(wxString::FromUTF8(stop->label.c_str()), corner.x + PAD + SWATCH + PAD, y);
    }
}

// The client area in shown pixels, cut to the layout, then scaled outwards (floor at the start,
// ceiling at the end) and capped at the picture: shown columns 0 to 400 at scale_x 2.5 give
// picture columns 0 to 1000.
wxRect ImageWindow::visiblePixels() const {
    if (!has_image_)
        return wxRect();
    // The client area's corners in shown pixels, cut to the picture, in picture pixels.
    const wxSize client = GetClientSize();
    const wxPoint start = CalcUnscrolledPosition(wxPoint(0, 0)) - centringOffset();
    const int x0 = std::max(0, start.x), y0 = std::max(0, start.y);
    const int x1 = std::min(layout_.width, start.x + client.x), y1 = std::min(layout_.height, start.y + client.y);
    if (x1 <= x0 || y1 <= y0)
        return wxRect();
    const int px0 = static_cast<int>(std::floor(x0 * layout_.scale_x));
    const int py0 = static_cast<int>(std::floor(y0 * layout_.scale_y));
    const int px1 = std::min(picture_.getWidth(), static_cast<int>(std::ceil(x1 * layout_.scale_x)));
    const int py1 = std::min(picture_.getHeight(), static_cast<int>(std::ceil(y1 * layout_.scale_y)));
    return wxRect(px0, py0, std::max(0, px1 - px0), std::max(0, py1 - py0));
}

// Only with a value callback, a picture, a block layout and a factor of at most VALUES_SHOWN_FROM;
// smaller factors magnify more.
bool ImageWindow::showsPixelValues() const {
    return pixel_values_ && has_image_ && !layout_.area_average && layout_.factor <= ViewZoom::VALUES_SHOWN_FROM;
}

void ImageWindow::drawPixelValues(wxDC& dc, const wxRect& area) {
    if (!showsPixelValues())
        return;
    const int cell = static_cast<int>(std::lround(1.0 / layout_.scale_x));
    const wxPoint origin = centringOffset();
    // The picture pixels the area touches.
    const int x0 = std::max(0, (area.GetLeft() - origin.x) / cell);
    const int y0 = std::max(0, (area.GetTop() - origin.y) / cell);
    const int x1 = std::min(picture_.getWidth() - 1, (area.GetRight() - origin.x) / cell);
    const int y1 = std::min(picture_.getHeight() - 1, (area.GetBottom() - origin.y) / cell);
    // Three lines fill a quarter of the cell each, with room between them.
    wxFont font(wxFontInfo(wxSize(0, std::max(4, cell / 4))).Family(wxFONTFAMILY_TELETYPE));
    dc.SetFont(font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    for (int py = y0; py <= y1; ++py) {
        for (int px = x0; px <= x1; ++px) {
            // Dark text on a light pixel, light text on a dark one.
            const Colour3f& shown = picture_.getPixel(px, py);
            const float brightness = 0.2126f * shown.r + 0.7152f * shown.g + 0.0722f * shown.b;
            dc.SetTextForeground(brightness > 0.5f ? *wxBLACK : *wxWHITE);
            const std::vector<std::string> lines = pixel_values_(px, py);
            // The cell splits into at least four steps: three lines in a 32-pixel cell step by 8,
            // starting 4 down.
            const int line_height = cell / static_cast<int>(std::max<std::size_t>(lines.size() + 1, 4));
            int y = origin.y + py * cell + line_height / 2;
            for (const std::string& line : lines) {
                dc.DrawText(wxString::FromUTF8(line.c_str()), origin.x + px * cell + 1, y);
                y += line_height;
            }
        }
    }
}

void ImageWindow::onSize(wxSizeEvent& event) {
    event.Skip();
    // The centring offset follows the size; Fit follows it too, once the sizes settle.
    Refresh(true);
    // The refit waits for CallAfter, once per burst of size events, and renders only if Fit gives
    // a different layout at the settled size.
    if (zoom_.isFit() && picture_.numPixels() != 0 && !refit_pending_) {
        refit_pending_ = true;
        CallAfter([this] {
            refit_pending_ = false;
            const wxSize client = GetClientSize();
            const ViewZoom::Layout layout =
                zoom_.layoutFor(picture_.getWidth(), picture_.getHeight(), client.x, client.y);
            if (zoom_.isFit() && (layout.width != layout_.width || layout.height != layout_.height))
                render();
        });
    }
}

void ImageWindow::onWheel(wxMouseEvent& event) {
    // Rotation adds up across events and only whole notches act, the rest kept: with a delta of
    // 120, events of 40 act on every third one. A zero delta counts as 120.
    const int delta = event.GetWheelDelta() > 0 ? event.GetWheelDelta() : 120;
    wheel_rotation_ += event.GetWheelRotation();
    const int steps = wheel_rotation_ / delta;
    wheel_rotation_ -= steps * delta;
    if (steps == 0)
        return;
    if (event.ControlDown()) {
        for (int i = 0; i < std::abs(steps); ++i)
            stepZoom(steps > 0, event.GetPosition());
        return;
    }
    // Two notches at 3 lines per action move 30 pixels; positive rotation scrolls up on the
    // vertical wheel and right on the horizontal one.
    const int pixels = steps * std::max(1, event.GetLinesPerAction()) * WHEEL_LINE_PIXELS;
    const wxPoint start = GetViewStart();
    if (event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL)
        Scroll(std::max(0, start.x + pixels), -1);
    else
        Scroll(-1, std::max(0, start.y - pixels));
}

void ImageWindow::onLeftDown(wxMouseEvent& event) {
    event.Skip();
    SetFocus();
    // On the divider: it is dragged, not the picture.
    if (showsSplit() && std::abs(event.GetPosition().x - split_x_) <= DIVIDER_REACH) {
        dragging_divider_ = true;
        if (!HasCapture())
            CaptureMouse();
        return;
    }
    // The press and the view start are kept; onMotion scrolls by the offset from them.
    dragging_ = true;
    drag_start_ = event.GetPosition();
    drag_view_start_ = GetViewStart();
    if (!HasCapture())
        CaptureMouse();
}

// Also reached from onMotion when the button is found up, which covers a release the window never
// got.
void ImageWindow::endDrag() {
    dragging_ = false;
    dragging_divider_ = false;
    if (HasCapture())
        ReleaseMouse();
}

void ImageWindow::onLeftUp(wxMouseEvent& event) {
    event.Skip();
    endDrag();
}

void ImageWindow::onCaptureLost(wxMouseCaptureLostEvent&) {
    dragging_ = false;
    dragging_divider_ = false;
}

void ImageWindow::onMotion(wxMouseEvent& event) {
    event.Skip();
    // Kept so showPicture and setZoom can report the new pixel under a still pointer.
    pointer_at_ = event.GetPosition();
    if (dragging_divider_) {
        if (!event.LeftIsDown()) {
            endDrag();
        } else {
            // Reported as a fraction of the client width, the same form setSplit takes as
            // `position`.
            split_x_ = std::clamp(event.GetPosition().x, 0, GetClientSize().x);
            Refresh(false);
            if (split_moved_ && GetClientSize().x > 0)
                split_moved_(static_cast<double>(split_x_) / GetClientSize().x);
        }
    }
    if (dragging_) {
        if (!event.LeftIsDown()) {
            endDrag();
        } else {
            const wxPoint moved = event.GetPosition() - drag_start_;
            // The picture follows the pointer: moving right by 20 scrolls the view 20 to the left.
            Scroll(std::max(0, drag_view_start_.x - moved.x), std::max(0, drag_view_start_.y - moved.y));
        }
    }
    if (pointer_)
        pointer_(picturePixelAt(event.GetPosition()));
}

void ImageWindow::onLeave(wxMouseEvent& event) {
    event.Skip();
    pointer_at_.reset();
    if (pointer_)
        pointer_(std::nullopt);
}

void ImageWindow::onKeyUp(wxKeyEvent& event) {
    // Releasing C ends the snapshot view and is not passed on; other keys are.
    if (showing_snapshot_ && (event.GetKeyCode() == 'C' || event.GetKeyCode() == 'c')) {
        showSnapshot(false);
        return;
    }
    event.Skip();
}

void ImageWindow::onKillFocus(wxFocusEvent& event) {
    event.Skip();
    // The key's release goes to whatever has the focus now: do not wait for it.
    showSnapshot(false);
}

}  // namespace pellax

/*
 * Works out how a picture is shown at a fixed zoom level or at Fit. The level table, choiceIndex
 * and ofChoice map between zooms and the items of a zoom choice. layoutFor turns a zoom into a
 * shown size, a scale and whether the picture is area-averaged. picturePixel uses that layout to
 * map a screen pixel back to a picture pixel, and stepFrom picks the neighbouring fixed level for
 * zooming in or out.
 */
#include "gui/view_zoom.h"

#include <algorithm>
#include <cmath>

#include "display/magnified_display_bytes.h"

namespace pellax {

namespace {

// The toDisplayImage sizes, written as it computes them.
int reducedSize(int n, float zoom) {
    // Integer division truncates: a width of 1001 at factor 4 gives 250, and the remainder is
    // dropped.
    return n / static_cast<int>(zoom);
}

}  // namespace

const std::vector<ViewZoom::Level>& ViewZoom::levels() {
    static const std::vector<Level> items = {{"25%", 4.0f},      {"50%", 2.0f},      {"100%", 1.0f},
                                             {"200%", 0.5f},     {"400%", 0.25f},    {"800%", 0.125f},
                                             {"1600%", 0.0625f}, {"3200%", 0.03125f}};
    return items;
}

ViewZoom ViewZoom::fixed(float factor) {
    ViewZoom zoom;
    zoom.factor_ = factor;
    return zoom;
}

ViewZoom ViewZoom::fit() {
    ViewZoom zoom;
    zoom.fit_ = true;
    return zoom;
}

int ViewZoom::choiceIndex() const {
    if (fit_)
        return fitIndex();
    const std::vector<Level>& items = levels();
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The comparison is exact, so it matches only a factor taken from this table, as ofChoice
        // and stepFrom produce; any other factor gives -1.
        if (items[i].factor == factor_)
            return static_cast<int>(i);
    }
    return -1;
}

std::optional<ViewZoom> ViewZoom::ofChoice(int index) {
    if (index == fitIndex())
        return fit();
    // Fit was handled above, so this leaves exactly the level indices 0 to size-1.
    if (index < 0 || index > fitIndex())
        return std::nullopt;
    return fixed(levels()[static_cast<std::size_t>(index)].factor);
}

ViewZoom::Layout ViewZoom::layoutFor(int picture_width, int picture_height, int view_width, int view_height) const {
    Layout layout;
    if (picture_width <= 0 || picture_height <= 0)
        return layout;
    float factor = factor_;
    if (fit_) {
        // The view sides are clamped to 1 so a zero or negative view never gives a scale of zero
        // or below.
        const double scale = std::min(static_cast<double>(std::max(view_width, 1)) / picture_width,
                                      static_cast<double>(std::max(view_height, 1)) / picture_height);
        // A picture larger than the view on either side is area-averaged. For example, 4000x3000
        // in a 1000x1000 view gives scale 0.25, a 1000x750 layout and scale_x 4.0.
        if (scale < 1.0) {
            layout.area_average = true;
            layout.width = std::max(1, static_cast<int>(std::floor(picture_width * scale)));
            layout.height = std::max(1, static_cast<int>(std::floor(picture_height * scale)));
            layout.scale_x = static_cast<double>(picture_width) / layout.width;
            layout.scale_y = static_cast<double>(picture_height) / layout.height;
            return layout;
        }
        // The scale is at least 1 here, so the floor is a whole number of at least 1. For example,
        // 300x200 in a 1000x700 view gives scale 3.33 and factor 1/3.
        factor = 1.0f / std::floor(static_cast<float>(scale));
    }
    layout.factor = factor;
    if (factor >= 1.0f) {
        layout.width = reducedSize(picture_width, factor);
        layout.height = reducedSize(picture_height, factor);
        // The whole reduction factor is the number of picture pixels each screen pixel covers.
        layout.scale_x = layout.scale_y = static_cast<double>(static_cast<int>(factor));
    } else {
        layout.width = magnifiedSide(picture_width, factor);
        layout.height = magnifiedSide(picture_height, factor);
        layout.scale_x = layout.scale_y = static_cast<double>(factor);
    }
    return layout;
}

void ViewZoom::picturePixel(const Layout& layout, int sx, int sy, int& px, int& py) {
    if (!layout.area_average && layout.factor < 1.0f) {
        px = magnifiedSource(sx, layout.factor);
        py = magnifiedSource(sy, layout.factor);
        return;
    }
    // This picks the pixel under the centre: at scale 4, sx 0 gives floor(0.5*4) = 2, the middle
    // of picture pixels 0 to 3.
    px = static_cast<int>(std::floor((sx + 0.5) * layout.scale_x));
    py = static_cast<int>(std::floor((sy + 0.5) * layout.scale_y));
}

std::optional<ViewZoom> ViewZoom::stepFrom(double scale, bool zoom_in) {
    // A level within rounding of the current scale is the current one, not the next.
    constexpr double SAME = 1e-6;
    std::optional<ViewZoom> best;
    for (const Level& level : levels()) {
        const double f = level.factor;
        // Zooming in means a smaller factor. At scale 0.5, the 0.5 level is not beyond the scale,
        // so the step goes to 0.25.
        const bool beyond = zoom_in ? f < scale * (1.0 - SAME) : f > scale * (1.0 + SAME);
        // Among the levels beyond the scale, this keeps the nearest one: the largest factor when
        // zooming in, the smallest when zooming out.
        if (beyond && (!best || (zoom_in ? f > best->factor() : f < best->factor())))
            best = fixed(level.factor);
    }
    return best;
}

}  // namespace pellax

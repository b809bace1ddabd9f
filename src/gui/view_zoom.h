#pragma once

#include <optional>
#include <vector>

namespace pellax {

// How large the picture is shown: one of the fixed levels or Fit, and the geometry that
// follows for a picture and a view. Factors are picture pixels per screen pixel.
//
// The fixed levels show exactly Image::toDisplayImage's bytes (box average by a whole
// factor, nearest neighbour to magnify). Fit shows the whole picture with its aspect kept:
// a larger picture is area-averaged to the largest size the view holds
// (toScaledDisplayImage, any real factor); a smaller one is magnified by the largest whole
// factor that fits, so its pixels stay square blocks of equal size.
class ViewZoom {
public:
    struct Level {
        const char* label;
        float factor;
    };
    // The fixed levels in the zoom choice, smallest picture first; Fit follows them.
    static const std::vector<Level>& levels();
    static int fitIndex() { return static_cast<int>(levels().size()); }
    static const char* fitLabel() { return "Fit"; }
    // From this zoom on (picture pixels per screen pixel, 1600%) a pixel is large enough to
    // carry its values as text.
    static constexpr float VALUES_SHOWN_FROM = 1.0f / 16.0f;

    // What is shown for one picture in one view.
    struct Layout {
        int width = 0;  // shown size in screen pixels
        int height = 0;
        bool area_average = false;  // made by toScaledDisplayImage (else toDisplayImage(factor))
        float factor = 1.0f;        // toDisplayImage's zoom when not area-averaged
        double scale_x = 1.0;       // picture pixels per screen pixel
        double scale_y = 1.0;
    };

    ViewZoom() = default;
    static ViewZoom fixed(float factor);
    static ViewZoom fit();

    bool isFit() const { return fit_; }
    float factor() const { return factor_; }
    // The item of the zoom choice: a level's index, or fitIndex().
    int choiceIndex() const;
    // The zoom of a choice item; nothing for an index out of range.
    static std::optional<ViewZoom> ofChoice(int index);

    Layout layoutFor(int picture_width, int picture_height, int view_width, int view_height) const;
    // The picture pixel shown at screen pixel (sx, sy) of the shown picture: the one a
    // magnified pixel repeats, or the one under the centre of a reduced pixel.
    static void picturePixel(const Layout& layout, int sx, int sy, int& px, int& py);

    // The next fixed level showing the picture larger (in) or smaller than `scale` picture
    // pixels per screen pixel; nothing past the last.
    static std::optional<ViewZoom> stepFrom(double scale, bool zoom_in);

    bool operator==(const ViewZoom& other) const { return fit_ == other.fit_ && factor_ == other.factor_; }
    bool operator!=(const ViewZoom& other) const { return !(*this == other); }

private:
    bool fit_ = false;
    float factor_ = 1.0f;
};

}  // namespace pellax

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "colour/colour_settings.h"
#include "compare/difference_image.h"
#include "core/image.h"
#include "core/named_values.h"
#include "core/pixel_region.h"
#include "display/channel_view.h"
#include "display/false_colour.h"

namespace pellax {

class OpenPictures;
struct OpenPicture;

// What the view shows of the open pictures: the shown picture, the reference, a difference
// picture of the two or a split of them.
enum class ViewMode {
    Picture,
    Reference,
    SignedDifference,
    AbsoluteDifference,
    SquaredDifference,
    RelativeDifference,
    Split
};

// The modes by name: key and label (as the View menu lists them, in this order).
const std::vector<NamedValue<ViewMode>>& viewModeNames();
// The difference picture a mode shows, if it shows one.
std::optional<DifferenceMode> differenceOfMode(ViewMode mode);

// The picture the canvas shows: a result kept elsewhere (`kept`), or one made for the view;
// and the output space its values are encoded for.
struct CanvasPicture {
    const Image* kept = nullptr;
    Image made;
    OutputSpace space = OutputSpace::Untagged;
    const Image& picture() const { return kept ? *kept : made; }
    bool empty() const { return picture().numPixels() == 0; }
};

// What the view shows, decided without a window: the mode, the channel, the heat map, and the
// metrics of the shown picture against the reference. The frame asks it what to put on the
// canvas and shows the mode it says; a mode the pictures open cannot show is refused (or, when
// the pictures change under it, given up) with the reason.
class ViewModel {
public:
    ViewMode mode() const { return mode_; }
    ShownChannel channel() const { return channel_; }
    bool heatMap() const { return heat_map_; }

    // Takes `mode` when the open pictures can show it and returns ""; otherwise keeps the
    // mode there was and returns why not.
    std::string chooseMode(ViewMode mode, const OpenPictures& pictures);
    // Why `mode` cannot be shown with these pictures ("" when it can).
    std::string whyNot(ViewMode mode, const OpenPictures& pictures);
    // After the pictures changed (another one shown, the reference marked or closed, a file
    // read again): a mode they can no longer show goes back to Picture, and the reason is
    // returned ("" when the mode stays).
    std::string reconcile(const OpenPictures& pictures);
    // One channel alone; the channel shown again shows all.
    void toggleChannel(ShownChannel channel);
    void toggleHeatMap() { heat_map_ = !heat_map_; }
    // Where the split's divider is, as a share of the view's width (0 its left edge, 1 its
    // right); kept while other modes are shown.
    double splitPosition() const { return split_position_; }
    void moveSplit(double position);

    // Whether the canvas shows the shown picture's own result, which a pass changes (not the
    // heat map, the reference or a difference picture).
    bool showsResult() const;
    // What the canvas shows now (empty when there is nothing to show yet): the shown
    // picture's result, the reference's or their difference picture, in the channel chosen;
    // or the heat map of the shown picture's source.
    CanvasPicture canvas(const OpenPictures& pictures);
    // The picture right of the split's divider (null when the view is not split), and the
    // output space it is encoded for.
    const Image* splitPicture(const OpenPictures& pictures) const;
    OutputSpace splitSpace(const OpenPictures& pictures) const;
    // The heat map's legend, while it is shown.
    std::optional<FalseColourScale> legend(const OpenPictures& pictures) const;
    // `picture` (display values) as the channel choice shows it.
    Image inChannel(const Image& picture) const;

    // The metrics of the shown picture against the reference for the info panel: the whole
    // pair, and `visible` (output pixels of the shown picture) when given; nothing without a
    // reference. The whole pair is measured again only when either file was read again.
    std::vector<std::string> comparisonLines(const OpenPictures& pictures, std::optional<PixelRegion> visible);

private:
    // The values a pair is compared by: as stored when both files have the same supersample
    // factor, else each averaged to its output size (`averaged`).
    struct Pair {
        std::uint64_t shown = 0;
        std::uint64_t reference = 0;
        bool comparable = false;
        std::string mismatch;  // why not, when not comparable
        std::vector<std::string> lines;
        bool averaged = false;
        Image picture_values;
        Image reference_values;
    };
    // The pair of the shown picture and the reference, measured whole (null without both).
    const Pair* pair(const OpenPictures& pictures);
    const Image& pictureValues(const OpenPicture& shown) const;
    const Image& referenceValues(const OpenPicture& reference) const;

    ViewMode mode_ = ViewMode::Picture;
    ShownChannel channel_ = ShownChannel::All;
    bool heat_map_ = false;
    double split_position_ = 0.5;
    std::optional<Pair> pair_;
};

}  // namespace pellax

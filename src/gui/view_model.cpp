/*
 * Decides what the canvas and info panel show from the open pictures and the view's mode, channel
 * and heat-map switch. `whyNot` is the one gate for modes: `chooseMode` and `reconcile` both rely
 * on it, and it may measure the pair. `pair` caches one comparison of the shown picture against
 * the reference, keyed by their reading numbers. `canvas`, `pictureValues`, `referenceValues` and
 * `comparisonLines` then read from that cache, so `pair` must have run for the same pictures
 * before the cached values are used.
 */
#include "gui/view_model.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>

#include "compare/image_metrics.h"
#include "gui/open_pictures.h"

namespace pellax {

namespace {

// `whyNot` returns this for every mode that needs a reference whenever either the shown picture or
// the marked reference is missing.
const char* const NO_REFERENCE = "No reference yet: press M on the picture to compare with.";

std::string sizeText(int width, int height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// A linear search of the menu list; returns an empty label for a mode that is not listed.
std::string labelOf(ViewMode mode) {
    for (const NamedValue<ViewMode>& name : viewModeNames())
        if (name.value == mode)
            return name.label;
    return std::string();
}

// Every mode except Picture needs both a shown picture and a marked reference before anything else
// is checked.
bool needsReference(ViewMode mode) {
    return mode != ViewMode::Picture;
}

// Null when no picture is current, so callers test the pointer before using it.
const OpenPicture* shownOf(const OpenPictures& pictures) {
    const std::optional<std::size_t> current = pictures.current();
    return current ? &pictures.at(*current) : nullptr;
}

// Null when no picture is marked as the reference.
const OpenPicture* referenceOf(const OpenPictures& pictures) {
    const std::optional<std::size_t> marked = pictures.reference();
    return marked ? &pictures.at(*marked) : nullptr;
}

}  // namespace

// Built once, on the first call, as a static local. The order is picture, reference, the four
// difference modes in the order below, then split.
const std::vector<NamedValue<ViewMode>>& viewModeNames() {
    // The difference modes take their labels from the comparison's own names.
    static const std::vector<NamedValue<ViewMode>> NAMES = [] {
        std::vector<NamedValue<ViewMode>> names = {{ViewMode::Picture, "picture", "Current picture"},
                                                   {ViewMode::Reference, "reference", "Reference"}};
        const ViewMode differences[] = {ViewMode::SignedDifference, ViewMode::AbsoluteDifference,
                                        ViewMode::SquaredDifference, ViewMode::RelativeDifference};
        // Each difference mode gets one entry for every comparison name whose value matches it;
        // the dereference cannot fail, because each of these four modes maps to a difference.
        for (const ViewMode mode : differences)
            for (const NamedValue<DifferenceMode>& name : differenceModeNames())
                if (name.value == *differenceOfMode(mode))
                    names.push_back({mode, name.key, name.label});
        names.push_back({ViewMode::Split, "split", "Split with the Reference"});
        return names;
    }();
    return NAMES;
}

std::optional<DifferenceMode> differenceOfMode(ViewMode mode) {
    switch (mode) {
    case ViewMode::SignedDifference:
        return DifferenceMode::Signed;
    case ViewMode::AbsoluteDifference:
        return DifferenceMode::Absolute;
    case ViewMode::SquaredDifference:
        return DifferenceMode::Squared;
    case ViewMode::RelativeDifference:
        return DifferenceMode::Relative;
    default:
        return std::nullopt;
    }
}

// Checks run in order: Picture is always allowed, then both pictures must exist, then Reference
// needs nothing more. Split checks the output sizes, and the difference modes take the mismatch
// the cached pair recorded.
std::string ViewModel::whyNot(ViewMode mode, const OpenPictures& pictures) {
    if (!needsReference(mode))
        return std::string();
    const OpenPicture* shown = shownOf(pictures);
    const OpenPicture* reference = referenceOf(pictures);
    if (!shown || !reference)
        return NO_REFERENCE;
    if (mode == ViewMode::Reference)
        return std::string();
    std::string mismatch;
    if (mode == ViewMode::Split) {
        // The two results side by side: the same output size.
        if (shown->info.width != reference->info.width || shown->info.height != reference->info.height)
            mismatch = "the pictures differ in size: " + sizeText(shown->info.width, shown->info.height) +
                       " against the reference's " + sizeText(reference->info.width, reference->info.height);
    } else if (const Pair* measured = pair(pictures); measured && !measured->comparable) {
        mismatch = measured->mismatch;
    }
    if (mismatch.empty())
        return std::string();
    // Example: an 800 x 600 picture against a 640 x 480 reference in Split gives "Cannot show the
    // split with the Reference: the pictures differ in size: 800 x 600 against the reference's 640
    // x 480."
    std::string label = labelOf(mode);
    if (!label.empty())
        label[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(label[0])));
    return "Cannot show the " + label + ": " + mismatch + ".";
}

std::string ViewModel::chooseMode(ViewMode mode, const OpenPictures& pictures) {
    std::string why = whyNot(mode, pictures);
    if (why.empty())
        mode_ = mode;
    return why;
}

// The fallback is Picture, which `whyNot` always accepts, so after this call the mode can always
// be shown.
std::string ViewModel::reconcile(const OpenPictures& pictures) {
    std::string why = whyNot(mode_, pictures);
    if (!why.empty())
        mode_ = ViewMode::Picture;
    return why;
}

void ViewModel::toggleChannel(ShownChannel channel) {
    // Example: with Red shown, choosing Red again gives All, while choosing Green gives Green.
    channel_ = channel_ == channel ? ShownChannel::All : channel;
}

// Clamps the position to [0, 1]: 1.3 becomes 1.0, and -0.2 becomes 0.0.
void ViewModel::moveSplit(double position) {
    // NaN stays out as well.
    split_position_ = position >= 0.0 ? std::min(position, 1.0) : 0.0;
}

bool ViewModel::showsResult() const {
    return !heat_map_ && (mode_ == ViewMode::Picture || mode_ == ViewMode::Split);
}

Image ViewModel::inChannel(const Image& picture) const {
    Image shown = picture;
    showChannel(shown, channel_);
    return shown;
}

// The heat map wins over every mode. A difference needs a comparable pair; otherwise the shown
// picture's or the reference's result is used. With all channels shown, the result is pointed to
// rather than copied.
CanvasPicture ViewModel::canvas(const OpenPictures& pictures) {
    CanvasPicture canvas;
    const OpenPicture* shown = shownOf(pictures);
    if (!shown)
        return canvas;
    if (heat_map_) {
        // Of the picture's own source, whatever the mode.
        canvas.made = falseColourOfSource(shown->source, shown->supersample_factor, shown->info.white_luminance);
        return canvas;
    }
    const Image* kept = nullptr;
    const OpenPicture* reference = referenceOf(pictures);
    // `reference` is non-null here, because `pair` returns non-null only when both pictures exist.
    // The space stays Untagged for difference pictures.
    if (const std::optional<DifferenceMode> difference = differenceOfMode(mode_)) {
        const Pair* measured = pair(pictures);
        if (!measured || !measured->comparable)
            return canvas;
        canvas.made = differenceImage(pictureValues(*shown), referenceValues(*reference), *difference);
        if (channel_ != ShownChannel::All)
            showChannel(canvas.made, channel_);
        return canvas;
    }
    const OpenPicture* of = mode_ == ViewMode::Reference ? reference : shown;
    kept = of ? &of->result : nullptr;
    // A result with no pixels, not yet made by a pass, leaves the canvas empty.
    if (!kept || kept->numPixels() == 0)
        return canvas;
    canvas.space = of->result_settings.colour.output_space;
    if (channel_ == ShownChannel::All)
        canvas.kept = kept;
    else
        canvas.made = inChannel(*kept);
    return canvas;
}

// Null unless the view is in Split without the heat map and the reference already has a result.
const Image* ViewModel::splitPicture(const OpenPictures& pictures) const {
    if (heat_map_ || mode_ != ViewMode::Split)
        return nullptr;
    const OpenPicture* reference = referenceOf(pictures);
    return reference && reference->hasResult() ? &reference->result : nullptr;
}

OutputSpace ViewModel::splitSpace(const OpenPictures& pictures) const {
    // Goes through `splitPicture`, so the space is Untagged whenever there is no split picture.
    const OpenPicture* reference = splitPicture(pictures) ? referenceOf(pictures) : nullptr;
    return reference ? reference->result_settings.colour.output_space : OutputSpace::Untagged;
}

std::optional<FalseColourScale> ViewModel::legend(const OpenPictures& pictures) const {
    const OpenPicture* shown = shownOf(pictures);
    if (!heat_map_ || !shown)
        return std::nullopt;
    return falseColourScale(shown->info.white_luminance);
}

// Returns the averaged copy only when the cached pair averaged its values; otherwise it returns
// the stored values.
const Image& ViewModel::pictureValues(const OpenPicture& shown) const {
    return pair_ && pair_->averaged ? pair_->picture_values : shown.stored;
}

const Image& ViewModel::referenceValues(const OpenPicture& reference) const {
    return pair_ && pair_->averaged ? pair_->reference_values : reference.stored;
}

// The cache is reused while both reading numbers match. Showing another picture, or reading either
// file again, measures the pair anew.
const ViewModel::Pair* ViewModel::pair(const OpenPictures& pictures) {
    const OpenPicture* shown = shownOf(pictures);
    const OpenPicture* reference = referenceOf(pictures);
    if (!shown || !reference)
        return nullptr;
    if (pair_ && pair_->shown == shown->reading && pair_->reference == reference->reading)
        return &*pair_;
    Pair measured;
    measured.shown = shown->reading;
    measured.reference = reference->reading;
    // A supersampled render and a plain one are compared at the size both are shown at.
    measured.averaged = shown->supersample_factor != reference->supersample_factor;
    if (measured.averaged) {
        measured.picture_values = shown->stored;
        measured.picture_values.downsample(shown->supersample_factor);
        measured.reference_values = reference->stored;
        measured.reference_values.downsample(reference->supersample_factor);
    }
    const Image& a = measured.averaged ? measured.picture_values : shown->stored;
    const Image& b = measured.averaged ? measured.reference_values : reference->stored;
    // On a size mismatch the lines hold only the reason, and the averaged copies are emptied.
    // Callers check `comparable` before using the values.
    try {
        measured.lines = imageMetricsLines(imageMetrics(a, b));
        measured.comparable = true;
    } catch (const ImageSizeMismatch& e) {
        measured.mismatch = e.what();
        measured.lines = {measured.mismatch};
        measured.picture_values = Image();
        measured.reference_values = Image();
    }
    pair_ = std::move(measured);
    return &*pair_;
}

std::vector<std::string> ViewModel::comparisonLines(const OpenPictures& pictures, std::optional<PixelRegion> visible) {
    const Pair* measured = pair(pictures);
    if (!measured)
        return {};
    // Both pointers are non-null here, because `measured` exists only when both pictures exist.
    const OpenPicture& shown = *shownOf(pictures);
    const OpenPicture& reference = *referenceOf(pictures);
    std::vector<std::string> lines = {"compared with " + std::filesystem::path(reference.path).filename().string() +
                                      ":"};
    lines.insert(lines.end(), measured->lines.begin(), measured->lines.end());
    if (measured->comparable && visible && visible->width > 0 && visible->height > 0 && shown.info.width > 0) {
        // The values compared cover each output pixel with k x k of theirs.
        const int k = std::max(1, pictureValues(shown).getWidth() / shown.info.width);
        const PixelRegion region{visible->x * k, visible->y * k, visible->width * k, visible->height * k};
        lines.push_back("visible region:");
        for (const std::string& line :
             imageMetricsLines(imageMetrics(pictureValues(shown), referenceValues(reference), region)))
            lines.push_back(line);
    }
    return lines;
}

}  // namespace pellax

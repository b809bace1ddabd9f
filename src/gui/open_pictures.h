#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/rgb_image.h"
#include "display/histogram.h"
#include "io/image_file_info.h"
#include "pipeline/picture_statistics.h"
#include "pipeline/processing_settings.h"

namespace pellax {

// One picture the viewer holds open: the file's source as read (XYZ after the input
// conversion), what its header says, its figures, and the last result made of it, which is
// shown again at once while the settings it was made with are still the controls'.
struct OpenPicture {
    std::string path;
    std::string layer;  // the file's layer shown ("" for its default)
    ImageFileInfo info;
    // The values as the file stores them (after the layer choice): what comparisons measure.
    Image stored;
    // A number of its own for each reading of the file: what is measured of `stored` holds
    // while it stays.
    std::uint64_t reading = 0;
    Image source;
    int supersample_factor = 1;
    SourceLuminance statistics;

    // The last result shown for it (empty before its first pass), with its histogram and the
    // settings it was made with; and a small copy for the list of pictures.
    Image result;
    ImageHistogram histogram;
    ProcessingSettings result_settings;
    RgbImage thumbnail;

    bool hasResult() const { return result.numPixels() != 0; }
    // Forgets the result (the source changed).
    void dropResult();
};

// The pictures open in the viewer, in the order they are listed, and which one is shown.
// Knows nothing of windows: the frame shows what it says.
class OpenPictures {
public:
    std::size_t size() const { return pictures_.size(); }
    bool empty() const { return pictures_.empty(); }
    // The picture shown; nothing when none is open.
    std::optional<std::size_t> current() const { return current_; }
    OpenPicture& at(std::size_t index) { return pictures_.at(index); }
    const OpenPicture& at(std::size_t index) const { return pictures_.at(index); }
    // The shown picture, or null.
    OpenPicture* shown() { return current_ ? &pictures_[*current_] : nullptr; }

    // Adds a picture at the end of the list and returns its index (it is not shown yet).
    std::size_t add(OpenPicture picture);
    // The index of the picture open from `path`, if any.
    std::optional<std::size_t> find(const std::string& path) const;
    // Shows picture `index` (ignored when out of range).
    void select(std::size_t index);
    // The picture after (or before) the shown one, going round at the ends; nothing when
    // fewer than two are open.
    std::optional<std::size_t> next() const;
    std::optional<std::size_t> previous() const;
    // Closes picture `index`. The shown one closed, the one that took its place in the list
    // is shown (the new last one when it was last); nothing when none is left. A closed
    // reference leaves none.
    void close(std::size_t index);

    // The picture others are compared with; nothing until one is marked.
    std::optional<std::size_t> reference() const { return reference_; }
    void markReference(std::size_t index);

private:
    std::vector<OpenPicture> pictures_;
    std::optional<std::size_t> current_;
    std::optional<std::size_t> reference_;
};

// The edge of the square a thumbnail fits in.
constexpr int THUMBNAIL_SIDE = 48;

// A thumbnail of a result: area-averaged to fit THUMBNAIL_SIDE with its aspect kept.
RgbImage thumbnailOf(const Image& result);

}  // namespace pellax

/*
 * Keeps the open pictures in one list, with two optional indices into it: the shown picture and
 * the reference. add only appends, so existing indices stay valid. close is where indices shift,
 * and it renumbers both. next and previous only compute an index; select shows it. thumbnailOf
 * shrinks a result for the list's rows.
 */
#include "gui/open_pictures.h"

#include <algorithm>
#include <utility>

#include "display/scaled_display_bytes.h"

namespace pellax {

void OpenPicture::dropResult() {
    result = Image();
    histogram = ImageHistogram();
    thumbnail = RgbImage();
}

// After push_back, size() - 1 is the new entry's index.
std::size_t OpenPictures::add(OpenPicture picture) {
    pictures_.push_back(std::move(picture));
    return pictures_.size() - 1;
}

std::optional<std::size_t> OpenPictures::find(const std::string& path) const {
    for (std::size_t i = 0; i < pictures_.size(); ++i) {
        if (pictures_[i].path == path)
            return i;
    }
    return std::nullopt;
}

void OpenPictures::select(std::size_t index) {
    if (index < pictures_.size())
        current_ = index;
}

std::optional<std::size_t> OpenPictures::next() const {
    if (!current_ || pictures_.size() < 2)
        return std::nullopt;
    // With three open and the third shown, (2 + 1) % 3 gives 0, which wraps round to the first.
    return (*current_ + 1) % pictures_.size();
}

std::optional<std::size_t> OpenPictures::previous() const {
    if (!current_ || pictures_.size() < 2)
        return std::nullopt;
    // Adding the size before subtracting 1 keeps the unsigned sum from going below zero. With the
    // first of three shown, (0 + 3 - 1) % 3 gives 2.
    return (*current_ + pictures_.size() - 1) % pictures_.size();
}

void OpenPictures::close(std::size_t index) {
    if (index >= pictures_.size())
        return;
    pictures_.erase(pictures_.begin() + static_cast<std::ptrdiff_t>(index));
    // The reference is renumbered before the empty check, so it is still cleared when the last
    // picture goes.
    if (reference_ && *reference_ == index)
        reference_.reset();
    else if (reference_ && index < *reference_)
        --*reference_;
    if (pictures_.empty()) {
        current_.reset();
        return;
    }
    // A picture before the shown one went: the shown one moved up. The shown one went: the
    // one after it (now at its index) is shown, or the new last one.
    if (current_ && index < *current_)
        --*current_;
    else if (current_ && index == *current_)
        current_ = std::min(index, pictures_.size() - 1);
}

void OpenPictures::markReference(std::size_t index) {
    if (index < pictures_.size())
        reference_ = index;
}

RgbImage thumbnailOf(const Image& result) {
    RgbImage thumbnail;
    const int width = result.getWidth();
    const int height = result.getHeight();
    if (width <= 0 || height <= 0)
        return thumbnail;
    // Capped at 1 so that small results are never enlarged. A 200x100 result gives min(0.24, 0.48)
    // = 0.24, so the thumbnail is 48x24.
    const double scale = std::min(
        1.0, std::min(static_cast<double>(THUMBNAIL_SIDE) / width, static_cast<double>(THUMBNAIL_SIDE) / height));
    // Keeps a thin picture at least one pixel across. 1000x10 gives a scale of 0.048, so 10 *
    // 0.048 truncates to 0 and is raised to 1.
    const int w = std::max(1, static_cast<int>(width * scale));
    const int h = std::max(1, static_cast<int>(height * scale));
    toScaledDisplayImage(result, w, h, thumbnail);
    return thumbnail;
}

}  // namespace pellax

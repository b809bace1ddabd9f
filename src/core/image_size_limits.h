#pragma once

#include <cstdint>
#include <string>

namespace pellax {

// The largest picture any reader accepts, checked from the header before the pixel array is
// allocated: at most 20000 stored pixels per side, and the array of three floats per pixel
// within a signed 32-bit byte count (the limit of the .omi header's size field).
constexpr std::int64_t MAX_IMAGE_SIDE = 20000;
constexpr std::int64_t BYTES_PER_STORED_PIXEL = 12;
constexpr std::int64_t MAX_IMAGE_DATA_BYTES = 2147483647;
constexpr std::int64_t MAX_IMAGE_PIXELS = MAX_IMAGE_DATA_BYTES / BYTES_PER_STORED_PIXEL;

// Samples per output pixel along each axis: at most this many (the .omi header's limit,
// and that of every way to give a factor).
constexpr int MAX_SUPERSAMPLE_FACTOR = 1000;

inline bool imageSizeAllowed(std::int64_t width, std::int64_t height) {
    return width >= 0 && height >= 0 && width <= MAX_IMAGE_SIDE && height <= MAX_IMAGE_SIDE &&
           width * height <= MAX_IMAGE_PIXELS;
}

// Why a picture of that size is refused, in the user's words.
inline std::string imageTooLargeText(std::int64_t width, std::int64_t height) {
    return "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, more than Pellax can hold (at most " + std::to_string(MAX_IMAGE_SIDE) + " per side and " +
           std::to_string(MAX_IMAGE_PIXELS) + " pixels)";
}

}  // namespace pellax

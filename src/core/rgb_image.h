#pragma once

#include <cstddef>
#include <vector>

namespace pellax {

// 8-bit RGB picture: width x height pixels of three bytes (red, green, blue), rows from the
// top, no alpha. The core's form of the toolkit image; the viewer wraps its bytes.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bytes;  // 3 * width * height

    // Recreates the buffer at the given size with every byte 0.
    void create(int w, int h) {
        width = w;
        height = h;
        bytes.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, 0);
    }
    unsigned char* pixel(int x, int y) {
        return bytes.data() +
               (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    }
    const unsigned char* pixel(int x, int y) const {
        return bytes.data() +
               (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    }
};

}  // namespace pellax

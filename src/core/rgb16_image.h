#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pellax {

// 16-bit RGB picture: width x height pixels of three values (red, green, blue), rows from
// the top, no alpha; the deep counterpart of RgbImage for 16-bit PNG files.
struct Rgb16Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> values;  // 3 * width * height

    // Recreates the buffer at the given size with every value 0.
    void create(int w, int h) {
        width = w;
        height = h;
        values.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, 0);
    }
    std::uint16_t* pixel(int x, int y) {
        return values.data() +
               (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    }
    const std::uint16_t* pixel(int x, int y) const {
        return values.data() +
               (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    }
};

}  // namespace pellax

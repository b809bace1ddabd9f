/*
 * Magnifies part of a picture by nearest neighbour, each output column and row showing source
 * pixel trunc(position x zoom) clamped to the picture; magnifiedSide gives the magnified length.
 */
#include "display/magnified_display_bytes.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "core/rgb_image.h"

namespace pellax {

namespace {

int sourceOf(int s, float zoom, int n) {
    const int p = magnifiedSource(s, zoom);
    // A product that rounds to n or more maps to the last pixel, n - 1.
    return p < n ? p : n - 1;
}

}  // namespace

int magnifiedSide(int n, float zoom) {
    if (n <= 0)
        return 0;
    const float v = static_cast<float>(n) * (1.0f / zoom);
    // The test fails for 2^31 and above and for NaN, so an infinite length from zoom 0 also throws
    // instead of converting out of range.
    if (!(v < 2147483648.0f))
        throw std::bad_alloc();
    return static_cast<int>(v);
}

void magnifyDisplayBytes(const RgbImage& picture, float zoom, int x, int y, int width, int height, unsigned char* out) {
    if (width <= 0 || height <= 0)
        return;
    const std::size_t line_length = static_cast<std::size_t>(width) * 3;
    if (zoom == 1.0f) {
        for (int row = 0; row < height; ++row)
            std::memcpy(out + static_cast<std::size_t>(row) * line_length, picture.pixel(x, y + row), line_length);
        return;
    }
    // Source column of every output column, computed once for all rows; rows that show the
    // same source row as the row above are copies of it.
    std::vector<int> source_x(static_cast<std::size_t>(width));
    for (int i = 0; i < width; ++i)
        source_x[static_cast<std::size_t>(i)] = sourceOf(x + i, zoom, picture.width);
    // -1 matches no source row, so row 0 is always built pixel by pixel; at zoom 0.25 rows 1..3
    // then show source row 0 as well and are copied from the line above.
    int previous_sy = -1;
    for (int row = 0; row < height; ++row) {
        unsigned char* line = out + static_cast<std::size_t>(row) * line_length;
        const int sy = sourceOf(y + row, zoom, picture.height);
        if (sy == previous_sy) {
            std::memcpy(line, line - line_length, line_length);
            continue;
        }
        previous_sy = sy;
        for (int i = 0; i < width; ++i) {
            const unsigned char* from = picture.pixel(source_x[static_cast<std::size_t>(i)], sy);
            line[3 * i] = from[0];
            line[3 * i + 1] = from[1];
            line[3 * i + 2] = from[2];
        }
    }
}

}  // namespace pellax

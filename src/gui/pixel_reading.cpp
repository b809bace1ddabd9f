/*
 * Turns one output pixel into numbers for display. inspectPixel averages the pixel's factor x
 * factor block of source samples and converts that mean to white-balanced RGB. pixelReadingText
 * formats the whole reading as one line, and pixelValueLines gives only the RGB. The source values
 * appear only when has_source is set, and inspectPixel sets it only when the block lies wholly
 * inside the source.
 */
#include "gui/pixel_reading.h"

#include <cstdio>

#include "colour/white_balance.h"
#include "core/image.h"

namespace pellax {

PixelReading inspectPixel(const Image& source, int factor, int x, int y, float white_x, float white_y,
                          const unsigned char shown[3]) {
    PixelReading reading;
    reading.x = x;
    reading.y = y;
    for (int c = 0; c < 3; ++c)
        reading.shown[c] = shown[c];
    // With factor 2 and a source 100 wide, x 49 reads columns 98-99 and passes, while x 50 fails
    // because 51 * 2 > 100. A failed reading keeps only the position and the shown bytes.
    if (factor < 1 || x < 0 || y < 0 || (x + 1) * factor > source.getWidth() || (y + 1) * factor > source.getHeight())
        return reading;

    // A sum over many samples: double precision.
    double sum[3] = {0.0, 0.0, 0.0};
    for (int j = 0; j < factor; ++j) {
        for (int i = 0; i < factor; ++i) {
            const Colour3f& sample = source.getPixel(x * factor + i, y * factor + j);
            sum[0] += sample.r;
            sum[1] += sample.g;
            sum[2] += sample.b;
        }
    }
    // With factor 3, each sum is divided by 9.
    const double count = static_cast<double>(factor) * static_cast<double>(factor);
    for (int c = 0; c < 3; ++c)
        reading.xyz[c] = sum[c] / count;

    // Each RGB component is one row of the combined white-balance matrix times the mean XYZ.
    // Negative results are clamped to 0.
    const Matrix3f& m = WhiteBalance(white_x, white_y).combined;
    for (int r = 0; r < 3; ++r) {
        const double v = m.m[r][0] * reading.xyz[0] + m.m[r][1] * reading.xyz[1] + m.m[r][2] * reading.xyz[2];
        reading.rgb[r] = v >= 0.0 ? v : 0.0;
    }
    reading.has_source = true;
    return reading;
}

std::string pixelReadingText(const PixelReading& reading) {
    char text[256];
    int n = std::snprintf(text, sizeof text, "x %d  y %d", reading.x, reading.y);
    // snprintf returns the length it wanted to write, so n at or above the buffer size means the
    // text was cut short. Each append runs only while the text so far fits, which keeps text + n
    // inside the buffer.
    if (reading.has_source && n > 0 && n < static_cast<int>(sizeof text)) {
        n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n),
                           "  XYZ %.4g %.4g %.4g  RGB %.4g %.4g %.4g", reading.xyz[0], reading.xyz[1], reading.xyz[2],
                           reading.rgb[0], reading.rgb[1], reading.rgb[2]);
    }
    if (n > 0 && n < static_cast<int>(sizeof text)) {
        std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "  8-bit %d %d %d", reading.shown[0],
                      reading.shown[1], reading.shown[2]);
    }
    return text;
}

std::vector<std::string> pixelValueLines(const PixelReading& reading) {
    std::vector<std::string> lines;
    if (!reading.has_source)
        return lines;
    // Gives three lines in the order of the rgb array.
    for (const double value : reading.rgb) {
        char text[32];
        std::snprintf(text, sizeof text, "%.4g", value);
        lines.emplace_back(text);
    }
    return lines;
}

}  // namespace pellax

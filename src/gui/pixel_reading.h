#pragma once

#include <string>
#include <vector>

namespace pellax {

class Image;

// What the viewer says about the output pixel under the pointer.
struct PixelReading {
    int x = 0;
    int y = 0;
    // The source value: the mean over the pixel's supersamples, as read from the file.
    bool has_source = false;
    double xyz[3] = {0.0, 0.0, 0.0};
    // That mean in linear RGB after the white balance (negative components 0, as the
    // processing makes them).
    double rgb[3] = {0.0, 0.0, 0.0};
    // The displayed 8-bit value at 100%.
    unsigned char shown[3] = {0, 0, 0};
};

// Reads output pixel (x, y) of `source` (XYZ at stored resolution, `factor` samples a side)
// with the white point (white_x, white_y). Without source samples for the pixel (another
// file's picture still shown) the reading has no source value.
PixelReading inspectPixel(const Image& source, int factor, int x, int y, float white_x, float white_y,
                          const unsigned char shown[3]);

// The reading as one line of the status bar.
std::string pixelReadingText(const PixelReading& reading);
// The white-balanced RGB of the reading, one value a line, as written over a magnified
// pixel (nothing without a source value).
std::vector<std::string> pixelValueLines(const PixelReading& reading);

}  // namespace pellax

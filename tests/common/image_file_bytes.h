#pragma once

// HDR files written byte by byte where the format is that simple: shared by the file-reader
// tests and the fuzzer's seed writer, which is built without the test framework and the core.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace pellax {

// A PFM file of `rgb` (three floats a pixel, rows top to bottom): "PF" (colour) or "Pf"
// (grey, from the red values), rows bottom to top, little- or big-endian floats.
inline std::vector<unsigned char> pfmBytes(int width, int height, const std::vector<float>& rgb, bool grey,
                                           bool big_endian) {
    const std::string header = std::string(grey ? "Pf" : "PF") + "\n" + std::to_string(width) + " " +
                               std::to_string(height) + "\n" + (big_endian ? "1.0" : "-1.0") + "\n";
    std::vector<unsigned char> bytes(header.begin(), header.end());
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const float* pixel = rgb.data() + 3 * (static_cast<std::size_t>(y) * width + x);
            for (int k = 0; k < (grey ? 1 : 3); ++k) {
                std::uint32_t u;
                std::memcpy(&u, &pixel[k], sizeof u);
                for (int b = 0; b < 4; ++b)
                    bytes.push_back(static_cast<unsigned char>(u >> (8 * (big_endian ? 3 - b : b))));
            }
        }
    }
    return bytes;
}

// A flat (not run-length encoded) Radiance file of two pixels: (128, 64, 32 | 129) is
// (1, 0.5, 0.25) and (200, 100, 0 | 130) is (3.125, 1.5625, 0).
inline std::vector<unsigned char> flatRadianceBytes() {
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n";
    std::vector<unsigned char> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), {128, 64, 32, 129, 200, 100, 0, 130});
    return bytes;
}

}  // namespace pellax

#pragma once

// HDR files written byte by byte where the format is that simple: shared by the file-reader
// tests and the fuzzer's seed writer, which is built without the test framework and the core.
#include <algorithm>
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

// A little-endian TIFF of float RGB in one strip whose directory claims `width` x `height`
// pixels, whatever `strip` holds; `compression` is TIFF's code (1 none, 8 Deflate, 50000
// Zstandard, ...). With `tiled`, the block is instead the one tile, its sides `width` and
// `height` rounded up to multiples of 16 as TIFF wants them.
inline std::vector<unsigned char> floatTiffBytes(std::uint32_t width, std::uint32_t height, std::uint16_t compression,
                                                 const std::vector<unsigned char>& strip, bool tiled = false) {
    std::vector<unsigned char> bytes = {'I', 'I', 42, 0, 0, 0, 0, 0};
    auto put = [&bytes](std::uint64_t value, int size) {
        for (int b = 0; b < size; ++b)
            bytes.push_back(static_cast<unsigned char>(value >> (8 * b)));
    };
    auto patch = [&bytes](std::size_t at, std::uint32_t value) {
        for (int b = 0; b < 4; ++b)
            bytes[at + static_cast<std::size_t>(b)] = static_cast<unsigned char>(value >> (8 * b));
    };
    const std::uint32_t strip_at = static_cast<std::uint32_t>(bytes.size());
    for (const unsigned char byte : strip)
        bytes.push_back(byte);
    // The three per-channel SHORTs of BitsPerSample (32) and SampleFormat (3: float).
    const std::uint32_t bits_at = static_cast<std::uint32_t>(bytes.size());
    put(32, 2), put(32, 2), put(32, 2);
    const std::uint32_t format_at = static_cast<std::uint32_t>(bytes.size());
    put(3, 2), put(3, 2), put(3, 2);
    patch(4, static_cast<std::uint32_t>(bytes.size()));
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    const std::uint16_t SHORT = 3, LONG = 4;
    const std::uint32_t block_bytes = static_cast<std::uint32_t>(strip.size());
    std::vector<Entry> entries = {
        {256, LONG, 1, width}, {257, LONG, 1, height}, {258, SHORT, 3, bits_at}, {259, SHORT, 1, compression},
        {262, SHORT, 1, 2},    {277, SHORT, 1, 3},     {284, SHORT, 1, 1},       {339, SHORT, 3, format_at},
    };
    const std::vector<Entry> block =
        tiled ? std::vector<Entry>{{322, LONG, 1, (width + 15) / 16 * 16},
                                   {323, LONG, 1, (height + 15) / 16 * 16},
                                   {324, LONG, 1, strip_at},
                                   {325, LONG, 1, block_bytes}}
              : std::vector<Entry>{{273, LONG, 1, strip_at}, {278, LONG, 1, height}, {279, LONG, 1, block_bytes}};
    entries.insert(entries.end(), block.begin(), block.end());
    // A directory's tags are in ascending order.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    put(entries.size(), 2);
    for (const Entry& e : entries) {
        put(e.tag, 2), put(e.type, 2), put(e.count, 4);
        put(e.value, e.type == SHORT && e.count == 1 ? 2 : 4);
        if (e.type == SHORT && e.count == 1)
            put(0, 2);
    }
    put(0, 4);  // no further directory
    return bytes;
}

}  // namespace pellax

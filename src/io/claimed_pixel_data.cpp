#include "io/claimed_pixel_data.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/image_size_limits.h"
#include "util/file_error.h"

namespace pellax {

namespace {

// Up to `count` bytes of the file from `offset`; fewer where it ends.
std::vector<unsigned char> bytesAt(const ImageFileSource& source, std::uint64_t offset, std::size_t count) {
    if (offset >= source.size)
        return {};
    std::vector<unsigned char> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(count, source.size - offset)));
    bytes.resize(readSourceBytes(source, offset, bytes.data(), bytes.size()));
    return bytes;
}

[[noreturn]] void refuse(ImageFileKind kind, double needed, std::size_t size) {
    throw FileError(std::string("the ") + imageFileKindName(kind) + " file is truncated: its header describes " +
                    std::to_string(static_cast<unsigned long long>(std::min(needed, 1.8e19))) +
                    " bytes of pixels, more than its " + std::to_string(size) + " bytes can hold");
}

void checkSize(double width, double height) {
    const auto side = [](double pixels) {
        return static_cast<std::int64_t>(std::min(pixels, 1e12));
    };
    if (!imageSizeAllowed(side(width), side(height)))
        throw FileError(imageTooLargeText(side(width), side(height)));
}

// PFM: "PF" (colour) or "Pf" (grey), the width, the height and the scale, then raw floats.
void checkPfm(const ImageFileSource& source) {
    const std::vector<unsigned char> head = bytesAt(source, 0, 256);
    std::istringstream in(std::string(head.begin(), head.end()));
    std::string magic;
    double width = 0.0, height = 0.0;
    if (!(in >> magic >> width >> height) || width < 1.0 || height < 1.0)
        return;  // the reader says what is wrong
    checkSize(width, height);
    const double channels = magic == "PF" ? 3.0 : 1.0;
    const double needed = width * height * channels * 4.0;
    if (needed > static_cast<double>(source.size))
        refuse(ImageFileKind::Pfm, needed, source.size);
}

// Radiance: header lines up to an empty one, the resolution line ("-Y 480 +X 640": scanlines
// of the second number's length), then the scanlines. A run-length encoded scanline (of 8 to
// 32767 pixels) starts with four bytes and holds each of its four components in runs of at
// most 127 values, two bytes a run; any other is 4 bytes a pixel.
void checkRadiance(const ImageFileSource& source) {
    const std::vector<unsigned char> head = bytesAt(source, 0, 65536);
    std::size_t at = 0;
    const auto nextLine = [&](std::string& line) {
        const auto end = std::find(head.begin() + static_cast<std::ptrdiff_t>(at), head.end(), '\n');
        if (end == head.end())
            return false;
        line.assign(head.begin() + static_cast<std::ptrdiff_t>(at), end);
        at = static_cast<std::size_t>(end - head.begin()) + 1;
        return true;
    };
    std::string line;
    while (nextLine(line) && !line.empty()) {
    }
    char axis_1[3] = {}, axis_2[3] = {};
    double count = 0.0, length = 0.0;
    if (!line.empty() || !nextLine(line) ||
        std::sscanf(line.c_str(), "%2s %lf %2s %lf", axis_1, &count, axis_2, &length) != 4 || count < 1.0 ||
        length < 1.0)
        return;  // the reader says what is wrong
    if (axis_1[1] == 'Y')
        checkSize(length, count);
    else
        checkSize(count, length);
    const double scanline = length >= 8.0 && length <= 32767.0 ? 4.0 + 8.0 * std::ceil(length / 127.0) : 4.0 * length;
    const double needed = scanline * count, held = static_cast<double>(source.size - std::min(source.size, at));
    if (needed > held)
        throw FileError("the Radiance HDR file is truncated: its header describes " +
                        std::to_string(static_cast<long long>(count)) + " scanlines of " +
                        std::to_string(static_cast<long long>(length)) + " pixels, at least " +
                        std::to_string(static_cast<long long>(needed)) + " bytes, more than its " +
                        std::to_string(static_cast<long long>(held)) + " bytes of pixels can hold");
}

// TIFF, classic or BigTIFF, from its first directory (the picture read).
class TiffDirectory {
public:
    explicit TiffDirectory(const ImageFileSource& source) : source_(source) {
        const std::vector<unsigned char> head = bytesAt(source, 0, 16);
        if (head.size() < 8)
            return;
        big_endian_ = head[0] == 'M';
        const std::uint64_t version = number(head.data() + 2, 2);
        big_tiff_ = version == 43;
        if (big_tiff_ && head.size() < 16)
            return;
        const std::uint64_t first = big_tiff_ ? number(head.data() + 8, 8) : number(head.data() + 4, 4);
        const std::size_t count_bytes = big_tiff_ ? 8 : 2, entry_bytes = big_tiff_ ? 20 : 12;
        const std::vector<unsigned char> count = bytesAt(source, first, count_bytes);
        if (count.size() < count_bytes)
            return;
        const std::uint64_t entries = std::min<std::uint64_t>(number(count.data(), count_bytes), 4096);
        const std::vector<unsigned char> table = bytesAt(source, first + count_bytes, entries * entry_bytes);
        for (std::size_t at = 0; at + entry_bytes <= table.size(); at += entry_bytes)
            read(table.data() + at);
        valid_ = true;
    }

    bool valid() const { return valid_; }

    // The first value of a tag; `otherwise` when the directory lacks it.
    double value(int tag, double otherwise) const {
        const auto found = first_values_.find(tag);
        return found == first_values_.end() ? otherwise : found->second;
    }

private:
    std::uint64_t number(const unsigned char* p, std::size_t bytes) const {
        std::uint64_t n = 0;
        for (std::size_t k = 0; k < bytes; ++k)
            n |= static_cast<std::uint64_t>(p[big_endian_ ? bytes - 1 - k : k]) << (8 * k);
        return n;
    }

    // A directory entry: tag, type, count, and the value itself when it fits in the entry,
    // else where it is. Only unsigned integer types matter here.
    void read(const unsigned char* entry) {
        const int tag = static_cast<int>(number(entry, 2));
        std::size_t size = 0;
        switch (number(entry + 2, 2)) {
        case 1:  // BYTE
            size = 1;
            break;
        case 3:  // SHORT
            size = 2;
            break;
        case 4:  // LONG
            size = 4;
            break;
        case 16:  // LONG8
            size = 8;
            break;
        default:
            return;
        }
        const std::size_t field = big_tiff_ ? 8 : 4;
        const std::uint64_t count = number(entry + 4, big_tiff_ ? 8 : 4);
        if (count == 0)
            return;
        const unsigned char* inline_value = entry + 4 + field;
        if (count * size <= field) {
            first_values_[tag] = static_cast<double>(number(inline_value, size));
            return;
        }
        const std::vector<unsigned char> elsewhere = bytesAt(source_, number(inline_value, field), size);
        if (elsewhere.size() == size)
            first_values_[tag] = static_cast<double>(number(elsewhere.data(), size));
    }

    const ImageFileSource& source_;
    bool big_endian_ = false;
    bool big_tiff_ = false;
    bool valid_ = false;
    std::map<int, double> first_values_;
};

// The most a byte of data decodes to with a TIFF compression whose bound is known, from the
// codec's format: none; PackBits (a run of 128 in two bytes); LZW (at most 5119 codes,
// each at least 9 bits, between two resets, the n-th giving at most n bytes: under 1750:1);
// Deflate (a match of 258 bytes in two bits at best: zlib's 1032:1); Zstandard (a block of
// at most 128 KiB in no fewer than four bytes). 0 for the rest (LZMA, LERC, ...).
}  // namespace

double largestTiffExpansion(int compression) {
    switch (compression) {
    case 1:
        return 1.0;
    case 32773:
        return 64.0;
    case 5:
        return 1750.0;
    case 8:
    case 32946:
        return 1032.0;
    case 50000:
        return 32768.0;
    default:
        return 0.0;
    }
}

namespace {

void checkTiff(const ImageFileSource& source) {
    enum Tag {
        WIDTH = 256,
        HEIGHT = 257,
        BITS_PER_SAMPLE = 258,
        COMPRESSION = 259,
        SAMPLES_PER_PIXEL = 277,
        ROWS_PER_STRIP = 278,
        TILE_WIDTH = 322,
        TILE_LENGTH = 323
    };
    const TiffDirectory directory(source);
    if (!directory.valid())
        return;
    const double width = directory.value(WIDTH, 0.0), height = directory.value(HEIGHT, 0.0);
    if (width < 1.0 || height < 1.0)
        return;
    checkSize(width, height);
    const int compression = static_cast<int>(directory.value(COMPRESSION, 1.0));
    const double bits = directory.value(BITS_PER_SAMPLE, 1.0) * directory.value(SAMPLES_PER_PIXEL, 1.0);
    // Tiles are stored whole, also where they reach past the picture.
    const double tile_width = directory.value(TILE_WIDTH, 0.0), tile_length = directory.value(TILE_LENGTH, 0.0);
    const bool tiled = tile_width >= 1.0 && tile_length >= 1.0;
    const double row_bytes = std::ceil(width * bits / 8.0);
    double needed = row_bytes * height;
    double block = row_bytes * std::min(height, std::max(1.0, directory.value(ROWS_PER_STRIP, height)));
    if (tiled) {
        needed =
            std::ceil(width / tile_width) * std::ceil(height / tile_length) * tile_width * tile_length * bits / 8.0;
        block = tile_width * tile_length * bits / 8.0;
    }
    const double expansion = largestTiffExpansion(compression);
    if (expansion == 0.0) {
        // The reader decodes the first block before the picture is allocated: only a block of
        // a bounded size, as nothing in the file bounds what it decodes to.
        if (block > static_cast<double>(MAX_UNBOUNDED_TIFF_BLOCK_BYTES))
            throw FileError("the TIFF file's blocks of pixels decode to " +
                            std::to_string(static_cast<unsigned long long>(std::min(block, 1.8e19))) +
                            " bytes each; with its compression (" + std::to_string(compression) +
                            "), whose output the file's length does not bound, Pellax reads blocks of at most " +
                            std::to_string(MAX_UNBOUNDED_TIFF_BLOCK_BYTES) + " bytes");
        return;
    }
    if (needed > expansion * static_cast<double>(source.size))
        refuse(ImageFileKind::Tiff, needed, source.size);
}

}  // namespace

void checkClaimedPixelData(const ImageFileSource& source, ImageFileKind kind) {
    switch (kind) {
    case ImageFileKind::Pfm:
        checkPfm(source);
        break;
    case ImageFileKind::Tiff:
        checkTiff(source);
        break;
    case ImageFileKind::RadianceHdr:
        checkRadiance(source);
        break;
    default:
        break;
    }
}

}  // namespace pellax

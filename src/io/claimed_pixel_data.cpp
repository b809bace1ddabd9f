#include "io/claimed_pixel_data.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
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
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, source.size - offset));
    if (source.in_memory)
        return std::vector<unsigned char>(source.bytes + offset, source.bytes + offset + count);
    std::vector<unsigned char> bytes(count);
    std::ifstream in(source.name, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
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

// The most a byte of data decodes to with a TIFF compression whose bound is known: none;
// PackBits (a run of 128 in two bytes); LZW and Deflate (zlib's 1032:1; LZW's strings
// grow by one byte a code, about 1300:1 between resets), with room to spare. Other codecs
// (LZMA, Zstandard, ...) have no useful bound: their reader reads the first strip or tile
// before the picture is allocated.
double largestExpansion(int compression) {
    switch (compression) {
    case 1:
        return 1.0;
    case 32773:
        return 64.0;
    case 5:
    case 8:
    case 32946:
        return 4096.0;
    default:
        return 0.0;
    }
}

void checkTiff(const ImageFileSource& source) {
    enum Tag {
        WIDTH = 256,
        HEIGHT = 257,
        BITS_PER_SAMPLE = 258,
        COMPRESSION = 259,
        SAMPLES_PER_PIXEL = 277,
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
    const double expansion = largestExpansion(static_cast<int>(directory.value(COMPRESSION, 1.0)));
    if (expansion == 0.0)
        return;
    const double bits = directory.value(BITS_PER_SAMPLE, 1.0) * directory.value(SAMPLES_PER_PIXEL, 1.0);
    // Tiles are stored whole, also where they reach past the picture.
    const double tile_width = directory.value(TILE_WIDTH, 0.0), tile_length = directory.value(TILE_LENGTH, 0.0);
    double needed = std::ceil(width * bits / 8.0) * height;
    if (tile_width >= 1.0 && tile_length >= 1.0)
        needed =
            std::ceil(width / tile_width) * std::ceil(height / tile_length) * tile_width * tile_length * bits / 8.0;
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
    default:
        break;
    }
}

}  // namespace pellax

#include "io/exr/exr_header_scan.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "util/file_error.h"
#include "util/printable_text.h"

namespace pellax {

namespace {

// The file's bytes read in order, a block at a time; the values that are only skipped are
// never read.
class HeaderReader {
public:
    explicit HeaderReader(const ImageFileSource& source) : source_(source) {}

    std::uint64_t position() const { return position_; }
    std::uint64_t left() const { return source_.size > position_ ? source_.size - position_ : 0; }

    // The next `count` bytes; nullptr when the file ends before them.
    const unsigned char* peek(std::size_t count) {
        if (position_ < start_ || position_ + count > start_ + bytes_.size()) {
            if (count > left())
                return nullptr;
            start_ = position_;
            bytes_.resize(
                static_cast<std::size_t>(std::min<std::uint64_t>(left(), std::max<std::size_t>(count, 65536))));
            bytes_.resize(readSourceBytes(source_, start_, bytes_.data(), bytes_.size()));
            if (bytes_.size() < count)
                return nullptr;
        }
        return bytes_.data() + (position_ - start_);
    }
    void skip(std::uint64_t count) { position_ += count; }

    // A null-terminated name of 1 to `longest` characters (or the empty name that ends a
    // list); throws when it is longer or the file ends within it.
    std::string name(std::size_t longest, const char* what) {
        const unsigned char* at = peek(std::min<std::uint64_t>(left(), longest + 1));
        const std::size_t span = static_cast<std::size_t>(std::min<std::uint64_t>(left(), longest + 1));
        const unsigned char* end = at ? static_cast<const unsigned char*>(std::memchr(at, 0, span)) : nullptr;
        if (!end)
            throw FileError(std::string("the OpenEXR file's header is damaged: ") + what +
                            (span > longest ? " is longer than " + std::to_string(longest) + " characters"
                                            : " runs past the end of the file"));
        std::string text(reinterpret_cast<const char*>(at), static_cast<std::size_t>(end - at));
        skip(text.size() + 1);
        return text;
    }

    // A little-endian 32-bit integer; throws when the file ends within it.
    std::int32_t int32(const std::string& attribute) {
        const unsigned char* p = peek(4);
        if (!p)
            throw FileError("the OpenEXR file is truncated: it ends within the header, at the attribute '" +
                            printableName(attribute) + "'");
        std::uint32_t u = 0;
        for (int k = 0; k < 4; ++k)
            u |= static_cast<std::uint32_t>(p[k]) << (8 * k);
        skip(4);
        std::int32_t v;
        std::memcpy(&v, &u, sizeof v);
        return v;
    }

private:
    const ImageFileSource& source_;
    std::uint64_t position_ = 0;
    std::uint64_t start_ = 0;  // the file offset of bytes_[0]
    std::vector<unsigned char> bytes_;
};

// The sizes of the types whose values have one size (the C++ library reads that many bytes
// whatever the attribute's size says); -1 for the rest.
int fixedSize(const std::string& type) {
    static const struct {
        const char* type;
        int size;
    } SIZES[] = {{"box2i", 16},      {"box2f", 16},   {"chromaticities", 32},
                 {"compression", 1}, {"double", 8},   {"envmap", 1},
                 {"float", 4},       {"int", 4},      {"keycode", 28},
                 {"lineOrder", 1},   {"m33f", 36},    {"m33d", 72},
                 {"m44f", 64},       {"m44d", 128},   {"rational", 8},
                 {"tiledesc", 9},    {"timecode", 8}, {"v2i", 8},
                 {"v2f", 8},         {"v2d", 16},     {"v3i", 12},
                 {"v3f", 12},        {"v3d", 24},     {"deepImageState", 1}};
    for (const auto& entry : SIZES)
        if (type == entry.type)
            return entry.size;
    return -1;
}

[[noreturn]] void refuseValue(const std::string& name, const std::string& type, const std::string& why) {
    throw FileError("the OpenEXR file's header is damaged: its attribute '" + printableName(name) + "' (" +
                    printableName(type) + ") " + why);
}

std::uint32_t littleEndian32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The value of a type whose length is in its contents: those must end where its size does.
void checkContents(const std::string& name, const std::string& type, const unsigned char* value, std::size_t size,
                   std::size_t longest_name) {
    if (type == "chlist") {
        // Channels: a name, then type, linearity and reserved bytes and x and y sampling (16
        // bytes); an empty name ends the list.
        std::size_t at = 0;
        while (true) {
            const void* end = at < size ? std::memchr(value + at, 0, std::min(size - at, longest_name + 1)) : nullptr;
            if (!end)
                refuseValue(name, type, "does not fit its size");
            const std::size_t length = static_cast<std::size_t>(static_cast<const unsigned char*>(end) - (value + at));
            at += length + 1;
            if (length == 0)
                break;
            if (size - at < 16)
                refuseValue(name, type, "does not fit its size");
            at += 16;
        }
        if (at != size)
            refuseValue(name, type, "does not fill its size");
    } else if (type == "stringvector") {
        std::size_t at = 0;
        while (at < size) {
            if (size - at < 4)
                refuseValue(name, type, "does not fit its size");
            const std::uint32_t length = littleEndian32(value + at);
            at += 4;
            if (length > size - at)
                refuseValue(name, type, "holds a string longer than its size");
            at += length;
        }
    } else if (type == "preview") {
        if (size < 8)
            refuseValue(name, type, "does not fit its size");
        const std::uint64_t pixels =
            static_cast<std::uint64_t>(littleEndian32(value)) * static_cast<std::uint64_t>(littleEndian32(value + 4));
        if (8 + 4 * pixels != size)
            refuseValue(name, type, "describes a picture of another size than its own");
    }
}

}  // namespace

ExrHeaderLayout scanExrHeaders(const ImageFileSource& source) {
    HeaderReader in(source);
    const unsigned char* start = in.peek(8);
    static const unsigned char MAGIC[4] = {0x76, 0x2f, 0x31, 0x01};
    if (!start || std::memcmp(start, MAGIC, 4) != 0)
        return {};
    const std::uint32_t version = littleEndian32(start + 4);
    in.skip(8);
    const bool long_names = (version & 0x400u) != 0, multipart = (version & 0x1000u) != 0;
    const std::size_t longest = long_names ? 255 : 31;

    for (int part = 0;; ++part) {
        // A multi-part file's list of headers ends with an empty one.
        if (multipart && part > 0) {
            const unsigned char* next = in.peek(1);
            if (!next)
                throw FileError("the OpenEXR file is truncated: it ends within its headers");
            if (*next == 0) {
                in.skip(1);
                break;
            }
        }
        while (true) {
            const std::string name = in.name(longest, "an attribute's name");
            if (name.empty())
                break;
            const std::string type = in.name(longest, "an attribute's type name");
            if (type.empty())
                refuseValue(name, type, "has no type name");
            const std::int32_t size = in.int32(name);
            if (size < 0 || static_cast<std::uint64_t>(size) > in.left())
                refuseValue(name, type,
                            "says it holds " + std::to_string(size) + " bytes, and " + std::to_string(in.left()) +
                                " are left in the file");
            const int fixed = fixedSize(type);
            if (fixed >= 0 && size != fixed)
                refuseValue(
                    name, type,
                    "says it holds " + std::to_string(size) + " bytes, where its type has " + std::to_string(fixed));
            if (type == "chlist" || type == "stringvector" || type == "preview") {
                // The largest of these, a preview picture, is read only as far as its size.
                const unsigned char* value = in.peek(type == "preview" ? std::min<std::int32_t>(size, 8) : size);
                if (!value)
                    throw FileError("the OpenEXR file is truncated: it ends within the header");
                checkContents(name, type, value, static_cast<std::size_t>(size), longest);
            } else if (type == "floatvector" && size % 4 != 0) {
                refuseValue(name, type, "says it holds " + std::to_string(size) + " bytes, not a number of floats");
            }
            in.skip(static_cast<std::uint64_t>(size));
        }
        if (!multipart)
            break;
    }
    ExrHeaderLayout layout;
    layout.chunk_tables = in.position();
    return layout;
}

}  // namespace pellax

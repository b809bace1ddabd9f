/*
 * Serves OpenEXR's reads from the loader's source. Each read is first checked against the file's
 * size, then copied from a 65536-byte buffer that is refilled at the read position, or read
 * directly when it is at least that large. seekg only moves the position, so the buffer is reused
 * only while reads fall inside it.
 */
#include "io/exr/exr_file_stream.h"

#include <cstring>

#include <OpenEXR/Iex.h>

namespace pellax {

namespace {
constexpr std::size_t BUFFER_BYTES = 65536;
}

ExrFileStream::ExrFileStream(const ImageFileSource& source) : Imf::IStream(source.name.c_str()), source_(source) {}

bool ExrFileStream::read(char c[], int n) {
    // Testing position_ against the size first keeps size - position_ from wrapping after a seek
    // past the end.
    if (n < 0 || position_ > source_.size || static_cast<std::uint64_t>(n) > source_.size - position_)
        throw Iex::InputExc("Unexpected end of file.");
    const std::size_t count = static_cast<std::size_t>(n);
    if (position_ >= buffer_start_ && position_ + count <= buffer_start_ + buffer_.size()) {
        std::memcpy(c, buffer_.data() + (position_ - buffer_start_), count);
    } else if (count >= BUFFER_BYTES) {
        if (readSourceBytes(source_, position_, c, count) != count)
            throw Iex::InputExc("Unexpected end of file.");
    } else {
        buffer_start_ = position_;
        buffer_.resize(BUFFER_BYTES);
        buffer_.resize(readSourceBytes(source_, buffer_start_, buffer_.data(), buffer_.size()));
        if (buffer_.size() < count)
            throw Iex::InputExc("Unexpected end of file.");
        std::memcpy(c, buffer_.data(), count);
    }
    position_ += count;
    return position_ < source_.size;
}

}  // namespace pellax

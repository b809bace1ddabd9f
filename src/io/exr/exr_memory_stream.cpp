/*
 * Hands OpenEXR the in-memory bytes. Both the mapped read and the copying read go through take,
 * which checks the count against what is left and then advances the position, so a seek past the
 * end makes the next read throw.
 */
#include "io/exr/exr_memory_stream.h"

#include <cstring>

#include <OpenEXR/Iex.h>

namespace pellax {

ExrMemoryStream::ExrMemoryStream(const std::string& name, const unsigned char* bytes, std::size_t size)
    : Imf::IStream(name.c_str()), bytes_(bytes), size_(size) {}

const unsigned char* ExrMemoryStream::take(int n) {
    if (n < 0 || position_ > size_ || static_cast<std::uint64_t>(n) > size_ - position_)
        throw Iex::InputExc("Unexpected end of file.");
    const unsigned char* start = bytes_ + position_;
    position_ += static_cast<std::uint64_t>(n);
    return start;
}

char* ExrMemoryStream::readMemoryMapped(int n) {
    // The library only reads through the pointer.
    return const_cast<char*>(reinterpret_cast<const char*>(take(n)));
}

bool ExrMemoryStream::read(char c[], int n) {
    const unsigned char* start = take(n);
    if (n > 0)
        std::memcpy(c, start, static_cast<std::size_t>(n));
    // True while bytes remain after this read.
    return position_ < size_;
}

}  // namespace pellax

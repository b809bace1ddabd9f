#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "util/regular_file.h"

namespace pellax {

// Where a file reader finds the bytes it decodes: the file opened once as `fd` (see
// ReadOnlyFile), or the file's content already in memory. `name` names the file in messages.
struct ImageFileSource {
    std::string name;
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;  // length of the file or of the bytes
    bool in_memory = false;
    int fd = -1;
};

// Up to `count` bytes of the source from `offset` into `buffer`; fewer where it ends, and
// none when it cannot be read (the reader then finds the file short).
inline std::size_t readSourceBytes(const ImageFileSource& source, std::uint64_t offset, void* buffer,
                                   std::size_t count) {
    if (offset >= source.size)
        return 0;
    if (count > source.size - offset)
        count = static_cast<std::size_t>(source.size - offset);
    if (source.in_memory) {
        if (count > 0)
            std::memcpy(buffer, source.bytes + offset, count);
        return count;
    }
    const long long n = source.fd >= 0 ? readFileAt(source.fd, offset, buffer, count) : -1;
    return n < 0 ? 0 : static_cast<std::size_t>(n);
}

}  // namespace pellax

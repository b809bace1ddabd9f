#pragma once

#include <cstddef>
#include <string>

namespace pellax {

// Where a file reader finds the bytes it decodes: the file at `name`, or the file's content
// already in memory, which `name` then only names in messages.
struct ImageFileSource {
    std::string name;
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;  // length of the file or of the bytes
    bool in_memory = false;
};

}  // namespace pellax

#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pellax {

// Text a saved picture carries about how it was made (the look, the source file, the
// program version), as key and value pairs. Each picture format stores it its own way: PNG
// text chunks, a JPEG comment, EXR string attributes.
struct PictureMetadata {
    std::vector<std::pair<std::string, std::string>> entries;

    bool empty() const { return entries.empty(); }
};

}  // namespace pellax

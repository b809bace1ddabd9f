#pragma once

#include <string>
#include <utility>
#include <vector>

#include "colour/colour_space.h"

namespace pellax {

// Text a saved picture carries about how it was made (the look, the source file, the
// program version), as key and value pairs, and the colour space it is encoded in. Each
// picture format stores them its own way: PNG text chunks, a JPEG comment, EXR string
// attributes; an ICC profile (PNG iCCP, JPEG APP2), PNG cICP, EXR chromaticities. Without a
// colour tag a picture is written as it always was.
struct PictureMetadata {
    std::vector<std::pair<std::string, std::string>> entries;
    PictureColourTag colour;

    bool empty() const { return entries.empty(); }
};

}  // namespace pellax

#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "colour/rgb_to_xyz.h"

namespace pellax {

// The colour space a saved picture is tagged with.
struct PictureColourTag {
    std::vector<unsigned char> icc_profile;  // PNG iCCP, JPEG APP2; empty: none
    std::string icc_name;                    // the iCCP chunk's profile name
    // PNG cICP: colour primaries, transfer characteristics, matrix coefficients, full range
    // (ITU-T H.273); all zero: none.
    std::array<unsigned char, 4> cicp{};
    std::optional<RgbPrimaries> primaries;  // OpenEXR chromaticities; none: Rec. 709

    bool hasCicp() const { return cicp[0] != 0; }
};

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

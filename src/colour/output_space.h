#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "colour/colour_settings.h"
#include "colour/colour_space.h"

namespace pellax {

// The spaces --output-space and the viewer offer: "srgb", "display-p3", "rec2020".
const std::vector<OutputSpace>& taggedOutputSpaces();
const char* outputSpaceKey(OutputSpace space);    // "untagged" for Untagged
const char* outputSpaceLabel(OutputSpace space);  // "Display P3"
std::optional<OutputSpace> outputSpaceByKey(const std::string& key);
// "srgb, display-p3, rec2020", for help and messages.
std::string outputSpaceKeys();

// The primaries of the space (D65 white): Rec. 709 for Untagged and sRGB.
RgbPrimaries outputSpacePrimaries(OutputSpace space);

// The pipeline's XYZ -> the space's linear RGB, row by row: the matrix the white balance
// ends in. For Untagged and sRGB it is the program's own XYZ_TO_LINEAR_SRGB, so that those
// numbers stay as they were; wide spaces go through Rec. 709 colorimetrically, as the file
// readers do in the other direction.
struct XyzToRgbMatrix {
    float m[3][3];
};
XyzToRgbMatrix xyzToOutputRgb(OutputSpace space);

// The space's transfer: a linear value in [0, 1] to its encoded value. Untagged: the display
// gamma (a 1/2.2 power); sRGB and Display P3: the sRGB curve (IEC 61966-2-1); Rec. 2020: the
// inverse of the BT.1886 EOTF with a black of 0, a 1/2.4 power.
float encodeTransfer(OutputSpace space, float linear);
// In place for n values. Serial.
void encodeTransfer(OutputSpace space, float* values, std::size_t n);
// The other way, an encoded value in [0, 1] to its linear value, in double.
double decodeTransfer(OutputSpace space, double encoded);

// The ICC profile of a tagged space, built with LittleCMS: its primaries adapted to the
// profile connection space, its transfer as a curve, a description of its label. Made once
// per process; a fixed creation date keeps saved pictures byte for byte reproducible.
const std::vector<unsigned char>& outputSpaceIccProfile(OutputSpace space);

// The tag a picture in the space carries (empty for Untagged): the ICC profile, the cICP code
// points (ITU-T H.273) where one describes it exactly (sRGB and Display P3 with the sRGB
// transfer; no code point is the pure 2.4 power), and the primaries for OpenEXR.
PictureColourTag outputSpaceTag(OutputSpace space);

}  // namespace pellax

#pragma once

// The colour facts every layer above shares, in one place: primaries and white points, the
// code points that name them (ITU-T H.273), the tag a picture carries about its colour, and
// what a file says about the colour of its values. Transfer functions are in
// transfer_functions.h, the matrices between spaces in rgb_to_xyz.h and linear_srgb.h.
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace pellax {

// Chromaticity (x, y) of a primary or a white.
struct Chromaticity {
    double x;
    double y;
};

// The colour space of a linear RGB: its three primaries and its white.
struct RgbPrimaries {
    Chromaticity red;
    Chromaticity green;
    Chromaticity blue;
    Chromaticity white;
};

// CIE standard illuminant D65 as Rec. 709 and the other display standards state it.
constexpr Chromaticity D65_WHITE = {0.3127, 0.3290};

// Whether two whites are one as files state them (to three or four decimals, in half or
// single precision).
inline bool sameWhite(const Chromaticity& a, const Chromaticity& b) {
    constexpr double CLOSE = 5e-4;
    return a.x - b.x < CLOSE && b.x - a.x < CLOSE && a.y - b.y < CLOSE && b.y - a.y < CLOSE;
}

// Rec. 709 / sRGB (IEC 61966-2-1), the meaning of RGB in a file that does not say otherwise.
constexpr RgbPrimaries REC709_PRIMARIES = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, D65_WHITE};
// Display P3: the DCI-P3 primaries with a D65 white (SMPTE EG 432-1).
constexpr RgbPrimaries P3_PRIMARIES = {{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, D65_WHITE};
// Rec. 2020 (ITU-R BT.2020).
constexpr RgbPrimaries REC2020_PRIMARIES = {{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}, D65_WHITE};

// Coding-independent code points (ITU-T H.273), as PNG's cICP chunk holds them.
// H.273 Table 2: 1 BT.709, 12 SMPTE EG 432-1 (P3 D65).
constexpr unsigned char CICP_PRIMARIES_BT709 = 1;
constexpr unsigned char CICP_PRIMARIES_P3_D65 = 12;
// H.273 Table 3: 13 the sRGB curve (IEC 61966-2-1). The pure 2.4 power has no code point.
constexpr unsigned char CICP_TRANSFER_SRGB = 13;
// H.273 Table 4: 0 identity (RGB, no luma-chroma matrix).
constexpr unsigned char CICP_MATRIX_IDENTITY = 0;

// The colour space a saved picture is tagged with.
struct PictureColourTag {
    std::vector<unsigned char> icc_profile;  // PNG iCCP, JPEG APP2; empty: none
    std::string icc_name;                    // the iCCP chunk's profile name
    // PNG cICP: colour primaries, transfer characteristics, matrix coefficients, full range;
    // all zero: none.
    std::array<unsigned char, 4> cicp{};
    std::optional<RgbPrimaries> primaries;  // OpenEXR chromaticities; none: Rec. 709

    bool hasCicp() const { return cicp[0] != 0; }
};

// What a file says about the colour of its values: what colour management starts from.
struct SourceColour {
    bool cie_xyz = false;                   // the values are CIE XYZ (.omi renderings)
    std::optional<RgbPrimaries> primaries;  // RGB in these primaries; none: the file does not say
};

}  // namespace pellax

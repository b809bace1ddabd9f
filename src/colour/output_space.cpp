/*
 * Describes the tagged output spaces a saved picture can be encoded in: their keys and labels,
 * primaries, transfer curves, the pipeline-XYZ-to-RGB matrix, and the ICC profile and tag written
 * with the file. One table maps each space to its key and label. The matrix for a wide space is
 * the inverse of rgbToXyzMatrix, so writing in a space undoes what reading a file in those
 * primaries does. The ICC profiles are built once with LittleCMS and shared by every later call.
 */
#include "colour/output_space.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <lcms2.h>

#include "colour/linear_srgb.h"
#include "colour/matrix3.h"
#include "colour/rgb_to_xyz.h"
#include "colour/transfer_functions.h"

namespace pellax {

namespace {

struct SpaceRow {
    OutputSpace space;
    const char* key;
    const char* label;
};

// Searched by rowOf in order; Untagged must stay first because it is the fallback row.
const SpaceRow SPACES[] = {
    {OutputSpace::Untagged, "untagged", "Untagged (display gamma 2.2)"},
    {OutputSpace::Srgb, "srgb", "sRGB"},
    {OutputSpace::DisplayP3, "display-p3", "Display P3"},
    {OutputSpace::Rec2020, "rec2020", "Rec. 2020 (gamma 2.4)"},
};

const SpaceRow& rowOf(OutputSpace space) {
    for (const SpaceRow& row : SPACES) {
        if (row.space == space)
            return row;
    }
    // An OutputSpace value outside the table gets the Untagged row rather than a null key or
    // label.
    return SPACES[0];
}

struct ProfileDeleter {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};

std::vector<unsigned char> buildIccProfile(OutputSpace space) {
    const RgbPrimaries p = outputSpacePrimaries(space);
    const cmsCIExyY white = {p.white.x, p.white.y, 1.0};
    const cmsCIExyYTRIPLE primaries = {{p.red.x, p.red.y, 1.0}, {p.green.x, p.green.y, 1.0}, {p.blue.x, p.blue.y, 1.0}};
    cmsToneCurve* curve = nullptr;
    if (space == OutputSpace::Rec2020) {
        // A pure 2.4 power with no linear toe, matching bt1886Encode with a black of 0.
        curve = cmsBuildGamma(nullptr, 2.4);
    } else {
        // Type 4: Y = (aX + b)^g for X >= d, else cX.
        const cmsFloat64Number srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
        // The parameters give the sRGB decode: at X = 0.04045 both pieces give about 0.00313, so
        // the curve is continuous at d.
        curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
    }
    if (!curve)
        throw std::runtime_error("LittleCMS could not build a tone curve");
    // One curve serves all three channels, so it is freed once, after the profile is built.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    std::unique_ptr<void, ProfileDeleter> profile(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(curve);
    if (!profile)
        throw std::runtime_error("LittleCMS could not build the profile of " + std::string(outputSpaceLabel(space)));
    cmsSetProfileVersion(profile.get(), 4.3);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", outputSpaceLabel(space));
    cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    cmsMLU* copyright = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(copyright, "en", "US", "No copyright, use freely");
    cmsWriteTag(profile.get(), cmsSigCopyrightTag, copyright);
    cmsMLUfree(copyright);

    cmsUInt32Number size = 0;
    // The first call, with no buffer, only reports the size; the second writes into a buffer of
    // that size. The size is then trimmed to what was written.
    if (!cmsSaveProfileToMem(profile.get(), nullptr, &size))
        throw std::runtime_error("LittleCMS could not write a profile");
    std::vector<unsigned char> bytes(size);
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size))
        throw std::runtime_error("LittleCMS could not write a profile");
    bytes.resize(size);
    // The header's creation date (bytes 24 to 35, six big-endian 16-bit numbers) is the time
    // of building; a fixed one keeps the pictures reproducible.
    const unsigned short date[6] = {2026, 1, 1, 0, 0, 0};
    // This must run after saving, because saving writes the current time into the header.
    for (int k = 0; k < 6; ++k) {
        bytes[24 + 2 * k] = static_cast<unsigned char>(date[k] >> 8);
        bytes[25 + 2 * k] = static_cast<unsigned char>(date[k] & 0xFF);
    }
    return bytes;
}

}  // namespace

const std::vector<OutputSpace>& taggedOutputSpaces() {
    static const std::vector<OutputSpace> spaces = {OutputSpace::Srgb, OutputSpace::DisplayP3, OutputSpace::Rec2020};
    return spaces;
}

const char* outputSpaceKey(OutputSpace space) {
    return rowOf(space).key;
}

const char* outputSpaceLabel(OutputSpace space) {
    return rowOf(space).label;
}

std::optional<OutputSpace> outputSpaceByKey(const std::string& key) {
    // Only tagged spaces are searched, so "untagged" gives nullopt just like an unknown key.
    for (const OutputSpace space : taggedOutputSpaces()) {
        if (key == outputSpaceKey(space))
            return space;
    }
    return std::nullopt;
}

std::string outputSpaceKeys() {
    std::string text;
    for (const OutputSpace space : taggedOutputSpaces())
        text += (text.empty() ? "" : ", ") + std::string(outputSpaceKey(space));
    return text;
}

RgbPrimaries outputSpacePrimaries(OutputSpace space) {
    switch (space) {
    case OutputSpace::DisplayP3:
        return P3_PRIMARIES;
    case OutputSpace::Rec2020:
        return REC2020_PRIMARIES;
    case OutputSpace::Untagged:
    case OutputSpace::Srgb:
        break;
    }
    return REC709_PRIMARIES;
}

XyzToRgbMatrix xyzToOutputRgb(OutputSpace space) {
    XyzToRgbMatrix result;
    std::memcpy(result.m, XYZ_TO_LINEAR_SRGB, sizeof result.m);
    // These two spaces keep the program's own matrix exactly, with no round trip through an
    // inversion.
    if (space == OutputSpace::Untagged || space == OutputSpace::Srgb)
        return result;
    // The space's RGB -> pipeline XYZ (as a file in these primaries is read), inverted.
    const std::optional<RgbToXyzMatrix> to_xyz = rgbToXyzMatrix(outputSpacePrimaries(space));
    double forward[3][3], inverse[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            forward[i][j] = static_cast<double>(to_xyz->m[i][j]);
    invertMatrix3(forward, inverse);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            result.m[i][j] = static_cast<float>(inverse[i][j]);
    return result;
}

float encodeTransfer(OutputSpace space, float linear) {
    switch (space) {
    case OutputSpace::Untagged:
        return displayGamma(linear);
    case OutputSpace::Srgb:
    case OutputSpace::DisplayP3:
        return srgbEncode(linear);
    case OutputSpace::Rec2020:
        break;
    }
    return bt1886Encode(linear);
}

void encodeTransfer(OutputSpace space, float* values, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        values[i] = encodeTransfer(space, values[i]);
}

double decodeTransfer(OutputSpace space, double encoded) {
    switch (space) {
    case OutputSpace::Untagged:
        return displayGammaDecode(encoded);
    case OutputSpace::Srgb:
    case OutputSpace::DisplayP3:
        return srgbDecode(encoded);
    case OutputSpace::Rec2020:
        break;
    }
    return bt1886Decode(encoded);
}

const std::vector<unsigned char>& outputSpaceIccProfile(OutputSpace space) {
    static std::once_flag once;
    // Indexed by the enum's value. The Untagged slot is never filled, so it returns an empty
    // profile.
    static std::vector<unsigned char> profiles[4];
    // call_once builds all three profiles on the first call from any thread. Later calls from
    // other threads wait for it and then read the finished vectors.
    std::call_once(once, [] {
        for (const OutputSpace s : taggedOutputSpaces())
            profiles[static_cast<int>(s)] = buildIccProfile(s);
    });
    return profiles[static_cast<int>(space)];
}

PictureColourTag outputSpaceTag(OutputSpace space) {
    PictureColourTag tag;
    if (space == OutputSpace::Untagged)
        return tag;
    tag.icc_profile = outputSpaceIccProfile(space);
    tag.icc_name = outputSpaceLabel(space);
    // Rec. 2020 gets no code points because its pure 2.4 transfer has none. Its cicp stays all
    // zero and hasCicp() is false. The last code point, 1, marks full range.
    if (space == OutputSpace::Srgb)
        tag.cicp = {CICP_PRIMARIES_BT709, CICP_TRANSFER_SRGB, CICP_MATRIX_IDENTITY, 1};
    else if (space == OutputSpace::DisplayP3)
        tag.cicp = {CICP_PRIMARIES_P3_D65, CICP_TRANSFER_SRGB, CICP_MATRIX_IDENTITY, 1};
    tag.primaries = outputSpacePrimaries(space);
    return tag;
}

}  // namespace pellax

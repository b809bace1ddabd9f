#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "colour/rgb_to_xyz.h"

namespace pellax {

// How the code values of a coded picture (AVIF, HEIC, JPEG XL) turn into light: the
// transfer functions of ITU-R BT.2100 (PQ from SMPTE ST 2084, HLG), IEC 61966-2-1 (sRGB),
// ITU-R BT.709, and the colour code points of ITU-T H.273 that name them.

enum class CodedTransfer { Linear, Srgb, Bt709, Gamma22, Gamma28, Pq, Hlg };

// The luminance in cd/m² that a decoded picture's 1.0 stands for when its transfer is
// absolute (PQ) or made absolute (HLG): HDR reference white (ITU-R BT.2408).
constexpr double HDR_REFERENCE_WHITE = 203.0;
// The display peak HLG pictures are shown for (the OOTF's system gamma is 1.2 there).
constexpr double HLG_DISPLAY_PEAK = 1000.0;

// PQ EOTF: non-linear signal E' in [0, 1] -> display luminance in cd/m² (0 to 10000).
double pqToLuminance(double signal);
// HLG inverse OETF: E' in [0, 1] -> normalised scene light E in [0, 1].
double hlgToSceneLight(double signal);
// HLG OOTF for a display of HLG_DISPLAY_PEAK with zero black: scene light (R, G, B) in
// [0, 1] -> display light in cd/m², in place. Its luminance weights are BT.2100's.
void hlgSceneToDisplay(double rgb[3]);
// sRGB, BT.709 (the inverse OETF: scene light) and pure-gamma decodings: E' -> relative
// light, 1.0 for white. Negative and above-one signals are mirrored and extended.
double srgbToLinear(double signal);
double bt709ToLinear(double signal);

// One channel's signal -> the pipeline's value (1.0 diffuse white): relative light for
// SDR transfers, cd/m² / HDR_REFERENCE_WHITE for PQ, and for HLG the scene light of the
// inverse OETF (the OOTF, which mixes channels, follows by hlgSceneToDisplay and the
// division by HDR_REFERENCE_WHITE: see decodedHlgPixel).
double decodeTransfer(CodedTransfer transfer, double signal);
// A pixel of HLG signals -> the pipeline's values.
void decodedHlgPixel(double rgb[3]);

// The name `info` shows: "linear", "sRGB", "BT.709", "gamma 2.2", "gamma 2.8", "PQ", "HLG".
const char* codedTransferName(CodedTransfer transfer);

// H.273 transfer_characteristics -> the transfer; nothing for a code Pellax does not
// decode. 2 (unspecified) is taken as sRGB, as still pictures without a code are.
std::optional<CodedTransfer> transferOfCicp(int code);
// H.273 colour_primaries -> the primaries and their name; nothing for a reserved code.
// 2 (unspecified) is Rec. 709.
struct NamedPrimaries {
    RgbPrimaries primaries;
    const char* name;
};
std::optional<NamedPrimaries> primariesOfCicp(int code);

// Linear Rec. 709 (D65) RGB from pictures that carry an ICC profile: a LittleCMS transform
// from the profile to linear Rec. 709, relative colorimetric (the profile's white becomes
// D65). Thread-safe once made.
class IccToLinear {
public:
    // Throws std::runtime_error with a reason when the profile is not an RGB or grey
    // profile LittleCMS can use. `channels` 1 (grey) or 3 (RGB) float samples, in [0, 1].
    IccToLinear(const std::vector<std::uint8_t>& profile, int channels);
    ~IccToLinear();
    IccToLinear(const IccToLinear&) = delete;
    IccToLinear& operator=(const IccToLinear&) = delete;
    // `count` pixels of `channels` floats -> count RGB triplets.
    void apply(const float* in, float* out_rgb, std::size_t count) const;
    // The profile's description, as the profile gives it (not yet printable).
    const std::string& description() const { return description_; }

private:
    void* transform_ = nullptr;
    std::string description_;
};

}  // namespace pellax

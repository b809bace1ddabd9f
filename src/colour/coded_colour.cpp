// Transfer functions from ITU-R BT.2100-2 (Tables 4 and 5; PQ as in SMPTE ST 2084),
// IEC 61966-2-1 (sRGB) and ITU-R BT.709-6 (its OETF, inverted); reference white from
// ITU-R BT.2408; code points from ITU-T H.273 (Tables 2 and 3).
#include "colour/coded_colour.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <lcms2.h>

#include "colour/transfer_functions.h"

namespace pellax {

namespace {

// Odd extension: signals below zero decode to light below zero.
template <typename F>
double mirrored(double signal, F decode) {
    // For a negative signal the curve is applied to its magnitude and the sign restored, so -0.5
    // decodes to -decode(0.5) and the curve is odd about zero.
    return signal < 0.0 ? -decode(-signal) : decode(signal);
}

}  // namespace

double pqToLuminance(double signal) {
    constexpr double m1 = 2610.0 / 16384.0;
    constexpr double m2 = 2523.0 / 4096.0 * 128.0;
    constexpr double c1 = 3424.0 / 4096.0;
    constexpr double c2 = 2413.0 / 4096.0 * 32.0;
    constexpr double c3 = 2392.0 / 4096.0 * 32.0;
    // The negated test sends zero, negative signals and NaN to 0, so PQ, unlike the SDR curves, is
    // not mirrored; signals above 1 are clamped next, capping the result at 10000.
    if (!(signal > 0.0))
        return 0.0;
    const double p = std::pow(std::min(signal, 1.0), 1.0 / m2);
    // The max(…, 0) keeps the base of the outer pow from going negative for small p, where p - c1
    // would dip below zero.
    return 10000.0 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1.0 / m1);
}

double hlgToSceneLight(double signal) {
    constexpr double a = 0.17883277;
    constexpr double b = 1.0 - 4.0 * a;
    // Not constexpr because std::log is not; it makes both branches meet at 0.5: exp((0.5 - c)/a)
    // is 4a, plus b gives 1, and 1/12 equals 0.5²/3.
    const double c = 0.5 - a * std::log(4.0 * a);
    if (!(signal > 0.0))
        return 0.0;
    signal = std::min(signal, 1.0);
    return signal <= 0.5 ? signal * signal / 3.0 : (std::exp((signal - c) / a) + b) / 12.0;
}

void hlgSceneToDisplay(double rgb[3]) {
    // System gamma from the display peak: at 1000 cd/m² log10(1) is 0, so gamma is exactly 1.2.
    const double gamma = 1.2 + 0.42 * std::log10(HLG_DISPLAY_PEAK / 1000.0);
    const double ys = 0.2627 * rgb[0] + 0.6780 * rgb[1] + 0.0593 * rgb[2];
    // The same gain scales all three channels, keeping their ratios; zero or negative luminance
    // gives gain 0 (black) rather than a pow of a non-positive base. Scene white (1, 1, 1) has ys
    // 1, gain 1000, so it becomes 1000 cd/m² each.
    const double gain = ys > 0.0 ? HLG_DISPLAY_PEAK * std::pow(ys, gamma - 1.0) : 0.0;
    for (int c = 0; c < 3; ++c)
        rgb[c] *= gain;
}

double srgbToLinear(double signal) {
    return mirrored(signal, srgbDecode);
}

double bt709ToLinear(double signal) {
    return mirrored(signal,
                    [](double v) { return v < 4.5 * 0.018 ? v / 4.5 : std::pow((v + 0.099) / 1.099, 1.0 / 0.45); });
}

double decodeTransfer(CodedTransfer transfer, double signal) {
    switch (transfer) {
    case CodedTransfer::Linear:
        return signal;
    case CodedTransfer::Srgb:
        return srgbToLinear(signal);
    case CodedTransfer::Bt709:
        return bt709ToLinear(signal);
    case CodedTransfer::Gamma22:
        return mirrored(signal, [](double v) { return std::pow(v, 2.2); });
    case CodedTransfer::Gamma28:
        return mirrored(signal, [](double v) { return std::pow(v, 2.8); });
    case CodedTransfer::Pq:
        // A signal whose luminance is 203 cd/m² decodes to 1.0.
        return pqToLuminance(signal) / HDR_REFERENCE_WHITE;
    case CodedTransfer::Hlg:
        // Per channel only the inverse OETF is possible here; the OOTF needs all three channels
        // and is applied in decodedHlgPixel.
        return hlgToSceneLight(signal);
    }
    // Reached only for a value outside the enumerators, which passes through undecoded.
    return signal;
}

// Order matters: inverse OETF per channel, then the OOTF over the whole pixel, then scaling to
// reference white. HLG white (1, 1, 1) becomes 1.0 scene light, then 1000 cd/m², then about 4.93.
void decodedHlgPixel(double rgb[3]) {
    for (int c = 0; c < 3; ++c)
        rgb[c] = hlgToSceneLight(rgb[c]);
    hlgSceneToDisplay(rgb);
    for (int c = 0; c < 3; ++c)
        rgb[c] /= HDR_REFERENCE_WHITE;
}

const char* codedTransferName(CodedTransfer transfer) {
    switch (transfer) {
    case CodedTransfer::Linear:
        return "linear";
    case CodedTransfer::Srgb:
        return "sRGB";
    case CodedTransfer::Bt709:
        return "BT.709";
    case CodedTransfer::Gamma22:
        return "gamma 2.2";
    case CodedTransfer::Gamma28:
        return "gamma 2.8";
    case CodedTransfer::Pq:
        return "PQ";
    case CodedTransfer::Hlg:
        return "HLG";
    }
    // Returned for a value outside the enumerators.
    return "?";
}

std::optional<CodedTransfer> transferOfCicp(int code) {
    switch (code) {
    case 1:
    case 6:
    case 14:
    case 15:
        return CodedTransfer::Bt709;
    case 2:
    case 13:
        return CodedTransfer::Srgb;
    case 4:
        return CodedTransfer::Gamma22;
    case 5:
        return CodedTransfer::Gamma28;
    case 8:
        return CodedTransfer::Linear;
    case 16:
        return CodedTransfer::Pq;
    case 18:
        return CodedTransfer::Hlg;
    default:
        return std::nullopt;
    }
}

std::optional<NamedPrimaries> primariesOfCicp(int code) {
    constexpr Chromaticity d65 = D65_WHITE;
    constexpr Chromaticity illuminant_c = {0.310, 0.316};
    switch (code) {
    case 1:
    case 2:
        return NamedPrimaries{REC709_PRIMARIES, "BT.709"};
    case 4:
        return NamedPrimaries{{{0.67, 0.33}, {0.21, 0.71}, {0.14, 0.08}, illuminant_c}, "BT.470 M"};
    case 5:
        return NamedPrimaries{{{0.64, 0.33}, {0.29, 0.60}, {0.15, 0.06}, d65}, "BT.601 625"};
    case 6:
    case 7:
        return NamedPrimaries{{{0.630, 0.340}, {0.310, 0.595}, {0.155, 0.070}, d65}, "BT.601 525"};
    case 8:
        return NamedPrimaries{{{0.681, 0.319}, {0.243, 0.692}, {0.145, 0.049}, illuminant_c}, "generic film"};
    case 9:
        return NamedPrimaries{REC2020_PRIMARIES, "BT.2020"};
    case 10:
        return NamedPrimaries{{{1.0, 0.0}, {0.0, 1.0}, {0.0, 0.0}, {1.0 / 3.0, 1.0 / 3.0}}, "XYZ"};
    case 11:
        return NamedPrimaries{{{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, {0.314, 0.351}}, "DCI-P3"};
    case 12:
        return NamedPrimaries{P3_PRIMARIES, "Display P3"};
    case 22:
        return NamedPrimaries{{{0.630, 0.340}, {0.295, 0.605}, {0.155, 0.077}, d65}, "EBU 3213"};
    default:
        return std::nullopt;
    }
}

IccToLinear::IccToLinear(const std::vector<std::uint8_t>& profile, int channels) {
    cmsHPROFILE in = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    if (!in)
        throw std::runtime_error("its ICC profile cannot be read");
    // Zero-filled so the description stays empty when the profile has no readable description.
    char text[256] = {};
    if (cmsGetProfileInfoASCII(in, cmsInfoDescription, "en", "US", text, sizeof text))
        description_ = text;
    const cmsColorSpaceSignature space = cmsGetColorSpace(in);
    // The profile's colour space must match the sample layout: grey for one channel, RGB for
    // three.
    if ((channels == 3 && space != cmsSigRgbData) || (channels == 1 && space != cmsSigGrayData)) {
        cmsCloseProfile(in);
        throw std::runtime_error("its ICC profile is not for the picture's " +
                                 std::string(channels == 1 ? "grey" : "RGB") + " samples");
    }
    const RgbPrimaries& p = REC709_PRIMARIES;
    const cmsCIExyY white = {p.white.x, p.white.y, 1.0};
    const cmsCIExyYTRIPLE rec709 = {{p.red.x, p.red.y, 1.0}, {p.green.x, p.green.y, 1.0}, {p.blue.x, p.blue.y, 1.0}};
    // One gamma-1.0 curve serves all three channels, making the destination profile linear Rec.
    // 709; the curve is freed once the profile is built.
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE out = cmsCreateRGBProfile(&white, &rec709, curves);
    cmsFreeToneCurve(linear);
    if (out)
        transform_ = cmsCreateTransform(in, channels == 1 ? TYPE_GRAY_FLT : TYPE_RGB_FLT, out, TYPE_RGB_FLT,
                                        INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
    // Both profiles are closed once the transform exists; only the transform is kept and freed by
    // the destructor.
    cmsCloseProfile(in);
    if (out)
        cmsCloseProfile(out);
    if (!transform_)
        throw std::runtime_error("its ICC profile cannot be applied (LittleCMS makes no transform of it)");
}

IccToLinear::~IccToLinear() {
    if (transform_)
        cmsDeleteTransform(transform_);
}

void IccToLinear::apply(const float* in, float* out_rgb, std::size_t count) const {
    constexpr std::size_t CHUNK = 1 << 20;
    // The channel count is read back from the transform's input format, so it matches what the
    // constructor chose.
    const int channels = T_CHANNELS(cmsGetTransformInputFormat(transform_));
    // Work goes in chunks of 1,048,576 pixels so each count fits cmsUInt32Number; 3,000,000 pixels
    // run as 1,048,576, 1,048,576 and 902,848, with input offset done × channels and output offset
    // done × 3.
    for (std::size_t done = 0; done < count; done += CHUNK) {
        const std::size_t n = std::min(CHUNK, count - done);
        cmsDoTransform(transform_, in + done * static_cast<std::size_t>(channels), out_rgb + done * 3,
                       static_cast<cmsUInt32Number>(n));
    }
}

}  // namespace pellax

/*
 * Turns what the AVIF, HEIC and JPEG XL readers find in a file into the pipeline's terms.
 * cicpColour or iccColour builds a CodedColour, and describeCodedColour and codedToXyz report its
 * encoding and its matrix to XYZ. A CodedDecoder built on that colour turns interleaved integer or
 * float samples into scene-linear RGB and straight alpha. The decoder holds only a reference to
 * the CodedColour, so the colour must outlive it. For integer CICP samples the decoder builds a
 * code-to-value table once, then decodes rows in parallel, in blocks of 1024 pixels.
 */
#include "io/coded_picture.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/parallel_for.h"
#include "util/file_error.h"
#include "util/number_text.h"
#include "util/printable_text.h"

namespace pellax {

SourceBytes sourceBytes(const ImageFileSource& source, const std::string& kind) {
    SourceBytes bytes;
    // In memory, data borrows the source's bytes without copying them, so they stay valid only
    // while the source does, and owned stays empty.
    if (source.in_memory) {
        bytes.data = source.bytes;
        bytes.size = source.size;
        return bytes;
    }
    // From a descriptor the whole length is read into owned and data points into it, so a copy of
    // the returned SourceBytes still points into the original's buffer.
    bytes.owned.resize(source.size);
    if (readSourceBytes(source, 0, bytes.owned.data(), bytes.owned.size()) != bytes.owned.size())
        throw FileError("the " + kind + " file cannot be read: it is shorter than its length");
    bytes.data = bytes.owned.data();
    bytes.size = bytes.owned.size();
    return bytes;
}

CodedColour cicpColour(const std::string& kind, int primaries, int transfer, int matrix) {
    CodedColour colour;
    colour.cicp_primaries = primaries;
    colour.cicp_transfer = transfer;
    colour.cicp_matrix = matrix;
    // The transfer is checked before the primaries, so a file wrong in both is reported by its
    // transfer code; the matrix code is kept only for describeCodedColour.
    const std::optional<CodedTransfer> decoded = transferOfCicp(transfer);
    if (!decoded)
        throw FileError("the " + kind + " file's transfer characteristics (code " + std::to_string(transfer) +
                        ") are not one Pellax decodes (it decodes linear, sRGB, BT.709, gamma 2.2 and 2.8, PQ, HLG)");
    const std::optional<NamedPrimaries> named = primariesOfCicp(primaries);
    if (!named)
        throw FileError("the " + kind + " file's colour primaries (code " + std::to_string(primaries) +
                        ") name no colour space");
    colour.transfer = *decoded;
    colour.primaries = *named;
    return colour;
}

CodedColour iccColour(const std::string& kind, const std::vector<std::uint8_t>& profile, int channels) {
    CodedColour colour;
    colour.icc = true;
    try {
        colour.profile = std::make_shared<IccToLinear>(profile, channels);
    } catch (const std::runtime_error& e) {
        throw FileError("the " + kind + " file cannot be read: " + e.what());
    }
    // IccToLinear's output is already linear, so no transfer is applied after the profile.
    colour.transfer = CodedTransfer::Linear;
    return colour;
}

void describeCodedColour(const CodedColour& colour, int bit_depth, ImageFileInfo& info) {
    if (colour.icc) {
        info.colour_encoding = "ICC profile '" + printableName(colour.profile->description()) + "'";
        info.transfer = "from the ICC profile";
        info.primaries = "from the ICC profile";
    } else {
        info.colour_encoding = "CICP " + std::to_string(colour.cicp_primaries) + "/" +
                               std::to_string(colour.cicp_transfer) + "/" + std::to_string(colour.cicp_matrix);
        info.transfer = codedTransferName(colour.transfer);
        info.primaries = colour.primaries.name;
    }
    info.bit_depth = bit_depth;
    // Placed colorimetrically: RGB decoded through a profile is linear Rec. 709.
    info.chromaticities = colour.icc ? REC709_PRIMARIES : colour.primaries.primaries;
    info.default_white_x = static_cast<float>(info.chromaticities->white.x);
    info.default_white_y = static_cast<float>(info.chromaticities->white.y);
    // Only CICP PQ and HLG set a white luminance; ICC pictures and other transfers leave info's
    // value as it was.
    if (!colour.icc && (colour.transfer == CodedTransfer::Pq || colour.transfer == CodedTransfer::Hlg))
        info.white_luminance = HDR_REFERENCE_WHITE;
}

RgbToXyzMatrix codedToXyz(const CodedColour& colour) {
    // The primaries are chosen as in describeCodedColour, so the matrix matches the chromaticities
    // it reports.
    const std::optional<RgbToXyzMatrix> m = rgbToXyzMatrix(colour.icc ? REC709_PRIMARIES : colour.primaries.primaries);
    if (!m)
        throw FileError("the file's colour primaries describe no colour space");
    return *m;
}

double CodedDecoder::valueOf(double signal) const {
    // A power law mirrored about zero: -0.5 with exponent 2.2 gives about -0.218, so
    // extended-range negatives keep their sign.
    if (colour_.exponent > 0.0)
        return signal < 0.0 ? -std::pow(-signal, colour_.exponent) : std::pow(signal, colour_.exponent);
    // For HLG this stops at scene light, because the display step needs all three channels at
    // once; decodeRun applies it per pixel.
    return colour_.transfer == CodedTransfer::Hlg ? hlgToSceneLight(signal) : decodeTransfer(colour_.transfer, signal);
}

CodedDecoder::CodedDecoder(const CodedColour& colour, int max_code) : colour_(colour) {
    // No table is built for ICC colour, where the profile takes the raw signal, or for a max_code
    // of zero or less.
    if (max_code <= 0 || colour.icc)
        return;
    // One entry per code: max_code 1023 gives 1024 entries, and entry 512 holds valueOf(512 /
    // 1023).
    table_.resize(static_cast<std::size_t>(max_code) + 1);
    for (int code = 0; code <= max_code; ++code)
        table_[static_cast<std::size_t>(code)] = static_cast<float>(valueOf(static_cast<double>(code) / max_code));
}

void CodedDecoder::decodeRun(const CodedSamples& samples, const void* pixels, std::size_t count, Colour3f* dest,
                             float* alpha) const {
    const std::size_t channels = static_cast<std::size_t>(samples.channels);
    // With one or two channels, R, G and B all read channel 0; alpha, when present, is the last
    // channel.
    const bool grey = channels <= 2;
    const bool has_alpha = channels == 2 || channels == 4;
    const bool hlg = !colour_.icc && colour_.exponent <= 0.0 && colour_.transfer == CodedTransfer::Hlg;
    const auto* integers = samples.integers ? static_cast<const std::uint16_t*>(pixels) : nullptr;
    const auto* floats = samples.integers ? nullptr : static_cast<const float*>(pixels);
    // samples.max_code must not exceed the constructor's max_code, since codes are clamped to it
    // and then index table_.
    const float code_scale = 1.0f / static_cast<float>(samples.max_code);
    const std::size_t max_code = static_cast<std::size_t>(samples.max_code);
    // Signals as floats (decoded through the table, or kept for the profile) in a block.
    constexpr std::size_t BLOCK = 1024;
    float block[BLOCK * 3];
    float signals[BLOCK];
    for (std::size_t begin = 0; begin < count; begin += BLOCK) {
        const std::size_t n = std::min(BLOCK, count - begin);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t k = (begin + i) * channels;
            for (std::size_t c = 0; c < 3; ++c) {
                const std::size_t at = k + (grey ? 0 : c);
                float v;
                if (integers) {
                    // Clamping keeps a stray code inside the table: with max_code 1023, a stored
                    // 1100 reads entry 1023.
                    const std::size_t code = std::min<std::size_t>(integers[at], max_code);
                    v = colour_.icc ? static_cast<float>(code) * code_scale : table_[code];
                } else {
                    v = colour_.icc ? floats[at] : static_cast<float>(valueOf(floats[at]));
                }
                block[i * 3 + c] = v;
            }
            if (has_alpha && alpha) {
                const std::size_t at = k + channels - 1;
                // Alpha is not clamped: integer alpha is only scaled by 1 / max_code, and float
                // alpha is taken as it is.
                alpha[begin + i] = integers ? static_cast<float>(integers[at]) * code_scale : floats[at];
            }
        }
        if (colour_.icc) {
            // A grey profile takes one sample per pixel, so channel 0 is packed into signals and
            // the profile writes three floats back into block.
            if (grey) {
                for (std::size_t i = 0; i < n; ++i)
                    signals[i] = block[i * 3];
                colour_.profile->apply(signals, block, n);
            } else {
                colour_.profile->apply(block, block, n);
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            const float* p = &block[i * 3];
            // HLG scene light goes through hlgSceneToDisplay and is then divided by
            // HDR_REFERENCE_WHITE, so reference white becomes 1.0.
            if (hlg) {
                double rgb[3] = {p[0], p[1], p[2]};
                hlgSceneToDisplay(rgb);
                dest[begin + i] = Colour3f(static_cast<float>(rgb[0] / HDR_REFERENCE_WHITE),
                                           static_cast<float>(rgb[1] / HDR_REFERENCE_WHITE),
                                           static_cast<float>(rgb[2] / HDR_REFERENCE_WHITE));
            } else {
                dest[begin + i] = Colour3f(p[0], p[1], p[2]);
            }
        }
    }
}

void CodedDecoder::decodeRows(const CodedSamples& samples, int y0, int rows, Image& out,
                              std::vector<float>* alpha) const {
    const std::size_t width = static_cast<std::size_t>(out.getWidth());
    const std::size_t bytes = samples.integers ? sizeof(std::uint16_t) : sizeof(float);
    const void* base = samples.integers ? static_cast<const void*>(samples.integers) : samples.floats;
    // Each row r writes only its own row of out and of alpha, so rows can run on any thread
    // without overlapping.
    parallelForRows(rows, [&](int r) {
        const std::size_t y = static_cast<std::size_t>(y0 + r);
        // The samples begin at row y0: row r is r * row_stride samples in, of 2 or 4 bytes each,
        // and lands in row y0 + r of out.
        const auto* row =
            static_cast<const unsigned char*>(base) + static_cast<std::size_t>(r) * samples.row_stride * bytes;
        // alpha, when given, must hold at least (y0 + rows) * width floats, indexed like out.
        decodeRun(samples, row, width, out.data() + y * width, alpha ? alpha->data() + y * width : nullptr);
    });
}

}  // namespace pellax

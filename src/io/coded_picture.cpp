#include "io/coded_picture.h"

#include <algorithm>
#include <stdexcept>

#include "colour/linear_srgb.h"
#include "core/parallel_for.h"
#include "util/file_error.h"
#include "util/number_text.h"
#include "util/printable_text.h"

namespace pellax {

CodedColour cicpColour(const std::string& kind, int primaries, int transfer, int matrix) {
    CodedColour colour;
    colour.cicp_primaries = primaries;
    colour.cicp_transfer = transfer;
    colour.cicp_matrix = matrix;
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
    info.default_white_x = D65_WHITE_X;
    info.default_white_y = D65_WHITE_Y;
    info.has_chromaticities = true;
    if (!colour.icc && (colour.transfer == CodedTransfer::Pq || colour.transfer == CodedTransfer::Hlg))
        info.white_luminance = HDR_REFERENCE_WHITE;
}

RgbToXyzMatrix codedToXyz(const CodedColour& colour) {
    const std::optional<RgbToXyzMatrix> m = rgbToXyzMatrix(colour.icc ? REC709_PRIMARIES : colour.primaries.primaries);
    if (!m)
        throw FileError("the file's colour primaries describe no colour space");
    return *m;
}

CodedDecoder::CodedDecoder(const CodedColour& colour, int max_code) : colour_(colour) {
    if (max_code <= 0 || colour.icc)
        return;
    table_.resize(static_cast<std::size_t>(max_code) + 1);
    for (int code = 0; code <= max_code; ++code) {
        const double signal = static_cast<double>(code) / max_code;
        table_[static_cast<std::size_t>(code)] = static_cast<float>(
            colour.transfer == CodedTransfer::Hlg ? hlgToSceneLight(signal) : decodeTransfer(colour.transfer, signal));
    }
}

void CodedDecoder::decodeRows(const CodedSamples& samples, int y0, int rows, Image& out,
                              std::vector<float>* alpha) const {
    const int width = out.getWidth();
    const int channels = samples.channels;
    const bool grey = channels <= 2;
    const bool has_alpha = channels == 2 || channels == 4;
    const bool hlg = !colour_.icc && colour_.transfer == CodedTransfer::Hlg;
    const float alpha_scale = samples.integers ? 1.0f / static_cast<float>(samples.max_code) : 1.0f;
    parallelForRows(rows, [&](int r) {
        const std::size_t offset = static_cast<std::size_t>(r) * samples.row_stride;
        Colour3f* dest = out.data() + static_cast<std::size_t>(y0 + r) * static_cast<std::size_t>(width);
        // The signals of one row as floats in [0, 1] (or decoded through the table).
        std::vector<float> row(static_cast<std::size_t>(width) * 3);
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const std::size_t k = offset + static_cast<std::size_t>(x) * static_cast<std::size_t>(channels) +
                                      static_cast<std::size_t>(grey ? 0 : c);
                float v;
                if (samples.integers) {
                    const std::uint16_t code = std::min<std::uint16_t>(samples.integers[k],
                                                                       static_cast<std::uint16_t>(samples.max_code));
                    v = colour_.icc ? static_cast<float>(code) / static_cast<float>(samples.max_code) : table_[code];
                } else {
                    const float s = samples.floats[k];
                    v = colour_.icc ? s
                                    : static_cast<float>(hlg ? hlgToSceneLight(s) : decodeTransfer(colour_.transfer, s));
                }
                row[static_cast<std::size_t>(x) * 3 + static_cast<std::size_t>(c)] = v;
            }
            if (has_alpha && alpha) {
                const std::size_t k = offset + static_cast<std::size_t>(x) * static_cast<std::size_t>(channels) +
                                      static_cast<std::size_t>(channels - 1);
                (*alpha)[static_cast<std::size_t>(y0 + r) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x)] =
                    samples.integers ? static_cast<float>(samples.integers[k]) * alpha_scale : samples.floats[k];
            }
        }
        if (colour_.icc) {
            if (grey) {
                std::vector<float> g(static_cast<std::size_t>(width));
                for (int x = 0; x < width; ++x)
                    g[static_cast<std::size_t>(x)] = row[static_cast<std::size_t>(x) * 3];
                colour_.profile->apply(g.data(), row.data(), static_cast<std::size_t>(width));
            } else {
                colour_.profile->apply(row.data(), row.data(), static_cast<std::size_t>(width));
            }
        }
        for (int x = 0; x < width; ++x) {
            const float* p = &row[static_cast<std::size_t>(x) * 3];
            if (hlg) {
                double rgb[3] = {p[0], p[1], p[2]};
                hlgSceneToDisplay(rgb);
                dest[x] = Colour3f(static_cast<float>(rgb[0] / HDR_REFERENCE_WHITE),
                                   static_cast<float>(rgb[1] / HDR_REFERENCE_WHITE),
                                   static_cast<float>(rgb[2] / HDR_REFERENCE_WHITE));
            } else {
                dest[x] = Colour3f(p[0], p[1], p[2]);
            }
        }
    });
}

}  // namespace pellax

/*
 * Turns an ImageFileInfo into the "name: value" header lines the load log and the info command
 * print, one line per fact, leaving out any fact the file does not state. Names taken from the
 * file pass through printableName or printableText, and numbers through toString or shortestText.
 */
#include "io/image_file_info.h"

#include "core/pixel_value_limits.h"
#include "util/number_text.h"
#include "util/printable_text.h"

namespace pellax {

// Puts ", " before every item but the first, so { "a", "b" } gives "a, b" and an empty list gives
// "".
std::string listText(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + printableName(item);
    return text;
}

std::vector<std::string> imageFileInfoLines(const ImageFileInfo& info) {
    std::vector<std::string> lines;
    // For .omi files the size, supersample factor and sample count come first and the kind last;
    // every other kind starts with its kind.
    if (info.kind == ImageFileKind::Omi) {
        lines = {"width: " + toString(info.width), "height: " + toString(info.height),
                 "supersample_factor: " + toString(info.supersample_factor),
                 "num_samples: " + shortestText(info.num_samples), "kind: " + info.kindName()};
    } else {
        lines = {"kind: " + info.kindName(), "width: " + toString(info.width), "height: " + toString(info.height)};
    }
    lines.push_back("channels: " + printableText(info.channels));
    lines.push_back("channel_type: " + info.channel_type);
    lines.push_back("compression: " + info.compression);
    if (info.kind == ImageFileKind::OpenExr) {
        lines.push_back("layer: " + printableName(info.layer));
        lines.push_back("layers: " + listText(info.layers));
    }
    // The line is present only when the file states a white luminance.
    if (info.white_luminance)
        lines.push_back("white_luminance: " + shortestText(*info.white_luminance) + " cd/m²");
    // Only coded pictures fill colour_encoding, so its emptiness decides whether the three colour
    // lines appear.
    if (!info.colour_encoding.empty()) {
        lines.push_back("colour_encoding: " + printableText(info.colour_encoding));
        lines.push_back("transfer: " + printableText(info.transfer));
        lines.push_back("primaries: " + printableText(info.primaries));
    }
    // A bit depth of 0 means none was stated.
    if (info.bit_depth > 0)
        lines.push_back("bit_depth: " + toString(info.bit_depth));
    for (const std::string& note : info.notes)
        lines.push_back("note: " + printableText(note));
    // This stays 0 for info read from the header alone, so only a read of the pixels can add this
    // warning.
    if (info.non_finite_pixels > 0)
        lines.push_back("warning: " + nonFinitePixelsText(info.non_finite_pixels) +
                        " (NaN is shown black, infinity as the brightest value)");
    return lines;
}

}  // namespace pellax

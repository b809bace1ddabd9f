/*
 * Chooses which values a pass should leave for each kind of picture, and saves a result through
 * one of three routes: OpenEXR from scene-linear values, a 16-bit PNG from values after gamma, or
 * an 8-bit picture from values before or after gamma. writeResult throws for scene-linear values
 * outside OpenEXR, for OpenEXR from display values, and for 16 bits unless PNG after gamma.
 * SourceFiles records each source's device and inode once, when it is built, so that namedBy can
 * recognise the same file under another spelling; replacesSourceText words the refusal.
 */
#include "pipeline/picture_output.h"
#include "display/display_bytes.h"

#include <sys/stat.h>

#include <optional>
#include <stdexcept>

#include "core/image.h"
#include "core/rgb16_image.h"
#include "core/rgb_image.h"
#include "display/display_gamma.h"
#include "display/display_image16.h"
#include "io/picture/exr_writer.h"
#include "util/atomic_file.h"
#include "util/printable_text.h"

namespace pellax {

ResultValues resultValuesFor(PictureKind kind) {
    if (kind.format == PictureFormat::Exr)
        return ResultValues::SceneLinear;
    return kind.bit_depth == 16 ? ResultValues::GammaEncoded : ResultValues::ToneMapped;
}

void writeResult(const std::string& path, const Image& result, ResultValues values, PictureKind kind,
                 const PictureMetadata& metadata) {
    // Both mismatches throw here: an OpenEXR kind given display values, and scene-linear values
    // for any other format.
    if ((kind.format == PictureFormat::Exr) != (values == ResultValues::SceneLinear))
        throw std::invalid_argument("OpenEXR pictures, and only they, hold scene-linear values");
    if (kind.format == PictureFormat::Exr) {
        writeExrFile(path, result, metadata);
        return;
    }
    if (kind.bit_depth == 16) {
        if (kind.format != PictureFormat::Png || values != ResultValues::GammaEncoded)
            throw std::invalid_argument("16-bit pictures are PNG files made from values after gamma");
        Rgb16Image picture;
        toDisplayImage16(result, picture);
        writeFileAtomically(path, encodePng16(picture, metadata));
        return;
    }
    // The 8-bit route accepts both display value kinds, so a caller holding gamma-encoded values
    // need not convert them back.
    RgbImage picture;
    if (values == ResultValues::GammaEncoded) {
        toDisplayImage(result, picture, 1.0f);
    } else {
        // Values before gamma skip toDisplayImage: the bytes come straight from
        // gammaEncodeTo8Bits, which reads the pixels as one run of r, g, b floats starting at the
        // first pixel, width x height x 3 of them.
        picture.width = result.getWidth();
        picture.height = result.getHeight();
        picture.bytes.resize(result.numPixels() * 3);
        gammaEncodeTo8Bits(&result.data()->r, result.numPixels() * 3, picture.bytes.data());
    }
    writePicture(path, picture, kind.format, metadata);
}

namespace {

// A file's identity as its device and inode; nullopt when stat fails, as for a path to nothing.
std::optional<std::pair<std::uint64_t, std::uint64_t>> fileIdentity(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return std::make_pair(static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino));
}

}  // namespace

// Paths stat cannot reach are skipped; when two paths name one file, emplace keeps the first one
// given.
SourceFiles::SourceFiles(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (const auto identity = fileIdentity(path))
            files_.emplace(*identity, path);
    }
}

// Stats `path` afresh on each call; the pointer returned refers into files_ and lives as long as
// this object.
const std::string* SourceFiles::namedBy(const std::string& path) const {
    const auto identity = fileIdentity(path);
    if (!identity)
        return nullptr;
    const auto found = files_.find(*identity);
    return found == files_.end() ? nullptr : &found->second;
}

std::string replacesSourceText(const std::string& output, const std::string& source) {
    return "'" + printableName(output) + "' names the file '" + printableName(source) +
           "' the picture is made from; a picture never replaces its source (choose another name)";
}

}  // namespace pellax

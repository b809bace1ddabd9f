#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "io/picture/picture_metadata.h"
#include "io/picture/picture_writers.h"

namespace pellax {

class Image;

// What a pass's result holds: the effect chain's scene-linear values (for OpenEXR), or the
// tone-mapped, reduced picture before or after the display gamma.
enum class ResultValues { SceneLinear, ToneMapped, GammaEncoded };

// The kind of saved picture: its file format and, for PNG, 8 or 16 bits per channel.
struct PictureKind {
    PictureFormat format = PictureFormat::Png;
    int bit_depth = 8;
};

// The values a pass should leave for `kind` when nothing else needs them: scene-linear for
// OpenEXR; before gamma for 8 bits, whose bytes come from a table without a power per value;
// after gamma for 16 bits.
ResultValues resultValuesFor(PictureKind kind);

// Saves a pass's result as a picture, atomically (see AtomicFile), with the look in its
// metadata: every front end writes every kind through here. 8-bit PNG and JPEG bytes are
// trunc(displayGamma(v) x 255) clamped to 0..255 (NaN 0) whether `result` holds the values
// before or after gamma; 16-bit PNG values the same with 65535 (after gamma only); OpenEXR
// holds scene-linear values (see writeExrFile). Throws FileError; std::invalid_argument for
// values that do not make that kind.
void writeResult(const std::string& path, const Image& result, ResultValues values, PictureKind kind,
                 const PictureMetadata& metadata);

// The files pictures are made from, known by what they are rather than by how their paths
// are spelt: a symlink, "./", a hard link or another folder's ".." name the same file. A
// picture is never written over one of them (the atomic write would replace the source
// while it is read, and lose it).
class SourceFiles {
public:
    explicit SourceFiles(const std::vector<std::string>& paths);
    // The path of the file `path` names, as it was given, or null (a path to no file names
    // none).
    const std::string* namedBy(const std::string& path) const;

private:
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> files_;  // by device and inode
};

// Why a picture is not written to `output`: it names its source `source`.
std::string replacesSourceText(const std::string& output, const std::string& source);

}  // namespace pellax

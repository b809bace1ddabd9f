#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "colour/colour_settings.h"
#include "core/image.h"
#include "io/image_file_info.h"

namespace pellax {

class ColourManagement;

// What a front end reads of an HDR file, by one rule for all of them: the viewer, render and
// batch, info and compare.
struct SourceOptions {
    // The layer to read (ImageLoadOptions::layer); empty: the file's default.
    std::string layer;
    // Whether to read the pixels as the pipeline takes them (XYZ after the input conversion
    // of `colour`), and the values as the file stores them (what comparisons measure). With
    // neither only the header's facts are read.
    bool source = true;
    bool stored = false;
    // The colour management whose input conversion the source goes through.
    ColourSettings colour;
    // Samples per output pixel along each axis, for a render stored oversized; 0 takes the
    // file's own.
    int supersample_factor = 0;
};

// A file read for the pipeline.
struct Source {
    ImageFileInfo info;
    Image source;  // empty unless SourceOptions::source
    Image stored;  // empty unless SourceOptions::stored
    // The factor the passes reduce by: the one asked for, else the file's own (1 for kinds
    // other than .omi, and for a header that says 0).
    int supersample_factor = 1;
};

// Why a file could not be read, one cause each: the file (missing, unreadable, malformed, an
// unknown layer), its colour conversion (a config that cannot be read, or a name it does not
// have), or the memory its pixels need. what() is the whole one-line message, naming the
// file; reason() the part after "Error while trying to load image '<path>': ".
class SourceError : public std::runtime_error {
public:
    enum class Cause { File, ColourConfig, ColourName, OutOfMemory };
    SourceError(Cause cause, const std::string& path, const std::string& reason);
    Cause cause() const { return cause_; }
    const std::string& reason() const { return reason_; }

private:
    Cause cause_;
    std::string reason_;
};

// What is said of a file whose pixels do not fit in memory.
constexpr const char* SOURCE_OUT_OF_MEMORY_TEXT = "not enough memory for an image of this size";

// Reads `path` as `options` ask, converting with `colour` (whose config and processors it
// keeps). Throws SourceError, and nothing else for a file that cannot be read.
Source loadSource(const std::string& path, const SourceOptions& options, ColourManagement& colour);

}  // namespace pellax

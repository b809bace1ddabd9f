#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string_view>

#include "cli/commands.h"
#include "colour/colour_management.h"
#include "io/picture/picture_metadata_reader.h"
#include "pipeline/look.h"
#include "pipeline/source_file.h"
#include "util/file_error.h"
#include "util/printable_text.h"
#include "util/regular_file.h"

namespace pellax {

namespace {

// PNG and JPEG pictures, told by their first bytes (an OpenEXR file is an image to read).
// What is no regular file is left to the loader, which says what it is.
bool isPicture(const std::string& path) {
    unsigned char head[PICTURE_SIGNATURE_BYTES] = {};
    long long got = 0;
    try {
        const ReadOnlyFile file = ReadOnlyFile::open(path);
        got = std::max(0LL, readFileAt(file.descriptor(), 0, head, sizeof head));
    } catch (const FileError&) {
        return false;
    }
    const std::optional<PictureFormat> format = pictureFormatOfContent(head, static_cast<std::size_t>(got));
    return format == PictureFormat::Png || format == PictureFormat::Jpeg;
}

// The lines of a look stored in a picture, each made printable: the look is the file's own
// text, and is shown on as many lines as it has.
void printLook(const std::string& look, std::ostream& out) {
    std::size_t start = 0;
    while (start < look.size()) {
        std::size_t end = look.find('\n', start);
        if (end == std::string::npos)
            end = look.size();
        out << printableText(std::string_view(look).substr(start, end - start)) << "\n";
        start = end + 1;
    }
}

// How a saved picture was made: the source, the version and the look it carries. Returns
// whether it carries any of them.
bool printLookLines(const PictureMetadata& metadata, std::ostream& out) {
    bool any = false;
    for (const auto& [key, value] : metadata.entries) {
        if (key == SOURCE_METADATA_KEY) {
            out << "source: " << printableName(value) << "\n";
            any = true;
        } else if (key == VERSION_METADATA_KEY) {
            out << "made by: " << printableName(value) << "\n";
            any = true;
        }
    }
    for (const auto& [key, value] : metadata.entries) {
        if (key == LOOK_METADATA_KEY) {
            out << "look:\n";
            printLook(value, out);
            any = true;
        }
    }
    return any;
}

// What `info` prints, put together before anything is printed: a file that fails half way
// leaves stdout empty.
int describePicture(const std::string& input, std::ostream& out) {
    PictureMetadata metadata;
    try {
        metadata = readPictureMetadata(input);
    } catch (const FileError& e) {
        std::cerr << "Error: cannot read '" << printableText(input) << "': " << e.what() << "\n";
        return EXIT_FAILED;
    }
    if (!printLookLines(metadata, out)) {
        std::cerr << "Error: '" << printableText(input) << "' " << NO_LOOK_TEXT << "\n";
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

int describeImage(const std::string& input, std::ostream& out) {
    try {
        ColourManagement colour;
        SourceOptions facts;
        // The stored values are read too, to count the pixels that are NaN or infinite.
        facts.source = false;
        facts.stored = true;
        const ImageFileInfo info = loadSource(input, facts, colour).info;
        for (const std::string& line : imageFileInfoLines(info))
            out << line << "\n";
        // An OpenEXR file Pellax saved also says how it was made.
        if (info.kind == ImageFileKind::OpenExr)
            printLookLines(readPictureMetadata(input), out);
    } catch (const SourceError& e) {
        std::cerr << e.what() << "\n";
        return EXIT_FAILED;
    } catch (const FileError& e) {
        std::cerr << loadErrorText(input, e.what()) << "\n";
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

// Prints the header lines of an image file, or the look a saved picture carries.
int runInfo(const std::string& input) {
    std::ostringstream out;
    const int status = isPicture(input) ? describePicture(input, out) : describeImage(input, out);
    if (status == EXIT_OK)
        std::cout << out.str();
    return status;
}

}  // namespace

Command addInfoCommand(CLI::App& app) {
    auto input = std::make_shared<std::string>();
    CLI::App* info = app.add_subcommand(
        "info",
        "Print what an HDR image's header says (kind, size, channels, type, compression, layers), or the "
        "look a picture saved by Pellax carries");
    info->add_option("input", *input,
                     "HDR image (.omi, OpenEXR, Radiance .hdr, PFM, float TIFF), or a picture saved by Pellax")
        ->required();
    return {info, [input] {
                return runInfo(*input);
            }};
}

}  // namespace pellax

#include <fstream>
#include <iostream>
#include <new>
#include <optional>

#include "cli/commands.h"
#include "util/file_error.h"
#include "io/image_file.h"
#include "io/picture/picture_metadata_reader.h"
#include "pipeline/look.h"

namespace pellax {

namespace {

// PNG and JPEG pictures, told by their first bytes (an OpenEXR file is an image to read).
bool isPicture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[PICTURE_SIGNATURE_BYTES] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const std::optional<PictureFormat> format = pictureFormatOfContent(head, static_cast<std::size_t>(in.gcount()));
    return format == PictureFormat::Png || format == PictureFormat::Jpeg;
}

// How a saved picture was made: the source, the version and the look it carries. Returns
// whether it carries any of them.
bool printLookLines(const PictureMetadata& metadata) {
    bool any = false;
    for (const auto& [key, value] : metadata.entries) {
        if (key == SOURCE_METADATA_KEY) {
            std::cout << "source: " << value << "\n";
            any = true;
        } else if (key == VERSION_METADATA_KEY) {
            std::cout << "made by: " << value << "\n";
            any = true;
        }
    }
    for (const auto& [key, value] : metadata.entries) {
        if (key == LOOK_METADATA_KEY) {
            std::cout << "look:\n" << value;
            any = true;
        }
    }
    return any;
}

int printPictureMetadata(const std::string& input) {
    PictureMetadata metadata;
    try {
        metadata = readPictureMetadata(input);
    } catch (const FileError& e) {
        std::cerr << "Error: cannot read '" << input << "': " << e.what() << "\n";
        return EXIT_FAILED;
    }
    if (!printLookLines(metadata)) {
        std::cerr << "Error: '" << input << "' " << NO_LOOK_TEXT << "\n";
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

}  // namespace

int runInfo(const std::string& input) {
    if (isPicture(input))
        return printPictureMetadata(input);
    try {
        const ImageFileInfo info = readImageFileInfo(input);
        for (const std::string& line : imageFileInfoLines(info))
            std::cout << line << "\n";
        // An OpenEXR file Pellax saved also says how it was made.
        if (info.kind == ImageFileKind::OpenExr)
            printLookLines(readPictureMetadata(input));
    } catch (const FileError& e) {
        std::cerr << loadErrorText(input, e.what()) << "\n";
        return EXIT_FAILED;
    } catch (const std::bad_alloc&) {
        std::cerr << loadErrorText(input, "not enough memory") << "\n";
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

}  // namespace pellax

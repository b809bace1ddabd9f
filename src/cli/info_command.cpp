#include <fstream>
#include <iostream>
#include <new>

#include "cli/commands.h"
#include "image/file_error.h"
#include "image/image_file.h"
#include "image/picture_metadata_reader.h"
#include "pipeline/look.h"

namespace pellax {

namespace {

// PNG and JPEG pictures are told by their first bytes.
bool isPicture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[4] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const bool png = head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G';
    const bool jpeg = head[0] == 0xFF && head[1] == 0xD8;
    return png || jpeg;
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
        std::cerr << "Error: '" << input << "' carries no look (it was not saved by Pellax)\n";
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

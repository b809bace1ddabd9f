/*
 * Collects the string-valued attributes of an OpenEXR file's header as name/value pairs, in the
 * header's iteration order. Any std::exception from the library becomes a FileError that names the
 * path.
 */
#include "image/exr_metadata_reader.h"

#include <exception>

#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfStringAttribute.h>

#include "image/exr_library.h"
#include "image/file_error.h"

namespace pellax {

PictureMetadata readExrStringAttributes(const std::string& path) {
    setUpOpenExrLibrary();
    PictureMetadata metadata;
    try {
        // Opening reads the header only; the pixels stay on the disk.
        Imf::InputFile file(path.c_str());
        const Imf::Header& header = file.header();
        for (Imf::Header::ConstIterator it = header.begin(); it != header.end(); ++it) {
            // Attributes of any other type fail the cast and are skipped.
            if (const auto* text = dynamic_cast<const Imf::StringAttribute*>(&it.attribute()))
                metadata.entries.emplace_back(it.name(), text->value());
        }
    } catch (const std::exception& e) {
        throw FileError("cannot read the OpenEXR file '" + path + "': " + e.what());
    }
    return metadata;
}

}  // namespace pellax

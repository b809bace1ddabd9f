#include "io/picture/exr_metadata_reader.h"

#include <exception>

#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfStringAttribute.h>

#include "io/exr/exr_contents.h"
#include "io/exr/exr_file_stream.h"
#include "io/exr/exr_library.h"
#include "util/file_error.h"

namespace pellax {

PictureMetadata readExrStringAttributes(const std::string& path) {
    // The headers are checked first, as for reading the pixels: the library allocates from
    // what a header claims, such as the chunk tables.
    const ReadOnlyFile opened = ReadOnlyFile::open(path);
    ImageFileSource source;
    source.name = path;
    source.size = static_cast<std::size_t>(opened.size());
    source.fd = opened.descriptor();
    readExrContents(source);

    setUpOpenExrLibrary();
    PictureMetadata metadata;
    try {
        // Opening reads the header only; the pixels stay on the disk.
        ExrFileStream stream(source);
        Imf::InputFile file(stream);
        const Imf::Header& header = file.header();
        for (Imf::Header::ConstIterator it = header.begin(); it != header.end(); ++it) {
            if (const auto* text = dynamic_cast<const Imf::StringAttribute*>(&it.attribute()))
                metadata.entries.emplace_back(it.name(), text->value());
        }
    } catch (const std::exception& e) {
        throw FileError("cannot read the OpenEXR file '" + path + "': " + e.what());
    }
    return metadata;
}

}  // namespace pellax

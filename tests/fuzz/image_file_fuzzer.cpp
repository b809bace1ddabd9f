// Feeds arbitrary bytes to the HDR file loader as an in-memory file, through whichever
// reader its first bytes choose (.omi, OpenEXR, Radiance, PFM, TIFF). The loader may refuse
// a file only by throwing FileError; anything else (a crash, a sanitizer report, an
// allocation far beyond the size limits, another exception) is a finding.
#include <cstdint>
#include <cstdlib>

#include "core/image_size_limits.h"
#include "io/image_file.h"
#include "io/oiio/oiio_on_demand.h"
#include "io/oiio/oiio_reader.h"
#include "util/file_error.h"

using namespace pellax;

// The fuzzer reads Radiance, PFM and TIFF with OpenImageIO in its own process, so that the
// sanitizers see the reader, instead of loading the module as the programs do.
StoredImage pellax::readOiioFile(const ImageFileSource& source, ImageFileKind kind) {
    return readWithOpenImageIo(source, kind);
}
ImageFileInfo pellax::readOiioFileInfo(const ImageFileSource& source, ImageFileKind kind) {
    return readInfoWithOpenImageIo(source, kind);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LoadedImage loaded;
    try {
        loaded = loadImageFileFromMemory(data, size, "fuzz-input");
    } catch (const FileError&) {
        return 0;
    }
    // An accepted file gives a picture within the limits, of the size its header lines say.
    const Image& xyz = loaded.xyz;
    const int factor = loaded.info.supersample_factor;
    if (!imageSizeAllowed(xyz.getWidth(), xyz.getHeight()) || factor < 1 ||
        xyz.getWidth() / factor != loaded.info.width || xyz.getHeight() / factor != loaded.info.height)
        std::abort();
    return 0;
}

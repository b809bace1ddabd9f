// Feeds arbitrary bytes to one coded-picture reader (AVIF, HEIF or JPEG XL, chosen when the
// target is built) as an in-memory file, values and header alike. The reader may refuse a
// file only by throwing FileError; anything else (a crash, a sanitizer report, an allocation
// beyond the size limits, another exception) is a finding.
#include <cstdint>
#include <cstdlib>

#include "core/image_size_limits.h"
#include "io/image_file_source.h"
#include "util/file_error.h"

#if defined(PELLAX_FUZZ_AVIF)
#include "io/avif/avif_reader.h"
#define READ_VALUES readAvifFile
#define READ_INFO readAvifFileInfo
#elif defined(PELLAX_FUZZ_HEIF)
#include "io/heif/heif_reader.h"
#define READ_VALUES readHeifFile
#define READ_INFO readHeifFileInfo
#else
#include "io/jxl/jxl_reader.h"
#define READ_VALUES readJxlFile
#define READ_INFO readJxlFileInfo
#endif

using namespace pellax;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ImageFileSource source;
    source.name = "fuzz-input";
    source.bytes = data;
    source.size = size;
    source.in_memory = true;
    try {
        const ImageFileInfo info = READ_INFO(source);
        ImageLoadOptions options;
        options.alpha = true;
        const StoredImage read = READ_VALUES(source, options);
        // An accepted file gives a picture within the limits, of the size its header says.
        const Image& values = read.values;
        if (!imageSizeAllowed(values.getWidth(), values.getHeight()) || values.getWidth() != info.width ||
            values.getHeight() != info.height || (!read.alpha.empty() && read.alpha.size() != values.numPixels()))
            std::abort();
    } catch (const FileError&) {
    }
    return 0;
}

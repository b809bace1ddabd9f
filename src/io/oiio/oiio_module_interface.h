#pragma once

#include <cstddef>

#include "io/image_file.h"
#include "io/image_file_source.h"

// The one entry point of the OpenImageIO module (pellax_oiio), which the core loads when it
// first reads a Radiance, PFM or TIFF file. Linking OpenImageIO into the programs themselves
// would load its several hundred libraries, and run their start-up code, at every start of
// pellax and pellax-cli: about a quarter of a second, more than a whole render of many
// pictures. The module is built by the same build, so C++ types cross the boundary; errors
// come back as codes and text, not as exceptions.
extern "C" {

enum PellaxOiioStatus { PELLAX_OIIO_OK = 0, PELLAX_OIIO_FILE_ERROR = 1, PELLAX_OIIO_OUT_OF_MEMORY = 2 };

// Reads `source` of `kind` (an ImageFileKind) into `out` (the pixels too unless
// `header_only`). On PELLAX_OIIO_FILE_ERROR the reason is in `message`.
typedef int (*PellaxOiioReadFunction)(const pellax::ImageFileSource* source, int kind, int header_only,
                                      pellax::StoredImage* out, char* message, std::size_t message_size);
}

namespace pellax {

// The name the module exports its read function under, and the module's file name.
constexpr const char* OIIO_MODULE_READ_FUNCTION = "pellax_oiio_read";
constexpr const char* OIIO_MODULE_FILE_NAME = "libpellax_oiio.so";

}  // namespace pellax

// The OpenImageIO module's entry point (see oiio_module_interface.h). Only this function is
// visible outside the module.
#include <omp.h>

#include <cstdio>
#include <exception>
#include <mutex>
#include <new>

#include <OpenImageIO/imageio.h>

#include "io/oiio/oiio_module_interface.h"
#include "io/oiio/oiio_reader.h"
#include "util/file_error.h"

extern "C" __attribute__((visibility("default"))) int pellax_oiio_read(const pellax::ImageFileSource* source, int kind,
                                                                       int header_only, pellax::StoredImage* out,
                                                                       char* message, std::size_t message_size) {
    try {
        // OpenImageIO's own pool (TIFF strips are decoded in it) takes the caller's OpenMP
        // team size, which is the thread budget's (core/thread_budget.h) or less.
        static std::once_flag pool_sized;
        std::call_once(pool_sized, [] { OIIO::attribute("threads", omp_get_max_threads()); });
        const auto file_kind = static_cast<pellax::ImageFileKind>(kind);
        if (header_only)
            out->info = pellax::readInfoWithOpenImageIo(*source, file_kind);
        else
            *out = pellax::readWithOpenImageIo(*source, file_kind);
        return PELLAX_OIIO_OK;
    } catch (const std::bad_alloc&) {
        return PELLAX_OIIO_OUT_OF_MEMORY;
    } catch (const std::exception& e) {
        std::snprintf(message, message_size, "%s", e.what());
    } catch (...) {
        std::snprintf(message, message_size, "OpenImageIO failed to read the file");
    }
    return PELLAX_OIIO_FILE_ERROR;
}

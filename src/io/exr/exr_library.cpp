#include "io/exr/exr_library.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfThreading.h>

#include "core/image_size_limits.h"

namespace pellax {

void setUpOpenExrLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        Imf::setGlobalThreadCount(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
        Imf::Header::setMaxImageSize(static_cast<int>(MAX_IMAGE_SIDE), static_cast<int>(MAX_IMAGE_SIDE));
        Imf::Header::setMaxTileSize(static_cast<int>(MAX_IMAGE_SIDE), static_cast<int>(MAX_IMAGE_SIDE));
    });
}

}  // namespace pellax

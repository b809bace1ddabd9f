#include "io/exr/exr_library.h"

#include <exception>
#include <mutex>

#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfThreading.h>

#include "core/image_size_limits.h"
#include "core/thread_budget.h"

namespace pellax {

void setUpOpenExrLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The pool decodes a file's lines or tiles beside the caller. With a budget of one
        // thread the caller decodes alone; otherwise the pool gets the budget, or as many
        // threads as can be started (a pool that cannot start its threads decodes in the
        // caller).
        const int budget = threadBudget();
        const int pool = budget > 1 ? startableThreads(budget) : 0;
        try {
            Imf::setGlobalThreadCount(pool);
        } catch (const std::exception&) {
            Imf::setGlobalThreadCount(0);
        }
        Imf::Header::setMaxImageSize(static_cast<int>(MAX_IMAGE_SIDE), static_cast<int>(MAX_IMAGE_SIDE));
        Imf::Header::setMaxTileSize(static_cast<int>(MAX_IMAGE_SIDE), static_cast<int>(MAX_IMAGE_SIDE));
    });
}

}  // namespace pellax

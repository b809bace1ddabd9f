// readOiioFile and readOiioFileInfo: they load the OpenImageIO module on first use and call
// into it (see oiio_module_interface.h). The module itself compiles oiio_reader.cpp, which
// reads with OpenImageIO directly.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "io/oiio/oiio_module_interface.h"
#include "io/oiio/oiio_on_demand.h"
#include "util/file_error.h"

namespace pellax {

namespace {

struct Module {
    PellaxOiioReadFunction read = nullptr;
    std::string failure;  // why it could not be loaded
};

std::string executableFolder() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : executable.parent_path().string();
}

// Where the module may be: named by PELLAX_MODULE_DIR; installed beside the programs
// (bin/../lib/pellax); in the build tree the programs come from.
std::vector<std::string> moduleCandidates() {
    std::vector<std::string> folders;
    if (const char* named = std::getenv("PELLAX_MODULE_DIR"); named && *named)
        folders.push_back(named);
    const std::string here = executableFolder();
    if (!here.empty())
        folders.push_back(here + "/../lib/pellax");
#ifdef PELLAX_BUILD_MODULE_DIR
    folders.push_back(PELLAX_BUILD_MODULE_DIR);
#endif
    std::vector<std::string> candidates;
    for (const std::string& folder : folders)
        candidates.push_back(folder + "/" + OIIO_MODULE_FILE_NAME);
    return candidates;
}

const Module& module() {
    static Module loaded;
    static std::once_flag once;
    std::call_once(once, [] {
        for (const std::string& candidate : moduleCandidates()) {
            if (access(candidate.c_str(), R_OK) != 0)
                continue;
            // Kept for the life of the process.
            void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                const char* error = dlerror();
                loaded.failure = error ? error : candidate;
                continue;
            }
            loaded.read = reinterpret_cast<PellaxOiioReadFunction>(dlsym(handle, OIIO_MODULE_READ_FUNCTION));
            if (loaded.read)
                return;
            loaded.failure = candidate + " has no " + OIIO_MODULE_READ_FUNCTION;
        }
        if (loaded.failure.empty())
            loaded.failure = std::string(OIIO_MODULE_FILE_NAME) + " was not found beside the program";
    });
    return loaded;
}

StoredImage readThroughModule(const ImageFileSource& source, ImageFileKind kind, bool header_only) {
    const Module& oiio = module();
    if (!oiio.read)
        throw FileError(std::string("reading ") + imageFileKindName(kind) +
                        " files needs Pellax's OpenImageIO module, which could not be loaded (" + oiio.failure + ")");
    StoredImage loaded;
    char message[1024] = {};
    switch (oiio.read(&source, static_cast<int>(kind), header_only ? 1 : 0, &loaded, message, sizeof message)) {
    case PELLAX_OIIO_OK:
        return loaded;
    case PELLAX_OIIO_OUT_OF_MEMORY:
        throw std::bad_alloc();
    default:
        throw FileError(message);
    }
}

}  // namespace

StoredImage readOiioFile(const ImageFileSource& source, ImageFileKind kind) {
    return readThroughModule(source, kind, false);
}

ImageFileInfo readOiioFileInfo(const ImageFileSource& source, ImageFileKind kind) {
    return readThroughModule(source, kind, true).info;
}

}  // namespace pellax

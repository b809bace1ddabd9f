// Feeds arbitrary bytes to the .omi reader as a file. The reader may refuse a file only by
// throwing OmiFileError; anything else (a crash, a sanitizer report, an allocation far
// beyond the input's size, another exception) is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/image.h"
#include "io/omi/omi_file.h"

using namespace pellax;

namespace {

std::string input_path;

void removeInputFile() {
    if (!input_path.empty())
        std::remove(input_path.c_str());
}

// One file per fuzzing process, in memory-backed /dev/shm when there is one.
const std::string& inputPath() {
    if (input_path.empty()) {
        const std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        const std::string pattern = dir + "/pellax_omi_fuzz_XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = mkstemp(name.data());
        if (fd < 0)
            std::abort();
        close(fd);
        input_path = name.data();
        std::atexit(removeInputFile);
    }
    return input_path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = inputPath();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);

    Image image;
    OmiFile header;
    try {
        header.read(image, path);
    } catch (const OmiFileError&) {
        return 0;
    }
    // An accepted file holds the whole picture its header describes.
    const std::uint64_t pixels = static_cast<std::uint64_t>(header.width) * header.height;
    if (image.getWidth() != static_cast<int>(header.width) || image.getHeight() != static_cast<int>(header.height) ||
        static_cast<std::uint64_t>(header.image_data_size) != pixels * 12 ||
        size < static_cast<std::size_t>(OmiFile::HEADER_SIZE) + pixels * 12)
        std::abort();
    return 0;
}

#include <cstdint>
#include <iostream>
#include <new>

#include "cli/commands.h"
#include "util/atomic_file.h"
#include "cli/sample_scene.h"
#include "core/image_size_limits.h"
#include "io/omi/omi_file.h"

namespace pellax {

int runSample(const std::string& output, int width, int height, int supersample_factor) {
    const std::int64_t full_w = static_cast<std::int64_t>(width) * supersample_factor;
    const std::int64_t full_h = static_cast<std::int64_t>(height) * supersample_factor;
    if (!imageSizeAllowed(full_w, full_h)) {
        std::cerr << "Error: a " << width << " x " << height << " picture with supersample factor "
                  << supersample_factor << " is stored at " << full_w << " x " << full_h << ": "
                  << imageTooLargeText(full_w, full_h) << "\n";
        return EXIT_USAGE;
    }

    try {
        AtomicFile file(output);
        const Image image = renderSampleScene(width, height, supersample_factor);
        file.closeStream();
        // One sample per stored pixel.
        writeOmiFile(file.temporaryPath(), image, supersample_factor, static_cast<double>(full_w * full_h));
        file.commit();
    } catch (const OmiFileError& e) {
        std::cerr << "Error: cannot write '" << output << "': " << e.what() << "\n";
        return EXIT_USAGE;
    } catch (const FileError& e) {
        std::cerr << "Error: " << e.what() << "\n";
        return EXIT_USAGE;
    } catch (const std::bad_alloc&) {
        std::cerr << "Error: not enough memory for a " << full_w << " x " << full_h << " scene\n";
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

}  // namespace pellax

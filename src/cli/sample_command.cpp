/*
 * Defines the "sample" subcommand, which renders the procedural test scene and stores it as an
 * .omi file. runSample first refuses a name that is not recognised as .omi and a stored size the
 * image limits forbid, then starts the thread team, renders, writes the file and commits it only
 * after writeOmiFile has returned. Writing, file and memory failures each become EXIT_FAILED with
 * a message; the name and size checks give EXIT_USAGE.
 */
#include <cstdint>
#include <iostream>
#include <memory>
#include <new>

#include "cli/commands.h"
#include "cli/sample_scene.h"
#include "core/image_size_limits.h"
#include "core/thread_budget.h"
#include "io/image_file_kind.h"
#include "io/omi/omi_file.h"
#include "util/atomic_file.h"
#include "util/printable_text.h"

namespace pellax {

namespace {

// Writes the procedural sample scene as an .omi file.
int runSample(const std::string& output, int width, int height, int supersample_factor) {
    // The scene is written as .omi whatever the name says: another name would make a file
    // that is not what it claims to be.
    if (imageFileKindOfName(output) != ImageFileKind::Omi) {
        std::cerr << "Error: the sample scene is written as an .omi file; '" << printableText(output)
                  << "' must end in .omi\n";
        return EXIT_USAGE;
    }
    // Multiplied in 64 bits so the product cannot overflow int; the limits are checked on the
    // stored size, which is what gets allocated. A 1280 x 720 request with factor 2 is stored at
    // 2560 x 1440.
    const std::int64_t full_w = static_cast<std::int64_t>(width) * supersample_factor;
    const std::int64_t full_h = static_cast<std::int64_t>(height) * supersample_factor;
    if (!imageSizeAllowed(full_w, full_h)) {
        std::cerr << "Error: a " << width << " x " << height << " picture with supersample factor "
                  << supersample_factor << " is stored at " << full_w << " x " << full_h << ": "
                  << imageTooLargeText(full_w, full_h) << "\n";
        return EXIT_USAGE;
    }

    startThreadTeam();  // before the scene takes the memory
    try {
        AtomicFile file(output);
        const Image image = renderSampleScene(width, height, supersample_factor);
        // One sample per stored pixel.
        writeOmiFile(file, image, supersample_factor, static_cast<double>(full_w * full_h));
        // Reached only when the render and the write both finished without throwing.
        file.commit();
    } catch (const OmiFileError& e) {
        std::cerr << "Error: cannot write '" << printableText(output) << "': " << e.what() << "\n";
        return EXIT_FAILED;
    } catch (const FileError& e) {
        std::cerr << "Error: " << e.what() << "\n";
        return EXIT_FAILED;
    } catch (const std::bad_alloc&) {
        std::cerr << "Error: not enough memory for a " << full_w << " x " << full_h << " scene\n";
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

}  // namespace

Command addSampleCommand(CLI::App& app) {
    // The defaults, 1280 x 720 with factor 2, appear in help through capture_default_str.
    struct Request {
        std::string output;
        int width = 1280;
        int height = 720;
        int factor = 2;
    };
    auto request = std::make_shared<Request>();
    CLI::App* sample = app.add_subcommand("sample", "Write a procedurally rendered HDR test scene as an .omi file");
    sample->add_option("output", request->output, "File to write (.omi)")->required();
    sample->add_option("--width", request->width, "Output width in pixels")
        ->check(within<int>(1, MAX_IMAGE_SIDE))
        ->capture_default_str();
    sample->add_option("--height", request->height, "Output height in pixels")
        ->check(within<int>(1, MAX_IMAGE_SIDE))
        ->capture_default_str();
    sample->add_option("--supersample", request->factor, "Samples per output pixel along each axis")
        ->check(within(1, MAX_SUPERSAMPLE_FACTOR))
        ->capture_default_str();
    return {sample, [request] {
                return runSample(request->output, request->width, request->height, request->factor);
            }};
}

}  // namespace pellax

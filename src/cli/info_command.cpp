#include <iostream>
#include <new>

#include "cli/commands.h"
#include "image/image.h"
#include "image/number_text.h"
#include "image/omi_file.h"

namespace pellax {

int runInfo(const std::string& input) {
    OmiFile header;
    try {
        Image image;
        header.read(image, input);
    } catch (const OmiFileError& e) {
        std::cerr << loadErrorText(input, e.what()) << "\n";
        return EXIT_FAILED;
    } catch (const std::bad_alloc&) {
        std::cerr << loadErrorText(input, "not enough memory") << "\n";
        return EXIT_FAILED;
    }
    const unsigned factor = header.supersample_factor;
    std::cout << "width: " << toString(header.width / factor) << "\n"
              << "height: " << toString(header.height / factor) << "\n"
              << "supersample_factor: " << toString(factor) << "\n"
              << "num_samples: " << toString(header.num_samples) << "\n";
    return EXIT_OK;
}

}  // namespace pellax

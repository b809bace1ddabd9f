// Benchmark inputs: writes an .omi file enlarged n times along each axis by repeating
// pixels (pellax-cli sample's scene at 1280 x 720, enlarged, is the benchmarks' picture),
// with the input's supersample factor or the one given.
// Usage: upscale_omi INPUT.omi OUTPUT.omi N [FACTOR]
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "core/image.h"
#include "io/omi/omi_file.h"

using namespace pellax;

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5 || std::atoi(argv[3]) < 1 || (argc == 5 && std::atoi(argv[4]) < 1)) {
        std::fprintf(stderr, "usage: upscale_omi INPUT.omi OUTPUT.omi N [FACTOR]\n");
        return 2;
    }
    try {
        const int n = std::atoi(argv[3]);
        Image source;
        OmiFile header;
        header.read(source, argv[1]);
        Image large(source.getWidth() * n, source.getHeight() * n);
        for (int y = 0; y < large.getHeight(); ++y) {
            const Colour3f* from = source.row(y / n);
            Colour3f* to = large.row(y);
            for (int x = 0; x < large.getWidth(); ++x)
                to[x] = from[x / n];
        }
        const int factor = argc == 5 ? std::atoi(argv[4]) : static_cast<int>(header.supersample_factor);
        writeOmiFile(argv[2], large, factor, header.num_samples * n * n);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "upscale_omi: %s\n", e.what());
        return 1;
    }
    return 0;
}

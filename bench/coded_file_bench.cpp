// Opening coded pictures (AVIF, HEIF, JPEG XL) through the loader, for a whole-program
// comparison with the formats' own decoders under /usr/bin/time:
//
//   coded_file_bench --load-once FILE      loads FILE once and exits
//   coded_file_bench FILE...               Google Benchmark of loading each FILE
//
// It links the core only, so that its start costs what pellax-cli's does (image_file_bench
// links OpenImageIO, whose start alone takes half a second). The pictures are made with
// the encoders (avifenc, heif-enc, cjxl) from a 16-bit PNG of a real scene.
#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "io/image_file.h"

using namespace pellax;

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--load-once") == 0) {
        const LoadedImage loaded = loadImageFile(argv[2]);
        std::cout << loaded.xyz.getWidth() << " x " << loaded.xyz.getHeight() << "\n";
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    for (int k = 1; k < argc; ++k) {
        const std::string file = argv[k];
        benchmark::RegisterBenchmark(("Open/" + file).c_str(),
                                     [file](benchmark::State& state) {
                                         for (auto _ : state)
                                             benchmark::DoNotOptimize(loadImageFile(file).xyz.data());
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

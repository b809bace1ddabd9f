// Loading a 3840 x 2160 float OpenEXR file (ZIP) through the loader, beside OpenImageIO
// reading the same file into floats (compare within one run).
//
// `image_file_bench --load-once FILE` loads FILE once and exits, for a whole-program
// comparison with /usr/bin/time against `oiiotool FILE -o out.null` (OpenImageIO's null
// output reads the file and writes nothing); without FILE the benchmark's file is used.
#include <unistd.h>
#include <benchmark/benchmark.h>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenImageIO/imageio.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "io/image_file.h"

using namespace pellax;

namespace {

constexpr int WIDTH = 3840;
constexpr int HEIGHT = 2160;

// A rendering-like picture: smooth gradients and light sources over a little noise, so
// that ZIP compresses it as it would a real one.
void writeBenchFile(const std::string& path) {
    std::vector<float> rgb(static_cast<std::size_t>(WIDTH) * HEIGHT * 3);
    std::uint32_t state = 12345u;
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const float noise = 0.02f * static_cast<float>(state & 0xffff) / 65535.0f;
            const float u = static_cast<float>(x) / WIDTH, v = static_cast<float>(y) / HEIGHT;
            const float dx = u - 0.7f, dy = v - 0.3f;
            const float lamp = 50.0f * std::exp(-400.0f * (dx * dx + dy * dy));
            float* p = rgb.data() + 3 * (static_cast<std::size_t>(y) * WIDTH + x);
            p[0] = 0.2f + 0.6f * u * v + lamp + noise;
            p[1] = 0.1f + 0.4f * u + lamp * 0.9f + noise;
            p[2] = 0.05f + 0.5f * (1.0f - v) + lamp * 0.7f + noise;
        }
    }
    Imf::Header header(WIDTH, HEIGHT);
    header.compression() = Imf::ZIP_COMPRESSION;
    Imf::FrameBuffer frame;
    const char* names[3] = {"R", "G", "B"};
    for (int c = 0; c < 3; ++c) {
        header.channels().insert(names[c], Imf::Channel(Imf::FLOAT));
        frame.insert(names[c], Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(rgb.data() + c), 3 * sizeof(float),
                                          3 * sizeof(float) * WIDTH));
    }
    // Written under a name of its own and renamed, so that a run beside this one never reads
    // a half-written file.
    std::string temporary = path + ".part-XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        throw std::runtime_error("cannot create a file beside " + path);
    close(fd);
    {
        Imf::OutputFile out(temporary.c_str(), header);
        out.setFrameBuffer(frame);
        out.writePixels(HEIGHT);
    }
    std::rename(temporary.c_str(), path.c_str());
}

// A folder made for this run, removed with the file at exit.
struct OwnFolder {
    std::string path;
    ~OwnFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// Where the ~100 MB file is kept: $PELLAX_BENCH_DIR (scripts/bench gives build/bench, so the
// file is made once), else a fresh temporary folder of this run.
std::string benchFolder() {
    if (const char* dir = std::getenv("PELLAX_BENCH_DIR"); dir && *dir)
        return dir;
    static OwnFolder own;
    if (own.path.empty()) {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::temp_directory_path(error);
        std::string pattern = ((error ? std::filesystem::path("/tmp") : base) / "pellax-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder for the benchmark's file");
        own.path = pattern;
    }
    return own.path;
}

const std::string& benchFile() {
    static const std::string path = [] {
        const std::string p = benchFolder() + "/pellax_bench_3840x2160_float_zip.exr";
        if (access(p.c_str(), R_OK) != 0)
            writeBenchFile(p);
        return p;
    }();
    return path;
}

void BM_LoadExr(benchmark::State& state) {
    const std::string& path = benchFile();
    for (auto _ : state) {
        LoadedImage loaded = loadImageFile(path);
        benchmark::DoNotOptimize(loaded.xyz.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * WIDTH * HEIGHT * 12);
}
BENCHMARK(BM_LoadExr)->Unit(benchmark::kMillisecond)->UseRealTime();

// OpenImageIO's own reading of the same file into floats, as iconvert and oiiotool read it.
void BM_OpenImageIoReadExr(benchmark::State& state) {
    const std::string& path = benchFile();
    for (auto _ : state) {
        // A fresh buffer each time, as the loader returns a fresh picture.
        std::unique_ptr<float[]> pixels(new float[static_cast<std::size_t>(WIDTH) * HEIGHT * 3]);
        std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::open(path);
        if (!in || !in->read_image(0, 0, 0, 3, OIIO::TypeDesc::FLOAT, pixels.get())) {
            state.SkipWithError("OpenImageIO could not read the file");
            break;
        }
        benchmark::DoNotOptimize(pixels.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * WIDTH * HEIGHT * 12);
}
BENCHMARK(BM_OpenImageIoReadExr)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--load-once") == 0) {
        const std::string path = argc >= 3 ? argv[2] : benchFile();
        const LoadedImage loaded = loadImageFile(path);
        std::cout << loaded.xyz.getWidth() << " x " << loaded.xyz.getHeight() << "\n";
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

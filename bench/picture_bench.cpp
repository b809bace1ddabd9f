// Saving a 3840 x 2160 picture: the display conversion (8 and 16 bits) and the PNG and JPEG
// encoders, beside a plain copy of the picture's bytes. The picture is the processing
// pass's result for the .omi file named by PELLAX_BENCH_OMI (scripts/bench sets it to a
// rendered scene), or else for a synthetic scene of smooth gradients with fine noise.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/rgb16_image.h"
#include "core/rgb_image.h"
#include "display/display_bytes.h"
#include "display/display_image16.h"
#include "display/histogram.h"
#include "filters/diffraction_bloom.h"
#include "io/omi/omi_file.h"
#include "io/picture/picture_writers.h"
#include "pipeline/processing_session.h"
#include "util/task_progress.h"

using namespace pellax;

namespace {

constexpr int WIDTH = 3840;
constexpr int HEIGHT = 2160;

// Fills each pixel with smooth gradients plus small noise from a linear congruential state seeded
// with 7, so every run builds the same picture.
Image syntheticScene() {
    Image im(WIDTH, HEIGHT);
    std::uint32_t s = 7;
    for (int y = 0; y < HEIGHT; ++y) {
        Colour3f* row = im.row(y);
        for (int x = 0; x < WIDTH; ++x) {
            s = s * 1664525u + 1013904223u;
            // The top 16 bits of the state are at most 65535; scaled by 2e-7, the noise stays
            // below about 0.0131.
            const float noise = static_cast<float>(s >> 16) * 2e-7f;
            const float u = static_cast<float>(x) / WIDTH;
            const float v = static_cast<float>(y) / HEIGHT;
            // For example, the top-left pixel is about (0.1, 0.05, 0.3) plus noise, and red rises
            // to about 2.1 at the bottom-right, where u and v approach 1.
            row[x] = Colour3f(0.1f + 2.0f * u * v + noise, 0.05f + u * 0.5f + noise, 0.3f * (1.0f - v) + noise);
        }
    }
    return im;
}

// The gamma-corrected display image of a default pass, as pellax-cli render makes it.
const Image& displayImage() {
    // Built on the first call through a static initialiser, and reused by every later call. Each
    // benchmark calls it before its timed loop, so the processing pass is never timed.
    static const Image display = [] {
        Image source;
        PassRequest request;
        const char* path = std::getenv("PELLAX_BENCH_OMI");
        // An unset or empty variable selects the synthetic scene, which keeps the request's
        // default supersample factor. A file instead supplies its own factor from its header.
        if (path && *path) {
            OmiFile header;
            header.read(source, path);
            request.supersample_factor = static_cast<int>(header.supersample_factor);
        } else {
            source = syntheticScene();
        }
        // Log lines from the pass are discarded. The session's result becomes the static display
        // image.
        ProcessingSession session(ProcessingSession::Mode::SinglePass);
        session.setSource(std::move(source));
        TaskProgress progress;
        session.runPass(request, progress, [](const std::string&) {});
        return session.takeResult();
    }();
    return display;
}

const RgbImage& picture() {
    // The 8-bit picture is made once from the display image and shared by the copy, PNG and JPEG
    // benchmarks.
    static const RgbImage bytes = [] {
        RgbImage out;
        toDisplayImage(displayImage(), out, 1.0f);
        return out;
    }();
    return bytes;
}

// Baseline for the other timings. The destination buffer is allocated outside the loop, and
// ClobberMemory keeps the copy from being optimised away.
void BM_CopyPictureBytes(benchmark::State& state) {
    const RgbImage& p = picture();
    std::vector<unsigned char> copy(p.bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), p.bytes.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(p.bytes.size()));
}
BENCHMARK(BM_CopyPictureBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DisplayBytes8(benchmark::State& state) {
    const Image& display = displayImage();
    RgbImage out;
    for (auto _ : state) {
        // Each iteration converts the whole display image again into the same output object.
        toDisplayImage(display, out, 1.0f);
        benchmark::DoNotOptimize(out.bytes.data());
    }
}
BENCHMARK(BM_DisplayBytes8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DisplayValues16(benchmark::State& state) {
    const Image& display = displayImage();
    Rgb16Image out;
    for (auto _ : state) {
        toDisplayImage16(display, out);
        benchmark::DoNotOptimize(out.values.data());
    }
}
BENCHMARK(BM_DisplayValues16)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodePng(benchmark::State& state) {
    const RgbImage& p = picture();
    std::size_t size = 0;
    // Only the last iteration's encoded size survives. It is reported as the "bytes" counter.
    for (auto _ : state)
        size = encodePng(p).size();
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodePng16(benchmark::State& state) {
    Rgb16Image values;
    // The 16-bit values are made once before the loop, so only the encoder is timed.
    toDisplayImage16(displayImage(), values);
    std::size_t size = 0;
    for (auto _ : state)
        size = encodePng16(values).size();
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_EncodePng16)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodeJpeg(benchmark::State& state) {
    const RgbImage& p = picture();
    std::size_t size = 0;
    for (auto _ : state)
        size = encodeJpeg(p, JPEG_QUALITY).size();
    // The counter records the compressed size at the chosen quality, to set beside the PNG sizes.
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_EncodeJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

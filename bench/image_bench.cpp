// End-of-pass reduction with its histogram and the display conversion, each beside plain
// memory traffic over the same bytes (compare bytes_per_second within one run).
#include <omp.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/image.h"
#include "core/rgb_image.h"
#include "display/display_bytes.h"
#include "display/histogram.h"
#include "pipeline/tone_map_reduce.h"
#include "pipeline/tone_mappers.h"

using namespace pellax;

namespace {

constexpr int OUT_WIDTH = 3840;
constexpr int OUT_HEIGHT = 2160;
constexpr int FACTOR = 2;
constexpr int HISTOGRAM_BINS = 256;

// Tone-mapped-looking values: mostly 0 .. 1 spread over the logarithmic axis, some above 1.
Image makeImage(int width, int height, std::uint32_t seed) {
    Image im(width, height);
    std::uint32_t state = seed;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (std::size_t k = 0; k < im.numPixels(); ++k) {
        float c[3];
        for (float& v : c) {
            const std::uint32_t r = next();
            // Mantissa from the random bits, exponent 2^-12 .. 2^1.
            const std::uint32_t bits = ((115u + (r >> 28)) << 23) | (r & 0x7FFFFFu);
            std::memcpy(&v, &bits, sizeof v);
        }
        im.data()[k] = Colour3f(c[0], c[1], c[2]);
    }
    return im;
}

const Image& supersampledInput() {
    static const Image input = makeImage(OUT_WIDTH * FACTOR, OUT_HEIGHT * FACTOR, 12345u);
    return input;
}

// A rendering-like picture: smooth gradients, so neighbouring pixels share histogram bins.
const Image& smoothSupersampledInput() {
    static const Image input = [] {
        Image im(OUT_WIDTH * FACTOR, OUT_HEIGHT * FACTOR);
        for (int y = 0; y < im.getHeight(); ++y) {
            Colour3f* line = im.row(y);
            for (int x = 0; x < im.getWidth(); ++x) {
                const float u = static_cast<float>(x) / static_cast<float>(im.getWidth());
                const float v = static_cast<float>(y) / static_cast<float>(im.getHeight());
                line[x] = Colour3f(0.02f + 1.5f * u * v, 0.3f * u + 0.01f, 0.8f * (1.0f - v) * u + 1e-4f);
            }
        }
        return im;
    }();
    return input;
}

const Image& displayInput() {
    static const Image input = makeImage(OUT_WIDTH, OUT_HEIGHT, 777u);
    return input;
}

std::int64_t bytesOf(const Image& im) {
    return static_cast<std::int64_t>(im.numPixels() * sizeof(Colour3f));
}

// The end of a pass without its tone curve and gamma (toneMapAndReduce with the identity,
// in place), on random values (smooth:0) or on smooth gradients (smooth:1); the copy that
// restores the full-resolution input is outside the timed region.
void BM_ReduceSupersamplesWithHistogram(benchmark::State& state) {
    const Image& input = state.range(0) ? smoothSupersampledInput() : supersampledInput();
    Image work;
    ImageHistogram histogram;
    for (auto _ : state) {
        state.PauseTiming();
        work = input;
        state.ResumeTiming();
        toneMapAndReduce(ToneCurve::identity(), nullptr, work, work, FACTOR, HISTOGRAM_BINS, histogram, false);
        benchmark::DoNotOptimize(work.data());
        benchmark::DoNotOptimize(histogram.red_counts.data());
    }
    state.SetBytesProcessed(state.iterations() * bytesOf(input));
}
BENCHMARK(BM_ReduceSupersamplesWithHistogram)
    ->ArgName("smooth")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same with a histogram of one bin, which needs no logarithm: the cost of the binning
// is the difference.
void BM_ReduceSupersamplesOnly(benchmark::State& state) {
    const Image& input = supersampledInput();
    Image work;
    ImageHistogram one_bin;
    for (auto _ : state) {
        state.PauseTiming();
        work = input;
        state.ResumeTiming();
        toneMapAndReduce(ToneCurve::identity(), nullptr, work, work, FACTOR, 1, one_bin, false);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetBytesProcessed(state.iterations() * bytesOf(input));
}
BENCHMARK(BM_ReduceSupersamplesOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of the reduction: every byte of the input read once, on the same threads.
void BM_ReadInputOnce(benchmark::State& state) {
    const Image& input = supersampledInput();
    const std::uint64_t* words = reinterpret_cast<const std::uint64_t*>(input.data());
    const std::int64_t count = bytesOf(input) / 8;
    for (auto _ : state) {
        std::uint64_t folded = 0;
#pragma omp parallel for schedule(static) reduction(^ : folded)
        for (std::int64_t k = 0; k < count; ++k)
            folded ^= words[k];
        benchmark::DoNotOptimize(folded);
    }
    state.SetBytesProcessed(state.iterations() * bytesOf(input));
}
BENCHMARK(BM_ReadInputOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

// A plain copy of the same bytes, on the same threads.
void BM_CopyInput(benchmark::State& state) {
    const Image& input = supersampledInput();
    Image copy(input.getWidth(), input.getHeight());
    const char* from = reinterpret_cast<const char*>(input.data());
    char* to = reinterpret_cast<char*>(copy.data());
    const std::int64_t bytes = bytesOf(input);
    constexpr std::int64_t CHUNK = 1 << 20;
    const std::int64_t chunks = (bytes + CHUNK - 1) / CHUNK;
    std::memset(to, 0, static_cast<std::size_t>(bytes));  // fault the destination in first
    for (auto _ : state) {
#pragma omp parallel for schedule(static)
        for (std::int64_t c = 0; c < chunks; ++c) {
            const std::int64_t begin = c * CHUNK;
            const std::int64_t length = bytes - begin < CHUNK ? bytes - begin : CHUNK;
            std::memcpy(to + begin, from + begin, static_cast<std::size_t>(length));
        }
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_CopyInput)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the reduction cannot avoid besides reading: a fresh output image, faulted in by
// writing it once (costly on virtual machines, where first touches of memory are slow).
void BM_NewOutputImage(benchmark::State& state) {
    for (auto _ : state) {
        Image out(OUT_WIDTH, OUT_HEIGHT);
        out.zero();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sizeof(Colour3f)) * OUT_WIDTH * OUT_HEIGHT);
}
BENCHMARK(BM_NewOutputImage)->Unit(benchmark::kMillisecond)->UseRealTime();

// Display bytes of a 3840 x 2160 image (serial, on the GUI thread), at the given zoom x 100.
void BM_DisplayBytes(benchmark::State& state) {
    const Image& input = displayInput();
    const float zoom = static_cast<float>(state.range(0)) / 100.0f;
    RgbImage out;
    for (auto _ : state) {
        toDisplayImage(input, out, zoom);
        benchmark::DoNotOptimize(out.bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * bytesOf(input));
}
BENCHMARK(BM_DisplayBytes)->Arg(100)->Arg(200)->Arg(50)->Unit(benchmark::kMillisecond);

// A plain single-threaded copy of the display input's bytes.
void BM_CopyDisplayInput(benchmark::State& state) {
    const Image& input = displayInput();
    std::vector<char> copy(static_cast<std::size_t>(bytesOf(input)));
    for (auto _ : state) {
        std::memcpy(copy.data(), input.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytesOf(input));
}
BENCHMARK(BM_CopyDisplayInput)->Unit(benchmark::kMillisecond);

// Counting alone, 2^20 pixels of the display input: the boundary lookup as the reduction
// uses it, against one logarithm per channel value.
constexpr std::size_t COUNTED_PIXELS = std::size_t(1) << 20;

void BM_CountWithLookup(benchmark::State& state) {
    const Image& input = displayInput();
    ImageHistogram histogram;
    histogram.reset(HISTOGRAM_BINS, 1.0);
    for (auto _ : state) {
        histogram.countColours(input.data(), COUNTED_PIXELS, histogram.red_counts.data(), histogram.green_counts.data(),
                               histogram.blue_counts.data());
        benchmark::DoNotOptimize(histogram.red_counts.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(COUNTED_PIXELS));
}
BENCHMARK(BM_CountWithLookup)->Unit(benchmark::kMillisecond);

void BM_CountWithLogarithm(benchmark::State& state) {
    const Image& input = displayInput();
    ImageHistogram histogram;
    histogram.reset(HISTOGRAM_BINS, 1.0);
    const Colour3f* pixels = input.data();
    for (auto _ : state) {
        for (std::size_t k = 0; k < COUNTED_PIXELS; ++k) {
            ++histogram.red_counts[static_cast<std::size_t>(histogram.binOf(static_cast<double>(pixels[k].r)))];
            ++histogram.green_counts[static_cast<std::size_t>(histogram.binOf(static_cast<double>(pixels[k].g)))];
            ++histogram.blue_counts[static_cast<std::size_t>(histogram.binOf(static_cast<double>(pixels[k].b)))];
        }
        benchmark::DoNotOptimize(histogram.red_counts.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(COUNTED_PIXELS));
}
BENCHMARK(BM_CountWithLogarithm)->Unit(benchmark::kMillisecond);

// The histogram of a whole 3840 x 2160 picture as a pass without supersamples counts it,
// on 1, 2 and 4 threads.
void BM_AccumulateHistogram(benchmark::State& state) {
    const Image& input = displayInput();
    const int threads = omp_get_max_threads();
    omp_set_num_threads(static_cast<int>(state.range(0)));
    ImageHistogram histogram;
    for (auto _ : state) {
        histogram.accumulate(input, HISTOGRAM_BINS, 1.0);
        benchmark::DoNotOptimize(histogram.red_counts.data());
    }
    omp_set_num_threads(threads);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.numPixels()));
}
BENCHMARK(BM_AccumulateHistogram)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HistogramReset(benchmark::State& state) {
    ImageHistogram histogram;
    for (auto _ : state) {
        histogram.reset(static_cast<int>(state.range(0)), 1.0);
        benchmark::DoNotOptimize(histogram.red_counts.data());
    }
}
BENCHMARK(BM_HistogramReset)->Arg(100)->Arg(256)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// A tone-map-only pass (the common case while a user drags a tone-mapping slider) on a
// 3840 x 2160 picture stored at supersample factor 2, beside a plain copy of the same
// bytes. The pass copies the effect cache, tone-maps it, reduces the supersamples with the
// histogram and applies gamma. Beside it the same pass through an OpenColorIO display/view
// (a 1D LUT and an exponent) in place of Reinhard and gamma. And a change of the Gaussian
// bloom's weight on a 1920 x 1080 picture after a 5 x 5 median filter, with the stage results
// kept (only the bloom runs again) or dropped as for a new file (the whole chain runs).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/ocio_test_config.h"
#include "core/image.h"
#include "display/display_gamma.h"
#include "display/histogram.h"
#include "filters/diffraction_bloom.h"
#include "pipeline/processing_session.h"
#include "util/task_progress.h"

using namespace pellax;

namespace {

constexpr int OUTPUT_WIDTH = 3840;
constexpr int OUTPUT_HEIGHT = 2160;
constexpr int FACTOR = 2;

struct Fixture {
    TemporaryFolder config_folder{"pellax-pipeline-bench"};
    const std::string ocio_config = writeTestOcioConfig(config_folder.path());
    ProcessingSession session;
    TaskProgress progress;

    Fixture() {
        Image source(OUTPUT_WIDTH * FACTOR, OUTPUT_HEIGHT * FACTOR);
        // Smooth gradients with a bright spot now and then: an ordinary HDR picture.
        std::uint32_t s = 1;
        for (int y = 0; y < source.getHeight(); ++y) {
            Colour3f* row = source.row(y);
            for (int x = 0; x < source.getWidth(); ++x) {
                s = s * 1664525u + 1013904223u;
                const float v = 0.05f + static_cast<float>(x) / 7680.0f + static_cast<float>(s >> 9) * 1e-8f;
                row[x] = (s >> 20) == 0 ? Colour3f(800.0f, 900.0f, 700.0f) : Colour3f(v, v * 1.1f, v * 0.8f);
            }
        }
        session.setSource(std::move(source));
        // One full pass with every effect off builds the cache that tone-map-only passes use.
        PassRequest request;
        request.supersample_factor = FACTOR;
        request.histogram_bins = 256;
        run(request);
    }

    bool run(const PassRequest& request) {
        return session.runPass(request, progress, [](const std::string&) {});
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void BM_ToneMapOnlyPassReinhard(benchmark::State& state) {
    Fixture& f = fixture();
    PassRequest request;
    request.tonemap_only = true;
    request.supersample_factor = FACTOR;
    request.histogram_bins = 256;
    request.settings.reinhard_prescale = 0.5f;
    for (auto _ : state) {
        const bool ok = f.run(request);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(f.session.result().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(f.session.source().numPixels() * sizeof(Colour3f)));
}
// The machine may be shared: repetitions with their minimum show the undisturbed speed.
double fastest(const std::vector<double>& times) {
    return *std::min_element(times.begin(), times.end());
}

BENCHMARK(BM_ToneMapOnlyPassReinhard)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ComputeStatistics("min", fastest);

void BM_ToneMapOnlyPassOcioView(benchmark::State& state) {
    Fixture& f = fixture();
    PassRequest pass;
    pass.tonemap_only = true;
    pass.supersample_factor = FACTOR;
    pass.histogram_bins = 256;
    pass.settings.tone_mapper = ToneMapperKind::OcioView;
    pass.settings.colour.config_path = f.ocio_config;
    pass.settings.colour.view = "Film";
    for (auto _ : state) {
        if (!f.run(pass))
            state.SkipWithError("the pass failed");
        benchmark::DoNotOptimize(f.session.result().data());
    }
}
BENCHMARK(BM_ToneMapOnlyPassOcioView)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ComputeStatistics("min", fastest);

void BM_PlainCopyOfTheCache(benchmark::State& state) {
    Fixture& f = fixture();
    const std::size_t bytes = f.session.source().numPixels() * sizeof(Colour3f);
    std::unique_ptr<unsigned char[]> target(new unsigned char[bytes]);
    std::memset(target.get(), 0, bytes);  // fault the pages in outside the timing
    for (auto _ : state) {
        std::memcpy(target.get(), f.session.source().data(), bytes);
        benchmark::DoNotOptimize(target.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_PlainCopyOfTheCache)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ComputeStatistics("min", fastest);

// The exact display gamma alone (a power per value) over a result of the pass's size, on
// every thread: the part of a tone-map-only pass that its float result costs.
void BM_DisplayGammaOfTheResult(benchmark::State& state) {
    Fixture& f = fixture();
    const Image& result = f.session.result();
    const long long n = static_cast<long long>(result.numPixels()) * 3;
    std::vector<float> out(static_cast<std::size_t>(n));
    const float* in = &result.data()->r;
    for (auto _ : state) {
#pragma omp parallel for schedule(static)
        for (long long k = 0; k < n; ++k)
            out[static_cast<std::size_t>(k)] = displayGamma(in[k]);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_DisplayGammaOfTheResult)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ComputeStatistics("min", fastest);

void BM_BloomChangeAfterMedian(benchmark::State& state) {
    const bool kept = state.range(0) != 0;
    Image source(1920, 1080);
    std::uint32_t s = 7;
    for (std::size_t i = 0; i < source.numPixels(); ++i) {
        s = s * 1664525u + 1013904223u;
        const float v = 0.1f + static_cast<float>(s >> 9) * 1e-7f;
        source.data()[i] = Colour3f(v, v, v);
    }
    ProcessingSession session;
    TaskProgress progress;
    session.setSource(source);
    PassRequest request;
    request.settings.noise_filter = NoiseFilterKind::Median;
    request.settings.median_kernel_size = 5;
    request.settings.bloom = BloomKind::Gaussian;
    const auto log = [](const std::string&) {
    };
    session.runPass(request, progress, log);
    for (auto _ : state) {
        if (!kept) {
            state.PauseTiming();
            session.setSource(source);
            state.ResumeTiming();
        }
        request.settings.gaussian_weight = request.settings.gaussian_weight == 0.1f ? 0.2f : 0.1f;
        const bool ok = session.runPass(request, progress, log);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_BloomChangeAfterMedian)
    ->ArgName("kept")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ComputeStatistics("min", fastest);

}  // namespace

BENCHMARK_MAIN();

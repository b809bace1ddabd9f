// The tone mappers' cost. A full pass with each mapper on a 3840 x 2160 picture (the default
// render: white balance, no effects, tone mapping, gamma), so that local's measuring and
// mapping compare with Reinhard's default render in one run; and a tone-map-only pass (a
// slider moved) on a 3840 x 2160 picture stored at supersample factor 2, for every mapper.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/image.h"
#include "pipeline/processing_session.h"
#include "util/task_progress.h"

using namespace pellax;

namespace {

// Smooth gradients over many stops with texture and a bright spot now and then.
Image scene(int width, int height) {
    Image source(width, height);
    std::uint32_t s = 1;
    for (int y = 0; y < height; ++y) {
        Colour3f* row = source.row(y);
        for (int x = 0; x < width; ++x) {
            s = s * 1664525u + 1013904223u;
            const float v = 0.002f +
                            4.0f * static_cast<float>(x) / static_cast<float>(width) * static_cast<float>(y) /
                                static_cast<float>(height) +
                            static_cast<float>(s >> 9) * 1e-9f;
            row[x] = (s >> 20) == 0 ? Colour3f(800.0f, 900.0f, 700.0f) : Colour3f(v, v * 1.1f, v * 0.8f);
        }
    }
    return source;
}

const ToneMapperKind KINDS[] = {ToneMapperKind::Reinhard, ToneMapperKind::Linear, ToneMapperKind::Local,
                                ToneMapperKind::Adaptive, ToneMapperKind::Filmic};

void setLabel(benchmark::State& state) {
    static const char* const NAMES[] = {"reinhard", "linear", "local", "adaptive", "filmic"};
    state.SetLabel(NAMES[state.range(0)]);
}

double fastest(const std::vector<double>& times) {
    return *std::min_element(times.begin(), times.end());
}

// One run per mapper; the machine may be shared, so repetitions with their minimum.
void everyMapper(benchmark::internal::Benchmark* b) {
    b->DenseRange(0, 4)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(1.0)
        ->Repetitions(3)
        ->ComputeStatistics("min", fastest);
}

// A full pass: the session starts from its source each time, measuring it afresh.
void BM_FullPass4K(benchmark::State& state) {
    static ProcessingSession session(ProcessingSession::Mode::KeepCache);
    static bool loaded = false;
    if (!loaded) {
        session.setSource(scene(3840, 2160));
        loaded = true;
    }
    PassRequest pass;
    pass.settings.tone_mapper = KINDS[state.range(0)];
    pass.histogram_bins = 256;
    TaskProgress progress;
    for (auto _ : state) {
        const bool ok = session.runPass(pass, progress, [](const std::string&) {});
        benchmark::DoNotOptimize(ok);
    }
    setLabel(state);
}
BENCHMARK(BM_FullPass4K)->Apply(everyMapper);

// A tone-map-only pass over the cache, its measurements kept from the first pass.
void BM_ToneMapOnlyPass(benchmark::State& state) {
    static ProcessingSession session(ProcessingSession::Mode::KeepCache);
    static bool loaded = false;
    TaskProgress progress;
    if (!loaded) {
        session.setSource(scene(7680, 4320));
        loaded = true;
    }
    PassRequest pass;
    pass.settings.tone_mapper = KINDS[state.range(0)];
    pass.supersample_factor = 2;
    pass.histogram_bins = 256;
    session.runPass(pass, progress, [](const std::string&) {});  // the cache and its measurements
    pass.tonemap_only = true;
    for (auto _ : state) {
        const bool ok = session.runPass(pass, progress, [](const std::string&) {});
        benchmark::DoNotOptimize(ok);
    }
    setLabel(state);
}
BENCHMARK(BM_ToneMapOnlyPass)->Apply(everyMapper);

}  // namespace

BENCHMARK_MAIN();

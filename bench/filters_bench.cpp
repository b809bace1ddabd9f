// Speed of the effect filters on a 3840 x 2160 image.
//
// Every iteration runs the filter once on one thread and once on two, back to back, so that
// the reported ratio "speedup" (1-thread time / 2-thread time) compares runs made under the
// same machine load. The Gaussian bloom also runs a plain multiply-add loop of the same
// count as its two passes, 2 x (2R + 1) multiply-adds per component and pixel, on one
// thread; "madd_ratio_1t" and "madd_ratio_2t" are the bloom's times divided by that loop's.
// "peak_ratio_1t" divides the 1-thread time by a register-resident loop of the same count.
// Run with --benchmark_repetitions=5 (the default here) and read the medians.

#include <omp.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <random>
#include <vector>

#include "core/image.h"
#include "filters/chromatic_aberration.h"
#include "filters/gaussian.h"
#include "filters/glare.h"
#include "filters/noise_filters.h"

using namespace pellax;

namespace {

constexpr int WIDTH = 3840;
constexpr int HEIGHT = 2160;

const Image& sourceImage() {
    static const Image image = [] {
        Image img(WIDTH, HEIGHT);
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> value(0.0f, 2.0f);
        for (int y = 0; y < HEIGHT; ++y)
            for (int x = 0; x < WIDTH; ++x)
                img.setPixel(x, y, Colour3f(value(rng), value(rng), value(rng)));
        return img;
    }();
    return image;
}

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double runWithThreads(int threads, const std::function<void()>& work) {
    omp_set_num_threads(threads);
    const double seconds = secondsOf(work);
    omp_set_num_threads(2);
    return seconds;
}

// count multiply-adds, out[j] += a * in[j] over arrays that stay in the first-level cache.
double multiplyAddLoopSeconds(double count) {
    constexpr int N = 1024;
    static std::vector<float> in(N, 0.5f), out(N, 0.0f);
    const long long rounds = static_cast<long long>(count / N);
    return secondsOf([&] {
        float a = 1e-3f;
        for (long long r = 0; r < rounds; ++r) {
            float* o = out.data();
            const float* i = in.data();
            for (int j = 0; j < N; ++j)
                o[j] += a * i[j];
            a = -a;  // keeps the values bounded and the loop from being folded
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(out.data());
    });
}

// count multiply-adds into 48 accumulators held in registers, the shape of the blurs'
// inner loops without their memory traffic: the rate the filters could reach at best.
double registerMultiplyAddSeconds(double count) {
    constexpr int N = 48;
    static std::vector<float> in(N, 0.5f);
    const long long rounds = static_cast<long long>(count / N);
    float acc[N] = {};
    const double seconds = secondsOf([&] {
        float a = 1e-3f;
        const float* i = in.data();
        for (long long r = 0; r < rounds; ++r) {
            for (int j = 0; j < N; ++j)
                acc[j] += a * i[j];
            a = -a;
        }
    });
    benchmark::DoNotOptimize(acc);
    return seconds;
}

// Runs work on 1 and 2 threads per iteration and reports both times and their ratio. The
// benchmark's own time is the 2-thread time.
void measureThreads(benchmark::State& state, const std::function<void()>& prepare, const std::function<void()>& work,
                    double* t1_out = nullptr, double* t2_out = nullptr) {
    double t1 = 0.0, t2 = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        const double one = runWithThreads(1, work);
        prepare();
        state.ResumeTiming();
        const double two = runWithThreads(2, work);
        t1 += one;
        t2 += two;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["t1_ms"] = 1e3 * t1 / n;
    state.counters["t2_ms"] = 1e3 * t2 / n;
    state.counters["speedup"] = t1 / t2;
    if (t1_out)
        *t1_out = t1 / n;
    if (t2_out)
        *t2_out = t2 / n;
}

void BM_GaussianBloom(benchmark::State& state) {
    const Image& src = sourceImage();
    const float sigma = static_cast<float>(WIDTH) * 0.01f;  // 38.4 pixels
    const int r = gaussianTable(sigma, true).radius;
    const double madds = 2.0 * (2 * r + 1) * 3.0 * WIDTH * HEIGHT;
    Image dst(WIDTH, HEIGHT);
    double reference = 0.0, peak = 0.0;
    double t1 = 0.0, t2 = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        reference += multiplyAddLoopSeconds(madds);
        peak += registerMultiplyAddSeconds(madds);
        dst.zero();
        const double one = runWithThreads(1, [&] { gaussianBlur(src, dst, sigma); });
        dst.zero();
        state.ResumeTiming();
        const double two = runWithThreads(2, [&] { gaussianBlur(src, dst, sigma); });
        t1 += one;
        t2 += two;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["R"] = r;
    state.counters["t1_ms"] = 1e3 * t1 / n;
    state.counters["t2_ms"] = 1e3 * t2 / n;
    state.counters["madd_ms"] = 1e3 * reference / n;
    state.counters["speedup"] = t1 / t2;
    state.counters["madd_ratio_1t"] = t1 / reference;
    state.counters["madd_ratio_2t"] = t2 / reference;
    state.counters["peak_ms"] = 1e3 * peak / n;
    state.counters["peak_ratio_1t"] = t1 / peak;
}

// The row kernel alone over every row: the glare's blur, without its rotations.
void BM_GaussianBlurHorizontal(benchmark::State& state) {
    const Image& src = sourceImage();
    Image dst(src.getWidth(), src.getHeight());
    const GaussianTable table = gaussianTable(115.2f, false);
    const std::size_t stride = 3 * (static_cast<std::size_t>(src.getWidth()) + 2 * GAUSSIAN_ROW_PADDING);
    std::vector<float> rows(static_cast<std::size_t>(omp_get_max_threads()) * stride, 0.0f);
    measureThreads(
        state, [] {},
        [&] {
#pragma omp parallel for schedule(static)
            for (int y = 0; y < src.getHeight(); ++y) {
                float* row =
                    rows.data() + static_cast<std::size_t>(omp_get_thread_num()) * stride + 3 * GAUSSIAN_ROW_PADDING;
                const float* from = &src.row(y)->r;
                std::copy(from, from + 3 * src.getWidth(), row);
                gaussianBlurRow(row, &dst.row(y)->r, src.getWidth(), table);
            }
        });
}

void BM_CameraGlare(benchmark::State& state) {
    const Image& src = sourceImage();
    Image dst;
    const float sigma = static_cast<float>(WIDTH) * 0.03f;  // 115.2 pixels
    measureThreads(
        state, [] {}, [&] { cameraGlare(src, dst, 5, sigma); });
}

void BM_ChromaticAberration(benchmark::State& state) {
    const Image& src = sourceImage();
    Image dst(WIDTH, HEIGHT);
    measureThreads(
        state, [] {}, [&] { chromaticAberration(src, dst, 0.02f); });
}

void BM_MedianFilter3(benchmark::State& state) {
    const Image& src = sourceImage();
    Image dst(WIDTH, HEIGHT);
    measureThreads(
        state, [] {}, [&] { medianFilter(src, dst, 3); });
}

void BM_ChiuFilter3(benchmark::State& state) {
    const Image& src = sourceImage();
    Image dst = src;
    measureThreads(
        state, [&] { dst = src; }, [&] { chiuFilter(src, dst, 3.0f, true); });
}

void BM_OogFilter(benchmark::State& state) {
    const Image& src = sourceImage();
    Image dst(WIDTH, HEIGHT);
    measureThreads(
        state, [] {}, [&] { oogFilter(src, dst, 1.5f); });
}

// A plain copy of the image's bytes, for scale.
void BM_ImageCopy(benchmark::State& state) {
    const Image& src = sourceImage();
    Image dst(WIDTH, HEIGHT);
    for (auto _ : state) {
        dst = src;
        benchmark::DoNotOptimize(dst.data());
    }
}

}  // namespace

#define FILTER_BENCH(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime()

FILTER_BENCH(BM_GaussianBloom);
FILTER_BENCH(BM_GaussianBlurHorizontal);
FILTER_BENCH(BM_CameraGlare);
FILTER_BENCH(BM_ChromaticAberration);
FILTER_BENCH(BM_MedianFilter3);
FILTER_BENCH(BM_ChiuFilter3);
FILTER_BENCH(BM_OogFilter);
BENCHMARK(BM_ImageCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

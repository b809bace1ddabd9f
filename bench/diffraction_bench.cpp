// Diffraction bloom on a 1920 x 1080 image with radius 0.8 (kernel 1921 x 1081): the kernel,
// the convolution, a second pass with the kernel kept, each beside a plain copy of the same
// bytes; and, when FFTW is available, an FFTW r2c convolution of the same padded size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "core/image.h"
#include "filters/convolution.h"
#include "filters/diffraction_bloom.h"
#include "filters/fft.h"
#include "util/task_progress.h"

#ifdef PELLAX_BENCH_FFTW
#include <fftw3.h>
#ifdef PELLAX_BENCH_FFTW_OMP
#include <omp.h>
#endif
#endif

using namespace pellax;

namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
constexpr double RADIUS = 0.8;

Image testImage() {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dist(0.0f, 1.0f);
    Image image(WIDTH, HEIGHT);
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) {
            // A few bright spots on a dim background, as in a rendering with highlights.
            const float spot = (x % 97 == 0 && y % 61 == 0) ? 500.0f : 0.0f;
            image.setPixel(x, y, Colour3f(dist(rng) + spot, dist(rng), dist(rng) + spot));
        }
    return image;
}

const DiffractionBloom& preparedBloom() {
    static DiffractionBloom bloom = [] {
        DiffractionBloom b;
        b.setParameters(RADIUS, WIDTH, HEIGHT, nullptr);
        return b;
    }();
    return bloom;
}

void copyBytes(benchmark::State& state, std::size_t bytes) {
    std::vector<char> from(bytes, 1);
    std::vector<char> to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

// Plain copy of the kernel's bytes (1921 x 1081 floats).
void BM_CopyKernelBytes(benchmark::State& state) {
    copyBytes(state, static_cast<std::size_t>(WIDTH + 1) * (HEIGHT + 1) * sizeof(float));
}
BENCHMARK(BM_CopyKernelBytes)->Unit(benchmark::kMillisecond);

// Plain copy of the image's bytes (1920 x 1080 x 3 floats).
void BM_CopyImageBytes(benchmark::State& state) {
    copyBytes(state, static_cast<std::size_t>(WIDTH) * HEIGHT * sizeof(Colour3f));
}
BENCHMARK(BM_CopyImageBytes)->Unit(benchmark::kMillisecond);

// Kernel sampling and normalisation (rings already known), as after a radius change.
void BM_KernelComputation(benchmark::State& state) {
    DiffractionBloom bloom;
    TaskProgress progress;
    for (auto _ : state) {
        bloom.release();
        bloom.setParameters(RADIUS, WIDTH, HEIGHT, &progress);
        benchmark::DoNotOptimize(bloom.kernelValues().data());
    }
}
BENCHMARK(BM_KernelComputation)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The convolution alone.
void BM_Convolution(benchmark::State& state) {
    const DiffractionBloom& bloom = preparedBloom();
    const Image src = testImage();
    Image dst = src;
    TaskProgress progress;
    for (auto _ : state) {
        progress.start("Computing Bloom", bloom.numProgressSteps(src));
        bloom.apply(src, dst, &progress);
        progress.finish();
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_Convolution)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A second pass with the same radius and size: the kernel is kept, so this should cost what
// BM_Convolution costs.
void BM_SecondPass(benchmark::State& state) {
    DiffractionBloom bloom;
    bloom.setParameters(RADIUS, WIDTH, HEIGHT, nullptr);
    const Image src = testImage();
    Image dst = src;
    TaskProgress progress;
    for (auto _ : state) {
        bloom.setParameters(RADIUS, WIDTH, HEIGHT, &progress);
        progress.start("Computing Bloom", bloom.numProgressSteps(src));
        bloom.apply(src, dst, &progress);
        progress.finish();
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_SecondPass)->Unit(benchmark::kMillisecond)->MinTime(2.0);

#ifdef PELLAX_BENCH_FFTW
// The same convolution through FFTW's real transforms on the same padded size: wrapped
// kernel spectrum once, then per channel a padded copy, r2c, product, c2r and read-back.
// Argument 0 plans with FFTW_ESTIMATE, 1 with FFTW_MEASURE (planning, which takes many
// seconds, is outside the timed loop).
void BM_FFTWConvolution(benchmark::State& state) {
    const unsigned flags = state.range(0) == 0 ? FFTW_ESTIMATE : FFTW_MEASURE;
#ifdef PELLAX_BENCH_FFTW_OMP
    fftwf_init_threads();
    fftwf_plan_with_nthreads(omp_get_max_threads());
#endif
    const Array2D<float>& kernel = preparedBloom().kernelArray();
    const Image src = testImage();
    Image dst = src;
    const int kw = kernel.getWidth();
    const int kh = kernel.getHeight();
    const int a = nextFFTLength(kw / 2 + WIDTH);
    const int b = nextFFTLength(HEIGHT + kh / 2);
    const int half = a / 2 + 1;
    const std::size_t real_count = static_cast<std::size_t>(a) * b;
    const std::size_t complex_count = static_cast<std::size_t>(half) * b;
    float* real = fftwf_alloc_real(real_count);
    fftwf_complex* spectrum = fftwf_alloc_complex(complex_count);
    fftwf_complex* kernel_spectrum = fftwf_alloc_complex(complex_count);
    fftwf_plan forward = fftwf_plan_dft_r2c_2d(b, a, real, spectrum, flags);
    fftwf_plan backward = fftwf_plan_dft_c2r_2d(b, a, spectrum, real, flags);
    const int R = kw / 2;
    const int S = kh / 2;
    const int x0 = (a - WIDTH) / 2;
    const int y0 = (b - HEIGHT) / 2;
    const float scale = 1.0f / static_cast<float>(real_count);
    float Colour3f::*const channels[3] = {&Colour3f::g, &Colour3f::b, &Colour3f::r};
    for (auto _ : state) {
        std::fill(real, real + real_count, 0.0f);
        for (int dy = -S; dy <= S; ++dy)
            for (int dx = -R; dx <= R; ++dx)
                real[static_cast<std::size_t>((dx + a) % a) + static_cast<std::size_t>((dy + b) % b) * a] =
                    kernel(R + dx, S + dy);
        fftwf_execute_dft_r2c(forward, real, kernel_spectrum);
        for (float Colour3f::*channel : channels) {
            std::fill(real, real + real_count, 0.0f);
            for (int y = 0; y < HEIGHT; ++y) {
                const Colour3f* in = src.row(y);
                float* out = real + static_cast<std::size_t>(y + y0) * a + x0;
                for (int x = 0; x < WIDTH; ++x)
                    out[x] = in[x].*channel;
            }
            fftwf_execute_dft_r2c(forward, real, spectrum);
            for (std::size_t i = 0; i < complex_count; ++i) {
                const float re = spectrum[i][0] * kernel_spectrum[i][0] - spectrum[i][1] * kernel_spectrum[i][1];
                const float im = spectrum[i][0] * kernel_spectrum[i][1] + spectrum[i][1] * kernel_spectrum[i][0];
                spectrum[i][0] = re * scale;
                spectrum[i][1] = im * scale;
            }
            fftwf_execute_dft_c2r(backward, spectrum, real);
            for (int y = 0; y < HEIGHT; ++y) {
                const float* in = real + static_cast<std::size_t>(y + y0) * a + x0;
                Colour3f* out = dst.row(y);
                for (int x = 0; x < WIDTH; ++x)
                    out[x].*channel = in[x];
            }
        }
        benchmark::DoNotOptimize(dst.data());
    }
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(backward);
    fftwf_free(real);
    fftwf_free(spectrum);
    fftwf_free(kernel_spectrum);
}
BENCHMARK(BM_FFTWConvolution)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
#endif

}  // namespace

BENCHMARK_MAIN();

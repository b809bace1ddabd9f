#include "filters/convolution.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "core/image.h"
#include "filters/fft.h"
#include "util/task_progress.h"

namespace pellax {

namespace {

// Transform sizes: room for the image plus half the kernel, so that nothing wraps around
// into the image area.
int paddedWidth(int kernel_width, int width) {
    return nextFFTLength(kernel_width / 2 + width);
}
int paddedHeight(int kernel_height, int height) {
    return nextFFTLength(height + kernel_height / 2);
}

int powerOfTwoAbove(int n) {
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

// Kernel renormalised over its part inside the image.
Colour3f borderPixel(const Image& src, const Array2D<float>& kernel, int x, int y) {
    const int width = src.getWidth();
    const int height = src.getHeight();
    const int kw = kernel.getWidth();
    const int hx = (kw - 1) / 2;
    const int hy = (kernel.getHeight() - 1) / 2;
    const int u0 = std::max(x - hx, 0);
    const int u1 = std::min(x + hx + 1, width);
    const int v0 = std::max(y - hy, 0);
    const int v1 = std::min(y + hy + 1, height);
    Colour3f sum(0.0f, 0.0f, 0.0f);
    float weight = 0.0f;
    for (int v = v0; v < v1; ++v) {
        const float* krow = kernel.row(v - y + hy);
        const Colour3f* srow = src.row(v);
        for (int u = u0; u < u1; ++u) {
            const float k = krow[u - x + hx];
            sum += srow[u] * k;
            weight += k;
        }
    }
    if (weight > 0.0f)
        return Colour3f(sum.r / weight, sum.g / weight, sum.b / weight);
    return Colour3f(0.0f, 0.0f, 0.0f);
}

void borderRow(const Image& src, Image& dst, const Array2D<float>& kernel, int y) {
    Colour3f* out = dst.row(y);
    for (int x = 0; x < src.getWidth(); ++x)
        out[x] = borderPixel(src, kernel, x, y);
}

using Channel = float Colour3f::*;

}  // namespace

bool useDirectConvolution(int kernel_width, int kernel_height, int width, int height) {
    // The choice keeps the power-of-two sizes its costs were set for: the two paths treat
    // the borders differently, so moving it would change pictures.
    const double a = powerOfTwoAbove(kernel_width / 2 + width);
    const double b = powerOfTwoAbove(height + kernel_height / 2);
    const double fft_cost = std::log(a) * std::log(b) * a * b * 168.0;
    const double direct_cost = static_cast<double>(kernel_height) * kernel_width * a * b * 18.0;
    return fft_cost >= direct_cost;
}

int convolutionSteps(int kernel_width, int kernel_height, int width, int height) {
    if (useDirectConvolution(kernel_width, kernel_height, width, height))
        return height;
    const int a = paddedWidth(kernel_width, width);
    const int b = paddedHeight(kernel_height, height);
    // Kernel: its rows and half its columns; then two channel pairs, each a row and a column
    // pass forward and back (rows of the image only).
    return b + (a / 2 + 1) + 4 * (a + height);
}

void convolve(const Image& src, Image& dst, const Array2D<float>& kernel, TaskProgress* progress) {
    if (!useDirectConvolution(kernel.getWidth(), kernel.getHeight(), src.getWidth(), src.getHeight())) {
        convolveFFT(src, dst, kernel, progress);
    } else if (&src == &dst) {
        const Image copy = src;  // the direct path reads neighbours after writing a pixel
        convolveDirect(copy, dst, kernel, progress);
    } else {
        convolveDirect(src, dst, kernel, progress);
    }
}

void convolveDirect(const Image& src, Image& dst, const Array2D<float>& kernel, TaskProgress* progress) {
    const int width = src.getWidth();
    const int height = src.getHeight();
    dst.resize(width, height);
    dst.zero();
    if (kernel.empty()) {
        // No weights anywhere: every pixel follows the border rule's zero case.
        if (progress)
            progress->increment(height);
        return;
    }
    const int kw = kernel.getWidth();
    const int kh = kernel.getHeight();
    const int hx = (kw - 1) / 2;
    const int hy = (kh - 1) / 2;

    // Border rows; the ranges are kept apart so that a kernel taller than the image visits
    // every row once.
    const int top_end = std::min(hy, height);
    const int bottom_begin = std::max(height - hy, top_end);
    for (int y = 0; y < top_end; ++y) {
        if (progress)
            progress->throwIfCancelled();
        borderRow(src, dst, kernel, y);
        if (progress)
            progress->increment();
    }
    for (int y = bottom_begin; y < height; ++y) {
        if (progress)
            progress->throwIfCancelled();
        borderRow(src, dst, kernel, y);
        if (progress)
            progress->increment();
    }

    const int left_end = std::min(hx, width);
    const int right_begin = std::max(width - hx, left_end);
    for (int y = hy; y < height - hy; ++y) {
        if (progress)
            progress->throwIfCancelled();
        Colour3f* out = dst.row(y);
        for (int x = 0; x < left_end; ++x)
            out[x] = borderPixel(src, kernel, x, y);
        for (int x = right_begin; x < width; ++x)
            out[x] = borderPixel(src, kernel, x, y);
        for (int x = hx; x < width - hx; ++x) {
            Colour3f sum(0.0f, 0.0f, 0.0f);
            for (int l = 0; l < kh; ++l) {
                const float* krow = kernel.row(l);
                const Colour3f* srow = src.row(y - hy + l) + (x - hx);
                for (int m = 0; m < kw; ++m)
                    sum += srow[m] * krow[m];
            }
            out[x] = sum;
        }
        if (progress)
            progress->increment();
    }
}

void convolveFFT(const Image& src, Image& dst, const Array2D<float>& kernel, TaskProgress* progress) {
    const int width = src.getWidth();
    const int height = src.getHeight();
    if (dst.getWidth() != width || dst.getHeight() != height)
        dst.resize(width, height);
    const int kw = kernel.getWidth();
    const int kh = kernel.getHeight();
    const int a = paddedWidth(kw, width);
    const int b = paddedHeight(kh, height);
    const int R = kw / 2;
    const int S = kh / 2;
    const FFTPlan row_plan(a);
    const FFTPlan column_plan(b);
    const std::size_t row_bytes = static_cast<std::size_t>(a) * sizeof(Complex);

    // Kernel spectrum: the kernel wrapped so that its centre sits at element (0, 0). The
    // wrapped array is the kernel copied with its value (0, 0) at (-R, -S), (a - R, -S),
    // (-R, b - S) and (a - R, b - S) in that order, later copies overwriting earlier ones
    // where a kernel larger than the array overlaps itself: element (i, j) therefore holds
    // offset dx = i - a when i >= a - R, else dx = i when i <= R, and the same for rows. Only
    // rows with an offset are non-zero, and only they are transformed.
    //
    // The wrapped kernel is real, so its spectrum K is Hermitian: K(i, j) is the conjugate
    // of K(a - i, b - j) (indices modulo a and b). Only the columns 0 .. a / 2 are kept and
    // transformed, half the memory; the rest are read as those conjugates.
    const int half = a / 2 + 1;
    std::vector<std::pair<int, int>> kernel_columns;  // (element, dx)
    for (int i = 0; i < a; ++i) {
        if (i >= a - R)
            kernel_columns.emplace_back(i, i - a);
        else if (i <= R)
            kernel_columns.emplace_back(i, i);
    }
    ComplexArray kernel_spectrum(half, b);
    const std::size_t half_bytes = static_cast<std::size_t>(half) * sizeof(Complex);
    const int top_end = std::min(S + 1, b);             // rows 0 .. S
    const int bottom_begin = std::max(b - S, top_end);  // rows b - S .. b - 1
#pragma omp parallel for schedule(static)
    for (int j = top_end; j < bottom_begin; ++j)
        std::memset(static_cast<void*>(kernel_spectrum.row(j)), 0, half_bytes);
    if (progress)
        progress->increment(bottom_begin - top_end);
    const auto load_kernel_row = [&](int j, Complex* line) {
        std::memset(static_cast<void*>(line), 0, row_bytes);
        const float* krow = kernel.row(S + (j >= b - S ? j - b : j));
        for (const auto& column : kernel_columns)
            line[column.first] = Complex{krow[R + column.second], 0.0f};
    };
    const auto store_kernel_row = [&](int j, const Complex* line) {
        std::memcpy(static_cast<void*>(kernel_spectrum.row(j)), line, half_bytes);
    };
    transformRows(row_plan, 0, top_end, progress, load_kernel_row, store_kernel_row);
    transformRows(row_plan, bottom_begin, b, progress, load_kernel_row, store_kernel_row);
    transformColumns(column_plan, kernel_spectrum, 0, half, progress);

    // The kernel is real, so one complex transform convolves two channels at once, one as
    // the real part and one as the imaginary part: green with blue, then red alone. The
    // forward transform of a pair, its product with K and the inverse transform share one
    // array; the inverse is the forward transform of the conjugate, conjugated.
    const int x0 = (a - width) / 2;
    const int y0 = (b - height) / 2;
    const float scale = static_cast<float>(1.0 / (static_cast<double>(a) * static_cast<double>(b)));
    ComplexArray work(a, b);
    const Channel pairs[2][2] = {{&Colour3f::g, &Colour3f::b}, {&Colour3f::r, nullptr}};
    for (const auto& pair : pairs) {
        const Channel first = pair[0];
        const Channel second = pair[1];
        // Forward: rows outside the image are zero and stay so through the row pass.
#pragma omp parallel for schedule(static)
        for (int j = 0; j < b; ++j)
            if (j < y0 || j >= y0 + height)
                std::memset(static_cast<void*>(work.row(j)), 0, row_bytes);
        transformRows(
            row_plan, y0, y0 + height, progress,
            [&](int j, Complex* line) {
                std::memset(static_cast<void*>(line), 0, row_bytes);
                const Colour3f* in = src.row(j - y0);
                Complex* out = line + x0;
                for (int x = 0; x < width; ++x)
                    out[x] = Complex{in[x].*first * scale, second ? in[x].*second * scale : 0.0f};
            },
            [&](int j, const Complex* line) { std::memcpy(static_cast<void*>(work.row(j)), line, row_bytes); });
        transformColumns(column_plan, work, 0, a, progress);

        // Product with K, conjugated for the inverse.
#pragma omp parallel for schedule(static)
        for (int v = 0; v < b; ++v) {
            Complex* row = work.row(v);
            const Complex* kept = kernel_spectrum.row(v);
            const Complex* mirrored = kernel_spectrum.row(v == 0 ? 0 : b - v);
            for (int i = 0; i < half; ++i) {
                const Complex p = row[i] * kept[i];
                row[i] = Complex{p.re, -p.im};
            }
            for (int i = half; i < a; ++i) {
                const Complex m = mirrored[a - i];
                const Complex p = row[i] * Complex{m.re, -m.im};
                row[i] = Complex{p.re, -p.im};
            }
        }

        // Inverse: every column, then only the image's rows, read straight into dst (written
        // only now: dst may be src itself, whose channels of this pair have been read).
        transformColumns(column_plan, work, 0, a, progress);
        transformRows(
            row_plan, y0, y0 + height, progress,
            [&](int j, Complex* line) { std::memcpy(static_cast<void*>(line), work.row(j), row_bytes); },
            [&](int j, const Complex* line) {
                Colour3f* out = dst.row(j - y0);
                const Complex* in = line + x0;
                for (int x = 0; x < width; ++x) {
                    out[x].*first = in[x].re;
                    if (second)
                        out[x].*second = -in[x].im;
                }
            });
    }
}

}  // namespace pellax

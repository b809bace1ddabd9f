#include "filters/convolution.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "filters/fft.h"
#include "core/image.h"
#include "util/task_progress.h"

namespace pellax {

namespace {

// Transform sizes: room for the image plus half the kernel, so that nothing wraps around
// into the image area.
int paddedWidth(int kernel_width, int width) { return nextPowerOfTwo(kernel_width / 2 + width); }
int paddedHeight(int kernel_height, int height) { return nextPowerOfTwo(height + kernel_height / 2); }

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
    const double a = paddedWidth(kernel_width, width);
    const double b = paddedHeight(kernel_height, height);
    const double fft_cost = std::log(a) * std::log(b) * a * b * 168.0;
    const double direct_cost = static_cast<double>(kernel_height) * kernel_width * a * b * 18.0;
    return fft_cost >= direct_cost;
}

int convolutionSteps(int kernel_width, int kernel_height, int width, int height) {
    if (useDirectConvolution(kernel_width, kernel_height, width, height))
        return height;
    return 7 * (paddedWidth(kernel_width, width) + paddedHeight(kernel_height, height));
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
        borderRow(src, dst, kernel, y);
        if (progress)
            progress->increment();
    }
    for (int y = bottom_begin; y < height; ++y) {
        borderRow(src, dst, kernel, y);
        if (progress)
            progress->increment();
    }

    const int left_end = std::min(hx, width);
    const int right_begin = std::max(width - hx, left_end);
    for (int y = hy; y < height - hy; ++y) {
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

    FFTPlan2D plan(a, b);
    plan.input_scale = static_cast<float>(4.0 / (static_cast<double>(a) * static_cast<double>(b)));
    const StageTwiddles row_twiddles(plan.row_butterflies, a, plan.registers);
    const StageTwiddles column_twiddles(plan.column_butterflies, b, plan.registers);
    const int* x_reversal = plan.x_reversal.data();
    const int* y_reversal = plan.y_reversal.data();
    const std::size_t row_bytes = static_cast<std::size_t>(a) * sizeof(Complex);

    // Each transform below builds its bit-reversed input one row at a time and runs that
    // row's butterflies while the row is in cache. Rows whose input is all zero stay zero
    // through the row butterflies and are only cleared; columns whose result is never read
    // are not transformed. Progress still counts every row and column of each pass.

    // Kernel spectrum: the kernel wrapped so that its centre sits at element (0, 0), input
    // factor 1. The wrapped array is the kernel copied with its value (0, 0) at (-R, -S),
    // (a - R, -S), (-R, b - S) and (a - R, b - S) in that order, later copies overwriting
    // earlier ones where a kernel larger than the array overlaps itself: element (i, j)
    // therefore holds offset dx = i - a when i >= a - R, else dx = i when i <= R, and the
    // same for rows. Only rows with an offset are non-zero.
    //
    // The wrapped kernel is real, so its spectrum K is Hermitian: K(i, j) is the conjugate
    // of K(a - i, b - j) (indices modulo a and b). Only the columns 0 .. a / 2 are kept and
    // transformed, half the memory and a quarter less work; the rest are read as those
    // conjugates, which differ from transforming them directly by rounding only.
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
#pragma omp parallel
    {
        std::vector<Complex> line(static_cast<std::size_t>(a));
#pragma omp for schedule(static)
        for (int j = 0; j < b; ++j) {
            Complex* row = kernel_spectrum.row(y_reversal[j]);
            const bool wrapped_row = j >= b - S;
            if (wrapped_row || j <= S) {
                std::memset(static_cast<void*>(line.data()), 0, row_bytes);
                const float* krow = kernel.row(S + (wrapped_row ? j - b : j));
                for (const auto& column : kernel_columns)
                    line[static_cast<std::size_t>(x_reversal[column.first])] =
                        Complex{krow[R + column.second] * 1.0f, 0.0f * 1.0f};
                transformRow(line.data(), row_twiddles);
                std::memcpy(static_cast<void*>(row), line.data(), half_bytes);
            } else {
                std::memset(static_cast<void*>(row), 0, half_bytes);
            }
            if (progress)
                progress->increment();
        }
    }
    transformColumns(column_twiddles, kernel_spectrum, 0, half, progress);
    if (progress)
        progress->increment(a - half);

    // The forward transform, the product and the inverse transform of each channel share
    // one array. The inverse transform's input is the product in bit-reversed order: rows j
    // and y_reversal[j] trade places (bit reversal is its own inverse), so each such pair is
    // read and multiplied before either is overwritten.
    const int x0 = (a - width) / 2;
    const int y0 = (b - height) / 2;
    const float scale = plan.input_scale;
    ComplexArray work(a, b);
    const Channel channel_order[3] = {&Colour3f::g, &Colour3f::b, &Colour3f::r};
    for (Channel channel : channel_order) {
        // Forward transform of the channel, centred in the padded array.
#pragma omp parallel for schedule(static)
        for (int j = 0; j < b; ++j) {
            Complex* row = work.row(y_reversal[j]);
            std::memset(static_cast<void*>(row), 0, row_bytes);
            const int y = j - y0;
            if (y >= 0 && y < height) {
                const Colour3f* in = src.row(y);
                for (int x = 0; x < width; ++x)
                    row[x_reversal[x + x0]] = Complex{in[x].*channel * scale, 0.0f * scale};
                transformRow(row, row_twiddles);
            }
            if (progress)
                progress->increment();
        }
        transformColumns(column_twiddles, work, 0, a, progress);

        // Product with the kernel spectrum (a quarter of the conjugate, ready for the
        // inverse transform), placed bit-reversed, then the inverse transform, of which
        // only the image's columns are finished.
#pragma omp parallel
        {
            std::vector<Complex> kernel_row(static_cast<std::size_t>(a));
            std::vector<Complex> products(2 * static_cast<std::size_t>(a));
#pragma omp for schedule(dynamic, 16)
            for (int j = 0; j < b; ++j) {
                const int r = y_reversal[j];
                if (r < j)
                    continue;  // done with its partner
                const int rows[2] = {j, r};
                const int count = r == j ? 1 : 2;
                for (int k = 0; k < count; ++k) {
                    const int v = rows[k];
                    const Complex* kept = kernel_spectrum.row(v);
                    const Complex* mirrored = kernel_spectrum.row(v == 0 ? 0 : b - v);
                    for (int i = 0; i < half; ++i)
                        kernel_row[static_cast<std::size_t>(i)] = kept[i];
                    for (int i = half; i < a; ++i) {
                        const Complex m = mirrored[a - i];
                        kernel_row[static_cast<std::size_t>(i)] = Complex{m.re, -m.im};
                    }
                    quarterConjugateProduct(work.row(v), kernel_row.data(),
                                            products.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(a), a);
                }
                for (int k = 0; k < count; ++k) {
                    // Product of row rows[k] goes to row y_reversal[rows[k]], the other one.
                    Complex* row = work.row(rows[count - 1 - k]);
                    const Complex* product = products.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(a);
                    for (int i = 0; i < a; ++i)
                        row[x_reversal[i]] = product[i];
                    transformRow(row, row_twiddles);
                    if (progress)
                        progress->increment();
                }
            }
        }
        transformColumns(column_twiddles, work, x0, x0 + width, progress);
        if (progress)
            progress->increment(a - width);

        // Written only now: dst may be src itself, whose channel has been read.
#pragma omp parallel for schedule(static)
        for (int y = 0; y < height; ++y) {
            const Complex* in = work.row(y + y0) + x0;
            Colour3f* out = dst.row(y);
            for (int x = 0; x < width; ++x)
                out[x].*channel = in[x].re;
        }
    }
}

}  // namespace pellax

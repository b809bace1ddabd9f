#pragma once

#include <omp.h>

#include <algorithm>

#include "core/colour.h"

namespace pellax {

// Row kernels of the supersample reduction: each f x f block of sub-samples becomes one
// output pixel, the mean of the sub-samples with every component clamped to at most 1, and
// beside it the unclamped mean that the histogram counts. They take row pointers, so a
// caller may feed them the rows of an image or rows it has just produced in a buffer.
// Every sum runs in one fixed order (source row j outer, column i inner, from 0) and is
// scaled by the same weight w = 1 / (f f), so all callers get the same bits.

// Factor 2: output row `out` and its means from the two source rows `top` and `bottom`
// (2 out_width pixels each).
void reduceRowFactor2(const Colour3f* top, const Colour3f* bottom, int out_width, float w, Colour3f* out,
                      Colour3f* means);

// Any factor, one source row at a time (so the source is read in order and a caller need
// hold only one source row): clear the sums, add each of the f source rows in order, then
// scale into the output row and the means.
void clearRowSums(int out_width, Colour3f* clamped_sums, Colour3f* means);
void addRowSums(const Colour3f* line, int f, int out_width, Colour3f* clamped_sums, Colour3f* means);
void finishRowSums(int out_width, float w, const Colour3f* clamped_sums, Colour3f* out, Colour3f* means);

// Runs reduce_row(y, thread) once for every output row y of a reduction by `factor`, over
// `threads` threads (thread from 0). When the output is written over its own input
// (`in_place`), output row y lies at pixel y * out_width, inside source row y / f, which
// only output rows up to y / f^2 read: once rows 0 .. lo - 1 are done, rows lo .. f^2 lo - 1
// overwrite nothing still to be read. So the rows run in bands that grow f^2 times, after
// row 0 on its own (whose output overlaps its own input: a caller whose kernel reads the
// image itself writes that row through a buffer). Apart, or at factor 1, the rows form one
// band.
template <typename ReduceRow>
void forEachReducedRow(int out_height, int factor, bool in_place, int threads, const ReduceRow& reduce_row) {
    const long long growth = static_cast<long long>(factor) * static_cast<long long>(factor);
    const bool banded = in_place && factor > 1;
    int lo = 0;
    int hi = banded ? std::min(1, out_height) : out_height;
    while (lo < out_height) {
#pragma omp parallel num_threads(threads)
        {
            const int t = omp_get_thread_num();
#pragma omp for schedule(static)
            for (int y = lo; y < hi; ++y)
                reduce_row(y, t);
        }
        lo = hi;
        hi = static_cast<int>(
            std::min<long long>(std::max<long long>(static_cast<long long>(hi) * growth, hi + 1), out_height));
    }
}

}  // namespace pellax

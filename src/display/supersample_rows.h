#pragma once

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

}  // namespace pellax

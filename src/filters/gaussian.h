#pragma once

#include <vector>

namespace pellax {

class Image;
class TaskProgress;

// Adds the separable 2-D Gaussian blur of src (standard deviation sigma, pixels) into dst,
// which must already have src's dimensions and is not cleared. Reports its strips of columns
// to progress (may be null) and stops between them with PassCancelled when the pass is
// cancelled.
void gaussianBlur(const Image& src, Image& dst, float sigma, TaskProgress* progress = nullptr);

// The blurs' weight table: weights[i] is the weight of offset i - radius (2 * radius + 1
// entries). A sigma that is not a positive number, or one so small or large that the table
// degenerates (no finite, non-zero weight sum), gives the one-tap identity table {1}
// (radius 0): the limit of the Gaussian as sigma goes to 0, so a bloom or streak of size 0
// leaves the image as it is.
struct GaussianTable {
    int radius = 0;
    std::vector<float> weights;
};
// two_dimensional: scaled so that the outer product of the table with itself sums to 1
// (the 2-D blur applies the table twice); otherwise scaled so that the table sums to 1.
GaussianTable gaussianTable(float sigma, bool two_dimensional);

// Zero pixels that must precede and follow the row given to gaussianBlurRow.
constexpr int GAUSSIAN_ROW_PADDING = 16;
// Blurs one row of `width` RGB pixels (interleaved floats) along itself: out[m] is the sum,
// over the sources x within the table's reach and inside the row in ascending order,
// of weights[m - x + radius] * row[x], starting from 0. `row` points at pixel 0 and must
// have GAUSSIAN_ROW_PADDING zero pixels on both sides. out must not overlap row.
void gaussianBlurRow(const float* row, float* out, int width, const GaussianTable& table);

}  // namespace pellax

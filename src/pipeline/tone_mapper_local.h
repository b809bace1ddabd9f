#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "pipeline/tone_mappers.h"

namespace pellax {

class WhiteBalance;
class Image;
class TaskProgress;
struct LogLuminanceHistogram;

// The base layer of an image's log2 luminance: an edge-preserving smoothing of it, read at
// any pixel, from a bilateral grid (Chen, Paris & Durand, "Real-time edge-aware image
// processing with the bilateral grid", SIGGRAPH 2007). Each pixel adds its log luminance
// (and a weight of 1) to the grid cell of its position and, linearly, of its log luminance;
// the grid is blurred by [1 4 6 4 1] / 16 along all three axes; a pixel's base is the ratio
// of the two sums read back by trilinear interpolation at its position and its own log
// luminance. Pixels of very different luminance never share cells, so an edge between a
// lamp and a dark wall is kept sharp in the base and leaves no halo in the detail.
class BilateralGrid {
public:
    static constexpr int SPATIAL_CELLS = 40;    // cells along the larger side
    static constexpr float RANGE_CELL = 0.75f;  // stops of log luminance per cell
    static constexpr int PAD = 2;               // cells of margin for the blur

    // Of `image` as `balance` makes it (when given); the range axis spans the luminances of
    // `statistics` (pixels beyond go to its end cells). Pixels with no finite positive
    // luminance add nothing. The same image gives the same bits on any number of threads.
    // With `progress`, a cancelled pass stops it between bands of rows (PassCancelled).
    BilateralGrid(const Image& image, const WhiteBalance* balance, const LogLuminanceHistogram& statistics,
                  const TaskProgress* progress = nullptr);
    // The same from the image's log2 luminances as measureLogLuminance keeps them.
    BilateralGrid(const float* logs, int image_width, int image_height, const LogLuminanceHistogram& statistics,
                  const TaskProgress* progress = nullptr);

    // The base at pixel (x, y) of a pixel with log2 luminance `log_l`, or `log_l` itself
    // where no pixel contributed.
    float base(int x, int y, float log_l) const;

    // A pixel row reads the grid through the cells of its row: the two cell rows around it
    // interpolated once, so each pixel interpolates only along x and the range.
    std::size_t rowCells() const { return static_cast<std::size_t>(width_) * static_cast<std::size_t>(depth_) * 2; }
    // Fills `cells` (rowCells() values) for pixel row y.
    void sliceRow(float y, float* cells) const;
    // The bases of n pixels (a multiple of 4) of the row `cells` holds, from column x on,
    // whose log2 luminances are `log_l`; as `base` gives them.
    void basesInRow(const float* cells, int x, const float* log_l, float* bases, std::size_t n) const;
    float cellSize() const { return cell_; }
    float rangeStart() const { return range_start_; }

private:
    void build(const float* logs, int image_width, int image_height, const LogLuminanceHistogram& statistics,
               const TaskProgress* progress);

    int width_ = 0, height_ = 0, depth_ = 0;  // cells along x, y and the range
    float cell_ = 1.0f;                       // pixels per spatial cell
    float range_start_ = 0.0f;                // log2 luminance at range cell PAD
    std::vector<float> sums_;                 // (sum, weight) per cell, x fastest, then range, then y
};

// Local tone mapping by base and detail (Durand & Dorsey, "Fast bilateral filtering for the
// display of high-dynamic-range images", SIGGRAPH 2002, with the base from a bilateral
// grid): the base's range between its 1st and 99th percentiles is compressed to `range`
// stops (never expanded) with the log-average at a key times 2^exposure, the detail
// (log luminance minus base) is multiplied by `detail` except in the darkest base, where it
// fades out so noise in the shadows is not lifted (and a boost reaches detail of less than
// about a tenth of a stop only softly, so flat areas keep their grain), and colour follows by luminance ratio,
// raised to `saturation`. A soft shoulder brings the highlights to white.
class LocalToneMapper {
public:
    LocalToneMapper(float exposure_stops, float range_stops, float detail, float saturation)
        : exposure_(exposure_stops), range_(range_stops), detail_(detail), saturation_(saturation) {}
    ToneCurve prepare(std::shared_ptr<const BilateralGrid> grid, const LogLuminanceHistogram& statistics) const;

private:
    float exposure_, range_, detail_, saturation_;
};

}  // namespace pellax

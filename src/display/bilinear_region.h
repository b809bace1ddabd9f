#pragma once

namespace pellax {

class Image;
struct PixelRegion;

// The pixels of `region` of a picture of whole_width x whole_height, sampled bilinearly from
// `small`, a smaller picture of all of it: pixel centres are matched (an output pixel's centre
// at (x + 0.5) / whole_width across the picture), and samples beyond the edge take the edge's
// value. The region must lie within the picture. For showing a part of a quick, reduced
// picture at the size the part is shown at.
Image bilinearRegion(const Image& small, int whole_width, int whole_height, const PixelRegion& region);

}  // namespace pellax

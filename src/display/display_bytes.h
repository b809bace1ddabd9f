#pragma once

namespace pellax {

class Image;
struct RgbImage;

// 8-bit display bytes of a gamma-encoded picture at the given zoom (>= 1 shrinks by
// box-averaging trunc(zoom) x trunc(zoom) blocks, < 1 magnifies by nearest neighbour).
void toDisplayImage(const Image& image, RgbImage& out, float zoom);

}  // namespace pellax

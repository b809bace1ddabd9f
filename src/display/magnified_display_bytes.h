#pragma once

namespace pellax {

struct RgbImage;

// Nearest-neighbour magnification of 8-bit display bytes, for zooms below 1 picture pixel
// per screen pixel. Along each axis screen pixel s shows picture pixel trunc(s x zoom),
// computed in single precision and clamped to the last one; a side of n pixels becomes
// trunc(n x (1 / zoom)). The viewer keeps the picture's own bytes and magnifies only the
// part it paints: a whole 4K picture at 400% would take some 400 MB.

// The magnified length of a side of n pixels (0 for n <= 0). Throws std::bad_alloc when
// no int holds it: no buffer that large could be allocated either.
int magnifiedSide(int n, float zoom);

// The picture pixel screen pixel s shows along an axis, before the clamp to the last one.
inline int magnifiedSource(int s, float zoom) {
    return static_cast<int>(static_cast<float>(s) * zoom);
}

// The rectangle (x, y) .. (x + width, y + height) of `picture` magnified by zoom, in
// magnified pixels and inside the magnified picture, written to out as width x height
// byte triples row after row. At zoom 1 it is a plain crop.
void magnifyDisplayBytes(const RgbImage& picture, float zoom, int x, int y, int width, int height, unsigned char* out);

}  // namespace pellax

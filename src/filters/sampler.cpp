#include "filters/sampler.h"

#include <algorithm>
#include <cmath>

#include "image/image.h"

Colour3f bilinearSample(const Image& image, const Vec2f& p) {
    const int w = image.getWidth();
    const int h = image.getHeight();
    // Beyond one pixel outside (or NaN) every tent weight is 0; answering early also keeps
    // far-away positions out of the float-to-int conversion.
    if (!(p.x > -1.0f && p.y > -1.0f && p.x < static_cast<float>(w) && p.y < static_cast<float>(h)))
        return Colour3f(0.0f, 0.0f, 0.0f);
    const int x0 = std::max(static_cast<int>(std::floor(p.x)), 0);
    const int x1 = std::min(x0 + 1, w - 1);
    const int y0 = std::max(static_cast<int>(std::floor(p.y)), 0);
    const int y1 = std::min(y0 + 1, h - 1);
    Colour3f result(0.0f, 0.0f, 0.0f);
    if (y0 > y1)
        return result;
    for (int y = y0; y <= y1; ++y) {
        const float wy = std::max(0.0f, 1.0f - std::fabs(p.y - static_cast<float>(y)));
        for (int x = x0; x <= x1; ++x) {
            const float wx = std::max(0.0f, 1.0f - std::fabs(p.x - static_cast<float>(x)));
            result += image.getPixel(x, y) * (wy * wx);
        }
    }
    return result;
}

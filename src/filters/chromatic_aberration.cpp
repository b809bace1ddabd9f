#include "filters/chromatic_aberration.h"

#include <cmath>

#include "core/image.h"
#include "filters/sampler.h"
#include "util/task_progress.h"

namespace pellax {

void chromaticAberration(const Image& src, Image& dst, float amount, TaskProgress* progress) {
    // Positions are scaled by the destination's size. A sample outside the source takes the
    // colour of its edge: the picture is taken to go on beyond its frame, so the outward
    // samples of the border pixels neither darken nor tint it.
    const int width = dst.getWidth();
    const int height = dst.getHeight();
    // No displacement: the result is the source. Going through the positions would not give
    // that exactly, since W x (0.5 + (x / W - 0.5)) can miss x by a rounding step, which
    // mixes in a millionth of the neighbouring pixel.
    if (amount == 0.0f && width == src.getWidth() && height == src.getHeight()) {
        dst = src;
        return;
    }
    const int src_width = src.getWidth();
    const int src_height = src.getHeight();
    const Colour3f* pixels = src.data();
    const float fw = static_cast<float>(width);
    const float fh = static_cast<float>(height);
    const Vec2f centre(0.5f, 0.5f);
    const Colour3f red_blue(1.0f, 0.0f, 1.0f);
    const Colour3f green(0.0f, 1.0f, 0.0f);

    if (progress)
        progress->start("Chromatic aberration", height);
    parallelForRowsCancellable(0, height, progress, [&](int y) {
        Colour3f* out = dst.row(y);
        const float v = static_cast<float>(y) / fh;
        for (int x = 0; x < width; ++x) {
            const float u = static_cast<float>(x) / fw;
            const Vec2f o = Vec2f(u, v) - centre;
            const float d = amount * std::sqrt(o.x * o.x + o.y * o.y);
            const Vec2f p_rb = centre + o * (1.0f + d);
            const Vec2f p_g = centre + o * (1.0f - d);
            // The cleared pixel gains both masked samples, so each channel also keeps
            // 0 x the other sample (NaN when that sample is infinite), as the effect defines.
            Colour3f result(0.0f, 0.0f, 0.0f);
            result += red_blue * edgeExtendedSample(pixels, src_width, src_height, Vec2f(fw * p_rb.x, fh * p_rb.y));
            result += green * edgeExtendedSample(pixels, src_width, src_height, Vec2f(fw * p_g.x, fh * p_g.y));
            out[x] = result;
        }
    });
    if (progress)
        progress->finish();
}

}  // namespace pellax

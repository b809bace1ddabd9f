/*
 * Forwards the Image form of bilinearSample to the inline raw-array form, reading the image's
 * pixel array and size.
 */
#include "filters/sampler.h"

#include "core/image.h"

namespace pellax {

Colour3f bilinearSample(const Image& image, const Vec2f& p) {
    return bilinearSample(image.data(), image.getWidth(), image.getHeight(), p);
}

}  // namespace pellax

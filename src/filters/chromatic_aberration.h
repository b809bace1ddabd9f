#pragma once

namespace pellax {

class Image;

// Radial channel shift: red and blue sampled outwards, green inwards. dst has src's size.
void chromaticAberration(const Image& src, Image& dst, float amount);

}  // namespace pellax

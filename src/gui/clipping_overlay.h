#pragma once

#include <cstddef>

namespace pellax {

// The clipping warning over shown 8-bit RGB pixels: a pixel at 255 in any channel becomes
// pure red, one at 0 in every channel pure blue. A view overlay: only shown bytes go through
// it, never a saved picture.
void markClipping(unsigned char* rgb, std::size_t pixels);

}  // namespace pellax

/*
 * Paints the clipping warning in place over packed 8-bit RGB, three bytes per pixel, in one pass.
 */
#include "gui/clipping_overlay.h"

namespace pellax {

void markClipping(unsigned char* rgb, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i, rgb += 3) {
        if (rgb[0] == 255 || rgb[1] == 255 || rgb[2] == 255) {
            rgb[0] = 255;
            rgb[1] = 0;
            rgb[2] = 0;
        } else if (rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0) {
            // Red and green are already 0 here, so raising blue alone gives pure blue.
            rgb[2] = 255;
        }
    }
}

}  // namespace pellax

#pragma once

#include <vector>

#include "core/named_values.h"

namespace pellax {

class Image;

// Which channel of a displayed picture is shown. One channel is shown as grey: each of R, G
// and B of the pixel becomes that channel's display value; Luminance is the system's
// luminance (image.h) of the pixel's display values; Alpha the picture's alpha (opaque, so
// white, where it has none).
enum class ShownChannel { All, Red, Green, Blue, Alpha, Luminance };

// The choices by name: key (rgb, r, g, b, a, luminance) and label (named_values.h).
const std::vector<NamedValue<ShownChannel>>& shownChannelNames();

// Makes `display` (display values) show `channel`, in place. `alpha` holds the picture's
// alpha, one value per pixel in the order of the pixels, or is nullptr (opaque). Parallel.
void showChannel(Image& display, ShownChannel channel, const float* alpha = nullptr);

}  // namespace pellax

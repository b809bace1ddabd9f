/*
 * Lists the channel choices with their keys and labels, and turns a display image into a grey
 * picture of one channel by writing the chosen value into all three components of every pixel,
 * working on rows in parallel.
 */
#include "display/channel_view.h"

#include "core/image.h"
#include "core/parallel_for.h"

namespace pellax {

const std::vector<NamedValue<ShownChannel>>& shownChannelNames() {
    // The list is a function-local static, built once on the first call and shared by every later
    // call.
    static const std::vector<NamedValue<ShownChannel>> NAMES = {
        {ShownChannel::All, "rgb", "All channels"}, {ShownChannel::Red, "r", "Red"},
        {ShownChannel::Green, "g", "Green"},        {ShownChannel::Blue, "b", "Blue"},
        {ShownChannel::Alpha, "a", "Alpha"},        {ShownChannel::Luminance, "luminance", "Luminance"},
    };
    return NAMES;
}

void showChannel(Image& display, ShownChannel channel, const float* alpha) {
    // All leaves the image as it is.
    if (channel == ShownChannel::All)
        return;
    const int width = display.getWidth();
    parallelForRows(display.getHeight(), [&](int y) {
        Colour3f* row = display.row(y);
        // When given, alpha is read as width floats per row, in step with the image's rows;
        // without it, Alpha shows white (1).
        const float* row_alpha =
            alpha ? alpha + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) : nullptr;
        for (int x = 0; x < width; ++x) {
            const Colour3f c = row[x];
            float v = 0.0f;
            switch (channel) {
            case ShownChannel::Red:
                v = c.r;
                break;
            case ShownChannel::Green:
                v = c.g;
                break;
            case ShownChannel::Blue:
                v = c.b;
                break;
            case ShownChannel::Alpha:
                v = row_alpha ? row_alpha[x] : 1.0f;
                break;
            case ShownChannel::Luminance:
                v = luminance(c);
                break;
            case ShownChannel::All:
                break;
            }
            row[x] = Colour3f(v, v, v);
        }
    });
}

}  // namespace pellax

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/rgb_image.h"
#include "display/channel_view.h"
#include "display/display_bytes.h"
#include "display/false_colour.h"

using namespace pellax;

namespace {

std::vector<int> shownBytes(const Image& display, int x) {
    RgbImage shown;
    toDisplayImage(display, shown, 1.0f);
    const unsigned char* p = shown.pixel(x, 0);
    return {p[0], p[1], p[2]};
}

// The bytes of pictures whose Y is known, worked out by hand from the ramp (black, blue,
// cyan, green, yellow, red, white, two stops apart from -6 to +6, or a decade apart from
// 0.01 to 10000 cd/m²); X and Z do not matter.
TEST(FalseColour, HandComputedLuminancesGiveTheirColours) {
    struct Case {
        std::optional<double> white_luminance;
        float y;
        std::vector<int> bytes;
    } cases[] = {
        {std::nullopt, 0.18f, {0, 255, 0}},       // middle grey: 0 stops, green
        {std::nullopt, 0.36f, {127, 255, 0}},     // +1: halfway to yellow
        {std::nullopt, 0.72f, {255, 255, 0}},     // +2: yellow
        {std::nullopt, 0.18f / 16, {0, 0, 255}},  // -4: blue
        {std::nullopt, 0.18f / 32, {0, 0, 127}},  // -5: halfway from black
        {std::nullopt, 0.0f, {0, 0, 0}},          // nothing: the lowest colour
        {std::nullopt, 100.0f, {255, 255, 255}},  // beyond +6: the highest
        {100.0, 0.1f, {0, 255, 0}},               // 10 cd/m²: green
        {100.0, 1.0f, {255, 255, 0}},             // 100 cd/m²: yellow
        {100.0, 0.316227766f, {127, 255, 0}},     // 10^1.5 cd/m²: halfway
        {1000.0, 1.0f, {255, 0, 0}},              // 1000 cd/m²: red
        {100.0, 0.0001f, {0, 0, 0}},              // 0.01 cd/m²: black
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Y " + std::to_string(c.y) + (c.white_luminance ? " absolute" : " relative"));
        Image xyz(1, 1);
        xyz.setPixel(0, 0, Colour3f(5.0f, c.y, 0.0f));
        EXPECT_EQ(shownBytes(falseColourImage(xyz, falseColourScale(c.white_luminance)), 0), c.bytes);
    }
}

TEST(FalseColour, TheLegendNamesItsStops) {
    const FalseColourScale relative = falseColourScale(std::nullopt);
    EXPECT_FALSE(relative.absolute);
    std::vector<std::string> labels;
    for (const FalseColourStop& stop : relative.stops)
        labels.push_back(stop.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"-6", "-4", "-2", "0", "+2", "+4", "+6"}));
    EXPECT_DOUBLE_EQ(relative.stops[3].luminance, 0.18);
    EXPECT_DOUBLE_EQ(relative.stops[6].luminance, 0.18 * 64);

    const FalseColourScale absolute = falseColourScale(250.0);
    EXPECT_TRUE(absolute.absolute);
    EXPECT_EQ(absolute.unit, "cd/m²");
    EXPECT_EQ(absolute.luminance_scale, 250.0);
    EXPECT_EQ(absolute.stops.front().label, "0.01");
    EXPECT_EQ(absolute.stops.back().label, "10000");
    EXPECT_DOUBLE_EQ(absolute.stops.back().luminance, 1e4);
}

TEST(ChannelView, OneChannelShowsAsGrey) {
    const Colour3f pixel(0.75f, 0.5f, 0.25f);
    const float alpha[2] = {0.25f, 1.0f};
    struct Case {
        ShownChannel channel;
        bool with_alpha;
        std::vector<int> bytes;
    } cases[] = {
        {ShownChannel::All, false, {191, 127, 63}},
        {ShownChannel::Red, false, {191, 191, 191}},
        {ShownChannel::Green, false, {127, 127, 127}},
        {ShownChannel::Blue, false, {63, 63, 63}},
        {ShownChannel::Alpha, true, {63, 63, 63}},
        {ShownChannel::Alpha, false, {255, 255, 255}},  // no alpha: opaque
        // 0.3 x 0.75 + 0.587 x 0.5 + 0.114 x 0.25 = 0.547
        {ShownChannel::Luminance, false, {139, 139, 139}},
    };
    for (const Case& c : cases) {
        Image display(2, 1);
        display.setPixel(0, 0, pixel);
        display.setPixel(1, 0, pixel);
        showChannel(display, c.channel, c.with_alpha ? alpha : nullptr);
        EXPECT_EQ(shownBytes(display, 0), c.bytes) << shownChannelNames()[static_cast<int>(c.channel)].key;
    }
}

}  // namespace

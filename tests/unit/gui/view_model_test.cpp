// The view model: which modes the open pictures can show (and why not), what the canvas
// shows, and the metrics of the pair, against literal loops in double.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/image.h"
#include "gui/open_pictures.h"
#include "gui/view_model.h"

using namespace pellax;

namespace {

// A picture as the viewer holds it: `stored` values of `width` x `height` output pixels with
// `factor` samples a side, and a result (display values) at the output size.
OpenPicture pictureOf(const std::string& path, int width, int height, int factor, float k, std::uint64_t reading) {
    // Every value in stored is linear in x and y and scaled by k, so pictures made with different
    // k differ at every sample. source is a copy of stored, and result is a separate output-size
    // image whose addresses the canvas checks compare against. reading marks which read of the
    // file the values come from.
    OpenPicture picture;
    picture.path = path;
    picture.info.width = width;
    picture.info.height = height;
    picture.supersample_factor = factor;
    picture.reading = reading;
    picture.stored = Image(width * factor, height * factor);
    for (int y = 0; y < height * factor; ++y)
        for (int x = 0; x < width * factor; ++x)
            picture.stored.setPixel(x, y,
                                    Colour3f(k * (0.1f + 0.03f * x), k * (0.2f + 0.05f * y), k * 0.01f * (x + y)));
    picture.source = picture.stored;
    picture.result = Image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.result.setPixel(x, y, Colour3f(k * 0.01f * x, 0.5f, k * 0.02f * y));
    return picture;
}

// The mean of output pixel (x, y)'s samples, channel c, in double.
double meanOf(const OpenPicture& picture, int x, int y, int c) {
    // Averages the f x f block of samples whose corner is at (x*f, y*f). For example, f = 2 and
    // pixel (1, 0) averages samples x 2..3 and y 0..1. With f = 1 the mean is just the sample.
    const int f = picture.supersample_factor;
    double sum = 0.0;
    for (int j = 0; j < f; ++j)
        for (int i = 0; i < f; ++i) {
            const Colour3f& s = picture.stored.getPixel(x * f + i, y * f + j);
            sum += c == 0 ? s.r : c == 1 ? s.g : s.b;
        }
    return sum / (f * f);
}

// First skips to the line equal to from. If there is none, i ends at size() and NAN comes back.
// From there it reads the number after the first "key: " line, so a key looked up after "visible
// region:" gives the region's value rather than the whole picture's.
double valueAfter(const std::vector<std::string>& lines, const std::string& from, const std::string& key) {
    std::size_t i = 0;
    while (i < lines.size() && lines[i] != from)
        ++i;
    for (; i < lines.size(); ++i)
        if (lines[i].rfind(key + ": ", 0) == 0)
            return std::atof(lines[i].c_str() + key.size() + 2);
    return NAN;
}

// Every mode in the order viewModeNames() is expected to list them, as the last test checks.
const ViewMode ALL_MODES[] = {ViewMode::Picture,
                              ViewMode::Reference,
                              ViewMode::SignedDifference,
                              ViewMode::AbsoluteDifference,
                              ViewMode::SquaredDifference,
                              ViewMode::RelativeDifference,
                              ViewMode::Split};

}  // namespace

TEST(ViewModelTest, AModeThePicturesCannotShowIsRefusedWithTheReason) {
    struct Case {
        const char* what;
        bool reference;
        int ref_width, ref_height, ref_factor;
        bool differences, split;  // whether they are taken
        const char* reason;       // in the refusal of what is refused
    };
    // a.omi is 6 x 4 with factor 2. In "same output size, other factor", b is 6 x 4 with factor 1:
    // the sample counts differ (12 x 8 against 6 x 4), but the pixels on screen match, so
    // comparisons are accepted. In "another size" and "another output size", the output sizes
    // differ and every comparison is refused with the reason shown.
    const Case cases[] = {
        {"no reference", false, 0, 0, 0, false, false, "press M"},
        {"same size", true, 6, 4, 2, true, true, ""},
        // Supersampled against plain, both 6 x 4 on screen: compared at that size.
        {"same output size, other factor", true, 6, 4, 1, true, true, ""},
        {"another size", true, 5, 4, 2, false, false, "differ in size"},
        {"another output size, other factor", true, 6, 3, 1, false, false, "6 x 4 against the reference's 6 x 3"},
    };
    for (const Case& c : cases) {
        OpenPictures pictures;
        pictures.add(pictureOf("a.omi", 6, 4, 2, 1.0f, 1));
        if (c.reference) {
            pictures.add(pictureOf("b.omi", c.ref_width, c.ref_height, c.ref_factor, 0.5f, 2));
            pictures.markReference(1);
        }
        pictures.select(0);
        // A fresh ViewModel for each mode keeps one refusal from affecting the next. Choosing
        // Reference first gives an empty reason exactly when a reference exists, and that fixes
        // the mode a refusal must keep.
        for (const ViewMode mode : ALL_MODES) {
            ViewModel model;
            ASSERT_EQ(model.chooseMode(ViewMode::Reference, pictures).empty(), c.reference) << c.what;
            const ViewMode before = model.mode();
            // Picture is always accepted, and Reference is accepted only with a reference. Split
            // follows the case's split flag, and every difference mode follows its differences
            // flag. Without a reference, Reference falls through to differences, which is false in
            // that row.
            const bool expected = mode == ViewMode::Picture || (mode == ViewMode::Reference && c.reference) ||
                                  (mode == ViewMode::Split ? c.split : c.differences);
            const std::string why = model.chooseMode(mode, pictures);
            EXPECT_EQ(why.empty(), expected) << c.what << " mode " << static_cast<int>(mode) << ": " << why;
            // A refused mode leaves the mode as it was before the call.
            EXPECT_EQ(model.mode(), expected ? mode : before) << c.what;
            if (!expected) {
                EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
                // What the canvas shows follows the mode kept: the picture shown or the reference.
                EXPECT_FALSE(model.canvas(pictures).empty()) << c.what;
            }
        }
    }
}

TEST(ViewModelTest, TheCanvasShowsWhatTheModeSaysInTheChannelChosen) {
    OpenPictures pictures;
    pictures.add(pictureOf("a.omi", 6, 4, 1, 1.0f, 1));
    pictures.add(pictureOf("b.omi", 6, 4, 1, 0.5f, 2));
    pictures.markReference(1);
    pictures.select(0);
    const OpenPicture& a = pictures.at(0);
    const OpenPicture& b = pictures.at(1);
    ViewModel model;
    ASSERT_TRUE(model.showsResult());
    // The canvas must hand back the picture's kept result by address, not a copy of it.
    EXPECT_EQ(&model.canvas(pictures).picture(), &a.result) << "the kept result, not a copy";
    ASSERT_EQ(model.chooseMode(ViewMode::Reference, pictures), "");
    EXPECT_EQ(&model.canvas(pictures).picture(), &b.result);
    EXPECT_FALSE(model.showsResult());
    // In Split the canvas shows the picture itself, with the reference as the other side of the
    // divider.
    ASSERT_EQ(model.chooseMode(ViewMode::Split, pictures), "");
    EXPECT_TRUE(model.showsResult());
    EXPECT_EQ(&model.canvas(pictures).picture(), &a.result);
    EXPECT_EQ(model.splitPicture(pictures), &b.result);

    // The green channel alone: each of R, G and B holds the result's green.
    model.toggleChannel(ShownChannel::Green);
    // With only green chosen, red and blue hold the result's green at every pixel.
    const CanvasPicture green = model.canvas(pictures);
    ASSERT_EQ(green.picture().getWidth(), 6);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const Colour3f& p = green.picture().getPixel(x, y);
            EXPECT_EQ(p.r, a.result.getPixel(x, y).g);
            EXPECT_EQ(p.b, a.result.getPixel(x, y).g);
        }
    // Toggling the same channel a second time returns to showing all channels.
    model.toggleChannel(ShownChannel::Green);
    EXPECT_EQ(model.channel(), ShownChannel::All);

    // The heat map replaces whatever the mode shows, and ends the split, until H again.
    model.toggleHeatMap();
    EXPECT_FALSE(model.showsResult());
    EXPECT_EQ(model.splitPicture(pictures), nullptr);
    EXPECT_TRUE(model.legend(pictures));
    EXPECT_NE(&model.canvas(pictures).picture(), &a.result);
    model.toggleHeatMap();
    EXPECT_FALSE(model.legend(pictures));
    EXPECT_EQ(model.splitPicture(pictures), &b.result);

    // The divider starts in the middle and stays inside the view.
    EXPECT_EQ(model.splitPosition(), 0.5);
    // moveSplit clamps its argument to the range 0 to 1, and NaN is taken as 0.
    for (const auto& [to, kept] :
         std::vector<std::pair<double, double>>{{0.25, 0.25}, {-3.0, 0.0}, {7.0, 1.0}, {NAN, 0.0}}) {
        model.moveSplit(to);
        EXPECT_EQ(model.splitPosition(), kept) << to;
    }
}

TEST(ViewModelTest, ASupersampledRenderAndAPlainOneAreComparedAtTheOutputSize) {
    OpenPictures pictures;
    pictures.add(pictureOf("a.omi", 6, 4, 2, 1.0f, 1));
    pictures.add(pictureOf("plain.exr", 6, 4, 1, 0.5f, 2));
    pictures.markReference(1);
    pictures.select(0);
    const OpenPicture& a = pictures.at(0);
    const OpenPicture& b = pictures.at(1);
    ViewModel model;
    // a has two samples a side and b has one, so the difference is taken between a's 2 x 2 block
    // means and b's single samples at the output size of 6 x 4.
    ASSERT_EQ(model.chooseMode(ViewMode::AbsoluteDifference, pictures), "");
    const CanvasPicture canvas = model.canvas(pictures);
    ASSERT_EQ(canvas.picture().getWidth(), 6);
    ASSERT_EQ(canvas.picture().getHeight(), 4);
    double sum = 0.0, visible_sum = 0.0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const Colour3f& shown = canvas.picture().getPixel(x, y);
            const float values[3] = {shown.r, shown.g, shown.b};
            for (int c = 0; c < 3; ++c) {
                // Each shown channel is the absolute difference of the two means, clipped at 1.
                // The unclipped difference goes into the sums for the mean absolute error.
                const double d = std::fabs(meanOf(a, x, y, c) - meanOf(b, x, y, c));
                EXPECT_NEAR(values[c], std::min(1.0, d), 1e-6) << x << "," << y << " " << c;
                sum += d;
                // These bounds are x 2..4 and y 1..2, the pixels that PixelRegion{2, 1, 3, 2}
                // names below, read as x, y, width and height.
                if (x >= 2 && x < 5 && y >= 1 && y < 3)
                    visible_sum += d;
            }
        }
    const std::vector<std::string> lines = model.comparisonLines(pictures, PixelRegion{2, 1, 3, 2});
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "compared with plain.exr:");
    // The whole-picture mae is averaged over 6 x 4 pixels and 3 channels. The region's mae, read
    // after "visible region:", is averaged over 3 x 2 pixels and 3 channels.
    EXPECT_NEAR(valueAfter(lines, lines[0], "mae"), sum / (6 * 4 * 3), 1e-5);
    EXPECT_NEAR(valueAfter(lines, "visible region:", "mae"), visible_sum / (3 * 2 * 3), 1e-5);
}

TEST(ViewModelTest, ThePairIsMeasuredAgainOnlyWhenAFileIsReadAgain) {
    OpenPictures pictures;
    pictures.add(pictureOf("a.omi", 4, 4, 1, 1.0f, 1));
    pictures.add(pictureOf("b.omi", 4, 4, 1, 1.0f, 2));
    pictures.markReference(1);
    pictures.select(0);
    ViewModel model;
    // Both pictures have the same size, factor and k, so their values are equal and mae is 0.
    EXPECT_EQ(valueAfter(model.comparisonLines(pictures, std::nullopt), "compared with b.omi:", "mae"), 0.0);
    // Values changed under the same reading: what was measured holds.
    pictures.at(0).stored.setPixel(0, 0, Colour3f(9.0f, 9.0f, 9.0f));
    EXPECT_EQ(valueAfter(model.comparisonLines(pictures, std::nullopt), "compared with b.omi:", "mae"), 0.0);
    // Read again: measured again.
    pictures.at(0).reading = 3;
    // Pixel (0, 0) of b holds (0.1, 0.2, 0) and a now holds 9 in each channel. The error sums to
    // 8.9 + 8.8 + 9 = 26.7 over 4 x 4 pixels and 3 channels, so mae is 26.7 / 48, about 0.556.
    const double d = (std::fabs(9.0 - 0.1f) + std::fabs(9.0 - 0.2f) + 9.0) / (4 * 4 * 3);
    EXPECT_NEAR(valueAfter(model.comparisonLines(pictures, std::nullopt), "compared with b.omi:", "mae"), d, 1e-6);
    // Without a reference there is nothing to say.
    pictures.close(1);
    EXPECT_TRUE(model.comparisonLines(pictures, std::nullopt).empty());
}

TEST(ViewModelTest, AModeGivenUpWhenThePicturesChangeUnderIt) {
    OpenPictures pictures;
    pictures.add(pictureOf("a.omi", 6, 4, 1, 1.0f, 1));
    pictures.add(pictureOf("b.omi", 6, 4, 1, 0.5f, 2));
    pictures.add(pictureOf("small.omi", 3, 2, 1, 0.5f, 3));
    pictures.markReference(1);
    pictures.select(0);
    ViewModel model;
    ASSERT_EQ(model.chooseMode(ViewMode::SignedDifference, pictures), "");
    // Nothing has changed since the mode was chosen, so reconcile gives no reason and keeps the
    // mode.
    EXPECT_EQ(model.reconcile(pictures), "");
    EXPECT_EQ(model.mode(), ViewMode::SignedDifference);
    // Another size shown: back to the picture, said why.
    pictures.select(2);
    EXPECT_NE(model.reconcile(pictures).find("differ in size"), std::string::npos);
    EXPECT_EQ(model.mode(), ViewMode::Picture);
    EXPECT_EQ(model.reconcile(pictures), "");
    // The reference closed.
    pictures.select(0);
    ASSERT_EQ(model.chooseMode(ViewMode::Split, pictures), "");
    // Closing the reference ends the split as well, with a reason naming the missing reference.
    pictures.close(1);
    EXPECT_NE(model.reconcile(pictures).find("No reference"), std::string::npos);
    EXPECT_EQ(model.mode(), ViewMode::Picture);
}

// Each named mode is collected in order. Every mode that maps to a difference mode must carry the
// same label as that difference mode. The list must equal ALL_MODES, which means each mode appears
// once and in that order.
TEST(ViewModelTest, TheModesAreNamedOnceEachWithTheComparisonsLabels) {
    std::vector<ViewMode> named;
    for (const NamedValue<ViewMode>& name : viewModeNames()) {
        named.push_back(name.value);
        if (const std::optional<DifferenceMode> difference = differenceOfMode(name.value))
            for (const NamedValue<DifferenceMode>& compared : differenceModeNames())
                if (compared.value == *difference) {
                    EXPECT_STREQ(name.label, compared.label);
                }
    }
    EXPECT_EQ(named, std::vector<ViewMode>(std::begin(ALL_MODES), std::end(ALL_MODES)));
}

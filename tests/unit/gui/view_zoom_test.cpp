// ViewZoom: the shown size and the pixel under a screen point for each kind of zoom, the
// choice items and the steps, against sizes worked out by hand.
#include <gtest/gtest.h>

#include "gui/view_zoom.h"

using namespace pellax;

TEST(ViewZoomTest, LayoutsOfFitAndTheFixedLevels) {
    struct Case {
        const char* what;
        ViewZoom zoom;
        int picture_w, picture_h, view_w, view_h;
        int width, height;
        bool area_average;
        double scale_x, scale_y;
    };
    const Case cases[] = {
        // Larger than the view: area-averaged to the largest size that fits, aspect kept.
        {"fit, reduced", ViewZoom::fit(), 1000, 500, 300, 300, 300, 150, true, 1000.0 / 300, 500.0 / 150},
        {"fit, reduced by height", ViewZoom::fit(), 640, 960, 400, 300, 200, 300, true, 640.0 / 200, 960.0 / 300},
        // Smaller: the largest whole magnification that fits (6.4 -> 6).
        {"fit, magnified", ViewZoom::fit(), 10, 5, 64, 64, 60, 30, false, 1.0 / 6, 1.0 / 6},
        // Exactly the view's size: shown at 100%.
        {"fit, same size", ViewZoom::fit(), 64, 32, 64, 32, 64, 32, false, 1.0, 1.0},
        // Fixed reductions drop the trailing partial block, as the box average does.
        {"25%", ViewZoom::fixed(4.0f), 1001, 999, 10, 10, 250, 249, false, 4.0, 4.0},
        {"100%", ViewZoom::fixed(1.0f), 37, 21, 10, 10, 37, 21, false, 1.0, 1.0},
        {"400%", ViewZoom::fixed(0.25f), 10, 5, 10, 10, 40, 20, false, 0.25, 0.25},
    };
    for (const Case& c : cases) {
        const ViewZoom::Layout layout = c.zoom.layoutFor(c.picture_w, c.picture_h, c.view_w, c.view_h);
        EXPECT_EQ(layout.width, c.width) << c.what;
        EXPECT_EQ(layout.height, c.height) << c.what;
        EXPECT_EQ(layout.area_average, c.area_average) << c.what;
        EXPECT_NEAR(layout.scale_x, c.scale_x, 1e-7 * c.scale_x) << c.what;
        EXPECT_NEAR(layout.scale_y, c.scale_y, 1e-7 * c.scale_y) << c.what;
    }
    // No picture: nothing shown.
    const ViewZoom::Layout none = ViewZoom::fit().layoutFor(0, 0, 100, 100);
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);
}

TEST(ViewZoomTest, TheScreenPixelMapsToThePicturePixelItShows) {
    // Magnified by 6: each picture pixel is a 6 x 6 block.
    const ViewZoom::Layout magnified = ViewZoom::fit().layoutFor(10, 5, 64, 64);
    const int screen_magnified[][4] = {{0, 0, 0, 0}, {5, 5, 0, 0}, {6, 11, 1, 1}, {59, 29, 9, 4}};
    // Reduced by 1000/300: the pixel under the centre of the screen pixel.
    const ViewZoom::Layout reduced = ViewZoom::fit().layoutFor(1000, 500, 300, 300);
    const int screen_reduced[][4] = {{0, 0, 1, 1}, {1, 1, 5, 5}, {299, 149, 998, 498}};
    // 25%: the centre of a 4 x 4 block.
    const ViewZoom::Layout quarter = ViewZoom::fixed(4.0f).layoutFor(100, 100, 10, 10);
    const int screen_quarter[][4] = {{0, 0, 2, 2}, {3, 7, 14, 30}};
    const struct {
        const ViewZoom::Layout* layout;
        const int (*points)[4];
        std::size_t n;
    } sets[] = {{&magnified, screen_magnified, 4}, {&reduced, screen_reduced, 3}, {&quarter, screen_quarter, 2}};
    for (const auto& set : sets)
        for (std::size_t i = 0; i < set.n; ++i) {
            int px = -1, py = -1;
            ViewZoom::picturePixel(*set.layout, set.points[i][0], set.points[i][1], px, py);
            EXPECT_EQ(px, set.points[i][2]) << set.points[i][0];
            EXPECT_EQ(py, set.points[i][3]) << set.points[i][1];
        }
}

TEST(ViewZoomTest, ChoiceItemsAndStepsGoThroughTheLevelsInOrder) {
    // Every level's item gives back its zoom; the item after the last is Fit.
    const std::vector<ViewZoom::Level>& levels = ViewZoom::levels();
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const std::optional<ViewZoom> zoom = ViewZoom::ofChoice(static_cast<int>(i));
        ASSERT_TRUE(zoom) << i;
        EXPECT_EQ(zoom->factor(), levels[i].factor) << i;
        EXPECT_EQ(zoom->choiceIndex(), static_cast<int>(i));
    }
    EXPECT_EQ(ViewZoom::ofChoice(ViewZoom::fitIndex()), ViewZoom::fit());
    EXPECT_EQ(ViewZoom::fit().choiceIndex(), ViewZoom::fitIndex());
    EXPECT_FALSE(ViewZoom::ofChoice(-1));
    EXPECT_FALSE(ViewZoom::ofChoice(ViewZoom::fitIndex() + 1));
    EXPECT_EQ(ViewZoom::fixed(3.0f).choiceIndex(), -1);

    struct Step {
        double from;
        bool zoom_in;
        std::optional<float> to;
    };
    const Step steps[] = {
        {1.0, true, 0.5f},          {1.0, false, 2.0f},
        {1.0000001, true, 0.5f},                        // within rounding of 100% is 100%
        {3.3, false, 4.0f},         {3.3, true, 2.0f},  // from Fit's scale to the next level
        {4.0, false, std::nullopt}, {1.0 / 32, true, std::nullopt},
        {0.7, true, 0.5f},
    };
    for (const Step& step : steps) {
        const std::optional<ViewZoom> next = ViewZoom::stepFrom(step.from, step.zoom_in);
        ASSERT_EQ(next.has_value(), step.to.has_value()) << step.from << " " << step.zoom_in;
        if (next) {
            EXPECT_EQ(next->factor(), *step.to) << step.from << " " << step.zoom_in;
        }
    }
}

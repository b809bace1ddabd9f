// The histogram strip, drawn into a bitmap exactly as a paint draws it.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>

#include "display/histogram.h"
#include "gui/image_histogram_window.h"
#include "gui_test_support.h"

using namespace pellax;

namespace {

class HistogramWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "histogram");
        window = new ImageHistogramWindow(frame, wxID_ANY, wxDefaultPosition, wxSize(256, 40));
    }
    void TearDown() override { delete frame; }

    // The picture a paint of a w x h window makes, as rows of characters: K black, R red,
    // G green, B blue, W white, ? anything else.
    std::vector<std::string> draw(int w, int h) {
        wxBitmap bitmap(w, h, 24);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(wxBrush(wxColour(128, 128, 128)));
            dc.Clear();
            window->paintHistogram(dc, wxSize(w, h));
        }
        const wxImage image = bitmap.ConvertToImage();
        std::vector<std::string> rows;
        for (int y = 0; y < h; ++y) {
            std::string row;
            for (int x = 0; x < w; ++x) {
                const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
                char c = '?';
                if (r == 0 && g == 0 && b == 0)
                    c = 'K';
                else if (r == 255 && g == 0 && b == 0)
                    c = 'R';
                else if (r == 0 && g == 255 && b == 0)
                    c = 'G';
                else if (r == 0 && g == 0 && b == 255)
                    c = 'B';
                else if (r == 255 && g == 255 && b == 255)
                    c = 'W';
                row += c;
            }
            rows.push_back(row);
        }
        return rows;
    }

    static std::string column(const std::vector<std::string>& rows, int x) {
        std::string c;
        for (const std::string& row : rows)
            c += row[x];
        return c;
    }

    wxFrame* frame = nullptr;
    ImageHistogramWindow* window = nullptr;
};

// Four bins of two pixel columns each on an 8 x 20 window; the reference lines at bins 1
// and 2 would sit on the bars, so they are placed past them for this picture.
ImageHistogram fourBins() {
    ImageHistogram h;
    h.num_bins = 4;
    h.red_counts = {1000, 0, 1, 0};
    h.green_counts = {0, 0, 1, 0};
    h.blue_counts = {0, 0, 1, 0};
    h.bin_of_minimum = 7;
    h.bin_of_one = 7;
    h.markers = {6};
    return h;
}

TEST_F(HistogramWindowTest, BlackBeforeAnyHistogram) {
    EXPECT_FALSE(window->hasHistogram());
    for (const std::string& row : draw(8, 5))
        EXPECT_EQ(row, "KKKKKKKK");
}

TEST_F(HistogramWindowTest, StackedBarsScaledByTheTallestInteriorBin) {
    window->setHistogram(fourBins());
    EXPECT_TRUE(window->hasHistogram());
    const std::vector<std::string> rows = draw(8, 20);
    // Bin 2 holds one count per channel: S = 3 ln 2, so red is trunc(20/3) = 6 rows high,
    // red + green trunc(40/3) = 13, and the stack fills the height (20, or 19 by rounding).
    const std::string bin2 = column(rows, 4);
    EXPECT_EQ(bin2.substr(7), std::string(7, 'G') + std::string(6, 'R'));
    EXPECT_TRUE(bin2.substr(0, 7) == std::string(7, 'B') || bin2.substr(0, 7) == "K" + std::string(6, 'B')) << bin2;
    EXPECT_EQ(column(rows, 5), bin2);
    // The end bin is not part of the scale: its red bar is cut off at the top.
    EXPECT_EQ(column(rows, 0), std::string(20, 'R'));
    EXPECT_EQ(column(rows, 1), std::string(20, 'R'));
    // Empty bins: zero-height bars.
    EXPECT_EQ(column(rows, 2), std::string(20, 'K'));
    EXPECT_EQ(column(rows, 3), std::string(20, 'K'));
    // The white line at column 7 and the marker tick (rows 0 and 1) at column 6.
    EXPECT_EQ(column(rows, 7), std::string(20, 'W'));
    EXPECT_EQ(column(rows, 6), "WW" + std::string(20 - 2, 'K'));
}

TEST_F(HistogramWindowTest, LinesAtTheAxisBinsStayAtTheirColumnsWhenTheWindowGrows) {
    ImageHistogram h = fourBins();
    h.bin_of_minimum = 9;
    h.bin_of_one = 13;
    h.markers = {11, 12};
    window->setHistogram(h);
    // Twice as wide: the bars spread over four columns each, the lines do not move.
    const std::vector<std::string> rows = draw(16, 20);
    EXPECT_EQ(column(rows, 9), std::string(20, 'W'));
    EXPECT_EQ(column(rows, 13), std::string(20, 'W'));
    EXPECT_EQ(column(rows, 11).substr(0, 3), "WWB");
    EXPECT_EQ(column(rows, 12), "WW" + std::string(18, 'K'));
    for (int x : {8, 10}) {
        EXPECT_EQ(column(rows, x).substr(7), std::string(7, 'G') + std::string(6, 'R')) << x;
    }
    for (int x : {0, 3})
        EXPECT_EQ(column(rows, x), std::string(20, 'R')) << x;
    for (int x : {14, 15})
        EXPECT_EQ(column(rows, x), std::string(20, 'K')) << x;
}

TEST_F(HistogramWindowTest, TheAxisIsLabelledInStopsBelowWhite) {
    EXPECT_TRUE(window->stopTicks().empty());
    // 256 bins: 2^-10 at bin 64, 1.0 at bin 0.75 x 255 = 191.25, so a stop is 12.725 bins and
    // 2^s falls in bin floor(64 + (s + 10) x 12.725).
    ImageHistogram h;
    h.reset(256, 1.0);
    window->setHistogram(h);
    const std::vector<ImageHistogramWindow::StopTick> ticks = window->stopTicks();
    ASSERT_EQ(ticks.size(), 6u);
    const int columns[] = {64, 89, 114, 140, 165, 191};
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_EQ(ticks[i].stops, -10 + 2 * static_cast<int>(i));
        EXPECT_EQ(ticks[i].column, columns[i]) << ticks[i].stops;
    }

    // Each label is drawn about its column.
    wxBitmap bitmap(256, ImageHistogramWindow::AXIS_HEIGHT, 24);
    {
        wxMemoryDC dc(bitmap);
        window->paintStopsAxis(dc, wxRect(0, 0, 256, ImageHistogramWindow::AXIS_HEIGHT));
    }
    const wxImage strip = bitmap.ConvertToImage();
    auto lit = [&](int x0, int x1) {
        for (int x = std::max(0, x0); x < std::min(256, x1); ++x)
            for (int y = 0; y < strip.GetHeight(); ++y)
                if (strip.GetRed(x, y) > 128)
                    return true;
        return false;
    };
    for (const int column : columns)
        EXPECT_TRUE(lit(column - 4, column + 5)) << column;
    EXPECT_FALSE(lit(0, 50)) << "nothing below 2^-10";
    EXPECT_FALSE(lit(205, 256)) << "nothing above 1";
}

TEST_F(HistogramWindowTest, StopLabelsNeverRunIntoEachOtherHoweverNarrowTheStrip) {
    // The strip as drawn, cut into words: runs of lit columns apart by three dark ones or
    // more. Two labels drawn over each other make one word wider than any label.
    struct Case {
        int width;
        std::size_t words;  // labels named: all six, or fewer where they would collide
    };
    const int h = ImageHistogramWindow::AXIS_HEIGHT;
    for (const Case& c : {Case{256, 6}, Case{160, 6}, Case{100, 0}, Case{64, 0}, Case{40, 0}}) {
        SCOPED_TRACE(c.width);
        ImageHistogram histogram;
        histogram.reset(c.width, 1.0);
        window->setHistogram(histogram);
        wxBitmap bitmap(c.width, h, 24);
        int widest = 0;
        {
            wxMemoryDC dc(bitmap);
            window->paintStopsAxis(dc, wxRect(0, 0, c.width, h));
            for (const char* text : {"-10", "-8", "-6", "-4", "-2", "0"})
                widest = std::max(widest, dc.GetTextExtent(text).x);
        }
        const wxImage strip = bitmap.ConvertToImage();
        std::vector<std::pair<int, int>> words;  // first and last lit column
        int dark = 3;
        for (int x = 0; x < c.width; ++x) {
            bool lit = false;
            for (int y = 0; y < h; ++y)
                lit = lit || strip.GetRed(x, y) > 128;
            if (!lit) {
                ++dark;
                continue;
            }
            if (dark >= 3)
                words.push_back({x, x});
            words.back().second = x;
            dark = 0;
        }
        ASSERT_FALSE(words.empty()) << "display white is always named";
        for (const auto& [first, last] : words)
            EXPECT_LE(last - first + 1, widest) << "from column " << first;
        if (c.words > 0) {
            EXPECT_EQ(words.size(), c.words);
        }
        // The last word is 0's, about the column of 1.0.
        const int one = histogram.binOf(1.0);
        EXPECT_LE(words.back().first, one + 1);
        EXPECT_GE(words.back().second, std::min(c.width - 1, one - 1));
    }
}

TEST_F(HistogramWindowTest, WithoutInteriorCountsTheEndBinsSetTheScale) {
    // Everything off the axis (an all-black picture, say): the bars still show.
    ImageHistogram h = fourBins();
    h.red_counts = {5, 0, 0, 2};
    h.green_counts = {5, 0, 0, 0};
    h.blue_counts = {5, 0, 0, 0};
    window->setHistogram(h);
    std::vector<std::string> rows = draw(8, 20);
    EXPECT_NE(column(rows, 0).find('B'), std::string::npos);
    EXPECT_EQ(column(rows, 0).back(), 'R');
    EXPECT_EQ(column(rows, 0).find('K', 1), std::string::npos);  // the tallest stack fills the height
    EXPECT_EQ(column(rows, 6).back(), 'R');

    // Fewer than three bins: no interior at all.
    ImageHistogram two;
    two.num_bins = 2;
    two.red_counts = {3, 3};
    two.green_counts = {0, 3};
    two.blue_counts = {0, 0};
    window->setHistogram(two);
    rows = draw(8, 20);
    EXPECT_EQ(column(rows, 6).back(), 'R');
    EXPECT_NE(column(rows, 6).find('G'), std::string::npos);

    // No counts anywhere: black with the lines.
    ImageHistogram none = fourBins();
    none.red_counts = {0, 0, 0, 0};
    none.green_counts = {0, 0, 0, 0};
    none.blue_counts = {0, 0, 0, 0};
    window->setHistogram(none);
    rows = draw(8, 20);
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(column(rows, x), std::string(20, 'K')) << x;
    EXPECT_EQ(column(rows, 7), std::string(20, 'W'));
}

}  // namespace

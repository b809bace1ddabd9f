// The scrolled picture window: its 8-bit copy at each zoom, its virtual size and repaints.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/sizer.h>

#include "gui/image_window.h"
#include "gui_test_support.h"
#include "image/image.h"

using namespace pellax;

namespace {

// Display byte of a gamma-corrected value, written out: trunc(v * 255), at most 255.
unsigned char byteOf(float v) {
    const float scaled = v * 255.0f;
    return scaled >= 255.0f ? 255 : static_cast<unsigned char>(static_cast<int>(scaled));
}

// Every `block` x `block` square holds one colour, so that averaging a square is exact.
Image blockImage(int width, int height, int block) {
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int bx = x / block, by = y / block;
            image.setPixel(x, y, Colour3f(static_cast<float>((bx * 7) % 256 + 0.5f) / 255.0f,
                                          static_cast<float>((by * 11) % 256 + 0.5f) / 255.0f,
                                          static_cast<float>(((bx + by) * 5) % 256 + 0.5f) / 255.0f));
        }
    }
    return image;
}

class ImageWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "image window", wxPoint(50, 50), wxSize(400, 300));
        window = new ImageWindow(frame);
        frame->Show();
        pumpEventsFor(50);
    }
    void TearDown() override { delete frame; }

    wxFrame* frame = nullptr;
    ImageWindow* window = nullptr;
};

TEST_F(ImageWindowTest, EmptyUntilTheFirstImage) {
    EXPECT_FALSE(window->hasImage());
    EXPECT_EQ(window->GetVirtualSize(), window->GetClientSize());
    EXPECT_FALSE(window->getZoomedImage().IsOk());
    window->Refresh();
    pumpEventsFor(50);
    EXPECT_EQ(window->paintedCount(), 0);
}

TEST_F(ImageWindowTest, MagnifiesEachPixelIntoABlock) {
    const Image image = blockImage(1000, 800, 1);
    window->setImage(image, 0.25f);
    EXPECT_TRUE(window->hasImage());
    EXPECT_EQ(window->GetVirtualSize(), wxSize(4000, 3200));
    const wxImage shown = window->getZoomedImage();
    ASSERT_EQ(shown.GetWidth(), 4000);
    ASSERT_EQ(shown.GetHeight(), 3200);
    for (int y = 0; y < 3200; y += 3) {
        for (int x = 0; x < 4000; x += 7) {
            const Colour3f& source = image.getPixel(x / 4, y / 4);
            ASSERT_EQ(shown.GetRed(x, y), byteOf(source.r)) << x << "," << y;
            ASSERT_EQ(shown.GetGreen(x, y), byteOf(source.g)) << x << "," << y;
            ASSERT_EQ(shown.GetBlue(x, y), byteOf(source.b)) << x << "," << y;
        }
    }
}

TEST_F(ImageWindowTest, ReducesBlocksAndDropsTheRemainder) {
    const Image image = blockImage(1001, 801, 4);
    window->setImage(image, 4.0f);
    const wxImage shown = window->getZoomedImage();
    ASSERT_EQ(shown.GetWidth(), 250);
    ASSERT_EQ(shown.GetHeight(), 200);
    EXPECT_EQ(window->GetVirtualSize(), shownVirtualSize(*window, wxSize(250, 200)));
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 250; ++x) {
            const Colour3f& block = image.getPixel(4 * x, 4 * y);
            ASSERT_EQ(shown.GetRed(x, y), byteOf(block.r)) << x << "," << y;
            ASSERT_EQ(shown.GetGreen(x, y), byteOf(block.g)) << x << "," << y;
            ASSERT_EQ(shown.GetBlue(x, y), byteOf(block.b)) << x << "," << y;
        }
    }
}

TEST_F(ImageWindowTest, EverySetImageRepaintsTheSamePicture) {
    const Image image = blockImage(300, 200, 1);
    window->setImage(image, 1.0f);
    ASSERT_TRUE(pumpEventsUntil([&] { return window->paintedCount() >= 1; }, 5000));
    const wxImage first = window->getZoomedImage();
    const long paints = window->paintedCount();

    window->setImage(image, 1.0f);
    EXPECT_TRUE(pumpEventsUntil([&] { return window->paintedCount() > paints; }, 5000));
    const wxImage second = window->getZoomedImage();
    ASSERT_EQ(second.GetWidth(), first.GetWidth());
    EXPECT_TRUE(std::equal(first.GetData(), first.GetData() + 300 * 200 * 3, second.GetData()));

    // Zoomed in and back: the picture is rebuilt from the floats, not rescaled.
    window->setImage(image, 0.25f);
    window->setImage(image, 1.0f);
    const wxImage third = window->getZoomedImage();
    EXPECT_TRUE(std::equal(first.GetData(), first.GetData() + 300 * 200 * 3, third.GetData()));
}

}  // namespace

// The scrolled picture window: its 8-bit copy at each zoom, its virtual size and repaints;
// Fit, zooming about the pointer, panning, the wheel and the clipping overlay.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/sizer.h>

#include "core/image.h"
#include "core/rgb_image.h"
#include "display/scaled_display_bytes.h"
#include "gui/image_window.h"
#include "gui_test_support.h"

using namespace pellax;

namespace {

// Display byte of a gamma-corrected value, written out: trunc(v * 255), at most 255.
unsigned char byteOf(float v) {
    // Truncates rather than rounds, and clamps at the top: 0.5 gives 127.5 and so 127; 1.0 and 7.0
    // both give 255. The window's own conversion must agree with this byte for byte for the tests
    // below to pass.
    const float scaled = v * 255.0f;
    return scaled >= 255.0f ? 255 : static_cast<unsigned char>(static_cast<int>(scaled));
}

// Every `block` x `block` square holds one colour, so that averaging a square is exact.
Image blockImage(int width, int height, int block) {
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int bx = x / block, by = y / block;
            // Each channel is (k + 0.5) / 255, which sits in the middle of byte step k, so byteOf
            // gives exactly k. For example, bx = 3 gives red 21.5 / 255, which maps back to byte
            // 21. The k = 255 case lies just above 1.0 and clamps to 255.
            image.setPixel(x, y,
                           Colour3f(static_cast<float>((bx * 7) % 256 + 0.5f) / 255.0f,
                                    static_cast<float>((by * 11) % 256 + 0.5f) / 255.0f,
                                    static_cast<float>(((bx + by) * 5) % 256 + 0.5f) / 255.0f));
        }
    }
    return image;
}

// Gives the window a real 400 x 300 frame that is shown on screen, so client sizes and paints are
// those of a live window. Deleting the frame in TearDown also destroys the window it owns.
class ImageWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "image window", wxPoint(50, 50), wxSize(400, 300));
        window = new ImageWindow(frame);
        frame->Show();
        // Lets the show and the first layout finish before any test reads GetClientSize.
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
    // With no picture, the paint handler does not count a paint, so a requested repaint still
    // leaves the count at 0.
    EXPECT_EQ(window->paintedCount(), 0);
}

TEST_F(ImageWindowTest, MagnifiesEachPixelIntoABlock) {
    const Image image = blockImage(1000, 800, 1);
    // A factor of 0.25 means a quarter of a picture pixel per screen pixel, so each pixel becomes
    // a 4 x 4 block: 1000 x 800 gives 4000 x 3200.
    window->setImage(image, 0.25f);
    EXPECT_TRUE(window->hasImage());
    EXPECT_EQ(window->GetVirtualSize(), wxSize(4000, 3200));
    const wxImage shown = window->getZoomedImage();
    ASSERT_EQ(shown.GetWidth(), 4000);
    ASSERT_EQ(shown.GetHeight(), 3200);
    for (int y = 0; y < 3200; y += 3) {
        // Samples every third row and every seventh column to keep the check quick. Screen pixel
        // (x, y) shows source pixel (x / 4, y / 4).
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
    // A factor of 4 averages 4 x 4 squares. 1001 / 4 is 250 with 1 left over, and 801 / 4 is 200
    // with 1 left over; the odd last row and column are dropped. Every square is one colour, so
    // each average equals its corner pixel.
    window->setImage(image, 4.0f);
    const wxImage shown = window->getZoomedImage();
    ASSERT_EQ(shown.GetWidth(), 250);
    ASSERT_EQ(shown.GetHeight(), 200);
    // 250 x 200 is smaller than the client area, so the reported virtual size is widened to the
    // client size.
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
    // The count is taken before the second setImage, so only a new paint can satisfy the wait
    // below.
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
    // 300 x 200 x 3 is the byte count of the picture at 1:1.
    EXPECT_TRUE(std::equal(first.GetData(), first.GetData() + 300 * 200 * 3, third.GetData()));
}

// Synthetic mouse events, as the toolkit delivers them to the window.
void sendMouse(ImageWindow& window, wxEventType type, const wxPoint& at, bool left_down = false) {
    wxMouseEvent event(type);
    event.SetPosition(at);
    event.SetLeftDown(left_down);
    event.SetEventObject(&window);
    // Goes straight to the window's handler, the same path the toolkit's dispatch ends in, so no
    // real pointer is needed.
    window.GetEventHandler()->ProcessEvent(event);
}

void sendWheel(ImageWindow& window, const wxPoint& at, int rotation, bool control) {
    wxMouseEvent event(wxEVT_MOUSEWHEEL);
    event.SetPosition(at);
    event.m_wheelRotation = rotation;
    // One notch is 120 units and scrolls 3 lines. A positive rotation is a notch up. Holding
    // Control turns the wheel into zoom instead of scroll.
    event.m_wheelDelta = 120;
    event.m_linesPerAction = 3;
    event.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
    event.SetControlDown(control);
    event.SetEventObject(&window);
    window.GetEventHandler()->ProcessEvent(event);
}

TEST_F(ImageWindowTest, FitShowsTheWholePictureWithItsAspectCentred) {
    const wxSize client = window->GetClientSize();
    ASSERT_GT(client.x, 100);
    ASSERT_GT(client.y, 100);
    struct Case {
        int width, height;
    };
    // Wider and taller than the view, and smaller than it both ways.
    for (const Case& c : {Case{1600, 500}, Case{500, 1700}, Case{37, 23}}) {
        const Image image = blockImage(c.width, c.height, 1);
        window->setZoom(ViewZoom::fit());
        window->showPicture(image);
        const wxImage shown = window->getZoomedImage();
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        ASSERT_TRUE(shown.IsOk());
        // Inside the view, no scroll bars, centred.
        EXPECT_LE(shown.GetWidth(), client.x);
        EXPECT_LE(shown.GetHeight(), client.y);
        // A virtual size equal to the client size means there is nothing to scroll.
        EXPECT_EQ(window->GetVirtualSize(), client);
        // Integer halving puts any odd leftover pixel on the right or bottom margin.
        EXPECT_EQ(window->pictureOrigin(),
                  wxPoint((client.x - shown.GetWidth()) / 2, (client.y - shown.GetHeight()) / 2));
        if (c.width > client.x || c.height > client.y) {
            // Reduced: one side fills the view, the aspect is kept to the pixel.
            EXPECT_TRUE(shown.GetWidth() == client.x || shown.GetHeight() == client.y);
            // The tolerance is about the change in aspect that one pixel of rounding on the
            // shorter side can cause.
            EXPECT_NEAR(static_cast<double>(shown.GetWidth()) / shown.GetHeight(),
                        static_cast<double>(c.width) / c.height,
                        2.0 * c.width / c.height / std::min(shown.GetWidth(), shown.GetHeight()));
            RgbImage expected;
            // The reduced picture must match the core's own scaling to the same size, byte for
            // byte.
            toScaledDisplayImage(image, shown.GetWidth(), shown.GetHeight(), expected);
            EXPECT_EQ(bytesOf(shown), expected.bytes);
        } else {
            // Magnified by the largest whole factor that fits.
            const int n = shown.GetWidth() / c.width;
            EXPECT_EQ(shown.GetWidth(), n * c.width);
            EXPECT_EQ(shown.GetHeight(), n * c.height);
            // One more whole factor would overflow at least one side of the view.
            EXPECT_TRUE((n + 1) * c.width > client.x || (n + 1) * c.height > client.y) << n;
            // n * 5 + n - 1 is the last screen column of source pixel 5's block. For n = 3 that is
            // column 17, inside columns 15 to 17, so the block edge is tested.
            EXPECT_EQ(shown.GetRed(n * 5 + n - 1, 0), byteOf(image.getPixel(5, 0).r));
        }
    }
}

TEST_F(ImageWindowTest, CtrlWheelZoomsAboutThePointer) {
    const Image image = blockImage(900, 700, 1);
    window->setImage(image, 1.0f);
    int zoom_changes = 0;
    window->onZoomChanged([&] { ++zoom_changes; });
    // At factor 1 the scroll units are screen pixels, so the pointer at (130, 90) lies over
    // picture pixel (200 + 130, 150 + 90) = (330, 240).
    window->Scroll(200, 150);
    const wxPoint pointer(130, 90);
    const std::optional<wxPoint> before = window->picturePixelAt(pointer);
    ASSERT_TRUE(before);
    EXPECT_EQ(*before, wxPoint(330, 240));

    // In: 200%, then 400%; out: back down to 25%. The picture pixel under the pointer stays
    // (to within what one screen pixel covers at the smaller zoom).
    struct Step {
        int rotation;
        float factor;
    };
    // Going in halves the factor each notch: 1, then 0.5, then 0.25. Two notches out pass through
    // 0.5 to 1.0, and one more gives 2.0.
    for (const Step& step : {Step{120, 0.5f}, Step{120, 0.25f}, Step{-240, 1.0f}, Step{-120, 2.0f}}) {
        sendWheel(*window, pointer, step.rotation, true);
        ASSERT_FALSE(window->zoom().isFit());
        EXPECT_EQ(window->zoom().factor(), step.factor);
        const std::optional<wxPoint> after = window->picturePixelAt(pointer);
        ASSERT_TRUE(after) << step.factor;
        // At factor 2, one screen pixel covers two picture pixels, so the anchor may shift by up
        // to 2. At factor 1 or below it must hold exactly.
        const int tolerance = step.factor > 1.0f ? static_cast<int>(step.factor) : 0;
        EXPECT_LE(std::abs(after->x - before->x), tolerance) << step.factor;
        EXPECT_LE(std::abs(after->y - before->y), tolerance) << step.factor;
    }
    // 1 + 1 + 2 + 1 = 5: the two-notch step is reported once for each level it passes.
    EXPECT_EQ(zoom_changes, 5) << "one change for each level passed";
    // Up through 800% and 1600% to 3200%, where a further step in does nothing; from Fit, the
    // next level up.
    for (int i = 0; i < 7; ++i)
        sendWheel(*window, pointer, 120, true);
    // From 2.0, six notches reach 1/32. The seventh is refused and changes nothing.
    EXPECT_EQ(window->zoom().factor(), 1.0f / 32.0f);
    EXPECT_FALSE(window->stepZoom(true));
    window->setZoom(ViewZoom::fit());
    const double fitted = window->shownScale();
    ASSERT_GT(fitted, 1.0);
    ASSERT_LT(fitted, 4.0);
    // Stepping from Fit goes to a level next to the fitted scale. The bounds on `fitted` tie the
    // expected 4.0 to this picture and view size.
    EXPECT_TRUE(window->stepZoom(false));
    EXPECT_EQ(window->zoom().factor(), 4.0f);
}

TEST_F(ImageWindowTest, DragPansAndTheWheelAloneScrolls) {
    window->setImage(blockImage(900, 700, 1), 1.0f);
    window->Scroll(100, 100);
    sendMouse(*window, wxEVT_LEFT_DOWN, wxPoint(200, 150), true);
    sendMouse(*window, wxEVT_MOTION, wxPoint(180, 120), true);
    // The drag moves the pointer by (-20, -30) from the press, so the view start moves the other
    // way, from (100, 100) to (120, 130).
    EXPECT_EQ(window->GetViewStart(), wxPoint(120, 130));
    sendMouse(*window, wxEVT_MOTION, wxPoint(230, 170), true);
    // Panning is measured from the press point and the view start at the press: a drag of (30, 20)
    // gives (100 - 30, 100 - 20).
    EXPECT_EQ(window->GetViewStart(), wxPoint(70, 80));
    sendMouse(*window, wxEVT_LEFT_UP, wxPoint(230, 170));
    // Released: moving no longer pans.
    sendMouse(*window, wxEVT_MOTION, wxPoint(100, 100));
    EXPECT_EQ(window->GetViewStart(), wxPoint(70, 80));
    // Releasing the button also releases the mouse capture that the drag took.
    EXPECT_FALSE(window->HasCapture());

    // One notch down scrolls three lines of five pixels; the zoom stays.
    sendWheel(*window, wxPoint(50, 50), -120, false);
    // 3 lines of 5 pixels is 15 pixels, so the view start moves from 80 to 95; a notch up restores
    // it.
    EXPECT_EQ(window->GetViewStart(), wxPoint(70, 95));
    sendWheel(*window, wxPoint(50, 50), 120, false);
    EXPECT_EQ(window->GetViewStart(), wxPoint(70, 80));
    EXPECT_EQ(window->zoom().factor(), 1.0f);
}

TEST_F(ImageWindowTest, ClippingShowsRedAndBlueOnlyOnScreen) {
    Image image(5, 1);
    image.setPixel(0, 0, Colour3f(1.0f, 0.5f, 0.5f));    // red channel at 255
    image.setPixel(1, 0, Colour3f(0.2f, 0.3f, 7.0f));    // blue channel beyond
    image.setPixel(2, 0, Colour3f(0.0f, 0.0f, 0.003f));  // 0.77 of a step: black
    image.setPixel(3, 0, Colour3f(0.999f, 0.0f, 0.5f));  // 254 and 0: neither
    image.setPixel(4, 0, Colour3f(0.5f, 0.5f, 0.5f));
    window->setImage(image, 1.0f);
    const std::vector<unsigned char> plain = bytesOf(window->getZoomedImage());
    EXPECT_EQ(bytesOf(window->shownImage()), plain);

    window->setShowClipping(true);
    // Any pixel with a channel at 255 turns pure red: pixel 0, and pixel 1 whose blue is clamped.
    // A pixel whose bytes are all 0 turns pure blue: pixel 2. Pixel 3 (254, 0, 127) and the grey
    // pixel 4 are left as they are.
    const std::vector<unsigned char> expected = {255, 0, 0, 255, 0, 0, 0, 0, 255, 254, 0, 127, 127, 127, 127};
    EXPECT_EQ(bytesOf(window->shownImage()), expected);
    // The picture itself (what is saved and inspected) is untouched.
    EXPECT_EQ(bytesOf(window->getZoomedImage()), plain);
    unsigned char at_100[3];
    // Reads the picture's bytes, not the overlay: 1.0 gives 255 and 0.5 gives 127.
    window->displayBytesAt(0, 0, at_100);
    EXPECT_EQ(std::vector<unsigned char>(at_100, at_100 + 3), (std::vector<unsigned char>{255, 127, 127}));
    // The overlay must also reach an actual paint.
    ASSERT_TRUE(pumpEventsUntil([&] { return window->paintedCount() >= 1; }, 5000));

    window->setShowClipping(false);
    EXPECT_EQ(bytesOf(window->shownImage()), plain);
}

}  // namespace

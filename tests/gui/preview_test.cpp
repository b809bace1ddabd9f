// The quick preview in the real viewer: while a slider is dragged over a picture shown at
// Fit, each change shows a preview at once, and when the drag ends the exact picture
// replaces it, the very bytes pellax-cli renders. Zoomed into a part, the part in view is
// previewed, and the exact picture follows all the same.
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/slider.h>

#include "core/rgb_image.h"
#include "display/display_bytes.h"
#include "display/scaled_display_bytes.h"
#include "gui/controls/parameter_panel.h"
#include "gui/controls/tech_slider.h"
#include "gui/image_histogram_window.h"
#include "gui/image_window.h"
#include "gui/view_zoom.h"
#include "gui_test_support.h"
#include "io/omi/omi_file.h"
#include "test_window.h"

using namespace pellax;

namespace {

wxSlider* sliderOf(TechSlider& control) {
    for (wxWindow* child : control.GetChildren())
        if (wxSlider* slider = dynamic_cast<wxSlider*>(child))
            return slider;
    return nullptr;
}

// Moves the slider as a dragging hand does: its own scroll event, through the event queue.
void dragTo(wxSlider& slider, int position) {
    slider.SetValue(position);
    wxScrollEvent* event = new wxScrollEvent(wxEVT_SCROLL_THUMBTRACK, slider.GetId(), position);
    event->SetEventObject(&slider);
    wxQueueEvent(slider.GetEventHandler(), event);
}

class PreviewTest : public FrameTest {};

// Samples per output pixel along each axis of the tests' 1600 x 1200 pictures. A sanitised
// build, ten to twenty times slower, takes one: a quarter of the work, the same picture size.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int SUPERSAMPLE_FACTOR = 1;
#else
constexpr int SUPERSAMPLE_FACTOR = 2;
#endif

TEST_F(PreviewTest, ADragShowsPreviewsThenTheExactPictureOfPellaxCli) {
    const int factor = SUPERSAMPLE_FACTOR;
    // 1600 x 1200 output pixels: larger than the window on the test display, so Fit reduces.
    const Image samples = makeScene(1600 * factor, 1200 * factor);
    const std::string path = dir + "/large.omi";
    writeOmiFile(path, samples, factor, 4.0);
    frame->loadImage(path);
    ASSERT_TRUE(waitUntilDone(*frame, 60000));
    chooseZoom(*frame, ViewZoom::fitIndex());
    ParameterPanel& panel = frame->parameterPanel();
    panel.autoCheck()->SetValue(true);
    panel.checkBox("glare")->SetValue(true);
    ASSERT_TRUE(waitUntilDone(*frame, 60000));
    ASSERT_TRUE(frame->imageWindow().previewSize().has_value()) << "Fit shows the picture reduced";
    const std::vector<unsigned char> before = bytesOf(frame->imageWindow().getZoomedImage());

    wxSlider* burn = sliderOf(*panel.slider("reinhard-burn"));
    wxSlider* glare = sliderOf(*panel.slider("glare-weight"));
    ASSERT_TRUE(burn && glare);
    // The first step with no worker to run the exact pass: what is painted is the preview,
    // close to the exact picture of the new value at this size.
    frame->refuse_threads = true;
    const long painted = frame->imageWindow().paintedCount();
    dragTo(*burn, 700);
    ASSERT_TRUE(pumpEventsUntil([&] { return frame->imageWindow().paintedCount() > painted; }, 10000));
    const std::vector<unsigned char> previewed = bytesOf(frame->imageWindow().getZoomedImage());
    EXPECT_NE(previewed, before);
    {
        PassRequest pass;
        pass.settings = panel.settings();
        pass.supersample_factor = factor;
        ImageHistogram histogram;
        const wxSize size = *frame->imageWindow().previewSize();
        RgbImage fit;
        toScaledDisplayImage(corePassDisplay(samples, pass, histogram), size.x, size.y, fit);
        ASSERT_EQ(fit.bytes.size(), previewed.size());
        double sum = 0.0;
        for (std::size_t i = 0; i < previewed.size(); ++i)
            sum += std::abs(static_cast<int>(previewed[i]) - static_cast<int>(fit.bytes[i]));
        EXPECT_LE(sum / static_cast<double>(previewed.size()), 2.0) << "mean levels from the exact picture";
    }
    frame->refuse_threads = false;
    for (int step = 0; step < 30; ++step) {
        dragTo(step % 2 ? *glare : *burn, 300 + 20 * step);
        pumpEventsFor(5);
    }
    ASSERT_TRUE(waitUntilDone(*frame, 60000));

    // The exact picture at Fit, from the core's own pass on the final settings.
    PassRequest pass;
    pass.settings = panel.settings();
    pass.supersample_factor = factor;
    pass.histogram_bins = frame->histogramWindow().GetSize().GetWidth();
    ImageHistogram histogram;
    const Image exact = corePassDisplay(samples, pass, histogram);
    const std::optional<wxSize> shown = frame->imageWindow().previewSize();
    ASSERT_TRUE(shown.has_value());
    RgbImage fit;
    toScaledDisplayImage(exact, shown->x, shown->y, fit);
    EXPECT_EQ(bytesOf(frame->imageWindow().getZoomedImage()), fit.bytes);

#ifdef PELLAX_CLI_PATH
    const std::string viewer_png = dir + "/viewer.png";
    frame->save_answer = viewer_png;
    wxCommandEvent save_png(wxEVT_MENU, ID_SAVE_PNG);
    frame->GetEventHandler()->ProcessEvent(save_png);
    const std::string look = dir + "/look.json";
    frame->saveLook(look);
    ASSERT_TRUE(frame->messages.empty());
    const std::string cli_png = dir + "/cli.png";
    const std::string command = std::string("'") + PELLAX_CLI_PATH + "' render '" + path + "' -o '" + cli_png +
                                "' --look '" + look + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string viewer_bytes = readFileText(viewer_png);
    ASSERT_FALSE(viewer_bytes.empty());
    EXPECT_EQ(readFileText(cli_png), viewer_bytes);
#endif
}

// The picture's bytes as a fixed zoom shows them: box-averaged by a whole factor, or each
// pixel repeated to a square (the magnifying zooms).
std::vector<unsigned char> shownAtZoom(const Image& picture, float zoom) {
    RgbImage bytes;
    toDisplayImage(picture, bytes, zoom >= 1.0f ? zoom : 1.0f);
    if (zoom >= 1.0f)
        return bytes.bytes;
    const int k = static_cast<int>(std::lround(1.0f / zoom));
    std::vector<unsigned char> shown;
    for (int y = 0; y < bytes.height * k; ++y)
        for (int x = 0; x < bytes.width * k; ++x) {
            const unsigned char* p = bytes.pixel(x / k, y / k);
            shown.insert(shown.end(), p, p + 3);
        }
    return shown;
}

TEST_F(PreviewTest, ZoomedInThePartInViewIsPreviewedAndTheExactPictureFollows) {
    const int factor = SUPERSAMPLE_FACTOR;
    // 1600 x 1200 output pixels: in a frame of 1000 x 800, cut by the view at 50% and above.
    frame->SetSize(1000, 800);
    const Image samples = makeScene(1600 * factor, 1200 * factor);
    const std::string path = dir + "/large.omi";
    writeOmiFile(path, samples, factor, 4.0);
    frame->loadImage(path);
    ASSERT_TRUE(waitUntilDone(*frame, 60000));
    ParameterPanel& panel = frame->parameterPanel();
    panel.autoCheck()->SetValue(true);
    panel.checkBox("glare")->SetValue(true);
    ASSERT_TRUE(waitUntilDone(*frame, 60000));
    wxSlider* burn = sliderOf(*panel.slider("reinhard-burn"));
    wxSlider* glare = sliderOf(*panel.slider("glare-weight"));
    ASSERT_TRUE(burn && glare);
    ImageWindow& view = frame->imageWindow();

    int position = 300;
    for (const char* label : {"50%", "100%", "200%"}) {
        int index = 0;
        while (std::string(ViewZoom::levels()[static_cast<std::size_t>(index)].label) != label)
            ++index;
        const float zoom = ViewZoom::levels()[static_cast<std::size_t>(index)].factor;
        chooseZoom(*frame, index);
        ASSERT_TRUE(waitUntilDone(*frame, 60000)) << label;
        view.Scroll(90, 70);
        pumpEventsFor(20);
        ASSERT_FALSE(view.previewSize().has_value()) << label;
        const std::optional<PixelRegion> region = view.previewRegion();
        ASSERT_TRUE(region.has_value()) << label;
        const int block = zoom >= 1.0f ? static_cast<int>(zoom) : 1;
        EXPECT_TRUE(region->x % block == 0 && region->y % block == 0 && region->width % block == 0) << label;
        EXPECT_TRUE(region->width < 1600 || region->height < 1200) << label << ": a part, not the whole";

        // An effect change with no worker to run the exact pass: the part in view changes at
        // once, the rest of the picture stays as it was.
        const wxImage before_image = view.getZoomedImage();
        const std::vector<unsigned char> before = bytesOf(before_image);
        frame->refuse_threads = true;
        const long painted = view.paintedCount();
        dragTo(*glare, position += 40);
        ASSERT_TRUE(pumpEventsUntil([&] { return view.paintedCount() > painted; }, 10000)) << label;
        const std::vector<unsigned char> previewed = bytesOf(view.getZoomedImage());
        ASSERT_EQ(previewed.size(), before.size()) << label;
        const double per = 1.0 / zoom;  // shown pixels per picture pixel
        const int x0 = static_cast<int>(std::lround(region->x * per));
        const int y0 = static_cast<int>(std::lround(region->y * per));
        const int x1 = static_cast<int>(std::lround((region->x + region->width) * per));
        const int y1 = static_cast<int>(std::lround((region->y + region->height) * per));
        std::size_t inside_changed = 0, outside_changed = 0;
        for (int y = 0; y < before_image.GetHeight(); ++y)
            for (int x = 0; x < before_image.GetWidth(); ++x) {
                const std::size_t i = 3 * (static_cast<std::size_t>(y) * before_image.GetWidth() + x);
                const bool changed =
                    previewed[i] != before[i] || previewed[i + 1] != before[i + 1] || previewed[i + 2] != before[i + 2];
                (x >= x0 && x < x1 && y >= y0 && y < y1 ? inside_changed : outside_changed) += changed;
            }
        EXPECT_GT(inside_changed, 0u) << label;
        EXPECT_EQ(outside_changed, 0u) << label;
        frame->refuse_threads = false;

        // A drag of both kinds of slider; when it ends the exact picture is shown everywhere.
        for (int step = 0; step < 12; ++step) {
            dragTo(step % 3 ? *burn : *glare, position += 15);
            pumpEventsFor(5);
        }
        ASSERT_TRUE(waitUntilDone(*frame, 60000)) << label;
        PassRequest pass;
        pass.settings = panel.settings();
        pass.supersample_factor = factor;
        ImageHistogram histogram;
        EXPECT_EQ(bytesOf(view.getZoomedImage()), shownAtZoom(corePassDisplay(samples, pass, histogram), zoom))
            << label;
    }
}

}  // namespace

// The quick preview in the real viewer: while a slider is dragged over a picture shown at
// Fit, each change shows a preview at once, and when the drag ends the exact picture
// replaces it, the very bytes pellax-cli renders.
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/slider.h>

#include "core/rgb_image.h"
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

TEST_F(PreviewTest, ADragShowsPreviewsThenTheExactPictureOfPellaxCli) {
    const int factor = 2;
    // 1600 x 1200 output pixels: larger than the window on the test display, so Fit reduces.
    const Image samples = makeScene(3200, 2400);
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

}  // namespace

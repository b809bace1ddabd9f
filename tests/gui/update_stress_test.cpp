// The real window under load: a storm of control changes while passes run, a new file and a
// forced close while a diffraction bloom runs, and the zoom dragged through every entry during
// a pass. Nothing may be lost, crash, hang or touch freed memory (this file also runs under
// AddressSanitizer).
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/choicebk.h>
#include <wx/weakref.h>

#include "core/image.h"
#include "core/rgb_image.h"
#include "display/display_bytes.h"
#include "gui/controls/parameter_panel.h"
#include "gui/controls/tech_slider.h"
#include "gui/image_histogram_window.h"
#include "gui/image_window.h"
#include "gui/main_window/main_window.h"
#include "gui_test_support.h"
#include "io/omi/omi_file.h"
#include "pipeline/parameters.h"
#include "test_window.h"

using namespace pellax;

namespace {

// The picture the core makes of `scene` for `pass`, at `zoom`.
std::vector<unsigned char> corePicture(const Image& scene, const PassRequest& pass, float zoom = 1.0f) {
    ImageHistogram histogram;
    const Image display = corePassDisplay(scene, pass, histogram);
    RgbImage bytes;
    toDisplayImage(display, bytes, zoom);
    return bytes.bytes;
}

class UpdateStressTest : public FrameTest {
protected:
    std::string writeScene(const std::string& name, const Image& samples, int factor) {
        const std::string path = dir + "/" + name;
        writeOmiFile(path, samples, factor, 1.0);
        return path;
    }

    // The request of the pass the frame would start now.
    PassRequest framePass(int factor) {
        PassRequest pass;
        pass.settings = frame->parameterPanel().settings();
        pass.supersample_factor = factor;
        pass.histogram_bins = frame->histogramWindow().GetSize().GetWidth();
        return pass;
    }
};

TEST_F(UpdateStressTest, AThousandChangesDuringPassesFoldIntoFewPassesAndNoneIsLost) {
    const int factor = 2;
    const Image samples = makeScene(480, 320);
    frame->loadImage(writeScene("scene.omi", samples, factor));
    ASSERT_TRUE(waitUntilDone(*frame));
    ParameterPanel& panel = frame->parameterPanel();
    panel.autoCheck()->SetValue(true);
    // Glare makes every full pass take a while, so that many changes land during one.
    panel.checkBox("glare")->SetValue(true);
    const int passes_before = frame->passes_started;

    // Tone-mapping and effect sliders, posted as fast as the event queue takes them.
    const char* const keys[] = {"reinhard-burn", "glare-weight",       "reinhard-prescale",
                                "whitepoint-x",  "reinhard-postscale", "glare-radius"};
    const int changes = 1000;
    for (int i = 0; i < changes; ++i) {
        const Parameter& parameter = *findParameter(keys[i % 6]);
        TechSlider* slider = panel.slider(parameter.key);
        ASSERT_NE(slider, nullptr);
        const float fraction = static_cast<float>((i * 37) % 101) / 100.0f;
        const float value = parameter.min_value + fraction * (parameter.max_value - parameter.min_value);
        frame->CallAfter([slider, value] { slider->setValue(value); });
        // The queue is drained now and then, so that passes start and run between the changes.
        if (i % 20 == 19)
            pumpEventsFor(3);
    }
    ASSERT_TRUE(waitUntilDone(*frame, 120000));

    const int passes = frame->passes_started - passes_before;
    EXPECT_GE(passes, 1);
    EXPECT_LE(passes, 60) << "changes during a pass must fold into one trailing pass";
    // The last change is in the picture: it equals the core's for the final settings.
    EXPECT_EQ(bytesOf(frame->imageWindow().getZoomedImage()), corePicture(samples, framePass(factor)));
    EXPECT_TRUE(frame->logText().EndsWith("Done.\n"));
}

TEST_F(UpdateStressTest, OpeningAnotherFileDuringADiffractionPassShowsTheNewFile) {
    frame->timer().Stop();
    frame->loadImage(writeScene("first.omi", makeScene(900, 600), 1));
    frame->parameterPanel().choiceBook("bloom")->ChangeSelection(1);
    frame->updateTick();
    ASSERT_EQ(frame->updateCycle().state(), UpdateState::Running);

    // The open waits for the running pass, then loads; the bloom stays chosen. The first
    // file's result is dropped, never shown under the second file's name.
    const Image second = makeScene(40, 30);
    frame->loadImage(writeScene("second.omi", second, 1));
    EXPECT_EQ(frame->updateCycle().session().source().getWidth(), 40);
    EXPECT_EQ(frame->updateCycle().state(), UpdateState::Idle);
    frame->timer().Start(100);
    ASSERT_TRUE(waitUntilDone(*frame, 60000));
    EXPECT_TRUE(frame->messages.empty());
    EXPECT_EQ(bytesOf(frame->imageWindow().getZoomedImage()), corePicture(second, framePass(1)));
}

TEST_F(UpdateStressTest, AForcedCloseDuringADiffractionPassEndsPromptly) {
    frame->timer().Stop();
    frame->loadImage(writeScene("scene.omi", makeScene(900, 600), 1));
    frame->parameterPanel().choiceBook("bloom")->ChangeSelection(1);
    frame->updateTick();
    ASSERT_EQ(frame->updateCycle().state(), UpdateState::Running);

    // A close the window cannot refuse: it waits for the pass, then the frame goes.
    EXPECT_TRUE(frame->Close(true));
    EXPECT_TRUE(pumpEventsUntil([&] { return !frame; }, 5000)) << "the frame is still there 5 s after the close";
}

TEST_F(UpdateStressTest, ANewerRequestStopsTheRunningPassWhoseResultIsNeverShown) {
    const Image samples = makeScene(300, 200);
    frame->loadImage(writeScene("scene.omi", samples, 1));
    ASSERT_TRUE(waitUntilDone(*frame));
    const std::vector<unsigned char> before = bytesOf(frame->imageWindow().getZoomedImage());
    frame->timer().Stop();
    ParameterPanel& panel = frame->parameterPanel();
    panel.choiceBook("bloom")->ChangeSelection(1);
    panel.requestPass(UpdateRequest::Full);
    frame->updateTick();
    ASSERT_EQ(frame->updateCycle().state(), UpdateState::Running);
    const int passes_before = frame->passes_started;

    // A tone-mapping change while the diffraction pass runs: the pass is told to stop.
    panel.slider("reinhard-burn")->setValue(4.0f);
    EXPECT_TRUE(frame->updateCycle().progress().cancelRequested());
    frame->updateCycle().waitForWorker();
    ASSERT_EQ(frame->updateCycle().state(), UpdateState::Finished);
    EXPECT_TRUE(frame->updateCycle().lastPassCancelled());
    frame->updateTick();
    // Nothing of the stopped pass is shown; the newer request runs at once.
    EXPECT_EQ(bytesOf(frame->imageWindow().getZoomedImage()), before);
    EXPECT_EQ(frame->passes_started, passes_before + 1);

    ASSERT_TRUE(waitUntilDone(*frame, 60000));
    EXPECT_EQ(bytesOf(frame->imageWindow().getZoomedImage()), corePicture(samples, framePass(1)));
    EXPECT_FALSE(frame->logText().Contains("failed")) << frame->logText();
    EXPECT_FALSE(frame->logText().Contains("cancelled")) << frame->logText();
}

TEST_F(UpdateStressTest, DraggingTheZoomThroughEveryEntryDuringAPassShowsTheLastZoom) {
    const Image samples = makeScene(300, 200);
    frame->loadImage(writeScene("scene.omi", samples, 1));
    ASSERT_TRUE(waitUntilDone(*frame));
    frame->timer().Stop();
    frame->parameterPanel().choiceBook("bloom")->ChangeSelection(1);
    frame->parameterPanel().requestPass(UpdateRequest::Full);
    frame->updateTick();
    ASSERT_EQ(frame->updateCycle().state(), UpdateState::Running);

    ASSERT_NE(zoomChoiceOf(*frame), nullptr);
    const int entries = static_cast<int>(zoomChoiceOf(*frame)->GetCount());
    for (int round = 0; round < 3; ++round) {
        for (int k = 0; k < entries; ++k) {
            chooseZoom(*frame, round % 2 ? entries - 1 - k : k);
            wxTheApp->ProcessPendingEvents();
        }
    }
    // The drag ends on 50%: the finished pass is shown at that zoom.
    chooseZoom(*frame, 1);
    frame->timer().Start(100);
    ASSERT_TRUE(waitUntilDone(*frame, 60000));
    EXPECT_EQ(frame->zoomFactor(), 2.0f);
    EXPECT_EQ(bytesOf(frame->imageWindow().getZoomedImage()), corePicture(samples, framePass(1), 2.0f));
}

}  // namespace

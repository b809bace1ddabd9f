// Looks in the real viewer: a look saved from the controls makes pellax-cli render the
// viewer's own picture, byte for byte, with every tone mapper; loading a look (or a saved
// picture) sets every control and runs one full pass; a bad look is refused whole.
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/odcombo.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/choicebk.h>
#include <wx/spinctrl.h>

#include "common/exr_test_files.h"
#include "common/ocio_test_config.h"
#include "core/rgb_image.h"
#include "display/display_bytes.h"
#include "gui/controls/colour_panel.h"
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

// Each test starts in a real viewer holding a 40 x 30 .omi scene that has finished loading, with
// Auto ticked.
class LookTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder.path().empty());
        scene_path = folder.path() + "/scene.omi";
        writeOmiFile(scene_path, scene, 2, 4.0);
        frame = new TestWindow;
        frame->loadImage(scene_path);
        ASSERT_TRUE(waitUntilDone(*frame));
        frame->parameterPanel().autoCheck()->SetValue(true);
    }
    void TearDown() override { delete frame; }

    int updatesInLog() {
        int count = 0;
        // Passing '\0' as the escape character means no character escapes the separator, so every
        // newline starts a new line. Each pass writes one line that starts with "Updating".
        for (const wxString& line : wxSplit(frame->logText(), '\n', '\0'))
            count += line.StartsWith("Updating");
        return count;
    }

    TemporaryFolder folder{"pellax-look"};
    Image scene = makeScene(40, 30);
    std::string scene_path;
    TestWindow* frame = nullptr;
};

// A look reached in the viewer: the controls set before a full pass, then the sliders moved
// after it (tone-map-only passes, which map the cache with the measurements kept from the
// full pass, where pellax-cli measures afresh).
struct ViewerLook {
    const char* name;
    // Plain function pointers, so the captureless lambdas below convert to them. `after` may be
    // null, and the test checks for that before calling it.
    void (*before_full_pass)(ParameterPanel&);
    void (*after)(ParameterPanel&);
};

void chooseToneMapper(ParameterPanel& panel, const char* choice) {
    // Selects the tone mapper's page by the index the parameter table gives for its name.
    panel.choiceBook("tonemap")->SetSelection(findParameter("tonemap")->choiceIndex(choice));
}

const ViewerLook VIEWER_LOOKS[] = {
    {"LinearWithEffects",
     [](ParameterPanel& panel) {
         chooseToneMapper(panel, "linear");
         panel.slider("linear-exposure")->setValue(1.25f);
         panel.slider("linear-contrast")->setValue(0.8f);
         panel.checkBox("glare")->SetValue(true);
         panel.slider("glare-weight")->setValue(0.2f);
         panel.choiceBook("bloom")->SetSelection(2);
         panel.slider("whitepoint-x")->setValue(0.4f);
         panel.spinControl("glare-directions")->SetValue(7);
     },
     nullptr},
    {"Local",
     [](ParameterPanel& panel) {
         chooseToneMapper(panel, "local");
         panel.checkBox("glare")->SetValue(true);
     },
     [](ParameterPanel& panel) {
         panel.slider("local-exposure")->setValue(0.75f);
         panel.slider("local-range")->setValue(4.0f);
         panel.slider("local-detail")->setValue(2.5f);
         panel.slider("local-saturation")->setValue(1.3f);
     }},
    {"Adaptive", [](ParameterPanel& panel) { chooseToneMapper(panel, "adaptive"); },
     [](ParameterPanel& panel) {
         panel.slider("adaptive-peak")->setValue(400.0f);
         panel.slider("adaptive-black")->setValue(2.0f);
         panel.slider("adaptive-ambient")->setValue(10.0f);
     }},
    {"Filmic", [](ParameterPanel& panel) { chooseToneMapper(panel, "filmic"); },
     [](ParameterPanel& panel) {
         panel.slider("filmic-exposure")->setValue(-1.5f);
         panel.slider("filmic-contrast")->setValue(3.0f);
         panel.slider("filmic-white")->setValue(9.0f);
     }},
};

// How GoogleTest shows a case (in its list, and so in ctest's names): by its name, not by
// the bytes of its pointers.
void PrintTo(const ViewerLook& look, std::ostream* out) {
    *out << look.name;
}

// The LookTest fixture, with one ViewerLook per case.
class ViewerLookTest : public LookTest, public ::testing::WithParamInterface<ViewerLook> {};

TEST_P(ViewerLookTest, ASavedLookMakesPellaxCliRenderTheViewersPicture) {
#ifndef PELLAX_CLI_PATH
    GTEST_SKIP() << "pellax-cli is not part of this build";
#else
    ParameterPanel& panel = frame->parameterPanel();
    GetParam().before_full_pass(panel);
    panel.requestPass(UpdateRequest::Full);
    // Runs one step of the update cycle now, instead of waiting for the timer to start the
    // requested pass.
    frame->updateTick();
    ASSERT_TRUE(waitUntilDone(*frame));
    if (GetParam().after) {
        GetParam().after(panel);
        // Only re-maps the picture. The measurements from the full pass stay, which is the case
        // where viewer and CLI could differ.
        panel.requestPass(UpdateRequest::ToneMap);
        frame->updateTick();
        ASSERT_TRUE(waitUntilDone(*frame));
    }

    const std::string viewer_png = folder.path() + "/viewer.png";
    // Supplies the file name the save dialog would return, so the menu command runs as it does for
    // a user.
    frame->save_answer = viewer_png;
    wxCommandEvent save_png(wxEVT_MENU, ID_SAVE_PNG);
    frame->GetEventHandler()->ProcessEvent(save_png);
    const std::string look = folder.path() + "/look.json";
    frame->saveLook(look);
    // Empty messages mean neither the PNG save nor the look save reported an error.
    ASSERT_TRUE(frame->messages.empty());

    const std::string cli_png = folder.path() + "/cli.png";
    // Each path is wrapped in single quotes for the shell, and stderr is thrown away. A zero
    // status means the render succeeded.
    const std::string command = std::string("'") + PELLAX_CLI_PATH + "' render '" + scene_path + "' -o '" + cli_png +
                                "' --look '" + look + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string viewer_bytes = readFileText(viewer_png);
    ASSERT_FALSE(viewer_bytes.empty());
    EXPECT_EQ(readFileText(cli_png), viewer_bytes) << "the same file, look and all";
#endif
}

// Gives each case a readable name suffix, such as "/Local", in test lists.
std::string lookName(const ::testing::TestParamInfo<ViewerLook>& look) {
    return look.param.name;
}

INSTANTIATE_TEST_SUITE_P(EveryToneMapper, ViewerLookTest, ::testing::ValuesIn(VIEWER_LOOKS), lookName);

TEST_F(LookTest, LoadingALookSetsEveryControlAndRunsOneFullPass) {
    const std::string look = folder.path() + "/partial.json";
    std::ofstream(look) << R"({"format": "pellax-look", "version": 1,
        "parameters": {"reinhard-burn": 3, "ca": true, "ca-amount": 0.05, "noise": "median"}})";
    // Controls the look leaves out go back to their defaults.
    frame->parameterPanel().slider("gaussian-weight")->setValue(0.5f);
    // With the timer stopped, nothing can run the pass that the load requests, so the pending
    // request can be checked first.
    frame->timer().Stop();
    const int updates_before = updatesInLog();

    frame->look_answer = look;
    wxCommandEvent load(wxEVT_MENU, ID_LOAD_LOOK);
    frame->GetEventHandler()->ProcessEvent(load);
    // The stream operand is only evaluated when the assertion fails, and then a message exists.
    ASSERT_TRUE(frame->messages.empty()) << frame->messages[0].text;
    ProcessingSettings expected;
    expected.reinhard_burn = 3.0f;
    expected.ca_enabled = true;
    expected.ca_amount = 0.05f;
    expected.noise_filter = NoiseFilterKind::Median;
    const ProcessingSettings shown = frame->parameterPanel().settings();
    // Compares every parameter in the table. This catches gaussian-weight if it was not reset and
    // any control the load set wrongly.
    for (const Parameter& parameter : parameterTable())
        EXPECT_EQ(parameter.get(shown), parameter.get(expected)) << parameter.key;

    EXPECT_EQ(frame->updateCycle().pending(), UpdateRequest::Full);
    frame->timer().Start(100);
    ASSERT_TRUE(waitUntilDone(*frame));
    // Loading the look causes exactly one pass.
    EXPECT_EQ(updatesInLog(), updates_before + 1);
    PassRequest pass;
    pass.settings = expected;
    // Repeats the viewer's pass in a fresh core session: the same settings, the supersample factor
    // the scene is expected to load with, and one histogram bin per column of the histogram
    // window.
    pass.supersample_factor = 2;
    pass.histogram_bins = frame->histogramWindow().GetSize().GetWidth();
    ImageHistogram histogram;
    RgbImage picture;
    toDisplayImage(corePassDisplay(scene, pass, histogram), picture, 1.0f);
    EXPECT_EQ(bytesOf(frame->imageWindow().getZoomedImage()), picture.bytes);
}

TEST_F(LookTest, ABadLookChangesNothing) {
    const ProcessingSettings before = frame->parameterPanel().settings();
    const std::string look = folder.path() + "/bad.json";
    // glare-weight 5 is outside its range. reinhard-burn is valid, but must not be applied either,
    // because a bad look is refused as a whole.
    std::ofstream(look) << R"({"version": 1, "parameters": {"reinhard-burn": 3, "glare-weight": 5}})";
    frame->loadLook(look);
    ASSERT_EQ(frame->messages.size(), 1u);
    EXPECT_TRUE(frame->messages[0].text.Contains("'glare-weight'")) << frame->messages[0].text;
    EXPECT_TRUE(frame->messages[0].text.Contains("[0, 0.3]")) << frame->messages[0].text;
    const ProcessingSettings after = frame->parameterPanel().settings();
    for (const Parameter& parameter : parameterTable())
        EXPECT_EQ(parameter.get(after), parameter.get(before)) << parameter.key << " half applied";
    // A refused look also requests no pass.
    EXPECT_EQ(frame->updateCycle().pending(), UpdateRequest::None);
}

// A look that names colour settings and a layer brings them back: the Colour page and the
// pass take the settings, the picture shows the layer. A look whose config cannot be read is
// refused whole with one message naming the config.
TEST_F(LookTest, ALooksColourSettingsAndLayerAreRestored) {
    const int w = 8, h = 6;
    const std::string layered = folder.path() + "/layers.exr";
    // One unnamed part that holds R, G and B plus a Z channel, so "Z" can be offered as a layer.
    writeExrParts(layered, w, h,
                  {{"",
                    {{"R", testPlane(w, h, 1)},
                     {"G", testPlane(w, h, 2)},
                     {"B", testPlane(w, h, 3)},
                     {"Z", testPlane(w, h, 4)}}}});
    frame->loadImage(layered);
    ASSERT_TRUE(waitUntilDone(*frame));
    // A display that states its colours, so that the view can end in a wide output space.
    const std::string config = writeTestOcioConfig(folder.path() + "/ocio", false, true);
    // Builds a version-2 look that picks the OCIO tone mapper, names a display, a view, a look and
    // an output space, and asks for layer Z. The config path is inserted into the JSON without
    // escaping.
    const auto writeLook = [&](const std::string& name, const std::string& config_path) {
        const std::string look = folder.path() + "/" + name;
        std::ofstream(look) << R"({"format": "pellax-look", "version": 2, "parameters": {"tonemap": "ocio"},
            "colour": {"ocio-config": ")"
                            << config_path << R"(", "display": "sRGB Monitor", "view": "Tone",
                       "ocio-look": "Warm", "output-space": "display-p3"},
            "layer": "Z"})";
        return look;
    };

    const ColourSettings before = frame->colourSettings();
    frame->loadLook(writeLook("missing.json", folder.path() + "/gone/config.ocio"));
    ASSERT_EQ(frame->messages.size(), 1u);
    EXPECT_TRUE(frame->messages[0].text.Contains(folder.path() + "/gone/config.ocio")) << frame->messages[0].text;
    EXPECT_TRUE(frame->messages[0].text.Contains("cannot be read")) << frame->messages[0].text;
    EXPECT_FALSE(frame->messages[0].text.Contains("\n")) << frame->messages[0].text;
    EXPECT_TRUE(frame->colourSettings() == before);
    // The tone mapper keeps its old value, so the look's parameters were not applied either.
    EXPECT_NE(frame->parameterPanel().settings().tone_mapper, ToneMapperKind::OcioView) << "half applied";

    frame->loadLook(writeLook("full.json", config));
    // Still one message, the earlier one, so this successful load added none.
    ASSERT_EQ(frame->messages.size(), 1u) << frame->messages.back().text;
    const ColourSettings expected{config, "", "sRGB Monitor", "Tone", "Warm", OutputSpace::DisplayP3};
    EXPECT_TRUE(frame->colourSettings() == expected);
    EXPECT_TRUE(frame->colourPanel().settings() == expected);
    EXPECT_EQ(frame->parameterPanel().settings().tone_mapper, ToneMapperKind::OcioView);
    // Found by name, as for the zoom choice.
    wxOwnerDrawnComboBox* layer = dynamic_cast<wxOwnerDrawnComboBox*>(frame->FindWindow("layer"));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetString(static_cast<unsigned>(layer->GetSelection())), "Z");
    ASSERT_TRUE(waitUntilDone(*frame));
    // Waits for the pass the load started, then checks that the result was made with the view the
    // look named.
    EXPECT_EQ(frame->updateCycle().session().resultSettings().colour.view, "Tone");
}

}  // namespace

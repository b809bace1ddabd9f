// The Colour page in the real viewer: a config's lists, a picture through an OCIO view and
// into a wide output space that pellax-cli, given the same settings, renders byte for byte,
// and a config that makes no transform, which leaves the picture and the settings alone.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/choicebk.h>
#include <wx/textctrl.h>

#include "common/ocio_test_config.h"
#include "gui/controls/colour_panel.h"
#include "gui/controls/parameter_panel.h"
#include "gui/image_window.h"
#include "gui/main_window/main_window.h"
#include "gui_test_support.h"
#include "io/omi/omi_file.h"
#include "pipeline/parameters.h"
#include "test_window.h"

using namespace pellax;

namespace {

wxChoice* choiceNamed(wxWindow& frame, const char* name) {
    return dynamic_cast<wxChoice*>(frame.FindWindow(name));
}

#ifdef PELLAX_CLI_PATH
std::string entries(const wxChoice* choice) {
    std::string text;
    for (unsigned int i = 0; i < choice->GetCount(); ++i)
        text += (i ? ", " : "") + std::string(choice->GetString(i).utf8_str().data());
    return text;
}
#endif

void enterConfig(TestWindow& frame, const std::string& path) {
    dynamic_cast<wxTextCtrl*>(frame.FindWindow("colourConfigPath"))->SetValue(path);
    frame.colourPanel().readConfig();
}

TEST_F(FrameTest, TheColourPageRendersAViewAsPellaxCliDoes) {
#ifndef PELLAX_CLI_PATH
    GTEST_SKIP() << "pellax-cli is not part of this build";
#else
    frame->loadImage(fixture);
    ASSERT_TRUE(waitUntilDone(*frame));
    const std::string config = writeTestOcioConfig(dir + "/ocio");
    enterConfig(*frame, config);
    EXPECT_EQ(entries(choiceNamed(*frame, "colourDisplay")), "Test Monitor");
    EXPECT_EQ(entries(choiceNamed(*frame, "colourView")), "Standard, Film");
    EXPECT_EQ(entries(choiceNamed(*frame, "colourLook")), "(none), Warm");
    EXPECT_EQ(entries(choiceNamed(*frame, "colourInputSpace")),
              "(automatic), linear, wide_linear, encoded_22, display_22, film_display");

    choiceNamed(*frame, "colourView")->SetStringSelection("Film");
    choiceNamed(*frame, "colourLook")->SetStringSelection("Warm");
    choiceNamed(*frame, "colourOutputSpace")->SetStringSelection("Display P3");
    frame->parameterPanel().choiceBook("tonemap")->SetSelection(findParameter("tonemap")->choiceIndex("ocio"));
    frame->colourPanel().apply();
    EXPECT_EQ(frame->colourPanel().message(), "");
    ASSERT_TRUE(waitUntilDone(*frame));
    EXPECT_EQ(frame->colourSettings().view, "Film");

    const std::string viewer_png = dir + "/viewer.png";
    frame->save_answer = viewer_png;
    wxCommandEvent save_png(wxEVT_MENU, ID_SAVE_PNG);
    frame->GetEventHandler()->ProcessEvent(save_png);
    ASSERT_TRUE(frame->messages.empty());
    const std::string cli_png = dir + "/cli.png";
    const std::string command = std::string("'") + PELLAX_CLI_PATH + "' render '" + fixture + "' -o '" + cli_png +
                                "' --ocio-config '" + config +
                                "' --view Film --ocio-look Warm --output-space display-p3 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string viewer_bytes = readFileText(viewer_png);
    ASSERT_FALSE(viewer_bytes.empty());
    EXPECT_EQ(readFileText(cli_png), viewer_bytes);
#endif
}

TEST_F(FrameTest, AConfigThatMakesNoTransformKeepsThePictureAndSaysWhy) {
    frame->loadImage(fixture);
    ASSERT_TRUE(waitUntilDone(*frame));
    const std::vector<unsigned char> before = bytesOf(frame->imageWindow().shownImage());
    const std::string broken = writeTestOcioConfig(dir + "/broken");
    std::filesystem::remove(dir + "/broken/luts/film.spi1d");
    enterConfig(*frame, broken);
    choiceNamed(*frame, "colourView")->SetStringSelection("Film");
    frame->parameterPanel().choiceBook("tonemap")->SetSelection(findParameter("tonemap")->choiceIndex("ocio"));
    frame->colourPanel().apply();
    EXPECT_NE(frame->colourPanel().message().find("film.spi1d"), std::string::npos) << frame->colourPanel().message();
    EXPECT_TRUE(frame->colourSettings().config_path.empty());
    pumpEventsFor(200);
    EXPECT_EQ(bytesOf(frame->imageWindow().shownImage()), before);

    // A config that cannot be read at all is said as its path is entered.
    enterConfig(*frame, dir + "/missing.ocio");
    EXPECT_NE(frame->colourPanel().message().find("missing.ocio"), std::string::npos);
}

}  // namespace

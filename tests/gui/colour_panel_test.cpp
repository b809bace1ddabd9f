// The Colour page in the real viewer: a config's lists, a picture through an OCIO view and
// into a wide output space that pellax-cli, given the same settings, renders byte for byte,
// and a config that makes no transform, which leaves the picture and the settings alone.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/choice.h>
#include <wx/choicebk.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "colour/output_space.h"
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

[[maybe_unused]] std::string entries(const wxChoice* choice) {
    std::string text;
    for (unsigned int i = 0; i < choice->GetCount(); ++i)
        text += (i ? ", " : "") + std::string(choice->GetString(i).utf8_str().data());
    return text;
}

void enterConfig(TestWindow& frame, const std::string& path) {
    dynamic_cast<wxTextCtrl*>(frame.FindWindow("colourConfigPath"))->SetValue(path);
    frame.colourPanel().readConfig();
}

// Types a path and presses Enter, as the user does.
[[maybe_unused]] void typeConfig(TestWindow& frame, const std::string& path) {
    wxTextCtrl* box = dynamic_cast<wxTextCtrl*>(frame.FindWindow("colourConfigPath"));
    box->SetValue(path);
    wxCommandEvent enter(wxEVT_TEXT_ENTER, box->GetId());
    enter.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(enter);
}

// Chooses an entry of a list, as the user does.
void choose(wxChoice* choice, const char* entry) {
    ASSERT_TRUE(choice->SetStringSelection(entry)) << entry;
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(choice->GetSelection());
    event.SetString(entry);
    choice->GetEventHandler()->ProcessEvent(event);
}

TEST_F(FrameTest, TheColourPageRendersAViewAsPellaxCliDoes) {
#ifndef PELLAX_CLI_PATH
    GTEST_SKIP() << "pellax-cli is not part of this build";
#else
    frame->loadImage(fixture);
    ASSERT_TRUE(waitUntilDone(*frame));
    const std::string config = writeTestOcioConfig(dir + "/ocio");
    // Enter takes the config at once; each choice then applies as it is made, with no
    // button to press.
    typeConfig(*frame, config);
    EXPECT_EQ(frame->colourSettings().config_path, config);
    EXPECT_EQ(entries(choiceNamed(*frame, "colourDisplay")), "Test Monitor");
    EXPECT_EQ(entries(choiceNamed(*frame, "colourView")), "Standard, Film");
    EXPECT_EQ(entries(choiceNamed(*frame, "colourLook")), "(none), Warm");
    EXPECT_EQ(entries(choiceNamed(*frame, "colourInputSpace")),
              "(automatic), linear, wide_linear, encoded_22, display_22, film_display");

    frame->parameterPanel().choiceBook("tonemap")->SetSelection(findParameter("tonemap")->choiceIndex("ocio"));
    choose(choiceNamed(*frame, "colourView"), "Film");
    EXPECT_EQ(frame->colourSettings().view, "Film");
    choose(choiceNamed(*frame, "colourLook"), "Warm");
    choose(choiceNamed(*frame, "colourOutputSpace"), "Display P3");
    EXPECT_EQ(frame->colourPanel().message(), "");
    EXPECT_EQ(frame->colourSettings().look, "Warm");
    EXPECT_EQ(frame->colourSettings().output_space, OutputSpace::DisplayP3);
    ASSERT_TRUE(waitUntilDone(*frame));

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

TEST_F(FrameTest, AProblemWithTheConfigIsShownWholeOnThePage) {
    // A path long enough that its message is wider than the side panel.
    const std::string deep = dir + "/a-folder-with-a-rather-long-name/and-another-one-inside-it";
    std::filesystem::create_directories(deep);
    const std::string broken = writeTestOcioConfig(deep);
    std::filesystem::remove(deep + "/luts/film.spi1d");
    enterConfig(*frame, broken);
    frame->parameterPanel().choiceBook("tonemap")->SetSelection(findParameter("tonemap")->choiceIndex("ocio"));
    frame->parameterPanel().effectsNotebook()->SetSelection(frame->parameterPanel().effectsNotebook()->GetPageCount() -
                                                            1);
    choose(choiceNamed(*frame, "colourView"), "Film");
    const std::string message = frame->colourPanel().message();
    ASSERT_NE(message.find("film.spi1d"), std::string::npos) << message;

    wxStaticText* shown = dynamic_cast<wxStaticText*>(frame->FindWindow("colourMessage"));
    ASSERT_NE(shown, nullptr);
    // Every character of the message on the page, broken into lines at most.
    auto unwrapped = [&] {
        std::string text = shown->GetLabel().utf8_string();
        text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
        std::string whole = message;
        whole.erase(std::remove(whole.begin(), whole.end(), ' '), whole.end());
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        return text == whole;
    };
    // The lines fit the page's width, and the page makes room for all of them: nothing of the
    // text is cut off or covered by another control.
    wxWindow* page = &frame->colourPanel();
    auto laidOut = [&] {
        const wxRect text = shown->GetScreenRect();
        const wxSize needed = shown->GetBestSize();
        return unwrapped() && text.width >= needed.x && text.height >= needed.y &&
               page->GetScreenRect().Contains(text) && needed.y > 2 * shown->GetCharHeight();
    };
    EXPECT_TRUE(pumpEventsUntil(laidOut, 20000))
        << shown->GetLabel().utf8_string() << " in " << shown->GetSize().x << " x " << shown->GetSize().y;
    for (wxWindow* other : page->GetChildren()) {
        if (other != shown && other->IsShown()) {
            EXPECT_FALSE(other->GetScreenRect().Intersects(shown->GetScreenRect())) << other->GetName().utf8_string();
        }
    }
    EXPECT_LE(page->GetScreenRect().GetRight(), frame->GetScreenRect().GetRight());
}

}  // namespace

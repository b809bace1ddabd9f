// The Colour page in the real viewer: a config's lists, a picture through an OCIO view and
// into a wide output space that pellax-cli, given the same settings, renders byte for byte,
// a wide output space drawn in the screen's sRGB as LittleCMS converts it, and a config that
// makes no transform, which leaves the picture and the settings alone.
#include <png.h>
#include <lcms2.h>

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

    // A wide output space through a view needs a display that states its colours.
    const std::string display_config = writeTestOcioConfig(dir + "/display", false, true);
    typeConfig(*frame, display_config);
    EXPECT_EQ(frame->colourSettings().config_path, display_config);
    frame->parameterPanel().choiceBook("tonemap")->SetSelection(findParameter("tonemap")->choiceIndex("ocio"));
    choose(choiceNamed(*frame, "colourDisplay"), "sRGB Monitor");
    EXPECT_EQ(entries(choiceNamed(*frame, "colourView")), "Tone");
    EXPECT_EQ(frame->colourSettings().display, "sRGB Monitor");
    choose(choiceNamed(*frame, "colourLook"), "Warm");
    choose(choiceNamed(*frame, "colourOutputSpace"), "Display P3");
    EXPECT_EQ(frame->colourPanel().message(), "");
    EXPECT_EQ(frame->colourSettings().look, "Warm");
    EXPECT_EQ(frame->colourSettings().output_space, OutputSpace::DisplayP3);
    ASSERT_TRUE(waitUntilDone(*frame));
    EXPECT_EQ(frame->colourSettings().view, "Tone");

    const std::string viewer_png = dir + "/viewer.png";
    frame->save_answer = viewer_png;
    wxCommandEvent save_png(wxEVT_MENU, ID_SAVE_PNG);
    frame->GetEventHandler()->ProcessEvent(save_png);
    ASSERT_TRUE(frame->messages.empty());
    const std::string cli_png = dir + "/cli.png";
    const std::string command = std::string("'") + PELLAX_CLI_PATH + "' render '" + fixture + "' -o '" + cli_png +
                                "' --ocio-config '" + display_config +
                                "' --display 'sRGB Monitor' --view Tone --ocio-look Warm --output-space display-p3 "
                                "2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string viewer_bytes = readFileText(viewer_png);
    ASSERT_FALSE(viewer_bytes.empty());
    EXPECT_EQ(readFileText(cli_png), viewer_bytes);
#endif
}

// 8-bit RGB of a PNG file as stored (no colour conversion).
std::vector<unsigned char> pngBytes(const std::string& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<unsigned char> rgb;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << "cannot read " << path;
        return rgb;
    }
    image.format = PNG_FORMAT_RGB;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    rgb.resize(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << path;
    return rgb;
}

// A Display P3 picture is saved in P3's numbers and drawn in the screen's sRGB: the drawn
// bytes are the saved ones converted by LittleCMS from a P3 profile made here from the
// published primaries and the sRGB curve (SMPTE EG 432-1, IEC 61966-2-1).
TEST_F(FrameTest, AWideOutputSpaceIsDrawnInTheScreensSpace) {
    // Saturated colours, where P3's numbers and sRGB's differ most, in CIE XYZ.
    const float rgb_to_xyz[3][3] = {
        {0.4124f, 0.3576f, 0.1805f}, {0.2126f, 0.7152f, 0.0722f}, {0.0193f, 0.1192f, 0.9505f}};
    Image colours(16, 8);
    for (int y = 0; y < colours.getHeight(); ++y) {
        for (int x = 0; x < colours.getWidth(); ++x) {
            const float rgb[3] = {0.02f + 0.06f * static_cast<float>(x % 8), 0.02f + 0.09f * static_cast<float>(y % 4),
                                  0.02f + 0.05f * static_cast<float>((x + y) % 6)};
            float xyz[3];
            for (int k = 0; k < 3; ++k)
                xyz[k] = rgb_to_xyz[k][0] * rgb[0] + rgb_to_xyz[k][1] * rgb[1] + rgb_to_xyz[k][2] * rgb[2];
            colours.setPixel(x, y, Colour3f(xyz[0], xyz[1], xyz[2]));
        }
    }
    const std::string colour_file = dir + "/colours.omi";
    writeOmiFile(colour_file, colours, 1, 4.0);
    frame->loadImage(colour_file);
    ASSERT_TRUE(waitUntilDone(*frame));
    choiceNamed(*frame, "colourOutputSpace")->SetStringSelection("Display P3");
    frame->colourPanel().apply();
    ASSERT_TRUE(waitUntilDone(*frame));
    ASSERT_EQ(frame->colourSettings().output_space, OutputSpace::DisplayP3);

    const wxImage shown = frame->imageWindow().shownImage();
    ASSERT_EQ(shown.GetWidth(), colours.getWidth());  // at 100%: a drawn pixel is a picture pixel
    const std::vector<unsigned char> drawn = bytesOf(shown);
    const std::string saved_png = dir + "/p3.png";
    frame->save_answer = saved_png;
    wxCommandEvent save_png(wxEVT_MENU, ID_SAVE_PNG);
    frame->GetEventHandler()->ProcessEvent(save_png);
    int width = 0, height = 0;
    const std::vector<unsigned char> saved = pngBytes(saved_png, width, height);
    ASSERT_EQ(saved.size(), drawn.size());

    const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE p3 = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    const cmsFloat64Number srgb_curve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb_curve);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p3_profile = cmsCreateRGBProfile(&d65, &p3, curves);
    cmsFreeToneCurve(curve);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM to_screen = cmsCreateTransform(p3_profile, TYPE_RGB_DBL, srgb, TYPE_RGB_DBL,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    ASSERT_NE(to_screen, nullptr);
    std::vector<double> in(saved.begin(), saved.end()), out(saved.size());
    for (double& v : in)
        v /= 255.0;
    cmsDoTransform(to_screen, in.data(), out.data(), static_cast<cmsUInt32Number>(in.size() / 3));
    cmsDeleteTransform(to_screen);
    cmsCloseProfile(srgb);
    cmsCloseProfile(p3_profile);
    int worst = 0, moved = 0;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const long expected = std::lround(std::min(std::max(out[i], 0.0), 1.0) * 255.0);
        worst = std::max(worst, static_cast<int>(std::labs(expected - drawn[i])));
        moved = std::max(moved, std::abs(static_cast<int>(saved[i]) - static_cast<int>(drawn[i])));
    }
    EXPECT_LE(worst, 1);
    EXPECT_GT(moved, 10);  // the colours are saturated enough to tell the spaces apart
}

TEST_F(FrameTest, AConfigThatMakesNoTransformKeepsThePictureAndSaysWhy) {
    frame->loadImage(fixture);
    ASSERT_TRUE(waitUntilDone(*frame));
    const std::vector<unsigned char> before = bytesOf(frame->imageWindow().shownImage());
    const std::string broken = writeTestOcioConfig(dir + "/broken");
    std::filesystem::remove(dir + "/broken/luts/film.spi1d");
    enterConfig(*frame, broken);
    choiceNamed(*frame, "colourView")->SetStringSelection("Film");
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
        << shown->GetLabel().utf8_string() << " in " << shown->GetSize().x << " x " << shown->GetSize().y
        << " needing " << shown->GetBestSize().x << " x " << shown->GetBestSize().y << ", unwrapped " << unwrapped()
        << ", on the page " << page->GetScreenRect().Contains(shown->GetScreenRect());
    for (wxWindow* other : page->GetChildren()) {
        if (other != shown && other->IsShown()) {
            EXPECT_FALSE(other->GetScreenRect().Intersects(shown->GetScreenRect())) << other->GetName().utf8_string();
        }
    }
    EXPECT_LE(page->GetScreenRect().GetRight(), frame->GetScreenRect().GetRight());
}

// Without a config the OCIO view is refused as it is chosen: the choice goes back, the pass
// that runs goes on, and the status bar says why.
TEST_F(FrameTest, TheOcioViewWithoutAConfigIsRefusedAndTheControlsStay) {
    // A diffraction pass over 300 x 200 pixels: long enough to be running when the choice comes.
    const std::string wide = dir + "/wide.omi";
    writeOmiFile(wide, makeScene(300, 200), 1, 1.0);
    frame->loadImage(wide);
    ASSERT_TRUE(waitUntilDone(*frame));
    frame->parameterPanel().choiceBook("bloom")->ChangeSelection(1);
    frame->parameterPanel().requestPass(UpdateRequest::Full);
    frame->updateTick();
    ASSERT_TRUE(waitUntilDone(*frame, 60000));
    ASSERT_FALSE(frame->colourSettings().hasConfig());
    const std::vector<unsigned char> before = bytesOf(frame->imageWindow().shownImage());
    wxChoicebook* tonemap = frame->parameterPanel().choiceBook("tonemap");
    const int reinhard = tonemap->GetSelection();
    frame->timer().Stop();
    frame->parameterPanel().requestPass(UpdateRequest::Full);
    frame->updateTick();
    ASSERT_EQ(frame->updateCycle().state(), UpdateState::Running);

    tonemap->SetSelection(findParameter("tonemap")->choiceIndex("ocio"));
    EXPECT_FALSE(frame->updateCycle().progress().cancelRequested());
    const std::string why = "The OCIO view needs an OpenColorIO config: enter one on the Colour page.";
    frame->timer().Start(100);
    ASSERT_TRUE(pumpEventsUntil(
        [&] { return frame->updateCycle().state() == UpdateState::Idle && frame->logText().Contains(why); }));
    EXPECT_EQ(tonemap->GetSelection(), reinhard);
    EXPECT_EQ(frame->parameterPanel().settings().tone_mapper, ToneMapperKind::Reinhard);
    EXPECT_EQ(frame->updateCycle().pending(), UpdateRequest::None);
    EXPECT_FALSE(frame->updateCycle().lastPassCancelled());
    EXPECT_EQ(bytesOf(frame->imageWindow().shownImage()), before);
    EXPECT_TRUE(frame->messages.empty());
}

}  // namespace

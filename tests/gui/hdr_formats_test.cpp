// Pictures other than .omi renderings in the real viewer: an OpenEXR file opens with its kind
// in the log and the white point of a picture balanced for a display (D65), which Reset
// returns to; a damaged one is refused with the loader's reason and the picture stays.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>

#include "colour/white_balance.h"
#include "gui/controls/parameter_panel.h"
#include "gui/controls/tech_slider.h"
#include "gui/image_window.h"
#include "gui/main_window/main_window.h"
#include "gui_test_support.h"
#include "io/omi/omi_file.h"
#include "io/picture/exr_writer.h"
#include "test_window.h"

using namespace pellax;

namespace {

class HdrFormatsTest : public ::testing::Test {
protected:
    void SetUp() override { frame = new TestWindow; }
    void TearDown() override { delete frame; }

    bool loadAndWait(const std::string& path) {
        frame->loadImage(path);
        return waitUntilDone(*frame);
    }

    float whiteX() { return frame->parameterPanel().slider("whitepoint-x")->getValue(); }
    float whiteY() { return frame->parameterPanel().slider("whitepoint-y")->getValue(); }

    TemporaryFolder folder{"pellax-hdr-formats"};
    TestWindow* frame = nullptr;
};

TEST_F(HdrFormatsTest, AnOpenExrPictureStartsAndResetsAtD65) {
    const std::string exr = folder.path() + "/picture.exr";
    writeExrFile(exr, makeScene(32, 20), PictureMetadata());
    ASSERT_TRUE(loadAndWait(exr));
    EXPECT_TRUE(frame->messages.empty());
    EXPECT_TRUE(frame->logText().Contains("kind: OpenEXR\n")) << frame->logText();
    EXPECT_TRUE(frame->logText().Contains("compression: ZIP\n")) << frame->logText();
    EXPECT_EQ(frame->imageWindow().getZoomedImage().GetWidth(), 32);

    const std::pair<float, float> d65 = whitepointForPreset("D65");
    EXPECT_EQ(whiteX(), d65.first);
    EXPECT_EQ(whiteY(), d65.second);
    frame->parameterPanel().slider("whitepoint-x")->setValue(0.4f);
    wxCommandEvent reset(wxEVT_BUTTON, frame->parameterPanel().resetButton(ParameterPage::WhiteBalance)->GetId());
    reset.SetEventObject(frame->parameterPanel().resetButton(ParameterPage::WhiteBalance));
    frame->parameterPanel().resetButton(ParameterPage::WhiteBalance)->GetEventHandler()->ProcessEvent(reset);
    EXPECT_EQ(whiteX(), d65.first);

    // An .omi rendering brings back its own default, equal energy.
    const std::string omi = folder.path() + "/render.omi";
    writeOmiFile(omi, makeScene(16, 12), 1, 1.0);
    ASSERT_TRUE(loadAndWait(omi));
    EXPECT_EQ(whiteX(), 1.0f / 3.0f);
    EXPECT_EQ(whiteY(), 1.0f / 3.0f);
}

TEST_F(HdrFormatsTest, ADamagedFileIsRefusedAndThePictureStays) {
    const std::string good = folder.path() + "/good.exr";
    writeExrFile(good, makeScene(24, 16), PictureMetadata());
    ASSERT_TRUE(loadAndWait(good));
    const std::vector<unsigned char> shown = bytesOf(frame->imageWindow().getZoomedImage());

    // The first half of a valid file: a render caught while it is being written.
    const std::string bytes = readFileText(good);
    const std::string damaged = folder.path() + "/damaged.exr";
    std::ofstream(damaged, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    frame->loadImage(damaged);
    ASSERT_EQ(frame->messages.size(), 1u);
    EXPECT_TRUE(frame->messages[0].text.StartsWith("Error while trying to load image '" + damaged + "': "))
        << frame->messages[0].text;
    EXPECT_GT(frame->messages[0].text.size(), ("Error while trying to load image '" + damaged + "': ").size() + 5);
    EXPECT_EQ(frame->updateCycle().session().source().getWidth(), 24);
    EXPECT_EQ(bytesOf(frame->imageWindow().getZoomedImage()), shown);
    EXPECT_EQ(frame->GetTitle(), "Pellax Tone Mapper: " + good);
}

}  // namespace

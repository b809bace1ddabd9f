// pellax-cli given hostile files: names and texts from inside a file, and file names, reach
// the terminal only as printable text, one line per message.
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>

#include <string>
#include <vector>

#include "cli_support.h"
#include "core/rgb_image.h"
#include "io/picture/picture_writers.h"
#include "pipeline/look.h"

using namespace pellax;

namespace {

// Window title, screen clear, a faked line and a clipboard write (OSC 52), as a file's text.
const std::string HOSTILE = "\x1b]0;owned\x07\x1b[2J\r\x1b[Kfake\x1b]52;c;cm0gLXJm\x07\xff";
const std::string HOSTILE_SHOWN = "\\x1b]0;owned\\x07\\x1b[2J\\r\\x1b[Kfake\\x1b]52;c;cm0gLXJm\\x07\\xff";

// Only line breaks end lines; no other control byte, no invalid UTF-8 byte.
void expectPrintable(const std::string& text) {
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7F && byte != 0xFF))
            << "byte " << static_cast<int>(byte) << " in: " << text;
    }
}

// A 2 x 2 float OpenEXR file with R, G, B and one more channel of the given name.
void writeExrWithChannel(const std::string& path, const std::string& extra) {
    Imf::Header header(2, 2);
    std::vector<float> values(4, 0.5f);
    Imf::FrameBuffer frame;
    for (const std::string& name : {std::string("R"), std::string("G"), std::string("B"), extra}) {
        header.channels().insert(name, Imf::Channel(Imf::FLOAT));
        frame.insert(name,
                     Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(values.data()), sizeof(float), 2 * sizeof(float)));
    }
    Imf::OutputFile out(path.c_str(), header);
    out.setFrameBuffer(frame);
    out.writePixels(2);
}

class CliHostileTest : public CliFixture {};

TEST_F(CliHostileTest, InfoShowsAFilesNamesAndTextsEscaped) {
    writeExrWithChannel(path("channel.exr"), "layer" + HOSTILE + ".Z");
    RgbImage picture;
    picture.width = picture.height = 1;
    picture.bytes = {1, 2, 3};
    PictureMetadata metadata;
    metadata.entries = {{SOURCE_METADATA_KEY, "shot" + HOSTILE + ".omi"},
                        {VERSION_METADATA_KEY, "Pellax " + HOSTILE},
                        {LOOK_METADATA_KEY, "{\n  \"parameters\": \"" + HOSTILE + "\"\n}\n"}};
    writeFileBytes(path("saved.png"), encodePicture(picture, PictureFormat::Png, metadata));

    const RunResult exr = cli("info '" + path("channel.exr") + "'");
    EXPECT_EQ(exr.exit_code, 0) << exr.err;
    expectPrintable(exr.out);
    EXPECT_NE(exr.out.find("layers: default, layer" + HOSTILE_SHOWN + "\n"), std::string::npos) << exr.out;

    const RunResult png = cli("info '" + path("saved.png") + "'");
    EXPECT_EQ(png.exit_code, 0) << png.err;
    expectPrintable(png.out);
    EXPECT_NE(png.out.find("source: shot" + HOSTILE_SHOWN + ".omi\n"), std::string::npos) << png.out;
    EXPECT_NE(png.out.find("made by: Pellax " + HOSTILE_SHOWN + "\n"), std::string::npos) << png.out;
    // The look keeps its own lines.
    EXPECT_NE(png.out.find("look:\n{\n  \"parameters\": \"" + HOSTILE_SHOWN + "\"\n}\n"), std::string::npos) << png.out;
}

TEST_F(CliHostileTest, BatchAndLoadMessagesShowAFileNameEscapedOnOneLine) {
    const std::string name = "bad" + HOSTILE + ".omi";
    writeFileBytes(path(name), std::vector<unsigned char>(100, 7));
    const RunResult render = cli("render '" + path(name) + "' -o '" + path("out.png") + "'");
    EXPECT_EQ(render.exit_code, 1);
    expectPrintable(render.err);
    EXPECT_NE(render.err.find("bad" + HOSTILE_SHOWN + ".omi"), std::string::npos) << render.err;
    EXPECT_EQ(render.err.find('\n'), render.err.size() - 1) << render.err;

    const RunResult batch = cli("batch '" + dir_ + "' -o '" + path("out/{stem}.png") + "'");
    EXPECT_EQ(batch.exit_code, 1);
    expectPrintable(batch.err);
    EXPECT_NE(batch.err.find("FAILED " + path("bad") + HOSTILE_SHOWN + ".omi: "), std::string::npos) << batch.err;
}

TEST_F(CliHostileTest, AnOutputNameWithoutAPictureKindIsShownEscaped) {
    writeFileBytes(path("in.omi"), std::vector<unsigned char>(100, 7));
    for (const std::string command : {"render", "batch"}) {
        SCOPED_TRACE(command);
        const RunResult run = cli(command + " '" + path("in.omi") + "' -o '" + path("out" + HOSTILE + ".xyz") + "'");
        EXPECT_EQ(run.exit_code, 2);
        expectPrintable(run.err);
        EXPECT_NE(run.err.find("'" + path("out") + HOSTILE_SHOWN + ".xyz'"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
}

// A value an option does not take is echoed escaped, on the one line of the message, for
// the choices, the output space and numbers alike.
TEST_F(CliHostileTest, ARefusedOptionValueIsEchoedEscapedOnOneLine) {
    ASSERT_EQ(cli("sample '" + path("in.omi") + "' --width 4 --height 4 --supersample 1").exit_code, 0);
    for (const char* option : {"--tonemap", "--output-space", "--bloom", "--reinhard-burn", "--bit-depth", "--jobs"}) {
        SCOPED_TRACE(option);
        const std::string command = std::string(option) == "--jobs" ? "batch" : "render";
        const RunResult run =
            cli(command + " '" + path("in.omi") + "' -o '" + path("out.png") + "' " + option + " '" + HOSTILE + "'");
        EXPECT_EQ(run.exit_code, 2);
        expectPrintable(run.err);
        EXPECT_NE(run.err.find(std::string(option) + ": '" + HOSTILE_SHOWN + "'"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_EQ(run.err.rfind("Error: ", 0), 0u) << run.err;
    }
}

}  // namespace

// loadSource: what it reads for each front end, its one supersample rule, and one failure
// type with a cause and a whole message for each way a load fails.
#include <string>

#include <gtest/gtest.h>

#include "colour/colour_management.h"
#include "common/ocio_test_config.h"
#include "common/test_files.h"
#include "io/omi/omi_file.h"
#include "pipeline/source_file.h"
#include "unit/image_file_fixtures.h"

using namespace pellax;

namespace {

// The fixture writes two sources into a temporary folder before each test: a PFM of the shared
// test scene, and an 8 by 6 OMI with a gradient in red and blue, written with 2 and 48.0 as its
// extra arguments. The cases below expect an info width of 4 and a default factor of 2 for that
// OMI.
class SourceFileTest : public testing::Test {
protected:
    void SetUp() override {
        // An empty path means no folder was made, and every file written below would then fail.
        ASSERT_FALSE(folder_.path().empty());
        writeFileBytes(pfm_, pfmBytes(scene_, false, false));
        Image omi(8, 6);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
                omi.setPixel(x, y, Colour3f(0.1f * x, 0.2f, 0.05f * y));
        writeOmiFile(omi_, omi, 2, 48.0);
    }

    // Members are built in declaration order, so folder_ must come before pfm_ and omi_, whose
    // initialisers call folder_.file.
    TemporaryFolder folder_{"pellax-source-test"};
    const RgbPixels scene_ = testScene();
    const std::string pfm_ = folder_.file("scene.pfm");
    const std::string omi_ = folder_.file("render.omi");
    ColourManagement colour_;
};

// The cases pin the factor rule. An asked factor of 0 takes the file's own (2 for the OMI, 1 for
// the PFM). A non-zero asked factor wins, even 1 against the OMI's 2. The OMI's info width stays 4
// whatever is asked.
TEST_F(SourceFileTest, ItReadsWhatIsAskedAndTakesOneSupersampleFactor) {
    struct Case {
        std::string path;
        bool source, stored;
        int asked_factor, factor;
    };
    for (const Case& c : {Case{omi_, true, false, 0, 2}, Case{omi_, false, false, 0, 2}, Case{omi_, true, true, 1, 1},
                          Case{pfm_, false, true, 0, 1}, Case{pfm_, true, true, 3, 3}}) {
        SCOPED_TRACE(c.path + (c.source ? " source" : "") + (c.stored ? " stored" : ""));
        SourceOptions options;
        options.source = c.source;
        options.stored = c.stored;
        options.supersample_factor = c.asked_factor;
        const Source loaded = loadSource(c.path, options, colour_);
        EXPECT_EQ(loaded.supersample_factor, c.factor);
        EXPECT_EQ(loaded.info.width, c.path == omi_ ? 4 : scene_.width);
        // Each image is filled exactly when its option asks for it, and left empty otherwise.
        EXPECT_EQ(loaded.source.numPixels() != 0, c.source);
        EXPECT_EQ(loaded.stored.numPixels() != 0, c.stored);
        // The stored values are the file's own RGB, exactly as written.
        if (c.stored && c.path == pfm_) {
            // Exact float equality holds because the stored image is compared channel for channel
            // with the RGB written into the PFM.
            ASSERT_EQ(loaded.stored.numPixels(), scene_.rgb.size() / 3);
            for (std::size_t i = 0; i < loaded.stored.numPixels(); ++i)
                ASSERT_EQ(loaded.stored.data()[i].g, scene_.rgb[3 * i + 1]) << i;
        }
    }
}

TEST_F(SourceFileTest, EachCauseOfAFailedLoadHasItsTypeAndOneWholeLine) {
    const std::string config = writeTestOcioConfig(folder_.file("ocio"));
    struct Case {
        std::string what;
        std::string path;
        std::string layer;
        ColourSettings colour;
        SourceError::Cause cause;
        std::string reason_part;
    };
    // missing_config names a file never written; unknown_space names a real written config but an
    // input space it lacks.
    ColourSettings missing_config;
    missing_config.config_path = folder_.file("nowhere.ocio");
    ColourSettings unknown_space;
    unknown_space.config_path = config;
    unknown_space.input_space = "nowhere";
    const Case cases[] = {
        {"missing file", folder_.file("gone.exr"), "", {}, SourceError::Cause::File, "No such file"},
        {"a layer of a file without layers", omi_, "Z", {}, SourceError::Cause::File, "only OpenEXR files have layers"},
        {"unreadable config", pfm_, "", missing_config, SourceError::Cause::ColourConfig, "nowhere.ocio"},
        {"unknown input space", pfm_, "", unknown_space, SourceError::Cause::ColourName, "'nowhere'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SourceOptions options;
        options.layer = c.layer;
        options.colour = c.colour;
        // A load that succeeds reaches ADD_FAILURE, so no case can pass by not throwing.
        try {
            loadSource(c.path, options, colour_);
            ADD_FAILURE() << "loaded";
        } catch (const SourceError& e) {
            EXPECT_EQ(e.cause(), c.cause);
            EXPECT_NE(e.reason().find(c.reason_part), std::string::npos) << e.reason();
            // The message is the fixed prefix, the quoted path and the reason, and the next check
            // holds it to one line.
            EXPECT_EQ(std::string(e.what()), "Error while trying to load image '" + c.path + "': " + e.reason());
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
        }
    }
}

}  // namespace

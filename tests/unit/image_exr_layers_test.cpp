// Choosing a layer of a multi-layer or multi-part OpenEXR file: each reads as a file that
// holds just that layer (as R, G, B; a one-channel layer in all three) would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/exr_test_files.h"
#include "common/test_files.h"
#include "common/test_images.h"
#include "io/image_file.h"
#include "util/file_error.h"

using namespace pellax;

namespace {

constexpr int W = 5, H = 3;

// Each call with the same seed must give the same values, because the tests compare files written
// from separate calls.
std::vector<float> plane(unsigned seed) {
    return testPlane(W, H, seed);
}

class ExrLayersTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty());
        // Planes by seed: 1-3 the unprefixed RGB, 4-6 diffuse, 7-9 specular, 10 Z, 11-13 N.
        writeExrParts(path("layers.exr"), W, H,
                      {{"",
                        {{"B", plane(3)},
                         {"G", plane(2)},
                         {"R", plane(1)},
                         {"Z", plane(10)},
                         {"diffuse.B", plane(6)},
                         {"diffuse.G", plane(5)},
                         {"diffuse.R", plane(4)},
                         {"specular.B", plane(9)},
                         {"specular.G", plane(8)},
                         {"specular.R", plane(7)},
                         {"N.X", plane(11)},
                         {"N.Y", plane(12)},
                         {"N.Z", plane(13)}}}});
        // Parts: beauty (RGB and a diffuse layer), albedo (RGB), depth (Z alone).
        writeExrParts(path("parts.exr"), W, H,
                      {{"beauty",
                        {{"R", plane(1)},
                         {"G", plane(2)},
                         {"B", plane(3)},
                         {"diffuse.R", plane(4)},
                         {"diffuse.G", plane(5)},
                         {"diffuse.B", plane(6)}}},
                       {"albedo", {{"R", plane(21)}, {"G", plane(22)}, {"B", plane(23)}}},
                       {"depth", {{"Z", plane(10)}}}});
    }
    // Names a file inside the temporary folder; the folder's path must not be empty, which SetUp
    // asserts.
    std::string path(const std::string& name) const { return folder_.file(name); }

    // A file holding just the planes of `seeds` as R, G and B.
    std::string singleLayerFile(const std::vector<unsigned>& seeds) {
        // Overwrites single.exr on every call. seeds needs at least three entries, one each for R,
        // G and B.
        const std::string file = path("single.exr");
        writeExrParts(file, W, H, {{"", {{"R", plane(seeds[0])}, {"G", plane(seeds[1])}, {"B", plane(seeds[2])}}}});
        return file;
    }

    TemporaryFolder folder_{"pellax-exr-layers-test"};
};

TEST_F(ExrLayersTest, ALayerReadsAsAFileOfJustThatLayer) {
    struct Case {
        const char* file;
        const char* layer;
        const char* shown;  // the name info gives it
        std::vector<unsigned> seeds;
    } cases[] = {
        {"layers.exr", "", "default", {1, 2, 3}},
        {"layers.exr", "default", "default", {1, 2, 3}},
        {"layers.exr", "diffuse", "diffuse", {4, 5, 6}},
        {"layers.exr", "specular", "specular", {7, 8, 9}},
        {"layers.exr", "Z", "Z", {10, 10, 10}},
        {"layers.exr", "N", "N", {11, 12, 13}},
        {"parts.exr", "", "beauty", {1, 2, 3}},
        {"parts.exr", "beauty.diffuse", "beauty.diffuse", {4, 5, 6}},
        {"parts.exr", "diffuse", "beauty.diffuse", {4, 5, 6}},  // a layer's name within its part
        {"parts.exr", "albedo", "albedo", {21, 22, 23}},
        {"parts.exr", "depth", "depth", {10, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " layer '" + c.layer + "'");
        // The layer name is the only option set; an empty name selects the file's default layer.
        const ImageLoadOptions options{c.layer};
        const LoadedImage loaded = loadImageFile(path(c.file), options);
        EXPECT_EQ(loaded.info.layer, c.shown);
        // Reading the header alone must name the same layer as a full load.
        EXPECT_EQ(readImageFileInfo(path(c.file), options).layer, c.shown);
        // Single-channel layers repeat one seed three times, for example Z as {10, 10, 10},
        // matching the rule that a one-channel layer fills R, G and B.
        const LoadedImage single = loadImageFile(singleLayerFile(c.seeds));
        // The picture must match the single-layer file bit for bit, not just within a tolerance.
        EXPECT_TRUE(sameBits(loaded.xyz, single.xyz));

        // The stored values are the written ones, and become the loaded picture.
        const StoredImage stored = loadStoredImage(path(c.file), options);
        for (int k = 0; k < W * H; ++k) {
            const Colour3f v = stored.values.data()[k];
            ASSERT_EQ(v.r, plane(c.seeds[0])[static_cast<std::size_t>(k)]);
            ASSERT_EQ(v.g, plane(c.seeds[1])[static_cast<std::size_t>(k)]);
            ASSERT_EQ(v.b, plane(c.seeds[2])[static_cast<std::size_t>(k)]);
        }
        // Converting the stored values must give exactly what loadImageFile gave.
        EXPECT_TRUE(sameBits(toLoadedImage(stored).xyz, loaded.xyz));
    }
}

TEST_F(ExrLayersTest, InfoListsEveryLayer) {
    // In this order, the default layer comes first, then Z and N, then diffuse and specular.
    EXPECT_EQ(readImageFileInfo(path("layers.exr")).layers,
              (std::vector<std::string>{"default", "Z", "N", "diffuse", "specular"}));
    // Each part comes first, followed by its layers prefixed with the part's name.
    EXPECT_EQ(readImageFileInfo(path("parts.exr")).layers,
              (std::vector<std::string>{"beauty", "beauty.diffuse", "albedo", "depth"}));
    EXPECT_EQ(loadImageFile(path("layers.exr"), {"N"}).info.channels, "N.X, N.Y, N.Z");
}

TEST_F(ExrLayersTest, UnknownNamesAndLayersOfOtherKindsAreRefused) {
    // Returns the FileError text, or "no error" if load does not throw. Any other exception
    // escapes and fails the test.
    const auto message = [](const std::function<void()>& load) {
        try {
            load();
        } catch (const FileError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([&] { loadImageFile(path("parts.exr"), {"specular"}); }),
              "the OpenEXR file has no layer 'specular'; its layers are beauty, beauty.diffuse, albedo, depth");
    // The name asked for is shown escaped, as the file's names are.
    EXPECT_EQ(message([&] { readImageFileInfo(path("layers.exr"), {"a\x1b[2Jb"}); }),
              "the OpenEXR file has no layer 'a\\x1b[2Jb'; its layers are default, Z, N, diffuse, specular");

    const std::string pfm = path("grey.pfm");
    // A one-pixel grey PFM. "default" must be accepted for a file without layers, and any other
    // layer name must be refused.
    writeFileBytes(pfm, {'P', 'f', '\n', '1', ' ', '1', '\n', '-', '1', '\n', 0, 0, 0x80, 0x3f});
    EXPECT_EQ(loadImageFile(pfm, {"default"}).xyz.getWidth(), 1);
    EXPECT_EQ(message([&] { loadImageFile(pfm, {"diffuse"}); }),
              "there is no layer 'diffuse' to show: only OpenEXR files have layers, and this is a file of kind PFM");
}

TEST_F(ExrLayersTest, AlphaIsReadWhenAskedFromTheLayerThatHasIt) {
    writeExrParts(path("alpha.exr"), W, H,
                  {{"",
                    {{"R", plane(1)},
                     {"G", plane(2)},
                     {"B", plane(3)},
                     {"A", plane(30)},
                     {"diffuse.R", plane(4)},
                     {"diffuse.G", plane(5)},
                     {"diffuse.B", plane(6)}}}});
    ImageLoadOptions options;
    options.alpha = true;
    const LoadedImage with_alpha = loadImageFile(path("alpha.exr"), options);
    // The A channel comes back as alpha only when options.alpha is set.
    EXPECT_EQ(with_alpha.alpha, plane(30));
    EXPECT_EQ(loadStoredImage(path("alpha.exr"), options).alpha, plane(30));
    const LoadedImage without = loadImageFile(path("alpha.exr"));
    EXPECT_TRUE(without.alpha.empty());
    // Reading alpha must not change the colour picture.
    EXPECT_TRUE(sameBits(with_alpha.xyz, without.xyz));
    options.layer = "diffuse";
    // The diffuse layer has no A channel, so asking for alpha from it gives none.
    EXPECT_TRUE(loadImageFile(path("alpha.exr"), options).alpha.empty());
}

TEST_F(ExrLayersTest, TheWhiteLuminanceAFileStatesIsKept) {
    // The final argument states a white luminance of 120 in the file.
    writeExrParts(path("lit.exr"), W, H, {{"", {{"R", plane(1)}, {"G", plane(2)}, {"B", plane(3)}}}}, 120.0f);
    EXPECT_EQ(readImageFileInfo(path("lit.exr")).white_luminance, 120.0);
    EXPECT_EQ(imageFileInfoLines(readImageFileInfo(path("lit.exr"))).back(), "white_luminance: 120 cd/m²");
    // layers.exr was written without a white luminance, so none is reported.
    EXPECT_FALSE(readImageFileInfo(path("layers.exr")).white_luminance.has_value());
}

}  // namespace

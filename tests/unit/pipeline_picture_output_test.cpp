// writeResult, the one way a saved picture is written: the same bytes whether the result
// holds the values before or after the display gamma, and no kind from values that cannot
// make it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "common/test_files.h"
#include "common/test_images.h"
#include "core/image.h"
#include "display/display_gamma.h"
#include "pipeline/picture_output.h"

using namespace pellax;

namespace {

// Tone-mapped values from below 0 to above 1, with a NaN and an infinity.
Image toneMapped() {
    Image image = randomImage(37, 11, 7, -0.1f, 1.3f);
    image.getPixel(0, 0).r = std::numeric_limits<float>::quiet_NaN();
    image.getPixel(1, 0).g = std::numeric_limits<float>::infinity();
    return image;
}

// The same values after the display gamma, applied literally.
Image gammaEncoded(Image image) {
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x) {
            Colour3f& c = image.getPixel(x, y);
            c = Colour3f(displayGamma(c.r), displayGamma(c.g), displayGamma(c.b));
        }
    return image;
}

}  // namespace

TEST(PictureOutput, EightBitPicturesAreTheSameFromValuesBeforeOrAfterGamma) {
    TemporaryFolder folder("pellax-picture-output");
    ASSERT_FALSE(folder.path().empty());
    const Image before = toneMapped();
    const Image after = gammaEncoded(before);
    PictureMetadata metadata;
    metadata.entries.push_back({"pellax-look", "{}"});
    for (const PictureFormat format : {PictureFormat::Png, PictureFormat::Jpeg}) {
        const PictureKind kind{format, 8};
        EXPECT_EQ(resultValuesFor(kind), ResultValues::ToneMapped);
        writeResult(folder.file("before"), before, ResultValues::ToneMapped, kind, metadata);
        writeResult(folder.file("after"), after, ResultValues::GammaEncoded, kind, metadata);
        const std::vector<unsigned char> bytes = readFileBytes(folder.file("before"));
        EXPECT_FALSE(bytes.empty());
        EXPECT_EQ(bytes, readFileBytes(folder.file("after"))) << static_cast<int>(format);
    }
}

TEST(PictureOutput, ValuesThatCannotMakeTheKindAreRefused) {
    TemporaryFolder folder("pellax-picture-output");
    ASSERT_FALSE(folder.path().empty());
    const Image image = toneMapped();
    struct Case {
        ResultValues values;
        PictureKind kind;
    };
    const Case cases[] = {
        {ResultValues::ToneMapped, {PictureFormat::Png, 16}},     // 16 bits are taken after gamma
        {ResultValues::GammaEncoded, {PictureFormat::Jpeg, 16}},  // 16 bits are PNG only
        {ResultValues::SceneLinear, {PictureFormat::Png, 8}},
        {ResultValues::GammaEncoded, {PictureFormat::Exr, 16}},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(writeResult(folder.file("x"), image, c.values, c.kind, PictureMetadata()), std::invalid_argument);
        EXPECT_TRUE(readFileBytes(folder.file("x")).empty()) << "nothing is written";
    }
    EXPECT_EQ(resultValuesFor({PictureFormat::Png, 16}), ResultValues::GammaEncoded);
    EXPECT_EQ(resultValuesFor({PictureFormat::Exr, 16}), ResultValues::SceneLinear);
}

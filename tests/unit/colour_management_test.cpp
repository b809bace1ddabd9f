// The OpenColorIO configs colour management reads: a view's processor follows the files it
// was made from, whichever ColourManagement asks for it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

#include "colour/colour_management.h"
#include "common/ocio_test_config.h"
#include "common/test_files.h"

using namespace pellax;

namespace {

// The Film view of one grey value, through a ColourManagement of its own.
float filmViewOf(const std::string& config, float value) {
    ColourSettings settings;
    settings.config_path = config;
    settings.view = "Film";
    ColourManagement colour;
    float rgb[3] = {value, value, value};
    colour.view(settings)(rgb, 1, 1);
    return rgb[0];
}

// A LUT of `curve` sampled as the test config's film LUT is (0 to 4, 1024 entries).
void writeLut(const std::string& path, double (*curve)(double)) {
    std::ostringstream lut;
    lut.precision(9);
    lut << "Version 1\nFrom 0 4\nLength 1024\nComponents 1\n{\n";
    for (int i = 0; i < 1024; ++i)
        lut << "  " << curve(4.0 * i / 1023.0) << "\n";
    lut << "}\n";
    const std::string text = lut.str();
    writeFileBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

double halfCurve(double x) {
    return 0.5 * x / (1.0 + x);
}

// A LUT rewritten under an unchanged config is read again: the view follows the new curve (a
// grey of 1 through the film curve and the 2.2 encoding), in a new ColourManagement as in one
// that has already made the view.
TEST(ColourManagementTest, AViewFollowsAChangedLutFile) {
    TemporaryFolder folder("pellax-colour-test");
    const std::string config = writeTestOcioConfig(folder.file("config"));
    const std::string lut = folder.file("config/luts/film.spi1d");
    const double encode = 1.0 / 2.2;
    EXPECT_NEAR(filmViewOf(config, 1.0f), std::pow(testFilmCurve(1.0), encode), 1e-4);

    const auto written = std::filesystem::last_write_time(lut);
    writeLut(lut, halfCurve);
    // A later time whatever the file system's clock resolution.
    std::filesystem::last_write_time(lut, written + std::chrono::seconds(2));
    EXPECT_NEAR(filmViewOf(config, 1.0f), std::pow(halfCurve(1.0), encode), 1e-4);

    ColourSettings settings;
    settings.config_path = config;
    settings.view = "Film";
    ColourManagement kept;
    float before[3] = {1.0f, 1.0f, 1.0f};
    kept.view(settings)(before, 1, 1);
    writeLut(lut, testFilmCurve);
    std::filesystem::last_write_time(lut, written + std::chrono::seconds(4));
    float after[3] = {1.0f, 1.0f, 1.0f};
    kept.view(settings)(after, 1, 1);
    EXPECT_NEAR(before[0], std::pow(halfCurve(1.0), encode), 1e-4);
    EXPECT_NEAR(after[0], std::pow(testFilmCurve(1.0), encode), 1e-4);
}

}  // namespace

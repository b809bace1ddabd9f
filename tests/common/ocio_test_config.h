#pragma once

// A small OpenColorIO config written by the tests themselves: a scene-linear reference, a
// wide space by a matrix, an encoded input space by an exponent, one display with two views
// (a plain 2.2 encoding, and a film curve from a 1D LUT file the test writes before the
// encoding), a look, and file rules; and, as variants, a scene-referred CIE XYZ interchange
// or a display-referred display. Shared by the unit and end-to-end tests.
#include <cmath>
#include <sstream>
#include <string>

#include "common/test_files.h"

namespace pellax {

// The film view's curve, which the LUT file samples: x / (1 + x) scaled so that 4 maps to 1.
inline double testFilmCurve(double x) {
    return 1.25 * x / (1.0 + x);
}

constexpr const char* TEST_CONFIG_BODY = R"(ocio_profile_version: 2
search_path: luts
strictparsing: true
roles:
  scene_linear: linear
  default: linear
  color_picking: display_22
file_rules:
  - !<Rule> {name: Encoded, pattern: "*_encoded*", extension: "*", colorspace: encoded_22}
  - !<Rule> {name: Default, colorspace: default}
displays:
  Test Monitor:
    - !<View> {name: Standard, colorspace: display_22}
    - !<View> {name: Film, colorspace: film_display}
active_displays: []
active_views: []
looks:
  - !<Look>
    name: Warm
    process_space: linear
    transform: !<MatrixTransform> {matrix: [1.2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.8, 0, 0, 0, 0, 1]}
colorspaces:
  - !<ColorSpace>
    name: linear
    family: scene
    bitdepth: 32f
  - !<ColorSpace>
    name: wide_linear
    family: scene
    bitdepth: 32f
    to_scene_reference: !<MatrixTransform> {matrix: [1.25, -0.15, -0.1, 0, -0.05, 1.1, -0.05, 0, -0.02, -0.08, 1.1, 0, 0, 0, 0, 1]}
  - !<ColorSpace>
    name: encoded_22
    family: input
    bitdepth: 32f
    to_scene_reference: !<ExponentTransform> {value: 2.2}
  - !<ColorSpace>
    name: display_22
    family: display
    bitdepth: 32f
    from_scene_reference: !<ExponentTransform> {value: 2.2, direction: inverse}
  - !<ColorSpace>
    name: film_display
    family: display
    bitdepth: 32f
    from_scene_reference: !<GroupTransform>
      children:
        - !<FileTransform> {src: film.spi1d, interpolation: linear}
        - !<ExponentTransform> {value: 2.2, direction: inverse}
)";

// The interchange role and its space (CIE XYZ, D65, to the Rec. 709 reference), for the
// variant that places the working RGB colorimetrically.
constexpr const char* TEST_CONFIG_XYZ_SPACE = R"(  - !<ColorSpace>
    name: xyz_d65
    family: scene
    bitdepth: 32f
    to_scene_reference: !<MatrixTransform> {matrix: [3.2404542, -1.5371385, -0.4985314, 0, -0.9692660, 1.8760108, 0.0415560, 0, 0.0556434, -0.2040259, 1.0572252, 0, 0, 0, 0, 1]}
)";

// The display-referred part, as OpenColorIO's own configs have it: a view transform from the
// scene reference (linear Rec. 709) to the display reference, CIE XYZ (D65), which the
// cie_xyz_d65_interchange role names, through the film curve and the published sRGB
// matrix; and a display whose colour space encodes that XYZ as sRGB by OpenColorIO's own
// built-in transform.
constexpr const char* TEST_CONFIG_DISPLAY_VIEW = R"(  sRGB Monitor:
    - !<View> {name: Tone, view_transform: Tone, display_colorspace: srgb_display}
)";
constexpr const char* TEST_CONFIG_DISPLAY_SPACES = R"(view_transforms:
  - !<ViewTransform>
    name: Tone
    from_scene_reference: !<GroupTransform>
      children:
        - !<FileTransform> {src: film.spi1d, interpolation: linear}
        - !<MatrixTransform> {matrix: [0.4124564, 0.3575761, 0.1804375, 0, 0.2126729, 0.7151522, 0.0721750, 0, 0.0193339, 0.1191920, 0.9503041, 0, 0, 0, 0, 1]}
display_colorspaces:
  - !<ColorSpace>
    name: display_xyz
    family: display
    bitdepth: 32f
  - !<ColorSpace>
    name: srgb_display
    family: display
    bitdepth: 32f
    from_display_reference: !<BuiltinTransform> {style: "DISPLAY - CIE-XYZ-D65_to_sRGB"}
)";

// Writes config.ocio and luts/film.spi1d into `folder`; returns the config's path. With
// `xyz_interchange`, the config also defines the cie_xyz_d65_interchange role as a scene
// space; with `display_referred` (instead) it has the display-referred part above.
inline std::string writeTestOcioConfig(const std::string& folder, bool xyz_interchange = false,
                                       bool display_referred = false) {
    std::filesystem::create_directories(folder + "/luts");
    std::ostringstream lut;
    constexpr int LENGTH = 1024;
    lut << "Version 1\nFrom 0 4\nLength " << LENGTH << "\nComponents 1\n{\n";
    lut.precision(9);
    for (int i = 0; i < LENGTH; ++i)
        lut << "  " << testFilmCurve(4.0 * i / (LENGTH - 1)) << "\n";
    lut << "}\n";
    const std::string text = lut.str();
    writeFileBytes(folder + "/luts/film.spi1d", std::vector<unsigned char>(text.begin(), text.end()));

    std::string config = TEST_CONFIG_BODY;
    if (xyz_interchange) {
        config.replace(config.find("  default: linear\n"), 0, "  cie_xyz_d65_interchange: xyz_d65\n");
        config += TEST_CONFIG_XYZ_SPACE;
    } else if (display_referred) {
        config.replace(config.find("  default: linear\n"), 0, "  cie_xyz_d65_interchange: display_xyz\n");
        config.replace(config.find("active_displays:"), 0, TEST_CONFIG_DISPLAY_VIEW);
        config += TEST_CONFIG_DISPLAY_SPACES;
    }
    const std::string path = folder + "/config.ocio";
    writeFileBytes(path, std::vector<unsigned char>(config.begin(), config.end()));
    return path;
}

}  // namespace pellax

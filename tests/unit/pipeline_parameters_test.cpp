/*
 * Keeps a hand-written copy of every row of the parameter table and checks the real table against
 * it by position, so the order of the rows is tested as well as each key, label, kind, page, range
 * and default. Each row's reader lambda goes straight to a ProcessingSettings field, which shows
 * that the table's get and set reach the right field. Further tests pin the choice keys, the
 * allowed-value text and tooltips, and how values are written for files and shown in controls.
 * They also check that each listed option key sets its enum from any starting option, that an
 * index outside the options is ignored, and that sameSettings notices any single change.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "pipeline/parameters.h"
#include "pipeline/processing_settings.h"

using namespace pellax;

namespace {

using S = ProcessingSettings;
using P = ParameterPage;

// The position of `value` among the options as shown, written out by hand.
template <typename Enum>
double shownIndex(Enum value, std::initializer_list<Enum> shown) {
    // A linear search that counts positions as a double, because the table's get returns double;
    // Linear among the tone mappers gives 1.
    double index = 0;
    for (const Enum option : shown) {
        if (option == value)
            return index;
        ++index;
    }
    // -1 is below every choice index, so an enum value left out of the list makes the comparison
    // fail rather than match.
    return -1;
}

// What every tunable setting is, written out here: the viewer's controls, the command line
// and look files are all made from the table, so this is where its rows meet values typed
// by hand. `field` reads the setting the row must set, straight from the record.
struct Row {
    const char* key;
    const char* label;
    ParameterKind kind;
    ParameterPage page;
    // Kept as float, as in the table, so the comparisons with the table are exact.
    float min_value, max_value, default_value;
    // Reads the field the row stands for and widens it to double. A switch gives 1.0 or 0.0, and a
    // choice gives its shown index.
    std::function<double(const S&)> field;
};

// Built once, on the first call. The rows must follow the table's own order because the tests
// compare them by index.
const std::vector<Row>& expectedRows() {
    using K = ParameterKind;
    // Each row gives the key, label, kind, page, minimum, maximum, default and field reader. A
    // choice's range runs from 0 to its last option's index, so tonemap's seven options give 0 to
    // 6.
    static const std::vector<Row> rows = {
        {"tonemap", "Tone mapper", K::Choice, P::ToneMapping, 0, 6, 0,
         [](const S& s) {
             // The order here is the order the options are shown in, so OcioView must be index 6.
             return shownIndex(s.tone_mapper, {ToneMapperKind::Reinhard, ToneMapperKind::Linear, ToneMapperKind::Local,
                                               ToneMapperKind::Adaptive, ToneMapperKind::Filmic,
                                               ToneMapperKind::Display, ToneMapperKind::OcioView});
         }},
        {"reinhard-prescale", "Pre-scale", K::Real, P::Reinhard, -8, 8, 0,
         [](const S& s) {
             return s.reinhard_prescale;
         }},
        {"reinhard-postscale", "Post-scale", K::Real, P::Reinhard, -6, 6, 0,
         [](const S& s) {
             return s.reinhard_postscale;
         }},
        {"reinhard-burn", "Burn", K::Real, P::Reinhard, 0, 10, 6,
         [](const S& s) {
             return s.reinhard_burn;
         }},
        {"linear-exposure", "Exposure", K::Real, P::Linear, -8, 8, 0,
         [](const S& s) {
             return s.linear_exposure;
         }},
        {"linear-contrast", "Contrast", K::Real, P::Linear, 0.1f, 2, 1,
         [](const S& s) {
             return s.linear_contrast;
         }},
        {"local-exposure", "Exposure", K::Real, P::Local, -6, 6, 0,
         [](const S& s) {
             return s.local_exposure;
         }},
        {"local-range", "Range", K::Real, P::Local, 2, 16, 6,
         [](const S& s) {
             return s.local_range;
         }},
        {"local-detail", "Detail", K::Real, P::Local, 0, 3, 1.8f,
         [](const S& s) {
             return s.local_detail;
         }},
        {"local-saturation", "Saturation", K::Real, P::Local, 0, 2, 1,
         [](const S& s) {
             return s.local_saturation;
         }},
        {"adaptive-peak", "Peak", K::Real, P::Adaptive, 50, 1000, 100,
         [](const S& s) {
             return s.adaptive_peak;
         }},
        {"adaptive-black", "Black level", K::Real, P::Adaptive, 0.01f, 10, 0.5f,
         [](const S& s) {
             return s.adaptive_black;
         }},
        {"adaptive-ambient", "Ambient", K::Real, P::Adaptive, 0, 1000, 100,
         [](const S& s) {
             return s.adaptive_ambient;
         }},
        {"filmic-exposure", "Exposure", K::Real, P::Filmic, -8, 8, 0,
         [](const S& s) {
             return s.filmic_exposure;
         }},
        {"filmic-contrast", "Contrast", K::Real, P::Filmic, 1, 4.5f, 2,
         [](const S& s) {
             return s.filmic_contrast;
         }},
        {"filmic-black", "Black", K::Real, P::Filmic, -16, -4, -10,
         [](const S& s) {
             return s.filmic_black;
         }},
        {"filmic-white", "White", K::Real, P::Filmic, 2, 12, 6.5f,
         [](const S& s) {
             return s.filmic_white;
         }},
        {"display-exposure", "Exposure", K::Real, P::Display, -20, 20, 0,
         [](const S& s) {
             return s.display_exposure;
         }},
        {"display-gamma", "Gamma", K::Real, P::Display, 0.2f, 5, 1,
         [](const S& s) {
             return s.display_gamma;
         }},
        {"bloom", "Bloom", K::Choice, P::Bloom, 0, 2, 0,
         [](const S& s) {
             // Bloom's three options give indices 0 to 2, matching the row's range.
             return shownIndex(s.bloom, {BloomKind::None, BloomKind::Diffraction, BloomKind::Gaussian});
         }},
        {"diffraction-radius", "Radius (pixels)", K::Real, P::Diffraction, 0.1f, 2, 0.8f,
         [](const S& s) {
             return s.diffraction_radius;
         }},
        {"collapse-supersamples", "Collapse supersamples before convolving.", K::Switch, P::Diffraction, 0, 1, 1,
         [](const S& s) {
             // A switch reads as 1.0 or 0.0. This one defaults to on, so its default equals its
             // maximum.
             return s.collapse_supersamples ? 1.0 : 0.0;
         }},
        {"gaussian-weight", "Weight", K::Real, P::Gaussian, 0, 0.8f, 0.1f,
         [](const S& s) {
             return s.gaussian_weight;
         }},
        {"gaussian-radius", "Radius", K::Real, P::Gaussian, 0, 0.2f, 0.01f,
         [](const S& s) {
             return s.gaussian_radius;
         }},
        {"whitepoint-x", "Whitepoint x", K::Real, P::WhiteBalance, 0.25f, 0.46f, 1.0f / 3.0f,
         [](const S& s) {
             // The default is the float 1.0f / 3.0f, which the formatting test below expects to be
             // written as 0.33333334.
             return s.whitepoint_x;
         }},
        {"whitepoint-y", "Whitepoint y", K::Real, P::WhiteBalance, 0.25f, 0.46f, 1.0f / 3.0f,
         [](const S& s) {
             return s.whitepoint_y;
         }},
        {"ca", "Enabled", K::Switch, P::ChromaticAberration, 0, 1, 0,
         [](const S& s) {
             // ca starts off, at default 0; its amount is a separate Real row on the same page.
             return s.ca_enabled ? 1.0 : 0.0;
         }},
        {"ca-amount", "Amount", K::Real, P::ChromaticAberration, 0.01f, 0.1f, 0.01f,
         [](const S& s) {
             return s.ca_amount;
         }},
        {"glare", "Enabled", K::Switch, P::Glare, 0, 1, 0,
         [](const S& s) {
             return s.glare_enabled ? 1.0 : 0.0;
         }},
        {"glare-weight", "Weight", K::Real, P::Glare, 0, 0.3f, 0.03f,
         [](const S& s) {
             return s.glare_weight;
         }},
        {"glare-radius", "Radius", K::Real, P::Glare, 0, 0.2f, 0.03f,
         [](const S& s) {
             return s.glare_radius;
         }},
        {"glare-directions", "Directions", K::Integer, P::Glare, 3, 100, 5,
         [](const S& s) {
             // The integer field widens to double, with a range of 3 to 100 and a default of 5.
             return s.glare_directions;
         }},
        {"noise", "Noise reduction", K::Choice, P::NoiseReduction, 0, 3, 0,
         [](const S& s) {
             // Four noise filters, at indices 0 to 3.
             return shownIndex(s.noise_filter, {NoiseFilterKind::None, NoiseFilterKind::Median, NoiseFilterKind::Chiu,
                                                NoiseFilterKind::Oog});
         }},
        {"median-kernel-size", "Kernel size", K::Integer, P::Median, 3, 9, 3,
         [](const S& s) {
             // Median and Chiu sizes are whole numbers from 3 to 9, and both start at their
             // minimum of 3.
             return s.median_kernel_size;
         }},
        {"chiu-radius", "Radius", K::Integer, P::Chiu, 3, 9, 3,
         [](const S& s) {
             return s.chiu_radius;
         }},
        {"chiu-include-centre", "Include centre", K::Switch, P::Chiu, 0, 1, 0,
         [](const S& s) {
             return s.chiu_include_centre ? 1.0 : 0.0;
         }},
        {"oog-threshold", "Threshold", K::Real, P::Oog, 1.1f, 2, 1.1f,
         [](const S& s) {
             // The default equals the minimum, 1.1f.
             return s.oog_threshold;
         }},
    };
    return rows;
}

}  // namespace

// Compares the table with the rows above by position, then shows for each row that the setter, the
// getter and the field reader agree.
TEST(ParameterTable, EveryRowHasItsKeyLabelRangeDefaultAndPage) {
    const std::vector<Parameter>& table = parameterTable();
    const std::vector<Row>& rows = expectedRows();
    // A size mismatch stops the test before rows[i] and table[i] could be read past the end of
    // either.
    ASSERT_EQ(table.size(), rows.size());
    const ProcessingSettings defaults;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const Parameter& parameter = table[i];
        SCOPED_TRACE(row.key);
        EXPECT_STREQ(parameter.key, row.key);
        EXPECT_STREQ(parameter.label, row.label);
        EXPECT_EQ(parameter.kind, row.kind);
        EXPECT_EQ(parameter.page, row.page);
        // Exact float comparisons: the bounds and defaults must be the same floats, not just near
        // ones.
        EXPECT_EQ(parameter.min_value, row.min_value);
        EXPECT_EQ(parameter.max_value, row.max_value);
        EXPECT_EQ(parameter.default_value, row.default_value);
        // A new record starts at the default, and the row reads and writes its own field.
        EXPECT_EQ(row.field(defaults), static_cast<double>(row.default_value));
        // The test value is the maximum unless that is the default. collapse-supersamples has
        // default 1 and maximum 1, so it gets 0 instead.
        const double other = row.default_value == row.max_value ? row.min_value : row.max_value;
        ProcessingSettings changed;
        // Every test value is a range end, and a whole number for choices and integers, so it can
        // be read back exactly.
        parameter.set(changed, other);
        EXPECT_EQ(row.field(changed), other);
        EXPECT_EQ(parameter.get(changed), other);
        // findParameter must return a pointer into the table itself, so the address matches this
        // entry.
        EXPECT_EQ(findParameter(row.key), &parameter);
    }
}

// For the three choices and a sample of other kinds, checks the option keys, the allowed-values
// text and the tooltip text.
TEST(ParameterTable, ChoicesAndTheTextOfAllowedValues) {
    struct Case {
        const char* key;
        std::vector<std::string> choice_keys;  // empty for other kinds
        // A range is written as [min, max]; whole numbers and switches are written as phrases.
        const char* allowed;
        const char* description;  // the controls' tooltip
    };
    const Case cases[] = {
        {"tonemap",
         {"reinhard", "linear", "local", "adaptive", "filmic", "display", "ocio"},
         "reinhard, linear, local, adaptive, filmic, display, ocio",
         "Tone mapper: Reinhard, Linear, Local, Display Adaptive, Filmic, Display, OCIO view; default Reinhard"},
        {"bloom",
         {"none", "diffraction", "gaussian"},
         "none, diffraction, gaussian",
         "Bloom: None, Diffraction Limited, Gaussian; default None"},
        {"noise",
         {"none", "median", "chiu", "oog"},
         "none, median, chiu, oog",
         "Noise reduction filter: None, Median, Chiu, OOG; default None"},
        {"reinhard-prescale", {}, "[-8, 8]", "Reinhard pre-scale, in stops; -8 to 8 stops, default 0"},
        {"whitepoint-x", {}, "[0.25, 0.46]", "Chromaticity x of the source white; 0.25 to 0.46, default 0.33333334"},
        {"glare-directions",
         {},
         "a whole number from 3 to 100",
         "Number of glare streak orientations; 3 to 100 streaks, default 5"},
        {"gaussian-radius",
         {},
         "[0, 0.2]",
         "Gaussian bloom radius, as a fraction of the larger side; 0 to 0.2 fraction of the larger side, default "
         "0.01"},
        {"ca", {}, "true or false", "Chromatic aberration; default off"},
        {"collapse-supersamples",
         {},
         "true or false",
         "Reduce the supersamples before the diffraction bloom (faster); default on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const Parameter* parameter = findParameter(c.key);
        ASSERT_NE(parameter, nullptr);
        std::vector<std::string> keys;
        // Only choice rows have choices; for the others the list stays empty.
        for (const ParameterChoice& choice : parameter->choices)
            keys.push_back(choice.key);
        EXPECT_EQ(keys, c.choice_keys);
        EXPECT_EQ(parameter->allowedText(), c.allowed);
        // The tooltip joins the description with the range and the default. A switch's default is
        // given as on or off, and whitepoint-x's default prints as 0.33333334.
        EXPECT_EQ(parameter->description(), c.description);
    }
    // An unknown key gives nullptr rather than throwing.
    EXPECT_EQ(findParameter("no-such-setting"), nullptr);
}

// One Real, one Integer and one Switch parameter, each formatted two ways: the text written to
// files and the shorter text shown.
TEST(ParameterTable, ValuesAreWrittenToReadBackAndShownAsAPersonTypesThem) {
    const Parameter& real = *findParameter("whitepoint-x");
    const Parameter& whole = *findParameter("glare-directions");
    const Parameter& on_off = *findParameter("ca");
    struct Case {
        const Parameter* parameter;
        double value;
        const char* written;  // reads back as the same float
        // In these cases the shown text drops trailing zeros, uses no exponent and cuts 1/3 to
        // 0.3333.
        const char* shown;
    };
    // Values outside whitepoint-x's range, like 6.16 and 12345, are formatted all the same. 1/3 as
    // a float needs eight significant digits, 0.33333334, to read back as itself. 6.160001f is a
    // different float from 6.16f, so it keeps its extra digit when written but is shown as 6.16.
    const Case cases[] = {
        {&real, 1.0f / 3.0f, "0.33333334", "0.3333"},
        {&real, 6.16f, "6.16", "6.16"},
        {&real, 6.160001f, "6.160001", "6.16"},
        {&real, 1000.0f, "1000", "1000"},
        {&real, 12345.0f, "12345", "12345"},
        {&real, -8.0f, "-8", "-8"},
        {&real, 0.01f, "0.01", "0.01"},
        {&whole, 5.0, "5", "5"},
        {&on_off, 1.0, "true", "true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(valueText(*c.parameter, c.value), c.written);
        EXPECT_EQ(shownValueText(*c.parameter, c.value), c.shown);
    }
}

// Runs each listed option key through choiceIndex, set and get, starting from each option of its
// parameter in turn.
TEST(ParameterTable, EachOptionSetsTheStageItNames) {
    // By key, as a look file or the command line names them: the option's index (what the
    // viewer's choicebook holds) must reach the enum value of that name, and read back.
    struct Case {
        const char* key;
        const char* option;
        // True when the record holds the enum value that the key names.
        std::function<bool(const S&)> chosen;
    };
    const Case cases[] = {
        {"tonemap", "reinhard",
         [](const S& s) {
             return s.tone_mapper == ToneMapperKind::Reinhard;
         }},
        {"tonemap", "linear",
         [](const S& s) {
             return s.tone_mapper == ToneMapperKind::Linear;
         }},
        {"tonemap", "local",
         [](const S& s) {
             return s.tone_mapper == ToneMapperKind::Local;
         }},
        {"tonemap", "adaptive",
         [](const S& s) {
             return s.tone_mapper == ToneMapperKind::Adaptive;
         }},
        {"tonemap", "display",
         [](const S& s) {
             return s.tone_mapper == ToneMapperKind::Display;
         }},
        {"tonemap", "filmic",
         [](const S& s) {
             return s.tone_mapper == ToneMapperKind::Filmic;
         }},
        {"bloom", "none",
         [](const S& s) {
             return s.bloom == BloomKind::None;
         }},
        {"bloom", "diffraction",
         [](const S& s) {
             return s.bloom == BloomKind::Diffraction;
         }},
        {"bloom", "gaussian",
         [](const S& s) {
             return s.bloom == BloomKind::Gaussian;
         }},
        {"noise", "none",
         [](const S& s) {
             return s.noise_filter == NoiseFilterKind::None;
         }},
        {"noise", "median",
         [](const S& s) {
             return s.noise_filter == NoiseFilterKind::Median;
         }},
        {"noise", "chiu",
         [](const S& s) {
             return s.noise_filter == NoiseFilterKind::Chiu;
         }},
        {"noise", "oog",
         [](const S& s) {
             return s.noise_filter == NoiseFilterKind::Oog;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.option);
        const Parameter* parameter = findParameter(c.key);
        ASSERT_NE(parameter, nullptr);
        // Turns the option key into its index; the assertion below treats a negative index as a
        // key not found.
        const int index = parameter->choiceIndex(c.option);
        ASSERT_GE(index, 0);
        // From a record holding another option, so that a setter that does nothing fails.
        for (std::size_t from = 0; from < parameter->choices.size(); ++from) {
            ProcessingSettings settings;
            // First moves the record to option from, given as a double like any other value.
            parameter->set(settings, static_cast<double>(from));
            // The int index widens to double here.
            parameter->set(settings, index);
            EXPECT_TRUE(c.chosen(settings));
            // get gives the index back as a double, which must equal the int.
            EXPECT_EQ(parameter->get(settings), index);
            // valueText of a choice index gives back the option key, so key to index and back to
            // key closes the loop.
            EXPECT_EQ(valueText(*parameter, parameter->get(settings)), c.option);
        }
    }
}

// An index below 0, one just past the last option (bloom has three, 0 to 2) and one far past it
// must all leave the record alone.
TEST(ParameterTable, AnIndexOutsideTheOptionsChangesNothing) {
    const Parameter& bloom = *findParameter("bloom");
    ProcessingSettings settings;
    // Starts from Gaussian, index 2, so a setter that fell back to a default on bad input would be
    // caught.
    bloom.set(settings, bloom.choiceIndex("gaussian"));
    for (const double index : {-1.0, 3.0, 100.0}) {
        bloom.set(settings, index);
        EXPECT_EQ(settings.bloom, BloomKind::Gaussian) << index;
    }
}

// Two default records must count as equal, and a record that differs in one parameter or in the
// colour's view must not.
TEST(ParameterTable, SameSettingsSeesAChangeOfAnyParameterOrOfTheColour) {
    const ProcessingSettings defaults;
    EXPECT_TRUE(sameSettings(defaults, ProcessingSettings()));
    for (const Parameter& parameter : parameterTable()) {
        ProcessingSettings changed;
        // Moves one row at a time to its maximum, or to its minimum where the maximum is the
        // default; for collapse-supersamples that is 0.
        parameter.set(changed,
                      parameter.default_value != parameter.max_value ? parameter.max_value : parameter.min_value);
        // Checked in both argument orders, so the comparison must see the change from either side.
        EXPECT_FALSE(sameSettings(defaults, changed)) << parameter.key;
        EXPECT_FALSE(sameSettings(changed, defaults)) << parameter.key;
    }
    ProcessingSettings other_view;
    // The view is not a table row, so this shows that sameSettings also compares the colour
    // settings.
    other_view.colour.view = "Film";
    EXPECT_FALSE(sameSettings(defaults, other_view));
}

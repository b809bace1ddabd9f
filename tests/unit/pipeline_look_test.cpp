// Look files: every parameter survives a round trip exactly, a subset leaves the rest alone,
// every kind of bad look is refused with a message naming the file, the key, the value and
// what is allowed, and a saved picture gives back the look it carries.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/test_files.h"
#include "core/rgb_image.h"
#include "io/picture/picture_writers.h"
#include "pipeline/look.h"
#include "pipeline/parameters.h"
#include "pipeline/processing_settings.h"

using namespace pellax;

namespace {

// A record with every parameter away from its default, at awkward float values.
ProcessingSettings unusualSettings() {
    // Starts from a default record and moves each table row off its default. A Real goes a third
    // of the way up its range, a Switch flips, and a Choice or Integer takes its maximum. For
    // reinhard-burn, with range [0, 10] and default 6, that gives 10 / 3 = 3.333..., a value with
    // no short decimal form, so the round trip below only passes if enough digits are written to
    // read back the same float.
    ProcessingSettings s;
    for (const Parameter& parameter : parameterTable()) {
        // Computed in double from the float bounds; for linear-contrast, [0.1, 2], it comes to
        // about 0.7333, well away from the default 1.
        double value = parameter.min_value + (parameter.max_value - parameter.min_value) / 3.0;
        // A third of a whole-number range would fall between allowed values: glare-directions, 3
        // to 100, would get 35.33. So choices and integers take their maximum, such as tonemap's
        // index 6 or 100 directions.
        if (parameter.kind != ParameterKind::Real)
            value = parameter.kind == ParameterKind::Switch ? (parameter.default_value == 0.0f ? 1.0 : 0.0)
                                                            : parameter.max_value;
        // set takes a double for every kind, so a switch is given 1.0 or 0.0 here.
        parameter.set(s, value);
    }
    return s;
}

// Compares each table row through its getter with exact equality and names the key on a failure.
// Colour settings and the layer are not rows, so tests that need them check them separately.
void expectSameParameters(const ProcessingSettings& a, const ProcessingSettings& b) {
    for (const Parameter& parameter : parameterTable())
        EXPECT_EQ(parameter.get(a), parameter.get(b)) << parameter.key;
}

TEST(Look, TheFullLookOfASettingsRecordGivesItBackExactly) {
    const ProcessingSettings original = unusualSettings();
    // Guards the test itself: a row left at its default would also come back right if applyTo
    // never wrote it.
    for (const Parameter& parameter : parameterTable())
        ASSERT_NE(parameter.get(original), parameter.default_value) << parameter.key;

    // The text comes from lookJson, which writes every row; the second argument is only the name
    // the error messages carry.
    const Look look = parseLook(lookJson(original), "look.json");
    // One value per table row, so no row is skipped by the writer or dropped by the parser.
    EXPECT_EQ(look.values.size(), parameterTable().size());
    // A fresh record holds the defaults, which the check above shows differ from every written
    // value.
    ProcessingSettings read_back;
    look.applyTo(read_back);
    expectSameParameters(read_back, original);

    // Through a file as well, written atomically.
    const TemporaryFolder folder("pellax-look-test");
    // Stops the test on an empty folder path, before any file is written under it.
    ASSERT_FALSE(folder.path().empty());
    const std::string path = folder.file("full.json");
    writeLookFile(path, original);
    ProcessingSettings from_file;
    // readLook is given only a path and works out from the file what it holds; here it is a look
    // file written by writeLookFile.
    readLook(path).applyTo(from_file);
    expectSameParameters(from_file, original);
}

// Checks the text itself, not just the round trip. Each search includes the trailing comma, so the
// value found must be the whole token. The record is a default one apart from the three fields
// set.
TEST(Look, ValuesAreWrittenAsAPersonWouldTypeThem) {
    ProcessingSettings s;
    s.glare_weight = 0.03f;
    s.whitepoint_x = 0.31273f;
    s.tone_mapper = ToneMapperKind::Linear;
    const std::string json = lookJson(s);
    // 0.03f is about 0.0299999993 as a float, so this shows the writer prints 0.03 rather than the
    // float's full expansion.
    EXPECT_NE(json.find("\"glare-weight\": 0.03,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"whitepoint-x\": 0.31273,"), std::string::npos) << json;
    // A choice is written by its option key, not by its index.
    EXPECT_NE(json.find("\"tonemap\": \"linear\","), std::string::npos) << json;
    // glare was left at its default 0, and a switch is written as a JSON boolean.
    EXPECT_NE(json.find("\"glare\": false,"), std::string::npos) << json;
    // An integer is written with no fraction part: the default 5, not 5.0.
    EXPECT_NE(json.find("\"glare-directions\": 5,"), std::string::npos) << json;
    // With no colour settings and no layer, the look is version 1.
    EXPECT_NE(json.find("\"version\": 1,"), std::string::npos) << json;
}

// The colour settings and the layer come back as they went, the config by an absolute path
// and its SHA-256 (as sha256sum would print it: computed here from FIPS 180-4's own example,
// the config being the three bytes "abc"); a look without them is written as version 1.
TEST(Look, ColourSettingsAndTheLayerComeBackWithTheConfigsHash) {
    const TemporaryFolder folder("pellax-look-test");
    ASSERT_FALSE(folder.path().empty());
    const std::string config = folder.file("config.ocio");
    writeFileBytes(config, {'a', 'b', 'c'});
    ProcessingSettings s = unusualSettings();
    s.colour = {config, "wide_linear", "Test Monitor", "Film", "Warm", OutputSpace::DisplayP3};
    // The layer name holds a quote and a newline, so it only comes back equal if the writer
    // escapes them and the parser undoes it.
    const std::string json = lookJson(s, "diffuse.R\"\n");
    // With colour settings and a layer, the look is written as version 2.
    EXPECT_NE(json.find("\"version\": 2,"), std::string::npos) << json;

    const Look look = parseLook(json, "look.json");
    // look.colour is optional, and it is present here.
    ASSERT_TRUE(look.colour);
    EXPECT_TRUE(*look.colour == s.colour);
    // The hash is taken from the config's bytes when the look text is made and kept in the look as
    // lowercase hex.
    EXPECT_EQ(look.config_sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(look.layer, std::optional<std::string>("diffuse.R\"\n"));
    ProcessingSettings read_back;
    look.applyTo(read_back);
    expectSameParameters(read_back, s);
    // applyTo copies the colour settings as well as the table rows.
    EXPECT_TRUE(read_back.colour == s.colour);

    // The config found unchanged says nothing; changed, a note; gone, why, naming it.
    std::string note;
    // An empty string means no problem. The note is a separate out-parameter that can be filled
    // while the look still counts as usable.
    EXPECT_EQ(lookConfigProblem(look, note), "");
    EXPECT_EQ(note, "");
    // With one byte changed the file still reads, so there is no problem, only a note about the
    // hash.
    writeFileBytes(config, {'a', 'b', 'd'});
    EXPECT_EQ(lookConfigProblem(look, note), "");
    EXPECT_NE(note.find("SHA-256 differs"), std::string::npos) << note;
    std::remove(config.c_str());
    note.clear();
    // A config that cannot be read is a problem, and the message carries its path and the system's
    // error text.
    EXPECT_EQ(lookConfigProblem(look, note), "was made with the OpenColorIO config '" + config +
                                                 "', which cannot be read (No such file or directory)");

    // An output space alone is a colour setting too; neither: version 1, and no colour.
    ProcessingSettings tagged;
    // Only the output space differs from a default record.
    tagged.colour.output_space = OutputSpace::Rec2020;
    EXPECT_EQ(parseLook(lookJson(tagged), "t.json").colour->output_space, OutputSpace::Rec2020);
    const ProcessingSettings plain;
    EXPECT_NE(lookJson(plain).find("\"version\": 1,"), std::string::npos);
    EXPECT_FALSE(parseLook(lookJson(plain), "p.json").colour);
    EXPECT_FALSE(parseLook(lookJson(plain), "p.json").layer);

    // Each entry is of the wrong kind: a number for a name, an output space not on the list, an
    // unknown colour key, an array in place of the colour object, and a number for the layer. Each
    // must be refused with LookError.
    for (const char* bad :
         {R"({"version": 2, "colour": {"display": 3}})", R"({"version": 2, "colour": {"output-space": "cmyk"}})",
          R"({"version": 2, "colour": {"gamut": "wide"}})", R"({"version": 2, "colour": []})",
          R"({"version": 2, "layer": 5})"})
        EXPECT_THROW(parseLook(bad, "bad.json"), LookError) << bad;
}

// The final check uses the low end 0.1 of linear-contrast. 0.1f is 0.100000001..., just above the
// double 0.1 that JSON gives, so a range check made in double would refuse that end.
TEST(Look, APartialLookSetsOnlyItsKeys) {
    // Each value is given in its JSON form: a number, a choice key, a boolean and a whole number.
    const Look look = parseLook(R"({"version": 1, "parameters": {"reinhard-burn": 2.5, "bloom": "gaussian",
                                   "ca": true, "median-kernel-size": 7}})",
                                "partial.json");
    ProcessingSettings s = unusualSettings();
    // A copy of the unusual record, kept to show that keys the look does not name keep their
    // values.
    const ProcessingSettings before = s;
    look.applyTo(s);
    EXPECT_EQ(s.reinhard_burn, 2.5f);
    EXPECT_EQ(s.bloom, BloomKind::Gaussian);
    EXPECT_TRUE(s.ca_enabled);
    EXPECT_EQ(s.median_kernel_size, 7);
    // glare-radius and tonemap are not in the look, so they keep their unusual values, not the
    // defaults.
    EXPECT_EQ(s.glare_radius, before.glare_radius);
    EXPECT_EQ(s.tone_mapper, before.tone_mapper);

    // A preset, in any case, as on the command line: the illuminant A white (0.44757, 0.40745).
    ProcessingSettings lit = unusualSettings();
    parseLook(R"({"version": 1, "parameters": {"preset": "a"}})", "preset.json").applyTo(lit);
    // Exact comparison with the float literal, so the preset must set the same float that the
    // literal gives.
    EXPECT_EQ(lit.whitepoint_x, 0.44757f);
    EXPECT_EQ(lit.whitepoint_y, 0.40745f);

    // No parameters at all is a look that changes nothing.
    EXPECT_TRUE(parseLook(R"({"format": "pellax-look", "version": 1})", "empty.json").values.empty());
    // The ends of a range are inside it, also where the float is not the decimal.
    EXPECT_NO_THROW(
        parseLook(R"({"version": 1, "parameters": {"linear-contrast": 0.1, "whitepoint-x": 0.46}})", "edges.json"));
}

TEST(Look, EveryKindOfBadLookIsRefusedWithOneClearMessage) {
    struct Case {
        const char* what;
        const char* json;
        // Each part must appear somewhere in the message; their order is not checked.
        std::vector<std::string> message_parts;
    };
    // The cases cover the file as a whole, its top-level keys and version, then each kind of bad
    // parameter value. The last case has a bad value after good ones, which must still refuse the
    // whole look.
    const Case cases[] = {
        {"malformed JSON",
         R"({"version": 1, "parameters": {"reinhard-burn": 2,}})",
         {"bad.json: not a valid look file", "line 1"}},
        {"not an object", R"([1, 2])", {"bad.json", "one JSON object"}},
        {"unknown top-level key", R"({"version": 1, "paramters": {}})", {"bad.json", "'paramters'", "\"parameters\""}},
        {"other format", R"({"format": "lut", "version": 1})", {"bad.json", "\"lut\"", "pellax-look"}},
        {"no version", R"({"parameters": {}})", {"bad.json", "version", "2"}},
        {"newer version", R"({"version": 3, "parameters": {}})", {"bad.json", "version 3", "newer"}},
        {"parameters not an object", R"({"version": 1, "parameters": [1]})", {"bad.json", "\"parameters\"", "[1]"}},
        {"typo in a key",
         R"({"version": 1, "parameters": {"reinhard-brun": 5}})",
         {"bad.json", "'reinhard-brun'", "did you mean 'reinhard-burn'"}},
        {"unknown key",
         R"({"version": 1, "parameters": {"sharpness": 5}})",
         {"bad.json", "'sharpness'", "reinhard-burn"}},
        {"text for a number",
         R"({"version": 1, "parameters": {"reinhard-burn": "six"}})",
         {"bad.json", "'reinhard-burn'", "\"six\"", "[0, 10]"}},
        {"number above the range",
         R"({"version": 1, "parameters": {"reinhard-burn": 12}})",
         {"bad.json", "'reinhard-burn'", "12", "outside [0, 10]"}},
        {"number below the range",
         R"({"version": 1, "parameters": {"linear-contrast": 0.05}})",
         {"bad.json", "'linear-contrast'", "0.05", "[0.1, 2]"}},
        {"fraction for a whole number",
         R"({"version": 1, "parameters": {"glare-directions": 5.5}})",
         {"bad.json", "'glare-directions'", "5.5", "whole number from 3 to 100"}},
        {"number for a switch",
         R"({"version": 1, "parameters": {"glare": 1}})",
         {"bad.json", "'glare'", "1", "true or false"}},
        {"unknown choice",
         R"({"version": 1, "parameters": {"tonemap": "sepia"}})",
         {"bad.json", "'tonemap'", "\"sepia\"", "reinhard, linear, local, adaptive, filmic"}},
        {"unknown preset",
         R"({"version": 1, "parameters": {"preset": "D66"}})",
         {"bad.json", "'preset'", "'D66'", "E, D50, D55, D65, D75, A, B, C, 9300, F2, F7, F11"}},
        {"preset not a name", R"({"version": 1, "parameters": {"preset": 65}})", {"bad.json", "'preset'", "'65'"}},
        {"preset and a white",
         R"({"version": 1, "parameters": {"whitepoint-x": 0.3, "preset": "D65"}})",
         {"bad.json", "'preset' and 'whitepoint-x'", "give one"}},
        {"bad value after good ones",
         R"({"version": 1, "parameters": {"reinhard-burn": 2, "bloom": 3}})",
         {"bad.json", "'bloom'", "none, diffraction, gaussian"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // The look is parsed from text; bad.json is only the name the message must carry.
            parseLook(c.json, "bad.json");
            // Reached only if nothing was thrown. An exception other than LookError escapes the
            // catch and fails the test as well.
            ADD_FAILURE() << "accepted";
        } catch (const LookError& e) {
            const std::string message = e.what();
            for (const std::string& part : c.message_parts)
                EXPECT_NE(message.find(part), std::string::npos) << "'" << part << "' is not in: " << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << "one line: " << message;
        }
    }
}

TEST(Look, ASavedPictureGivesBackTheLookItCarries) {
    const ProcessingSettings original = unusualSettings();
    RgbImage picture;
    // A tiny 3 by 2 picture; its pixels do not matter, only the metadata written with it.
    picture.create(3, 2);
    const PictureMetadata metadata = lookMetadata(original, "/renders/shot_0042.omi");
    // Three entries. The second pairs SOURCE_METADATA_KEY with the source's file name only, with
    // the directory dropped.
    ASSERT_EQ(metadata.entries.size(), 3u);
    EXPECT_EQ(metadata.entries[1], std::make_pair(std::string(SOURCE_METADATA_KEY), std::string("shot_0042.omi")));

    const TemporaryFolder folder("pellax-look-test");
    ASSERT_FALSE(folder.path().empty());
    // Both formats must carry the metadata through the writer and back.
    for (const PictureFormat format : {PictureFormat::Png, PictureFormat::Jpeg}) {
        SCOPED_TRACE(format == PictureFormat::Png ? "PNG" : "JPEG");
        const std::string path = folder.file(format == PictureFormat::Png ? "picture.png" : "picture.jpg");
        writePicture(path, picture, format, metadata);
        ProcessingSettings read_back;
        // readLook is given only the path and finds the look inside the picture's metadata.
        readLook(path).applyTo(read_back);
        expectSameParameters(read_back, original);

        // Without a look the picture is refused as one.
        writePicture(path, picture, format);
        // The line above overwrote the same file with no metadata. A picture without a look is
        // refused, not read as an empty look that changes nothing.
        EXPECT_THROW(readLook(path), LookError);
    }

    // Neither a look nor a picture.
    const std::string other = folder.file("notes.txt");
    // The stream is a temporary, so the text is written and the file closed at the end of this
    // statement, before readLook opens it.
    std::ofstream(other) << "just some text";
    EXPECT_THROW(readLook(other), LookError);
    // A path that does not exist is a LookError too, not some other exception.
    EXPECT_THROW(readLook(folder.file("missing.json")), LookError);
}

}  // namespace

/*
 * Pins the exact output of small helpers: printf-style number text, strict decimal parsing, the
 * TaskProgress counter, a seconds clock, and the names given to saved pictures. A change in a
 * rounding, width or naming rule therefore shows up directly.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "io/picture/picture_writers.h"
#include "util/file_extension.h"
#include "util/number_text.h"
#include "util/task_progress.h"
#include "util/timing.h"

using namespace pellax;

TEST(NumberText, FormatsLikePrintf) {
    // Doubles default to five decimals, and integers, signed or not, print with none.
    EXPECT_EQ(toString(0.25), "0.25000");
    EXPECT_EQ(toString(3.0, 0), "3");
    EXPECT_EQ(toString(2.0 / 3.0, 3), "0.667");
    EXPECT_EQ(toString(-7), "-7");
    EXPECT_EQ(toString(0), "0");
    EXPECT_EQ(toString(4294967295u), "4294967295");
    EXPECT_EQ(toString(-1.5), "-1.50000");
}

TEST(NumberText, LargeValuesAreNeverCutShort) {
    // 1e308 has 309 integer digits; with five decimals the text is 315 characters.
    const std::string text = toString(1e308);
    EXPECT_EQ(text.size(), 315u);
    // The text holds the double's exact integer digits, which differ from 10^308 after a 1 and
    // sixteen zeros.
    EXPECT_EQ(text.substr(0, 22), "1000000000000000010979");
    EXPECT_EQ(text.substr(text.size() - 6), ".00000");
    // With no decimals the text is a minus sign and 309 digits, with no point.
    EXPECT_EQ(toString(-1e308, 0).size(), 310u);
}

TEST(NumberText, FloatDecimalsAreCappedAtNine) {
    // A request for 12 decimals is held to 9.
    EXPECT_EQ(floatToString(1.5f, 12), "1.500000000");
    EXPECT_EQ(floatToString(1.5f, 9), "1.500000000");
    EXPECT_EQ(floatToString(1.5f, 2), "1.50");
    // The float is widened to double: 0.1f prints its own digits.
    EXPECT_EQ(floatToString(0.1f, 9), "0.100000001");
    EXPECT_EQ(floatToString(0.25f, 0), "0");
}

TEST(NumberText, ShortestTextReadsBackAsTheValue) {
    EXPECT_EQ(shortestText(256.0), "256");
    EXPECT_EQ(shortestText(1234.5), "1234.5");
    EXPECT_EQ(shortestText(0.1), "0.1");
    EXPECT_EQ(shortestText(-2.25), "-2.25");
    // Large whole values are written out in full, never with an exponent.
    EXPECT_EQ(shortestText(1e20), "100000000000000000000");
    EXPECT_EQ(shortestText(0.0), "0");
}

TEST(NumberText, OnlyDecimalNumbersAreRead) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"16", 16.0},      {"-2", -2.0}, {"+0.5", 0.5}, {".5", 0.5}, {"5.", 5.0}, {"010", 10.0}, {"1e-3", 0.001},
        {"2.5E+2", 250.0}, {"0x10", {}}, {"0X1p4", {}}, {"inf", {}}, {"nan", {}}, {" 1", {}},    {"1 ", {}},
        {"", {}},          {".", {}},    {"-", {}},     {"1e", {}},  {"1e+", {}}, {"1,5", {}},   {"--1", {}},
    };
    // Accepted texts have an optional sign, digits with a point on either side or none, and an
    // optional exponent. Hex, inf, nan, outer spaces, an empty or sign-only text, a bare exponent,
    // a comma and a doubled sign are all refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseDecimal(c.text), c.value);
        EXPECT_EQ(isDecimalNumber(c.text), c.value.has_value());
    }
    // Written as a decimal number, but beyond double's range.
    EXPECT_TRUE(isDecimalNumber("1e400"));
    // An out-of-range value gives no result, even though its shape is accepted.
    EXPECT_EQ(parseDecimal("1e400"), std::nullopt);
}

TEST(TaskProgress, PercentIsClampedAndZeroWithoutATotal) {
    TaskProgress progress;
    EXPECT_EQ(progress.getProgress().message, "");
    EXPECT_EQ(progress.getProgress().percent, 0);

    progress.start("Computing Bloom", 7);
    progress.increment(3);
    EXPECT_EQ(progress.getProgress().message, "Computing Bloom");
    // 3 of 7 is 42.86%, truncated to 42.
    EXPECT_EQ(progress.getProgress().percent, 42);
    progress.increment(6);
    // 9 of 7 is past the total and clamps to 100. The -20 then takes done to -11, which clamps to
    // 0.
    EXPECT_EQ(progress.getProgress().percent, 100);
    progress.increment(-20);
    EXPECT_EQ(progress.getProgress().percent, 0);

    progress.finish();
    EXPECT_EQ(progress.getProgress().message, "");
    EXPECT_EQ(progress.getProgress().percent, 0);
    EXPECT_EQ(progress.done(), -11);  // finish leaves done alone

    progress.start("Calculating bloom kernel", 100);
    // start resets done to zero and sets the new total.
    EXPECT_EQ(progress.done(), 0);
    EXPECT_EQ(progress.total(), 100);
}

TEST(TaskProgress, LargeCountsDoNotOverflowThePercent) {
    TaskProgress progress;
    progress.start("Rows", 2000000000);
    // done * 100 here would be 1e11, past the 32-bit int range, yet the percent still comes out as
    // 50.
    progress.increment(1000000000);
    EXPECT_EQ(progress.getProgress().percent, 50);
}

TEST(TaskProgress, ConcurrentIncrementsAreAllCounted) {
    TaskProgress progress;
    progress.start("Rows", 40000);
#pragma omp parallel for schedule(static) num_threads(4)
    // Four threads share one counter, so any lost increment leaves done below 40000.
    for (int k = 0; k < 40000; ++k)
        progress.increment();
    EXPECT_EQ(progress.done(), 40000);
    EXPECT_EQ(progress.getProgress().percent, 100);
}

TEST(Timing, CountsSeconds) {
    const double start = currentTimeSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double elapsed = currentTimeSeconds() - start;
    // Seconds, not milliseconds or ticks: a 20 ms sleep reads as at least 0.019.
    EXPECT_GE(elapsed, 0.019);
    // The upper bound rules out milliseconds, which would read 20 or more.
    EXPECT_LT(elapsed, 20.0);
}

TEST(SavedNames, TheSourcesNameWithTheTypesExtension) {
    struct Case {
        const char* source;
        const char* extension;
        const char* name;
    };
    // The last path component gets the new extension, and dots in directory names don't count. An
    // empty name or a trailing slash gives "out". When the old and new extensions match, ignoring
    // case, "-pellax" is added to the stem.
    const Case cases[] = {
        {"/pictures/forest.exr", "png", "forest.png"},
        {"shots/frame.0042.omi", "jpg", "frame.0042.jpg"},
        {"/a.b/scene", "exr", "scene.exr"},
        {"/pictures/.hidden", "png", ".hidden.png"},
        {"", "json", "out.json"},
        {"/pictures/", "png", "out.png"},
        // Never the source's own name.
        {"/pictures/forest.exr", "exr", "forest-pellax.exr"},
        {"/pictures/Forest.EXR", "exr", "Forest-pellax.exr"},
        {"shot.png", "png", "shot-pellax.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(savedNameOf(c.source, c.extension), c.name) << c.source;
    // A file of the name is open: the name is marked as well.
    EXPECT_EQ(savedNameOf("/pictures/forest.hdr", "exr", true), "forest-pellax.exr");
    // The third argument adds the mark even when the extensions differ, and the default "out" name
    // gets it too.
    EXPECT_EQ(savedNameOf("", "png", true), "out-pellax.png");

    // An extension is added only when the last component has none. A dot in a directory doesn't
    // count, and an existing extension is kept even if it differs.
    EXPECT_EQ(withExtensionIfNone("/out/final", "png"), "/out/final.png");
    EXPECT_EQ(withExtensionIfNone("/out.d/final", "png"), "/out.d/final.png");
    EXPECT_EQ(withExtensionIfNone("/out/final.jpeg", "png"), "/out/final.jpeg");
    EXPECT_EQ(withExtensionIfNone("/out/final.tar.png", "png"), "/out/final.tar.png");

    // The extension given to each kind of saved picture names that kind again.
    for (const PictureFormat format : {PictureFormat::Png, PictureFormat::Jpeg, PictureFormat::Exr})
        EXPECT_EQ(pictureFormatOf(savedNameOf("/a/b.omi", pictureExtension(format))), format);
}

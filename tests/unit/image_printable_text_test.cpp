// File-derived text shown on a terminal, in a log or in the viewer: the bytes that would act
// on a terminal are escaped, printable UTF-8 is kept, names are cut, messages are one line.
#include <gtest/gtest.h>

#include <string>

#include "pipeline/look.h"
#include "util/file_error.h"
#include "util/printable_text.h"

using namespace pellax;

namespace {

// No byte below 0x20, no DEL, and none of the C1 controls' UTF-8 forms (C2 80 .. C2 9F).
bool onlyPrintableBytes(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            return false;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            return false;
    }
    return true;
}

TEST(PrintableTextTest, EscapesEveryByteThatActsOnATerminalAndKeepsPrintableUtf8) {
    const struct {
        std::string raw;
        std::string shown;
    } cases[] = {
        {"RGB", "RGB"},
        {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8c\x85",
         "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8c\x85"},
        {"back\\slash", "back\\slash"},
        // Window title, screen clear, a faked line, the clipboard (OSC 52).
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"R\x1b[2J", "R\\x1b[2J"},
        {"done\r\x1b[K fake", "done\\r\\x1b[K fake"},
        {"\x1b]52;c;cm0gLXJm\x07", "\\x1b]52;c;cm0gLXJm\\x07"},
        {"two\nlines\tand a tab", "two\\nlines\\tand a tab"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"del\x7f", "del\\x7f"},
        // Invalid UTF-8: a lone continuation byte, a cut sequence, an overlong '/', a surrogate.
        {"\x80", "\\x80"},
        {"\xe6\x97", "\\xe6\\x97"},
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xff", "\\xff"},
        // Valid UTF-8 that acts anyway: C1 CSI, a line separator, a right-to-left override.
        {"\xc2\x9b"
         "2J",
         "\\u{9b}2J"},
        {"a\xe2\x80\xa8"
         "b",
         "a\\u{2028}b"},
        {"txt.\xe2\x80\xae"
         "exe",
         "txt.\\u{202e}exe"},
    };
    for (const auto& c : cases) {
        const std::string shown = printableText(c.raw);
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(onlyPrintableBytes(shown)) << shown;
        // Shown text passes through unchanged: escaping twice does no harm.
        EXPECT_EQ(printableText(shown), shown);
    }
}

TEST(PrintableTextTest, NamesAreCutWithAnEllipsisAndMessagesKeptToOneLine) {
    const std::string long_name(5000, 'n');
    const std::string name = printableName(long_name);
    EXPECT_EQ(name, std::string(MAX_SHOWN_NAME_CHARS, 'n') + "\u2026");
    EXPECT_EQ(printableName(std::string(MAX_SHOWN_NAME_CHARS, 'n')), std::string(MAX_SHOWN_NAME_CHARS, 'n'));
    // An escape counts as one character and is never cut in two.
    EXPECT_EQ(printableName(std::string(MAX_SHOWN_NAME_CHARS - 1, 'n') + "\x1b\x1b"),
              std::string(MAX_SHOWN_NAME_CHARS - 1, 'n') + "\\x1b\u2026");

    // A library's message over several lines (libtiff writes eight line breaks into one).
    EXPECT_EQ(printableMessage("Cannot read TIFF:\n\n\n\n  bad strip\r\n\x1b[31mred\n"),
              "Cannot read TIFF: bad strip \\x1b[31mred");
    EXPECT_EQ(printableMessage("kept  double  spaces"), "kept  double  spaces");
    EXPECT_EQ(printableMessage(std::string(5000, 'm')).size(), MAX_SHOWN_MESSAGE_CHARS + 3);
}

TEST(PrintableTextTest, FileAndLookErrorsAndTheLoadMessageAreOnePrintableLine) {
    const std::string hostile = "name\x1b]0;title\x07\r\n\xff";
    const std::string texts[] = {
        FileError("the channel " + hostile + " is bad").what(),
        LookError("look.json: unknown parameter '" + hostile + "'").what(),
        loadErrorText("/tmp/" + hostile + ".exr", "the channel " + hostile),
    };
    for (const std::string& text : texts) {
        EXPECT_TRUE(onlyPrintableBytes(text)) << text;
        EXPECT_NE(text.find("\\x1b]0;title\\x07"), std::string::npos) << text;
    }
}

}  // namespace

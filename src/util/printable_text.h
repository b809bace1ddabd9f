#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pellax {

// Text that came from a file (channel and layer names, metadata, a path, a library's message
// about the file) is shown on terminals, in logs and in the viewer. Raw, its bytes can move
// the cursor, clear the screen, set a window's title or fake lines, so they are made
// printable first.

// Every byte that is not part of printable UTF-8 written as an escape: "\n", "\r", "\t",
// "\x1b" for the other control bytes and bytes of invalid UTF-8, "\u{202e}" for C1 controls,
// line separators and the characters that reorder text. Printable text (a backslash
// included) is kept, so the result passes through unchanged a second time.
std::string printableText(std::string_view text);

// The most characters of a file-derived name shown; a longer one is cut with an ellipsis.
constexpr std::size_t MAX_SHOWN_NAME_CHARS = 200;
// The most characters of a one-line message.
constexpr std::size_t MAX_SHOWN_MESSAGE_CHARS = 1000;

// printableText of a name, cut after MAX_SHOWN_NAME_CHARS characters with "…".
std::string printableName(std::string_view name);

// A message on one line: line breaks, with the white space around them, become one space
// (libraries write their messages over several lines), the rest as printableText, cut after
// MAX_SHOWN_MESSAGE_CHARS characters.
std::string printableMessage(std::string_view message);

}  // namespace pellax

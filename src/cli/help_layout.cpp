/*
 * Wraps CLI11 option descriptions to the terminal width. The width is taken from the terminal,
 * then $COLUMNS, then 80, and UTF-8 text is measured in characters rather than bytes.
 */
#include "cli/help_layout.h"

#include <unistd.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace pellax {

namespace {

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é" (two bytes) counts as
// one character.
std::size_t characters(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Narrower descriptions than this would be a word or two a line; such a terminal gets
// longer lines instead.
constexpr std::size_t NARROWEST_DESCRIPTION = 30;

}  // namespace

std::string wrapText(const std::string& text, std::size_t width) {
    std::istringstream words(text);
    std::string wrapped, line, word;
    while (words >> word) {
        // The break comes before a word that would push the line past `width`; a word on an empty
        // line is always taken, so an over-long word gets a line of its own.
        if (!line.empty() && characters(line) + 1 + characters(word) > width) {
            wrapped += (wrapped.empty() ? "" : "\n") + line;
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty())
        wrapped += (wrapped.empty() ? "" : "\n") + line;
    return wrapped;
}

std::size_t helpColumns() {
    winsize size{};
    // A terminal reporting zero columns falls through to $COLUMNS.
    if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    if (const char* columns = std::getenv("COLUMNS")) {
        const long value = std::strtol(columns, nullptr, 10);
        if (value > 0)
            return static_cast<std::size_t>(value);
    }
    return 80;
}

std::string WrappingFormatter::make_option_desc(const CLI::Option* option) const {
    const std::size_t columns = helpColumns();
    const std::size_t names = get_column_width();
    // With 80 columns and names 30 wide, descriptions get 50; with 50 columns, 50 is not above 60,
    // so they get 30 and overflow the terminal.
    const std::size_t width = columns > names + NARROWEST_DESCRIPTION ? columns - names : NARROWEST_DESCRIPTION;
    return wrapText(CLI::Formatter::make_option_desc(option), width);
}

}  // namespace pellax

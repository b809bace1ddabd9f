#pragma once

#include <cstddef>
#include <string>

#include <CLI/CLI.hpp>

namespace pellax {

// `text` broken at spaces into lines of at most `width` characters (UTF-8 counted as
// characters), joined by '\n'; a word longer than a line keeps a line of its own.
std::string wrapText(const std::string& text, std::size_t width);

// The width help is laid out for: the terminal's on a terminal, else $COLUMNS, else 80.
std::size_t helpColumns();

// CLI11's help with every option's description wrapped to helpColumns(), its lines one under
// the other after the column of option names (CLI11 alone writes each on one long line).
class WrappingFormatter : public CLI::Formatter {
public:
    std::string make_option_desc(const CLI::Option* option) const override;
};

}  // namespace pellax

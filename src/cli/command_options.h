#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/help_layout.h"

namespace pellax {

// A command of pellax-cli as main sees it: the subcommand its file added to the program, and
// what runs it once the command line has been parsed into its options.
struct Command {
    CLI::App* app = nullptr;
    std::function<int()> run;
};

template <typename T>
std::string numberText(T value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// A value from the command line in a message: quoted, with its bytes made printable.
std::string quotedArgument(const std::string& text);

// Accepts a number within [low, high]; NaN is refused.
template <typename T>
CLI::Validator within(T low, T high) {
    const std::string description = "[" + numberText(low) + ", " + numberText(high) + "]";
    return CLI::Validator(
        [low, high, description](std::string& text) -> std::string {
            T value{};
            if (!CLI::detail::lexical_cast(text, value))
                return quotedArgument(text) + " is not a number";
            if (!(value >= low && value <= high))
                return "value " + quotedArgument(text) + " is outside " + description;
            return std::string();
        },
        description);
}

// Accepts one of `keys`; the message for anything else quotes it escaped and lists the keys.
CLI::Validator oneOf(const std::vector<std::string>& keys);

// Every command's parse errors on one printable line: "Error: " and CLI11's message, with
// where to find the usage.
std::string oneLineParseError(const CLI::App* app, const CLI::Error& error);

// Help that names a switch's flags as they are typed ("--ca, --no-ca"), without CLI11's
// "{false}" after the negating one, which reads as the switch's default.
class SwitchNamesFormatter : public WrappingFormatter {
public:
    std::string make_option_name(const CLI::Option* option, bool is_positional) const override;
};

// Help texts of options that more than one command takes.
extern const char* const BIT_DEPTH_HELP;
extern const char* const LAYER_HELP;
extern const char* const FALSE_COLOUR_HELP;
extern const char* const SUPERSAMPLE_HELP;

}  // namespace pellax

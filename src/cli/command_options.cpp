/*
 * Shared pieces of pellax-cli's commands: quoting command-line values for messages, a CLI11
 * validator that accepts only a fixed list of keys, the one-line message for parse errors, a help
 * formatter that names flags as they are typed, and help texts that several commands share.
 */
#include "cli/command_options.h"

#include "util/printable_text.h"

namespace pellax {

std::string quotedArgument(const std::string& text) {
    return "'" + printableName(text) + "'";
}

// The key list is built once and captured by the validator. An empty returned string accepts the
// value, and "{" + list + "}" is the description shown in help, e.g. "{a, b}" for keys a and b.
CLI::Validator oneOf(const std::vector<std::string>& keys) {
    std::string list;
    for (const std::string& key : keys)
        list += (list.empty() ? "" : ", ") + key;
    return CLI::Validator(
        [keys, list](std::string& text) -> std::string {
            for (const std::string& key : keys) {
                if (text == key)
                    return std::string();
            }
            return quotedArgument(text) + " is not one of " + list;
        },
        "{" + list + "}");
}

std::string oneLineParseError(const CLI::App*, const CLI::Error& error) {
    return "Error: " + printableMessage(error.what()) + " (run with --help for more information)\n";
}

// Positionals and options that take values keep CLI11's naming. A flag lists its short names, then
// its long names, each with its dashes, e.g. "-c, --ca, --no-ca".
std::string SwitchNamesFormatter::make_option_name(const CLI::Option* option, bool is_positional) const {
    if (is_positional || option->get_items_expected() != 0)
        return CLI::Formatter::make_option_name(option, is_positional);
    std::string names;
    for (const std::string& name : option->get_snames())
        names += (names.empty() ? "-" : ", -") + name;
    for (const std::string& name : option->get_lnames())
        names += (names.empty() ? "--" : ", --") + name;
    return names;
}

const char* const BIT_DEPTH_HELP = "Bits per channel of PNG output: 8, or 16 for the same picture without banding";
const char* const LAYER_HELP =
    "The OpenEXR layer to read: a name `info` lists, a part's name, or a layer's name within a part (default: "
    "the file's own choice)";
const char* const FALSE_COLOUR_HELP =
    "Write the source's luminance as a false-colour heat map instead: stops from middle grey, or cd/m² where the "
    "file states its white luminance";
const char* const SUPERSAMPLE_HELP =
    "Samples per output pixel along each axis, to treat an N-times-oversized render as supersampled (default: "
    "the file's own, 1 for kinds other than .omi)";

}  // namespace pellax

#include "cli/number_options.h"

#include <cctype>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/command_options.h"
#include "util/number_text.h"

namespace pellax {

namespace {

bool takesNumbers(const CLI::Option& option) {
    const std::string type = option.get_type_name();
    return option.get_items_expected_max() != 0 &&
           (type.rfind("INT", 0) == 0 || type.rfind("UINT", 0) == 0 || type.rfind("FLOAT", 0) == 0);
}

// Refuses a number that is not decimal, and drops the leading zeros of one that is, which
// CLI11's reading of whole numbers would take for octal.
std::string decimalOnly(std::string& text) {
    if (!isDecimalNumber(text))
        return quotedArgument(text) + " is not a decimal number";
    const std::size_t sign = text[0] == '+' || text[0] == '-' ? 1 : 0;
    std::size_t zeros = 0;
    while (sign + zeros + 1 < text.size() && text[sign + zeros] == '0' &&
           std::isdigit(static_cast<unsigned char>(text[sign + zeros + 1])))
        ++zeros;
    text.erase(sign, zeros);
    return "";
}

}  // namespace

void readNumbersAsDecimal(CLI::App& app) {
    for (CLI::Option* option : app.get_options())
        if (takesNumbers(*option))
            option->transform(CLI::Validator(decimalOnly, "", "decimal"));
    for (CLI::App* command : app.get_subcommands({}))
        readNumbersAsDecimal(*command);
}

}  // namespace pellax

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pellax {

// Number-to-text conversions of log lines, status texts and parameter boxes. The text is
// always complete, whatever the magnitude.
std::string toString(int value);                       // "%i"
std::string toString(unsigned int value);              // "%u"
std::string toString(double value, int decimals);      // "%1.<decimals>f"
std::string toString(double value);                    // 5 decimals
std::string floatToString(float value, int decimals);  // decimals capped at 9
// The fewest decimals that read back as `value`, never an exponent: "256" for a count,
// "1234.5", "0.1".
std::string shortestText(double value);

// Numbers given as text (options, thresholds) are decimal: an optional sign, digits with an
// optional fraction, and an optional exponent ("-2", "0.5", ".5", "1e-3"). Hexadecimal
// ("0x10"), "inf", "nan" and surrounding spaces, which strtod would take, are not numbers.
bool isDecimalNumber(std::string_view text);
// The value of a decimal number; nothing for other text or a value beyond double's range.
std::optional<double> parseDecimal(std::string_view text);

}  // namespace pellax

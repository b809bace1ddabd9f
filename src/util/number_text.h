#pragma once

#include <string>

namespace pellax {

// Number-to-text conversions of log lines, status texts and parameter boxes. The text is
// always complete, whatever the magnitude.
std::string toString(int value);                       // "%i"
std::string toString(unsigned int value);              // "%u"
std::string toString(double value, int decimals);      // "%1.<decimals>f"
std::string toString(double value);                    // 5 decimals
std::string floatToString(float value, int decimals);  // decimals capped at 9

}  // namespace pellax

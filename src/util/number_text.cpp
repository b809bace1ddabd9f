/*
 * Formats numbers with printf through a helper that measures the text before writing it, so no
 * output is ever cut short, and writes the shortest fixed text with std::to_chars. Parsing first
 * checks the text against a strict decimal grammar, then hands it to strtod, and refuses results
 * that overflow to infinity.
 */
#include "util/number_text.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace pellax {

namespace {

// Two va_lists are needed because vsnprintf consumes its list: the copy measures the length, and
// the original fills a buffer of that length plus the terminator. An encoding error (negative) or
// an empty result gives an empty string.
std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    if (length <= 0) {
        va_end(args);
        return std::string();
    }
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), fmt, args);
    va_end(args);
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

}  // namespace

std::string toString(int value) {
    return format("%i", value);
}

std::string toString(unsigned int value) {
    return format("%u", value);
}

std::string toString(double value, int decimals) {
    // A negative decimal count becomes 0. For example, toString(3.14159, -1) builds "%1.0f" and
    // gives "3".
    const std::string fmt = "%1." + toString(decimals < 0 ? 0 : decimals) + "f";
    return format(fmt.c_str(), value);
}

std::string toString(double value) {
    return toString(value, 5);
}

std::string floatToString(float value, int decimals) {
    // Decimals above 9 are capped, so floatToString(x, 12) formats with "%1.9f".
    return toString(static_cast<double>(value), decimals > 9 ? 9 : decimals);
}

std::string shortestText(double value) {
    // Fixed notation of a double has at most 309 digits before the point and, shortest, no
    // more than 17 significant ones after the leading zeros of a tiny value (up to 340).
    char buffer[400];
    const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, end.ptr);
}

namespace {

bool isDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

// Walks the text once: an optional sign, digits, an optional point with more digits, at least one
// digit in those two parts together, then an optional exponent that must have digits. For example,
// "5." and ".5" pass, while "." and "1e" fail.
bool isDecimalNumber(std::string_view text) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        return i - start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == text.size();
}

std::optional<double> parseDecimal(std::string_view text) {
    if (!isDecimalNumber(text))
        return std::nullopt;
    const std::string number(text);
    // errno is cleared first because strtod sets it only on a range error. An underflow also sets
    // ERANGE but gives a tiny or zero value, which is kept.
    errno = 0;
    const double value = std::strtod(number.c_str(), nullptr);
    if (errno == ERANGE && std::isinf(value))
        return std::nullopt;
    return value;
}

}  // namespace pellax

#include "util/number_text.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace pellax {

namespace {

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
    const std::string fmt = "%1." + toString(decimals < 0 ? 0 : decimals) + "f";
    return format(fmt.c_str(), value);
}

std::string toString(double value) {
    return toString(value, 5);
}

std::string floatToString(float value, int decimals) {
    return toString(static_cast<double>(value), decimals > 9 ? 9 : decimals);
}

}  // namespace pellax

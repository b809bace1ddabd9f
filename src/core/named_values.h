#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pellax {

// A small closed set of choices (view modes, channels), each by a key as typed in options
// and settings and a label as shown.
template <typename Enum>
struct NamedValue {
    Enum value;
    const char* key;
    const char* label;
};

template <typename Enum>
std::optional<Enum> valueOfKey(const std::vector<NamedValue<Enum>>& names, const std::string& key) {
    for (const NamedValue<Enum>& name : names)
        if (key == name.key)
            return name.value;
    return std::nullopt;
}

// "a, b, c": the keys, for messages and help.
template <typename Enum>
std::string keysText(const std::vector<NamedValue<Enum>>& names) {
    std::string text;
    for (const NamedValue<Enum>& name : names)
        text += (text.empty() ? "" : ", ") + std::string(name.key);
    return text;
}

}  // namespace pellax

#include "util/file_extension.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace pellax {

std::string lowerCaseExtension(const std::string& path) {
    // The name's last dot, also for a name that starts with its only one (".exr").
    const std::string name = std::filesystem::path(path).filename().string();
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return std::string();
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace pellax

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

std::string savedNameOf(const std::string& source, const std::string& extension, bool distinct) {
    std::filesystem::path name = std::filesystem::path(source).filename();
    // A hidden file's only dot starts its name, not an extension.
    if (name.empty() || name.stem().empty())
        return (distinct ? "out-pellax." : "out.") + extension;
    // Replacing the source with an output of its own kind would lose what only it holds (its
    // layers, its full range).
    if (distinct || lowerCaseExtension(source) == lowerCaseExtension("." + extension))
        return name.stem().string() + "-pellax." + extension;
    return name.stem().string() + "." + extension;
}

std::string withExtensionIfNone(const std::string& path, const std::string& extension) {
    const std::filesystem::path name = std::filesystem::path(path).filename();
    if (name.empty() || name.has_extension())
        return path;
    return path + "." + extension;
}

}  // namespace pellax

#pragma once

#include <stdexcept>
#include <string>

#include "util/printable_text.h"

namespace pellax {

// A file that cannot be read or written. what() says why, in words meant for the user; the
// front ends put it after their own "Error while trying to load image '<path>': ". The reason
// often holds the file's own names or a library's text about it, so it is kept to one
// printable line (printableMessage).
class FileError : public std::runtime_error {
public:
    explicit FileError(const std::string& reason) : std::runtime_error(printableMessage(reason)) {}
};

// The one wording of a failed load, shared by the viewer's message box and pellax-cli.
inline std::string loadErrorText(const std::string& path, const std::string& reason) {
    return "Error while trying to load image '" + printableName(path) + "': " + printableMessage(reason);
}

}  // namespace pellax

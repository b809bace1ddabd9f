#pragma once

#include <stdexcept>
#include <string>

namespace pellax {

// A file that cannot be read or written. what() says why, in words meant for the user; the
// front ends put it after their own "Error while trying to load image '<path>': ".
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one wording of a failed load, shared by the viewer's message box and pellax-cli.
inline std::string loadErrorText(const std::string& path, const std::string& reason) {
    return "Error while trying to load image '" + path + "': " + reason;
}

}  // namespace pellax

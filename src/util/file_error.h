#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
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
    // `error` is the errno behind it, when there is one (a full disk is ENOSPC).
    explicit FileError(const std::string& reason, int error = 0)
        : std::runtime_error(printableMessage(reason)), error_(error) {}

    int error() const { return error_; }

private:
    int error_ = 0;
};

// A file that cannot be opened for reading, and why: the system's reason for `error` (an
// errno: no such file, permission denied), or EISDIR as "it is a folder".
inline std::string openForReadingText(const std::string& path, int error) {
    return "Failed to open file '" + path + "' for reading. (" +
           (error == EISDIR ? std::string("it is a folder") : std::string(std::strerror(error))) + ")";
}

// What a path that is no regular file is (`mode` is its stat mode): "a named pipe", "a
// character device", "a block device", "a socket", "a folder", else "a special file".
inline std::string specialFileText(unsigned mode) {
    const mode_t m = static_cast<mode_t>(mode);
    return S_ISFIFO(m)   ? "a named pipe"
           : S_ISCHR(m)  ? "a character device"
           : S_ISBLK(m)  ? "a block device"
           : S_ISSOCK(m) ? "a socket"
           : S_ISDIR(m)  ? "a folder"
                         : "a special file";
}

// A path that is there but is no regular file, which Pellax does not read from: a reader of
// a named pipe waits for a writer, a device's bytes never end.
inline std::string notRegularFileText(const std::string& path, unsigned mode) {
    return "Failed to open file '" + path + "' for reading. (it is " + specialFileText(mode) + ", not a regular file)";
}

// The one wording of a failed load, shared by the viewer's message box and pellax-cli.
inline std::string loadErrorText(const std::string& path, const std::string& reason) {
    return "Error while trying to load image '" + printableName(path) + "': " + printableMessage(reason);
}

}  // namespace pellax

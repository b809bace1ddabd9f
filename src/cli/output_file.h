#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

namespace pellax {

// A file that appears under its name only when it has been written completely: the data
// goes to a temporary file in the same folder, which `commit` renames over the target.
// A file that is not committed is removed again, so a failure never leaves half a file.
class OutputFile {
public:
    // Creates the temporary file. Throws OutputFileError when the folder is not writable.
    explicit OutputFile(const std::string& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& path() const { return path_; }
    const std::string& temporaryPath() const { return temporary_path_; }
    // The temporary file opened for writing.
    std::FILE* stream() { return stream_; }
    // Closes the stream, checking that everything reached the disk, for writers that open
    // temporaryPath() themselves. Throws OutputFileError on failure.
    void closeStream();
    // closeStream, then renames the temporary file to the target. Throws OutputFileError.
    void commit();

private:
    std::string path_;
    std::string temporary_path_;
    std::FILE* stream_ = nullptr;
    bool committed_ = false;
};

class OutputFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace pellax

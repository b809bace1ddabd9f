#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "util/file_error.h"

namespace pellax {

// A file that appears under its name only when it has been written completely: the data
// goes to a temporary file in the same folder, which `commit` flushes to the disk and
// renames over the target in one step. A file that is not committed is removed again, so a
// failure never leaves half a file, never damages an existing file of that name, and never
// leaves the temporary file behind.
//
// The new file gets the permissions of the file it replaces, or those of a newly created
// file under the current umask.
class AtomicFile {
public:
    // Creates the temporary file. Throws FileError when the folder is not writable.
    explicit AtomicFile(const std::string& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const std::string& path() const { return path_; }
    const std::string& temporaryPath() const { return temporary_path_; }
    // The temporary file opened for writing.
    std::FILE* stream() { return stream_; }
    // Writes to the stream. Throws FileError when not everything could be written.
    void write(const void* data, std::size_t size);
    // Closes the stream, checking that everything reached the disk, for writers that open
    // temporaryPath() themselves. Throws FileError on failure.
    void closeStream();
    // closeStream, then renames the temporary file to the target. Throws FileError.
    void commit();

    // Removes the temporary files that writers of `path` killed before they could clean up
    // (a SIGKILL, a power cut) left beside it. Only for a caller that knows no other writer
    // of `path` is at work, such as a batch that resumes its own earlier run.
    static void removeStaleTemporaries(const std::string& path);

private:
    std::string path_;
    std::string temporary_path_;
    std::FILE* stream_ = nullptr;
    bool committed_ = false;
};

// Writes `bytes` to `path` through an AtomicFile. Throws FileError.
void writeFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace pellax

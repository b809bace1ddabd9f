#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pellax {

// A file opened once for reading, refused unless it is a regular file: a named pipe or a
// device would block a reader or never end. Every part of a file's reading goes through
// the one descriptor, so what was checked is what is read.
class ReadOnlyFile {
public:
    // Throws FileError: openForReadingText (no such file, permission denied, a folder) or
    // notRegularFileText.
    static ReadOnlyFile open(const std::string& path);

    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile();

    int descriptor() const { return fd_; }
    std::uint64_t size() const { return size_; }

private:
    ReadOnlyFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Up to `count` bytes of the file behind `fd` from `offset` into `buffer`, fewer where the
// file ends; -1 for a read error (errno says which). Does not move the file's position.
long long readFileAt(int fd, std::uint64_t offset, void* buffer, std::size_t count);

}  // namespace pellax

/*
 * Opens a path for reading and keeps it only once the opened descriptor is proven to be a regular
 * file, then reads it by offset. The fstat check runs on the descriptor itself, so the file
 * checked is the file kept. ReadOnlyFile owns that descriptor. A move hands it over and sets the
 * source to -1, and only a non-negative descriptor is ever closed.
 */
#include "util/regular_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "util/file_error.h"

namespace pellax {

ReadOnlyFile ReadOnlyFile::open(const std::string& path) {
    // Without O_NONBLOCK, opening a named pipe waits for a writer, which may never come.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        throw FileError(openForReadingText(path, errno));
    struct stat status;
    if (fstat(fd, &status) != 0) {
        // errno is saved before close, which may change it.
        const int error = errno;
        ::close(fd);
        throw FileError(openForReadingText(path, error));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        throw FileError(S_ISDIR(status.st_mode) ? openForReadingText(path, EISDIR)
                                                : notRegularFileText(path, static_cast<unsigned>(status.st_mode)));
    }
    // A regular file never blocks; reads go on as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return ReadOnlyFile(fd, static_cast<std::uint64_t>(status.st_size));
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
    // Self-assignment is skipped; otherwise the descriptor would be closed and then taken from
    // itself.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
    }
    return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

// Loops because pread may return fewer bytes than asked for. EINTR is retried and 0 means the end
// of the file, so the result is below count only at the end. A failing pread returns -1 even after
// earlier bytes were read.
long long readFileAt(int fd, std::uint64_t offset, void* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = pread(fd, static_cast<char*>(buffer) + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(done);
}

}  // namespace pellax

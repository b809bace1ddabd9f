/*
 * Reads a file descriptor through a 64 KiB get area filled with pread, and keeps in buffer_start_
 * the file offset where that area starts, so the descriptor's own position never moves. position()
 * is buffer_start_ plus how far the get pointer has advanced. underflow refills the area from
 * there. xsgetn takes what is buffered, then either refills in a loop or reads the rest straight
 * into the caller's memory. Both seek overrides only reset buffer_start_ and empty the area, so
 * the next read refills at the new offset.
 */
#include "util/file_descriptor_stream.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "util/regular_file.h"

namespace pellax {

// An empty get area makes the first read call underflow at offset 0.
FileDescriptorStreamBuffer::FileDescriptorStreamBuffer(int fd) : fd_(fd) {
    setg(buffer_, buffer_, buffer_);
}

std::uint64_t FileDescriptorStreamBuffer::position() const {
    return buffer_start_ + static_cast<std::uint64_t>(gptr() - eback());
}

FileDescriptorStreamBuffer::int_type FileDescriptorStreamBuffer::underflow() {
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    // The current offset is fixed here, before setg replaces the pointers that position() is
    // computed from.
    buffer_start_ = position();
    const long long n = readFileAt(fd_, buffer_start_, buffer_, sizeof buffer_);
    // A read error (-1) leaves an empty area and returns eof, the same as the end of the file.
    setg(buffer_, buffer_, buffer_ + std::max(0LL, n));
    return n > 0 ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

std::streamsize FileDescriptorStreamBuffer::xsgetn(char* s, std::streamsize count) {
    std::streamsize done = std::min<std::streamsize>(count, egptr() - gptr());
    std::memcpy(s, gptr(), static_cast<std::size_t>(done));
    gbump(static_cast<int>(done));
    if (done == count)
        return done;
    // A remainder smaller than the buffer goes through it, so several small reads share one pread.
    // For example, with 100 bytes wanted and 40 buffered, it copies 40, refills, then copies 60.
    if (count - done < static_cast<std::streamsize>(sizeof buffer_)) {
        while (done < count && underflow() != traits_type::eof()) {
            const std::streamsize take = std::min<std::streamsize>(count - done, egptr() - gptr());
            std::memcpy(s + done, gptr(), static_cast<std::size_t>(take));
            gbump(static_cast<int>(take));
            done += take;
        }
        return done;
    }
    // A remainder of at least 65536 bytes skips the buffer. After the read, buffer_start_ points
    // past the bytes read, and the empty area makes the next read refill there. A read error
    // counts as zero bytes.
    const std::uint64_t at = position();
    const long long n = readFileAt(fd_, at, s + done, static_cast<std::size_t>(count - done));
    const std::uint64_t got = n > 0 ? static_cast<std::uint64_t>(n) : 0;
    buffer_start_ = at + got;
    setg(buffer_, buffer_, buffer_);
    return done + static_cast<std::streamsize>(got);
}

FileDescriptorStreamBuffer::pos_type FileDescriptorStreamBuffer::seekoff(off_type offset,
                                                                         std::ios_base::seekdir direction,
                                                                         std::ios_base::openmode which) {
    off_type base = 0;
    if (direction == std::ios_base::cur) {
        base = static_cast<off_type>(position());
    } else if (direction == std::ios_base::end) {
        // An end-relative seek uses the size fstat reports at the moment of the seek, not a size
        // stored earlier.
        struct stat status;
        if (fstat(fd_, &status) != 0)
            return pos_type(off_type(-1));
        base = static_cast<off_type>(status.st_size);
    }
    return seekpos(pos_type(base + offset), which);
}

FileDescriptorStreamBuffer::pos_type FileDescriptorStreamBuffer::seekpos(pos_type position,
                                                                         std::ios_base::openmode which) {
    // Only input is supported, so a request without it, or a negative offset, fails with -1.
    // Seeking past the end is allowed, and reads there return eof.
    if (!(which & std::ios_base::in) || off_type(position) < 0)
        return pos_type(off_type(-1));
    buffer_start_ = static_cast<std::uint64_t>(off_type(position));
    setg(buffer_, buffer_, buffer_);
    return position;
}

}  // namespace pellax

#pragma once

#include <cstdint>
#include <streambuf>

namespace pellax {

// A seekable input stream buffer over an open file descriptor, read with pread (the
// descriptor's own position is left alone), so that a reader built on std::istream reads
// the file that was opened and checked (see ReadOnlyFile). Large reads go straight to the
// caller's memory.
class FileDescriptorStreamBuffer : public std::streambuf {
public:
    explicit FileDescriptorStreamBuffer(int fd);

protected:
    int_type underflow() override;
    std::streamsize xsgetn(char* s, std::streamsize count) override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    std::uint64_t position() const;

    int fd_;
    std::uint64_t buffer_start_ = 0;  // the file offset of the buffer's first byte
    char buffer_[65536];
};

}  // namespace pellax

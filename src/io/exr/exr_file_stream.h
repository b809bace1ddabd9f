#pragma once

#include <cstdint>
#include <vector>

#include <OpenEXR/ImfIO.h>

#include "io/image_file_source.h"

namespace pellax {

// An OpenEXR input stream over the file the loader opened (ImageFileSource::fd), so that
// the decoder reads the bytes that were checked, never the path again. Small reads (the
// headers' names, a block's coordinates) come from a buffer; a read past the end throws as
// a short file does.
class ExrFileStream : public Imf::IStream {
public:
    explicit ExrFileStream(const ImageFileSource& source);

    bool read(char c[], int n) override;
    std::uint64_t tellg() override { return position_; }
    void seekg(std::uint64_t position) override { position_ = position; }

private:
    const ImageFileSource& source_;
    std::uint64_t position_ = 0;
    std::uint64_t buffer_start_ = 0;
    std::vector<char> buffer_;
};

}  // namespace pellax

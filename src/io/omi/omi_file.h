#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "util/file_error.h"

namespace pellax {

class AtomicFile;

class Image;

// Thrown by the reader and the writer for every problem with an .omi file.
class OmiFileError : public FileError {
public:
    using FileError::FileError;
};

// The .omi HDR file: a 5040-byte little-endian header, then width x height float XYZ triples.
class OmiFile {
public:
    static constexpr std::uint32_t MAGIC_NUMBER = 0x03F8707D;
    static constexpr int HEADER_SIZE = 5040;

    std::uint32_t magic_number = 0;
    std::int32_t version = 0;
    double num_samples = 0.0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t supersample_factor = 0;
    std::uint32_t reserved = 0;
    std::int32_t image_data_size = 0;

    // Reads and validates the file into image. Throws OmiFileError with the message of the
    // first failing check; std::bad_alloc propagates.
    void read(Image& image, const std::string& path);
    // The same from a stream at the start of the file's bytes (an in-memory file, for
    // instance); path only names the file in messages.
    void read(Image& image, std::istream& in, const std::string& path);
};

// Writes image as a valid .omi file (for tools and tests; the viewer never writes files).
// Throws OmiFileError when the file cannot be written.
void writeOmiFile(const std::string& path, const Image& image, int supersample_factor, double num_samples);
// The same into an AtomicFile's stream (the caller commits it): a failed write throws the
// FileError naming the file and the reason (a full disk, say). Throws OmiFileError for an
// image the format cannot hold.
void writeOmiFile(AtomicFile& file, const Image& image, int supersample_factor, double num_samples);

}  // namespace pellax

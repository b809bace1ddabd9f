/*
 * Reads and writes .omi files: a fixed-size little-endian header with fields at fixed offsets,
 * then width x height float triples with no padding. OmiFile::read decodes the header byte by byte
 * into its fields and checks each in turn. It refuses a file too short for the header's claim
 * before allocating, then reads the pixels straight into the Image and byte-swaps them on a
 * big-endian host. Both writeOmiFile overloads share encodeOmi, which validates the image and
 * passes the header and each encoded row to a callback: an ofstream opened on first use, or an
 * AtomicFile.
 */
#include "io/omi/omi_file.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <limits>
#include <vector>

#include "core/image.h"
#include "core/image_size_limits.h"
#include "util/atomic_file.h"
#include "util/file_descriptor_stream.h"
#include "util/regular_file.h"

namespace pellax {

namespace {

constexpr std::size_t HEADER_BYTES = static_cast<std::size_t>(OmiFile::HEADER_SIZE);
// Widths and heights above this are refused on read and on write.
constexpr std::uint32_t MAX_DIMENSION = static_cast<std::uint32_t>(MAX_IMAGE_SIDE);
constexpr std::size_t BYTES_PER_PIXEL = static_cast<std::size_t>(BYTES_PER_STORED_PIXEL);

// Header field offsets.
constexpr std::size_t OFFSET_MAGIC = 0;
// The version is an int32 and num_samples a double taking bytes 8 to 16. The remaining fields are
// 32 bits each, ending at byte 36. The rest of the header is written as zeros and never decoded.
constexpr std::size_t OFFSET_VERSION = 4;
constexpr std::size_t OFFSET_NUM_SAMPLES = 8;
constexpr std::size_t OFFSET_WIDTH = 16;
constexpr std::size_t OFFSET_HEIGHT = 20;
constexpr std::size_t OFFSET_SUPERSAMPLE_FACTOR = 24;
constexpr std::size_t OFFSET_RESERVED = 28;
constexpr std::size_t OFFSET_IMAGE_DATA_SIZE = 32;

static_assert(sizeof(Colour3f) == BYTES_PER_PIXEL, "pixels are read straight into the array");
static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559,
              "the file holds IEEE 754 floats");

// The file is little-endian whatever the host; fields are decoded byte by byte.
std::uint32_t getU32(const unsigned char* p) {
    // Least significant byte first, on any host: the bytes 78 56 34 12 (hex) give 0x12345678.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The bits are copied, not converted, so 0xFFFFFFFF gives -1.
std::int32_t getI32(const unsigned char* p) {
    const std::uint32_t u = getU32(p);
    std::int32_t v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

double getF64(const unsigned char* p) {
    // Low word first, as putF64 writes it.
    const std::uint64_t u = static_cast<std::uint64_t>(getU32(p)) | (static_cast<std::uint64_t>(getU32(p + 4)) << 32);
    double v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

void putU32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

void putI32(unsigned char* p, std::int32_t v) {
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    putU32(p, u);
}

void putF64(unsigned char* p, double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    putU32(p, static_cast<std::uint32_t>(u));
    putU32(p + 4, static_cast<std::uint32_t>(u >> 32));
}

void putF32(unsigned char* p, float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    putU32(p, u);
}

// Without the GCC and Clang byte-order macros, the host is taken as little-endian.
constexpr bool hostIsLittleEndian() {
#if defined(__BYTE_ORDER__) && defined(__ORDER_BIG_ENDIAN__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return false;
#else
    return true;
#endif
}

// Pixels are read straight into the array; a big-endian host then swaps each float.
void littleEndianFloatsToHost(Colour3f* pixels, std::size_t count) {
    if (hostIsLittleEndian())
        return;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(pixels);
    // count is in pixels, hence count * 3 floats. getU32 rebuilds each float's bits from its
    // little-endian bytes, and memcpy stores them back in host order.
    for (std::size_t k = 0; k < count * 3; ++k) {
        const std::uint32_t u = getU32(bytes + 4 * k);
        std::memcpy(bytes + 4 * k, &u, sizeof u);
    }
}

// Length of the file behind a freshly opened stream, or -1 when the stream cannot tell
// (a pipe, for instance). The stream is left at its start.
long long streamLength(std::istream& in) {
    // A stream that cannot report its position, such as a pipe, gives -1. clear undoes the failed
    // tellg so that reading can go on.
    const std::istream::pos_type start = in.tellg();
    if (start == std::istream::pos_type(-1)) {
        in.clear();
        return -1;
    }
    in.seekg(0, std::ios::end);
    const std::istream::pos_type end = in.tellg();
    // Seeking to the end may have failed; clearing lets the seek back to the start happen anyway.
    in.clear();
    in.seekg(start);
    if (!in || end == std::istream::pos_type(-1)) {
        in.clear();
        return -1;
    }
    // Counts from the start position, so this is the whole file only when the stream begins at
    // offset 0.
    return static_cast<long long>(end - start);
}

}  // namespace

void OmiFile::read(Image& image, const std::string& path) {
    // ReadOnlyFile's FileError is rethrown as OmiFileError, so callers catch one type for any .omi
    // problem.
    const ReadOnlyFile file = [&] {
        try {
            return ReadOnlyFile::open(path);
        } catch (const FileError& e) {
            throw OmiFileError(e.what());
        }
    }();
    // The descriptor belongs to file, which lives until read returns, as long as the stream that
    // uses it.
    FileDescriptorStreamBuffer buffer(file.descriptor());
    std::istream in(&buffer);
    read(image, in, path);
}

void OmiFile::read(Image& image, std::istream& in, const std::string& path) {
    // Measured before the header read moves the position.
    const long long file_length = streamLength(in);

    // Bytes a short file does not supply read as 0; the short read itself is reported
    // below, where the pixels would be read.
    unsigned char header[HEADER_BYTES] = {};
    in.read(reinterpret_cast<char*>(header), static_cast<std::streamsize>(HEADER_BYTES));

    // The fields are stored before any check, so after a throw the object holds what the header
    // said.
    magic_number = getU32(header + OFFSET_MAGIC);
    version = getI32(header + OFFSET_VERSION);
    num_samples = getF64(header + OFFSET_NUM_SAMPLES);
    width = getU32(header + OFFSET_WIDTH);
    height = getU32(header + OFFSET_HEIGHT);
    supersample_factor = getU32(header + OFFSET_SUPERSAMPLE_FACTOR);
    reserved = getU32(header + OFFSET_RESERVED);
    image_data_size = getI32(header + OFFSET_IMAGE_DATA_SIZE);

    if (magic_number != MAGIC_NUMBER)
        throw OmiFileError("Invalid Image File: magic number invalid");
    if (version != 1)
        throw OmiFileError("Invalid Image File: invalid version");
    if (num_samples < 0.0)  // NaN passes
        throw OmiFileError("Invalid Image File: invalid num_samples (negative)");
    // A width of 0 passes; a zero-sized image then expects zero data bytes.
    if (width > MAX_DIMENSION)
        throw OmiFileError("Invalid Image File: invalid dimensions");
    if (height > MAX_DIMENSION)
        throw OmiFileError("Invalid Image File: invalid dimensions");
    if (supersample_factor > static_cast<std::uint32_t>(MAX_SUPERSAMPLE_FACTOR) || supersample_factor == 0)
        throw OmiFileError("Invalid Image File: invalid metadata");
    if (reserved != 0)
        throw OmiFileError("Invalid Image File: invalid metadata");
    // The stored size must equal width x height x BYTES_PER_PIXEL exactly, so a negative or padded
    // size never matches.
    const long long data_size = static_cast<long long>(image_data_size);
    const long long expected_size =
        static_cast<long long>(width) * static_cast<long long>(height) * static_cast<long long>(BYTES_PER_PIXEL);
    if (data_size != expected_size)
        throw OmiFileError("Invalid Image File: invalid image_data_size");

    // A header is enough to claim 2 GB of pixels: a file too short to hold them (or its
    // header) is refused before the pixel array is allocated, with the message the failed
    // read would give.
    const std::string read_error = "Error while reading from file '" + path + "'";
    // Said as the other kinds say it: the file ends before what its header describes.
    const std::string truncated = read_error + " (the file is truncated: its header describes " +
                                  std::to_string(static_cast<long long>(HEADER_BYTES) + data_size) + " bytes" +
                                  (file_length >= 0 ? ", the file holds " + std::to_string(file_length) : "") + ")";
    // A header shorter than HEADER_BYTES leaves the stream failed. A measured file ending before
    // header plus data is refused too. With a pipe (length -1), only the pixel read below can find
    // the shortfall.
    if (!in || (file_length >= 0 && file_length < static_cast<long long>(HEADER_BYTES) + data_size))
        throw OmiFileError(truncated);

    // Allocated only after every header check.
    image.resize(static_cast<int>(width), static_cast<int>(height));
    // An empty image has no bytes to read.
    if (data_size > 0)
        in.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(data_size));
    // Reading exactly data_size bytes does not set eof, so eof here means the file ended early and
    // gets the truncation message. Any other failure gets the plain read error.
    if (!in || in.eof())
        throw OmiFileError(in.eof() ? truncated : read_error);
    littleEndianFloatsToHost(image.data(), image.numPixels());
}

namespace {

// Checks what the format can hold, then hands the file's bytes to `put` in pieces: the
// header, then the rows. `name` names the file in messages.
template <typename Put>
void encodeOmi(const std::string& name, const Image& image, int supersample_factor, double num_samples, Put put) {
    const std::string refused = "Cannot write file '" + name + "': ";
    // All checks run before put is first called, so a refused image writes nothing.
    if (supersample_factor < 1 || supersample_factor > MAX_SUPERSAMPLE_FACTOR)
        throw OmiFileError(refused + "the supersample factor must be 1 to " + std::to_string(MAX_SUPERSAMPLE_FACTOR));
    if (num_samples < 0.0)
        throw OmiFileError(refused + "the number of samples must not be negative");
    const long long width = image.getWidth();
    const long long height = image.getHeight();
    const long long data_size = width * height * static_cast<long long>(BYTES_PER_PIXEL);
    // The size must also fit the signed 32-bit field. Sides within MAX_DIMENSION whose byte total
    // exceeds 2,147,483,647 are still refused.
    if (width > MAX_DIMENSION || height > MAX_DIMENSION || data_size > std::numeric_limits<std::int32_t>::max())
        throw OmiFileError(refused + "the image is too large for the file format");

    // Zero-filled, so the bytes after the last field go out as zeros.
    unsigned char header[HEADER_BYTES] = {};
    putU32(header + OFFSET_MAGIC, OmiFile::MAGIC_NUMBER);
    putI32(header + OFFSET_VERSION, 1);
    putF64(header + OFFSET_NUM_SAMPLES, num_samples);
    putU32(header + OFFSET_WIDTH, static_cast<std::uint32_t>(width));
    putU32(header + OFFSET_HEIGHT, static_cast<std::uint32_t>(height));
    putU32(header + OFFSET_SUPERSAMPLE_FACTOR, static_cast<std::uint32_t>(supersample_factor));
    putU32(header + OFFSET_RESERVED, 0);
    putI32(header + OFFSET_IMAGE_DATA_SIZE, static_cast<std::int32_t>(data_size));
    // A false return means the stream failed. Encoding stops and the caller reports it.
    if (!put(header, HEADER_BYTES))
        return;

    // Encoded row by row so that the bytes are little-endian on any host.
    std::vector<unsigned char> line(static_cast<std::size_t>(width) * BYTES_PER_PIXEL);
    for (int y = 0; y < image.getHeight(); ++y) {
        const Colour3f* p = image.row(y);
        for (int x = 0; x < image.getWidth(); ++x) {
            unsigned char* q = line.data() + static_cast<std::size_t>(x) * BYTES_PER_PIXEL;
            putF32(q, p[x].r);
            putF32(q + 4, p[x].g);
            putF32(q + 8, p[x].b);
        }
        if (!put(line.data(), line.size()))
            return;
    }
}

}  // namespace

// The file is opened on the first put, after encodeOmi's checks, so a refused image leaves an
// existing file at path untouched.
void writeOmiFile(const std::string& path, const Image& image, int supersample_factor, double num_samples) {
    std::ofstream out;
    encodeOmi(path, image, supersample_factor, num_samples, [&](const unsigned char* bytes, std::size_t size) {
        if (!out.is_open()) {
            out.open(path, std::ios::out | std::ios::binary | std::ios::trunc);
            if (!out.is_open())
                throw OmiFileError("Failed to open file '" + path + "' for writing.");
        }
        out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
        return static_cast<bool>(out);
    });
    // A failed write leaves out bad, so this check also reports encoding that stopped early. close
    // is checked separately because it flushes too.
    out.flush();
    if (!out)
        throw OmiFileError("Error while writing to file '" + path + "'");
    out.close();
    if (!out)
        throw OmiFileError("Error while writing to file '" + path + "'");
}

// AtomicFile::write throws on failure, so the callback always returns true. Committing is left to
// the caller.
void writeOmiFile(AtomicFile& file, const Image& image, int supersample_factor, double num_samples) {
    encodeOmi(file.path(), image, supersample_factor, num_samples, [&](const unsigned char* bytes, std::size_t size) {
        file.write(bytes, size);
        return true;
    });
}

}  // namespace pellax

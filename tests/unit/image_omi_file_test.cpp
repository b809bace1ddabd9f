/*
 * Tests the reader and writer of the OMI picture format by building files byte by byte. A Header
 * holds the fields, headerBytes lays them out little-endian in the 5040-byte header, and validFile
 * appends a predictable pixel ramp in which each float is a quarter of its index. The OmiFileTest
 * fixture writes the bytes into its folder, and readError turns the thrown OmiFileError into its
 * message, so one table can check the exact text of each rejection from the magic number to a
 * truncated file. Further tests cover accepted edge values, bit-exact round trips through
 * writeOmiFile, writer failures and reading from a stream that cannot seek.
 */
#include <unistd.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/image.h"
#include "image_file_fixtures.h"
#include "io/omi/omi_file.h"

using namespace pellax;

namespace {

// Header fields of a crafted file; the defaults describe a valid 2 x 2 picture.
struct Header {
    std::uint32_t magic = 0x03F8707D;
    std::int32_t version = 1;
    double num_samples = 16.0;
    std::uint32_t width = 2;
    std::uint32_t height = 2;
    std::uint32_t supersample_factor = 1;
    std::uint32_t reserved = 0;
    // Three floats of four bytes per pixel: 2 x 2 x 12 = 48 bytes, the size the default dimensions
    // require.
    std::int32_t image_data_size = 2 * 2 * 12;
};

// Stores v little-endian: byte k of the four is v shifted right by 8k, and the cast keeps the low
// eight bits. The caller must have sized bytes to hold at + 4.
void put32(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        bytes[at + static_cast<std::size_t>(k)] = static_cast<unsigned char>(v >> (8 * k));
}

// Copies the float's bit pattern into an integer through memcpy, the well-defined way to
// reinterpret it, so NaNs, negative zero and subnormals keep every bit.
std::uint32_t bitsOf(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// The 5040 header bytes, little-endian, written field by field.
std::vector<unsigned char> headerBytes(const Header& h) {
    std::vector<unsigned char> bytes(5040, 0);
    put32(bytes, 0, h.magic);
    put32(bytes, 4, static_cast<std::uint32_t>(h.version));
    // The double goes out as a 64-bit little-endian value: its bit pattern is split into the low
    // word at offset 8 and the high word at 12.
    std::uint64_t ns;
    std::memcpy(&ns, &h.num_samples, sizeof ns);
    put32(bytes, 8, static_cast<std::uint32_t>(ns));
    put32(bytes, 12, static_cast<std::uint32_t>(ns >> 32));
    put32(bytes, 16, h.width);
    put32(bytes, 20, h.height);
    put32(bytes, 24, h.supersample_factor);
    put32(bytes, 28, h.reserved);
    put32(bytes, 32, static_cast<std::uint32_t>(h.image_data_size));
    // The uninterpreted rest of the header may hold anything.
    for (std::size_t k = 36; k < bytes.size(); ++k)
        bytes[k] = static_cast<unsigned char>(k * 7);
    return bytes;
}

// Appends float values as little-endian bytes.
void appendFloats(std::vector<unsigned char>& bytes, const std::vector<float>& values) {
    for (float v : values) {
        const std::size_t at = bytes.size();
        bytes.resize(at + 4);
        put32(bytes, at, bitsOf(v));
    }
}

std::vector<unsigned char> validFile(const Header& h) {
    std::vector<unsigned char> bytes = headerBytes(h);
    // Only the pixel payload is guarded, because it would really be generated; a header claiming a
    // huge picture is refused here and returned without pixels.
    if (static_cast<std::uint64_t>(h.width) * h.height > 1000000u) {
        ADD_FAILURE() << "test pictures stay small";
        return bytes;
    }
    std::vector<float> values;
    // Pixel float k holds 0.25 k, so tests can predict any value: in the 2 x 2 picture the last
    // pixel's blue is float 11, which is 2.75.
    for (std::uint32_t k = 0; k < h.width * h.height * 3; ++k)
        values.push_back(0.25f * static_cast<float>(k));
    appendFloats(bytes, values);
    return bytes;
}

class OmiFileTest : public ImageFileTest {
protected:
    // Places the file in the fixture's folder via path and returns the full path, which the
    // expected messages embed.
    std::string write(const std::string& name, const std::vector<unsigned char>& bytes) {
        const std::string file = path(name);
        writeFileBytes(file, bytes);
        return file;
    }
};

// Returns the message of the OmiFileError that reading path throws, or "(no error)" when the read
// succeeds; any other exception escapes and fails the test.
std::string readError(const std::string& path) {
    try {
        Image image;
        OmiFile header;
        header.read(image, path);
    } catch (const OmiFileError& e) {
        return std::string(e.what());
    }
    return "(no error)";
}

}  // namespace

TEST_F(OmiFileTest, EveryRejectionHasItsMessage) {
    struct Case {
        const char* name;
        std::function<std::vector<unsigned char>()> bytes;
        std::string message;  // "@" stands for the file's path
    };
    const std::string read_failure = "Error while reading from file '@'";
    // A file shorter than its header says: the read failure, and why.
    auto truncated = [&](long long described, long long held) {
        return read_failure + " (the file is truncated: its header describes " + std::to_string(described) +
               " bytes, the file holds " + std::to_string(held) + ")";
    };
    // A changed header followed by the pixels of the default 2 x 2 picture (never sized
    // from the changed header, which may claim gigabytes).
    auto with = [](std::function<void(Header&)> change) {
        // The generator keeps its own copy of change, so it can run after with returns; the bytes
        // are built only when the case runs.
        return [change] {
            Header h;
            change(h);
            std::vector<unsigned char> bytes = headerBytes(h);
            const std::vector<unsigned char> valid = validFile(Header());
            // Skips the valid file's own 5040 header bytes and keeps its 48 pixel bytes.
            bytes.insert(bytes.end(), valid.begin() + 5040, valid.end());
            return bytes;
        };
    };
    // Messages are compared whole, so any change in wording or in the order of the checks shows up
    // in this table.
    const Case cases[] = {
        {"empty", [] { return std::vector<unsigned char>(); }, "Invalid Image File: magic number invalid"},
        {"bad_magic", with([](Header& h) { h.magic = 0x7D70F803; }), "Invalid Image File: magic number invalid"},
        {"version_0", with([](Header& h) { h.version = 0; }), "Invalid Image File: invalid version"},
        {"version_2", with([](Header& h) { h.version = 2; }), "Invalid Image File: invalid version"},
        {"negative_samples", with([](Header& h) { h.num_samples = -1.0; }),
         "Invalid Image File: invalid num_samples (negative)"},
        {"negative_infinite_samples", with([](Header& h) { h.num_samples = -std::numeric_limits<double>::infinity(); }),
         "Invalid Image File: invalid num_samples (negative)"},
        {"width_20001", with([](Header& h) { h.width = 20001; }), "Invalid Image File: invalid dimensions"},
        {"height_all_ones", with([](Header& h) { h.height = 0xFFFFFFFFu; }), "Invalid Image File: invalid dimensions"},
        {"factor_0", with([](Header& h) { h.supersample_factor = 0; }), "Invalid Image File: invalid metadata"},
        {"factor_1001", with([](Header& h) { h.supersample_factor = 1001; }), "Invalid Image File: invalid metadata"},
        {"reserved_set", with([](Header& h) { h.reserved = 1; }), "Invalid Image File: invalid metadata"},
        {"size_one_pixel_more", with([](Header& h) { h.image_data_size += 12; }),
         "Invalid Image File: invalid image_data_size"},
        {"size_negative", with([](Header& h) { h.image_data_size = -48; }),
         "Invalid Image File: invalid image_data_size"},
        // 13378^2 x 12 does not fit the signed size field, whatever the field holds.
        {"size_13378_wrapped", with([](Header& h) {
             // 13378 squared is 178970884, and times 12 it is 2147650608, above the int32 maximum
             // 2147483647, so the field holds the value wrapped to 32 bits and must still be
             // refused.
             h.width = h.height = 13378;
             h.image_data_size = static_cast<std::int32_t>(static_cast<std::uint32_t>(13378ull * 13378ull * 12ull));
         }),
         "Invalid Image File: invalid image_data_size"},
        {"size_13378_max", with([](Header& h) {
             h.width = h.height = 13378;
             // Even the largest value the field can hold does not match the true size.
             h.image_data_size = std::numeric_limits<std::int32_t>::max();
         }),
         "Invalid Image File: invalid image_data_size"},
        // The checks run in order: the first failing one names the message.
        {"magic_before_version", with([](Header& h) {
             h.magic = 0;
             h.version = 9;
         }),
         "Invalid Image File: magic number invalid"},
        {"dimensions_before_metadata", with([](Header& h) {
             h.width = 30000;
             h.supersample_factor = 0;
         }),
         "Invalid Image File: invalid dimensions"},
        {"truncated_pixels",
         [] {
             // The default file is 5040 + 48 = 5088 bytes; dropping the last byte leaves 5087, the
             // numbers the message reports.
             std::vector<unsigned char> b = validFile(Header());
             b.pop_back();
             return b;
         },
         truncated(5088, 5087)},
        {"header_only", [] { return headerBytes(Header()); }, truncated(5088, 5040)},
        {"short_header_of_empty_picture",
         [] {
             Header h;
             // An empty picture needs no pixel bytes, so its file is exactly the 5040-byte header;
             // cut to 100 bytes, it fails inside the header itself.
             h.width = h.height = 0;
             h.image_data_size = 0;
             std::vector<unsigned char> b = headerBytes(h);
             b.resize(100);
             return b;
         },
         truncated(5040, 100)},
        // A 5040-byte file claiming the largest readable picture: refused, not allocated.
        {"claims_13377_squared",
         [] {
             Header h;
             // 13377 squared times 12 is 2147329548, just under the int32 maximum, so every header
             // check passes and only the file's 5040-byte length refuses it.
             h.width = h.height = 13377;
             h.image_data_size = 13377 * 13377 * 12;
             return headerBytes(h);
         },
         truncated(5040 + 13377LL * 13377 * 12, 5040)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file, named after the case.
        const std::string path = write(c.name, c.bytes());
        std::string expected = c.message;
        // Only the first '@' is replaced by the path; no message holds more than one.
        const std::size_t at = expected.find('@');
        if (at != std::string::npos)
            expected.replace(at, 1, path);
        EXPECT_EQ(readError(path), expected);
    }
}

TEST_F(OmiFileTest, MissingFileCannotBeOpened) {
    const std::string path = dir_ + "/absent.omi";
    // The text in parentheses is the system's description of why the open failed.
    EXPECT_EQ(readError(path), "Failed to open file '" + path + "' for reading. (No such file or directory)");
}

TEST_F(OmiFileTest, FailedReadsLeaveTheImageUntouched) {
    // Both a header failure and a file too short for its pixels keep the caller's image,
    // so that nothing is allocated for pixels the file cannot supply.
    Header big;
    big.width = big.height = 13377;
    big.image_data_size = 13377 * 13377 * 12;
    // Twelve bytes short: the header is valid, but the last pixel is missing.
    std::vector<unsigned char> truncated = validFile(Header());
    truncated.resize(truncated.size() - 12);
    Header bad_version;
    // Version 3 fails in the header checks, before any pixel is read.
    bad_version.version = 3;
    for (const std::string& path : {write("big", headerBytes(big)), write("truncated", truncated),
                                    write("bad_version", validFile(bad_version))}) {
        SCOPED_TRACE(path);
        // A 3 x 1 image with a known last pixel; after each failed read, its size and that value
        // must be unchanged.
        Image image(3, 1);
        image.setPixel(2, 0, Colour3f(7.0f, 8.0f, 9.0f));
        OmiFile header;
        EXPECT_THROW(header.read(image, path), OmiFileError);
        EXPECT_EQ(image.getWidth(), 3);
        EXPECT_EQ(image.getHeight(), 1);
        EXPECT_EQ(image.getPixel(2, 0).b, 9.0f);
    }
}

TEST_F(OmiFileTest, ReadsLittleEndianPixelsAndHeaderFields) {
    Header h;
    h.width = 1;
    h.height = 1;
    h.image_data_size = 12;
    // A non-integer sample count and the largest accepted supersample factor check that these
    // fields come back as written.
    h.num_samples = 1234.5;
    h.supersample_factor = 1000;
    std::vector<unsigned char> bytes = headerBytes(h);
    // 1.0f, -2.5f and the smallest subnormal, spelled out byte by byte.
    const unsigned char pixel[12] = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x20, 0xC0, 0x01, 0x00, 0x00, 0x00};
    bytes.insert(bytes.end(), pixel, pixel + 12);
    // 5040 header bytes plus one pixel of 12.
    ASSERT_EQ(bytes.size(), 5052u);
    const std::string path = write("one.omi", bytes);

    Image image;
    OmiFile header;
    header.read(image, path);
    EXPECT_EQ(header.magic_number, 0x03F8707Du);
    EXPECT_EQ(header.version, 1);
    EXPECT_EQ(header.num_samples, 1234.5);
    EXPECT_EQ(header.width, 1u);
    EXPECT_EQ(header.height, 1u);
    EXPECT_EQ(header.supersample_factor, 1000u);
    EXPECT_EQ(header.reserved, 0u);
    EXPECT_EQ(header.image_data_size, 12);
    ASSERT_EQ(image.getWidth(), 1);
    ASSERT_EQ(image.getHeight(), 1);
    EXPECT_EQ(image.getPixel(0, 0).r, 1.0f);
    EXPECT_EQ(image.getPixel(0, 0).g, -2.5f);
    EXPECT_EQ(image.getPixel(0, 0).b, std::numeric_limits<float>::denorm_min());
}

TEST_F(OmiFileTest, AcceptedEdgesOfTheHeader) {
    struct Case {
        const char* name;
        Header header;
        std::size_t extra_bytes;
    };
    auto make = [](std::function<void(Header&)> change) {
        Header h;
        change(h);
        return h;
    };
    const Case cases[] = {
        {"empty_picture", make([](Header& h) {
             h.width = 0;
             h.image_data_size = 0;
         }),
         0},
        {"width_20000", make([](Header& h) {
             h.width = 20000;
             h.height = 1;
             h.image_data_size = 20000 * 12;
         }),
         0},
        {"nan_samples", make([](Header& h) { h.num_samples = std::nan(""); }), 0},
        {"negative_zero_samples", make([](Header& h) { h.num_samples = -0.0; }), 0},
        {"factor_1000_and_trailing_bytes", make([](Header& h) { h.supersample_factor = 1000; }), 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes = validFile(c.header);
        // Appends extra_bytes copies of 0xAB after the pixels; the read must still succeed.
        bytes.insert(bytes.end(), c.extra_bytes, 0xAB);
        const std::string path = write(c.name, bytes);
        // Starting from 5 x 5 shows that a successful read replaces the image's size.
        Image image(5, 5);
        OmiFile header;
        ASSERT_NO_THROW(header.read(image, path));
        EXPECT_EQ(image.getWidth(), static_cast<int>(c.header.width));
        EXPECT_EQ(image.getHeight(), static_cast<int>(c.header.height));
        // The empty picture has no pixels, so only its dimensions are checked.
        if (image.numPixels() > 0) {
            const std::size_t last = image.numPixels() - 1;
            // The last pixel's blue is ramp float 3 last + 2; for width_20000, last is 19999, so
            // the index is 59999 and the value 14999.75.
            EXPECT_EQ(image.data()[last].b, 0.25f * static_cast<float>(3 * last + 2));
        }
    }
}

TEST_F(OmiFileTest, WriterAndReaderRoundTripEveryBit) {
    Image image(3, 2);
    const float specials[] = {0.0f,
                              -0.0f,
                              1.0f,
                              -3.5f,
                              1e30f,
                              std::numeric_limits<float>::denorm_min(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(),
                              0.1f,
                              65504.0f,
                              7e-3f,
                              123.0f,
                              -1e-40f,
                              2.0f,
                              3.0f,
                              4.0f,
                              5.0f};
    // The 18 special values fill the six pixels three at a time, covering signed zeros,
    // infinities, NaN, subnormals and ordinary numbers.
    for (int k = 0; k < 6; ++k)
        image.data()[k] = Colour3f(specials[3 * k], specials[3 * k + 1], specials[3 * k + 2]);
    const std::string path = dir_ + "/round.omi";
    writeOmiFile(path, image, 3, 512.0);
    // 5040 header bytes plus six pixels of 12 bytes each: 5112 bytes.
    EXPECT_EQ(std::filesystem::file_size(path), 5040u + 6u * 12u);

    Image back;
    OmiFile header;
    header.read(back, path);
    EXPECT_EQ(header.supersample_factor, 3u);
    EXPECT_EQ(header.num_samples, 512.0);
    ASSERT_EQ(back.getWidth(), 3);
    ASSERT_EQ(back.getHeight(), 2);
    // Compares raw bytes rather than floats, so NaN and -0.0 must come back bit for bit; an
    // equality test on floats would fail on NaN and could not tell the zeros apart.
    EXPECT_EQ(std::memcmp(back.data(), image.data(), 6 * sizeof(Colour3f)), 0);

    // The file is little-endian: the magic number starts with its low byte.
    std::ifstream in(path, std::ios::binary);
    unsigned char first[4];
    in.read(reinterpret_cast<char*>(first), 4);
    EXPECT_EQ(first[0], 0x7D);
    EXPECT_EQ(first[1], 0x70);
    EXPECT_EQ(first[2], 0xF8);
    EXPECT_EQ(first[3], 0x03);
}

TEST_F(OmiFileTest, WriterFailuresAreReported) {
    const Image small(2, 2);
    // Returns the writer's OmiFileError message, or "(no error)" when the write succeeds.
    auto message = [&](const std::string& path, int factor, double samples, const Image& image) {
        try {
            writeOmiFile(path, image, factor, samples);
        } catch (const OmiFileError& e) {
            return std::string(e.what());
        }
        return std::string("(no error)");
    };
    const std::string unreachable = dir_ + "/no/such/dir/x.omi";
    EXPECT_EQ(message(unreachable, 1, 1.0, small), "Failed to open file '" + unreachable + "' for writing.");
    // Writes to /dev/full fail once data reaches the device, which exercises the write-error
    // message; the check is skipped where that device does not exist.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_EQ(message("/dev/full", 1, 1.0, small), "Error while writing to file '/dev/full'");
    }
    // Files the reader would refuse are not written.
    EXPECT_NE(message(dir_ + "/f0.omi", 0, 1.0, small).find("supersample factor"), std::string::npos);
    EXPECT_NE(message(dir_ + "/f1001.omi", 1001, 1.0, small).find("supersample factor"), std::string::npos);
    EXPECT_NE(message(dir_ + "/ns.omi", 1, -1.0, small).find("number of samples"), std::string::npos);
    // A width of 20001 is one past the widest the reader accepts.
    EXPECT_NE(message(dir_ + "/wide.omi", 1, 1.0, Image(20001, 1)).find("too large"), std::string::npos);
    // The refused write leaves no file behind, so validation comes before the file is opened.
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/f0.omi"));
    // The limits themselves are accepted: factor 1000 and zero samples.
    EXPECT_EQ(message(dir_ + "/ok.omi", 1000, 0.0, small), "(no error)");
}

TEST_F(OmiFileTest, ReadsFromAStreamThatCannotSeek) {
    // A stream that cannot tell its length: the reader then relies on the read itself.
    struct Unseekable : std::streambuf {
        // Serves bytes straight from the vector through the get area and does not override
        // seeking, so the inherited seekoff reports failure and tellg yields -1. The vector must
        // outlive the buffer.
        explicit Unseekable(std::vector<unsigned char>& bytes) {
            char* begin = reinterpret_cast<char*>(bytes.data());
            setg(begin, begin, begin + bytes.size());
        }
    };
    std::vector<unsigned char> bytes = validFile(Header());
    Unseekable buffer(bytes);
    std::istream in(&buffer);
    // Confirms that the stream cannot report its position; clear then resets any state flags the
    // probe left, so the read starts from a good stream.
    ASSERT_EQ(in.tellg(), std::istream::pos_type(-1));
    in.clear();
    Image image;
    OmiFile header;
    EXPECT_NO_THROW(header.read(image, in, "stream.omi"));
    ASSERT_EQ(image.getWidth(), 2);
    // The test expects pixel (1, 1) to hold ramp floats 9 to 11, so its blue is 0.25 x 11.
    EXPECT_EQ(image.getPixel(1, 1).b, 0.25f * 11.0f);
    // Cut short, it is refused by the read.
    bytes.resize(bytes.size() - 1);
    Unseekable short_buffer(bytes);
    std::istream short_in(&short_buffer);
    EXPECT_THROW(header.read(image, short_in, "stream.omi"), OmiFileError);
}

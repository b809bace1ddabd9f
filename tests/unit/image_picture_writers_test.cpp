/*
 * Tests the picture encoders and their building blocks against reference decoders. decodePng and
 * decodeJpeg decode output in memory with libpng and libjpeg, whose error handlers jump back
 * through setjmp, so a malformed file yields false instead of ending the process. An unfilter
 * written from the PNG definition checks filterPngRow, and deflateStrips is checked for identical
 * output at any thread count and for a valid zlib stream. testPicture supplies gradients, flat
 * patches and noise. The remaining tests check that encodePng, encodePng16 and encodeJpeg
 * reproduce pixels, refuse bad input and round-trip metadata through readPictureMetadata.
 */
#include <gtest/gtest.h>

#include <omp.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "common/test_files.h"
#include "core/rgb16_image.h"
#include "core/rgb_image.h"
#include "io/picture/parallel_deflate.h"
#include "io/picture/picture_metadata_reader.h"
#include "io/picture/picture_writers.h"
#include "io/picture/png_filter.h"
#include "util/file_error.h"

using namespace pellax;

namespace {

// A decoded PNG as libpng gives it without transformations: samples of 8 or 16 bits,
// 16-bit ones most significant byte first.
struct DecodedPng {
    int width = 0;
    int height = 0;
    int bit_depth = 0;
    int colour_type = -1;
    // Rows packed one after another, each of libpng's row byte count.
    std::vector<unsigned char> samples;
};

// A cursor into an in-memory file for libpng's read callback; the bytes must outlive the decode.
struct MemoryReader {
    const std::vector<unsigned char>* bytes;
    std::size_t offset;
};

// Copies the next length bytes and advances the cursor. A read past the end calls png_error, which
// jumps to decodePng's handler, so a truncated file fails instead of reading outside the vector.
void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
    MemoryReader* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (length > reader->bytes->size() - reader->offset)
        png_error(png, "read past the end");
    std::memcpy(out, reader->bytes->data() + reader->offset, length);
    reader->offset += length;
}

// libpng decodes completely (every chunk's CRC, the zlib stream's checksum) or fails.
bool decodePng(const std::vector<unsigned char>& bytes, DecodedPng& out) {
    // Any libpng error after the setjmp returns here through the jump buffer, which frees the
    // structs and reports failure.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_infop end_info = png_create_info_struct(png);
    MemoryReader reader{&bytes, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, &end_info);
        return false;
    }
    png_set_read_fn(png, &reader, readFromMemory);
    // PNG_TRANSFORM_IDENTITY keeps the stored bit depth and byte order, so 16-bit samples stay
    // big-endian and the tests compare raw bytes.
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    out.bit_depth = png_get_bit_depth(png, info);
    out.colour_type = png_get_color_type(png, info);
    const std::size_t row_bytes = png_get_rowbytes(png, info);
    png_bytepp rows = png_get_rows(png, info);
    out.samples.resize(row_bytes * static_cast<std::size_t>(out.height));
    for (int y = 0; y < out.height; ++y)
        std::memcpy(out.samples.data() + static_cast<std::size_t>(y) * row_bytes, rows[y], row_bytes);
    png_destroy_read_struct(&png, &info, &end_info);
    return true;
}

// The libjpeg error manager followed by a jump buffer; jpegFail casts the err pointer back to this
// struct, which works because base is its first member.
struct JpegErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// Replaces libjpeg's default error_exit, which would end the process, with a jump back into
// decodeJpeg.
void jpegFail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

bool decodeJpeg(const std::vector<unsigned char>& bytes, std::vector<unsigned char>& pixels) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jpegFail;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    const std::size_t row_bytes = static_cast<std::size_t>(info.output_width) * info.output_components;
    pixels.resize(row_bytes * info.output_height);
    // jpeg_read_scanlines advances output_scanline, so each pass writes the next row at its offset
    // in pixels.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.data() + info.output_scanline * row_bytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// Smooth gradients, flat patches and noise, so that rows pick different filters.
RgbImage testPicture(int width, int height, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(0, 255);
    RgbImage picture;
    picture.create(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = picture.pixel(x, y);
            // Rows cycle in bands of 7: band 0 is a gradient that wraps at 256, band 1 is flat
            // runs 16 pixels wide, band 2 is random bytes. Row 10, for instance, lies in band 1.
            const int region = (y / 7) % 3;
            for (int c = 0; c < 3; ++c) {
                const int value = region == 0 ? (x * (c + 1) + y) : region == 1 ? 40 * c + (x / 16) : noise(rng);
                p[c] = static_cast<unsigned char>(value & 0xFF);
            }
        }
    return picture;
}

// PNG's unfiltering, written from the format's definition (Paeth in its original form).
std::vector<unsigned char> unfilter(PngFilter filter, const std::vector<unsigned char>& filtered,
                                    const std::vector<unsigned char>& above, int bpp) {
    // Reconstructs left to right: a is the already rebuilt byte bpp places back, b the byte above,
    // c the byte above and left, with both a and c zero within the first pixel. Adding the
    // predictor modulo 256 undoes the filter.
    std::vector<unsigned char> row(filtered.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
        const int a = i >= static_cast<std::size_t>(bpp) ? row[i - bpp] : 0;
        const int b = above[i];
        const int c = i >= static_cast<std::size_t>(bpp) ? above[i - bpp] : 0;
        int predictor = 0;
        switch (filter) {
        case PngFilter::None:
            predictor = 0;
            break;
        case PngFilter::Sub:
            predictor = a;
            break;
        case PngFilter::Up:
            predictor = b;
            break;
        case PngFilter::Average:
            // The sum is taken in int, so with a = b = 255 the average is 255, not half of a
            // wrapped byte sum.
            predictor = (a + b) / 2;
            break;
        case PngFilter::Paeth: {
            const int p = a + b - c;
            const int pa = std::abs(p - a);
            const int pb = std::abs(p - b);
            const int pc = std::abs(p - c);
            // Ties go to a, then b, then c, as the format defines.
            predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            break;
        }
        }
        row[i] = static_cast<unsigned char>(filtered[i] + predictor);
    }
    return row;
}

}  // namespace

TEST(PngFilters, EveryFilterIsUndoneByTheFormatsUnfiltering) {
    std::mt19937 rng(4);
    std::uniform_int_distribution<int> byte(0, 255);
    // Sizes of 3 and 6 bytes per pixel match 8-bit and 16-bit RGB; row lengths cover empty, one
    // pixel, 31 pixels and a 5-byte row shorter than two pixels.
    for (int bpp : {3, 6}) {
        for (std::size_t n : {std::size_t(0), std::size_t(bpp), std::size_t(31 * bpp), std::size_t(5)}) {
            std::vector<unsigned char> row(n), above(n);
            for (std::size_t i = 0; i < n; ++i) {
                row[i] = static_cast<unsigned char>(byte(rng));
                // Every fifth byte above is 255, so Average and Paeth meet sums beyond a byte's
                // range.
                above[i] = static_cast<unsigned char>(i % 5 == 0 ? 255 : byte(rng));
            }
            for (PngFilter filter :
                 {PngFilter::None, PngFilter::Sub, PngFilter::Up, PngFilter::Average, PngFilter::Paeth}) {
                SCOPED_TRACE(testing::Message()
                             << "filter " << static_cast<int>(filter) << " bpp " << bpp << " n " << n);
                std::vector<unsigned char> filtered(n);
                filterPngRow(filter, row.data(), above.data(), n, bpp, filtered.data());
                EXPECT_EQ(unfilter(filter, filtered, above, bpp), row);
            }
        }
    }
}

TEST(PngFilters, AdaptiveChoiceTakesTheSmallestResiduals) {
    // A row equal to the one above leaves only zeros after Up; a constant row only zeros
    // after Sub (past the first pixel).
    std::vector<unsigned char> above(30), row(30), out(31), scratch(5 * 30);
    // out holds one byte more than the row for the filter-type byte; scratch is five rows long.
    for (int i = 0; i < 30; ++i)
        above[i] = row[i] = static_cast<unsigned char>(i * 37 % 251);
    filterPngRowAdaptive(row.data(), above.data(), 30, 3, out.data(), scratch.data());
    // The chosen filter's type is reported in out[0].
    EXPECT_EQ(out[0], static_cast<int>(PngFilter::Up));
    std::fill(row.begin(), row.end(), 200);
    filterPngRowAdaptive(row.data(), above.data(), 30, 3, out.data(), scratch.data());
    // A constant row of 200 leaves only the first pixel's three bytes nonzero after Sub, while Up
    // would leave differences from the varied row above.
    EXPECT_EQ(out[0], static_cast<int>(PngFilter::Sub));
}

TEST(ParallelDeflate, StripsJoinIntoOneStreamWhateverTheThreadCount) {
    std::mt19937 rng(9);
    std::vector<unsigned char> stream(200000);
    for (std::size_t i = 0; i < stream.size(); ++i)
        stream[i] = static_cast<unsigned char>(i % 1000 < 500 ? (i / 7) & 0xFF : rng() & 0x0F);
    // Strips of unequal length, one of them empty; each sees the 32 KiB before it.
    const std::vector<std::size_t> cuts = {0, 70000, 70000, 90001, 200000};
    // Fills window with the bytes before the strip, capped at 32768, and data with the strip
    // itself; strip 0's window is empty.
    const DeflateStripSource source = [&](std::size_t strip, std::vector<unsigned char>& window,
                                          std::vector<unsigned char>& data) {
        const std::size_t begin = cuts[strip];
        const std::size_t window_begin = begin > 32768 ? begin - 32768 : 0;
        window.assign(stream.begin() + static_cast<long>(window_begin), stream.begin() + static_cast<long>(begin));
        data.assign(stream.begin() + static_cast<long>(begin), stream.begin() + static_cast<long>(cuts[strip + 1]));
    };
    // The thread count is saved and restored after the loop so the setting does not leak into
    // later tests.
    const int threads = omp_get_max_threads();
    std::vector<std::vector<unsigned char>> results;
    for (int t : {1, 2, 3}) {
        omp_set_num_threads(t);
        results.push_back(deflateStrips(cuts.size() - 1, source, 4));
    }
    omp_set_num_threads(threads);
    // The compressed bytes must not depend on how many threads ran the strips.
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);

    // The spare byte lets output that inflates one byte too long show up as a mismatch in the
    // comparison below.
    std::vector<unsigned char> inflated(stream.size() + 1);
    uLongf length = static_cast<uLongf>(inflated.size());
    // uncompress expects a zlib wrapper, so the strips must join into one complete stream with a
    // valid checksum.
    ASSERT_EQ(uncompress(inflated.data(), &length, results[0].data(), static_cast<uLong>(results[0].size())), Z_OK);
    inflated.resize(length);
    EXPECT_EQ(inflated, stream);
    // Half of each 1000-byte period is predictable, so the stream must shrink below 100000 bytes.
    EXPECT_LT(results[0].size(), stream.size() / 2);
}

TEST(PngWriter, DecodesToTheSamePixels) {
    // Sizes from one pixel to pictures of several compression strips.
    const int sizes[][2] = {{1, 1}, {5, 3}, {1, 40}, {37, 19}, {700, 1300}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
        const RgbImage picture = testPicture(size[0], size[1], 17);
        DecodedPng decoded;
        ASSERT_TRUE(decodePng(encodePng(picture), decoded));
        EXPECT_EQ(decoded.width, size[0]);
        EXPECT_EQ(decoded.height, size[1]);
        EXPECT_EQ(decoded.bit_depth, 8);
        EXPECT_EQ(decoded.colour_type, PNG_COLOR_TYPE_RGB);
        // The decoded 8-bit rows must equal picture.bytes exactly, so the test expects those bytes
        // as rows of 3 x width with no padding.
        EXPECT_EQ(decoded.samples, picture.bytes);
    }
}

TEST(PngWriter, SixteenBitPicturesDecodeToTheSameValues) {
    std::mt19937 rng(21);
    std::uniform_int_distribution<int> value(0, 65535);
    for (const auto& size : {std::pair<int, int>{1, 1}, {33, 17}, {300, 700}}) {
        SCOPED_TRACE(testing::Message() << size.first << " x " << size.second);
        Rgb16Image picture;
        picture.create(size.first, size.second);
        for (std::size_t i = 0; i < picture.values.size(); ++i)
            picture.values[i] = static_cast<std::uint16_t>(i % 3 == 0 ? value(rng) : (i * 97) & 0xFFFF);
        picture.values.back() = 65535;
        DecodedPng decoded;
        ASSERT_TRUE(decodePng(encodePng16(picture), decoded));
        EXPECT_EQ(decoded.bit_depth, 16);
        EXPECT_EQ(decoded.colour_type, PNG_COLOR_TYPE_RGB);
        ASSERT_EQ(decoded.samples.size(), 2 * picture.values.size());
        for (std::size_t i = 0; i < picture.values.size(); ++i)
            ASSERT_EQ(decoded.samples[2 * i] * 256 + decoded.samples[2 * i + 1], picture.values[i]) << "value " << i;
    }
}

TEST(PictureWriters, RefuseEmptyOrShortPictures) {
    RgbImage empty;
    EXPECT_THROW(encodePng(empty), FileError);
    EXPECT_THROW(encodeJpeg(empty, 90), FileError);
    EXPECT_THROW(encodePng16(Rgb16Image()), FileError);
    RgbImage short_bytes;
    short_bytes.create(4, 4);
    // A 4 x 4 picture needs 48 bytes; given only 10, the encoder must refuse it.
    short_bytes.bytes.resize(10);
    EXPECT_THROW(encodePng(short_bytes), FileError);
    Rgb16Image short_values;
    short_values.create(4, 4);
    short_values.values.resize(10);
    EXPECT_THROW(encodePng16(short_values), FileError);
}

TEST(PictureMetadata, RoundTripsThroughPngAndJpeg) {
    PictureMetadata metadata;
    // Covers non-ASCII UTF-8, a newline inside a value, an empty value and a repeated key; the
    // vector comparison below also requires the order to survive.
    metadata.entries = {{"Software", "Pellax 0.1"},
                        {"Source", "/renders/scène ünïcode.omi"},
                        {"Look", "tonemap=reinhard; burn=6\nsecond line"},
                        {"Empty", ""},
                        {"Source", "a repeated key stays"}};
    const RgbImage picture = testPicture(24, 16, 3);
    const std::vector<std::vector<unsigned char>> files = {encodePng(picture, metadata),
                                                           encodeJpeg(picture, 90, metadata)};
    const TemporaryFolder folder("pellax-writers-test");
    // An empty path means the folder could not be created.
    ASSERT_FALSE(folder.path().empty());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string path = folder.file(i == 0 ? "meta.png" : "meta.jpg");
        writeFileBytes(path, files[i]);
        EXPECT_EQ(readPictureMetadata(path).entries, metadata.entries) << path;
    }
    Rgb16Image deep;
    deep.create(3, 2);
    const std::string path = folder.file("meta16.png");
    // 16-bit PNGs must carry the same metadata.
    writeFileBytes(path, encodePng16(deep, metadata));
    EXPECT_EQ(readPictureMetadata(path).entries, metadata.entries);
}

TEST(PictureMetadata, LeavesThePixelsAlone) {
    PictureMetadata metadata;
    metadata.entries = {{"Software", "Pellax"}};
    const RgbImage picture = testPicture(40, 30, 5);
    DecodedPng plain, tagged;
    ASSERT_TRUE(decodePng(encodePng(picture), plain));
    ASSERT_TRUE(decodePng(encodePng(picture, metadata), tagged));
    // Metadata must not change the decoded pixels of either format.
    EXPECT_EQ(tagged.samples, plain.samples);
    std::vector<unsigned char> plain_jpeg, tagged_jpeg;
    ASSERT_TRUE(decodeJpeg(encodeJpeg(picture, 90), plain_jpeg));
    ASSERT_TRUE(decodeJpeg(encodeJpeg(picture, 90, metadata), tagged_jpeg));
    EXPECT_EQ(tagged_jpeg, plain_jpeg);
    // Empty metadata is no metadata: the bytes are the plain encoder's.
    EXPECT_EQ(encodeJpeg(picture, 90, PictureMetadata()), encodeJpeg(picture, 90));
}

TEST(PictureMetadata, PicturesWithoutItReadAsEmpty) {
    const RgbImage picture = testPicture(8, 8, 1);
    const TemporaryFolder folder("pellax-writers-test");
    ASSERT_FALSE(folder.path().empty());
    for (PictureFormat format : {PictureFormat::Png, PictureFormat::Jpeg}) {
        const std::string path = folder.file(format == PictureFormat::Png ? "plain.png" : "plain.jpg");
        // Written through writePicture without metadata, so the reader must find no entries.
        writePicture(path, picture, format);
        EXPECT_TRUE(readPictureMetadata(path).empty()) << path;
    }
}

TEST(PictureMetadata, KeysAndValuesTheFormatsCannotHoldAreRefused) {
    const RgbImage picture = testPicture(4, 4, 2);
    // Empty keys, keys with a leading or trailing space, with two spaces in a row, longer than 79
    // characters, or holding a tab or non-ASCII bytes must be refused by both encoders.
    for (const std::string& key :
         {std::string(), std::string(" lead"), std::string("trail "), std::string("two  spaces"), std::string(80, 'k'),
          std::string("tab\there"), std::string("n\xC3\xBC")}) {
        SCOPED_TRACE("key '" + key + "'");
        PictureMetadata metadata;
        metadata.entries = {{key, "value"}};
        EXPECT_THROW(encodePng(picture, metadata), FileError);
        EXPECT_THROW(encodeJpeg(picture, 90, metadata), FileError);
    }
    PictureMetadata longest;
    // A 79-character key and a 65453-byte value, 65532 bytes together, are accepted by encodeJpeg;
    // one more value byte is refused.
    longest.entries = {{std::string(79, 'k'), std::string(65533 - 80, 'v')}};
    EXPECT_NO_THROW(encodeJpeg(picture, 90, longest));
    longest.entries[0].second.push_back('v');
    EXPECT_THROW(encodeJpeg(picture, 90, longest), FileError);
}

TEST(PictureMetadata, ReadingSomethingElseIsAFileError) {
    const TemporaryFolder folder("pellax-writers-test");
    ASSERT_FALSE(folder.path().empty());
    const std::string text = folder.file("not_a_picture.png");
    // Five bytes of text under a .png name.
    writeFileBytes(text, std::vector<unsigned char>{'h', 'e', 'l', 'l', 'o'});
    EXPECT_THROW(readPictureMetadata(text), FileError);
    EXPECT_THROW(readPictureMetadata(folder.file("missing.png")), FileError);
    // A PNG cut off inside its header chunks.
    std::vector<unsigned char> png = encodePng(testPicture(4, 4, 2));
    // 20 bytes keep the 8-byte PNG signature and cut into the first chunk.
    png.resize(20);
    const std::string cut = folder.file("cut.png");
    writeFileBytes(cut, png);
    EXPECT_THROW(readPictureMetadata(cut), FileError);
}

/*
 * Encodes 8-bit and 16-bit RGB pictures as PNG or JPEG bytes carrying the metadata keys and the
 * colour tag, and saves them atomically. For PNG the rows are filtered and deflated in strips on
 * all threads by compressPngRows and deflateStrips; libpng then only wraps the finished zlib
 * stream, with the text and colour chunks, into a buffer sized in advance, reporting errors by
 * longjmp. JPEG goes through libjpeg into a malloc'd memory buffer, with each entry as a
 * "key\0value" comment. Every key is checked against PNG's keyword rule before any encoding
 * starts. encodePicture picks the encoder by format and refuses OpenEXR, which holds scene-linear
 * data, not 8-bit pictures.
 */
#include "io/picture/picture_writers.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <png.h>

#include "core/rgb16_image.h"
#include "core/rgb_image.h"
#include "io/picture/jpeg_error_jump.h"
#include "io/picture/parallel_deflate.h"
#include "io/picture/png_filter.h"
#include "util/atomic_file.h"
#include "util/file_extension.h"

namespace pellax {

namespace {

// PNG compression, chosen by measurement on rendered pictures: against libpng's defaults
// (the same filter heuristic, level 6) level 4 gives files about 5 % larger at a quarter
// of the time, and strips of 1 MiB keep both cores busy at a cost of well under 1 %.
constexpr int PNG_DEFLATE_LEVEL = 4;
// Each strip holds as many whole rows as fit in this many bytes, and at least one row.
constexpr std::size_t PNG_STRIP_BYTES = std::size_t(1) << 20;
constexpr std::size_t PNG_WINDOW_BYTES = 32768;  // the deflate window a strip is primed with
// Image data goes out in IDAT chunks of at most this many bytes.
constexpr std::size_t PNG_CHUNK_BYTES = std::size_t(1) << 20;
// PNG's limit on keyword length.
constexpr std::size_t MAX_PNG_KEY = 79;
// A JPEG marker's 16-bit length counts its own two bytes, leaving 65535 - 2 bytes for the comment.
constexpr std::size_t MAX_JPEG_COMMENT = 65533;

// Rejects zero and negative sizes before any byte counts are derived from them.
void requirePixels(int width, int height) {
    if (width <= 0 || height <= 0)
        throw FileError("the picture has no pixels");
}

// PNG's keyword rule, which the JPEG comments follow too so that a key survives either.
void requireValidKey(const std::string& key) {
    // For example "a  b" fails at its second space and " a" at its first character; only bytes
    // 0x20 to 0x7E are allowed, which is narrower than PNG's Latin-1.
    bool valid = !key.empty() && key.size() <= MAX_PNG_KEY && key.front() != ' ' && key.back() != ' ';
    for (std::size_t i = 0; valid && i < key.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(key[i]);
        valid = c >= 0x20 && c <= 0x7E && !(c == ' ' && i > 0 && key[i - 1] == ' ');
    }
    if (!valid)
        throw FileError("metadata key '" + key +
                        "' cannot be stored: keys are 1 to 79 printable ASCII characters "
                        "without leading, trailing or doubled spaces");
}

// libpng's side of the PNG writer: the container (signature, header, text chunks, the
// already compressed image data, end). libpng reports errors by jumping back to the
// setjmp in writePngContainer, so everything it touches is plain data.
struct PngOutput {
    // A caller-owned buffer that pngWrite fills from the start; size never exceeds capacity.
    unsigned char* bytes;
    std::size_t capacity;
    std::size_t size;
    char message[200];
};

// Points at data the caller keeps alive until writePngContainer returns.
struct PngContainer {
    png_uint_32 width;
    png_uint_32 height;
    int bit_depth;
    png_text* texts;
    int num_texts;
    const PictureColourTag* colour;
    const unsigned char* data;  // the zlib stream of the filtered rows
    std::size_t data_size;
};

// Keeps at most 199 characters of the message and jumps back to the setjmp in writePngContainer;
// it never returns to libpng.
void pngError(png_structp png, png_const_charp message) {
    PngOutput* output = static_cast<PngOutput*>(png_get_error_ptr(png));
    std::snprintf(output->message, sizeof output->message, "%s", message);
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// Since size never exceeds capacity, the subtraction cannot wrap; output larger than the estimate
// raises a libpng error instead of writing past the buffer.
void pngWrite(png_structp png, png_bytep data, png_size_t length) {
    PngOutput* output = static_cast<PngOutput*>(png_get_io_ptr(png));
    if (length > output->capacity - output->size)
        png_error(png, "PNG output larger than its estimate");
    std::memcpy(output->bytes + output->size, data, length);
    output->size += length;
}

// Output goes to memory, so there is nothing to flush.
void pngFlush(png_structp) {}

bool writePngContainer(const PngContainer& container, PngOutput& output) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &output, pngError, pngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Reached again after pngError jumps; the structures are freed and output.message says why.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &output, pngWrite, pngFlush);
    // Must match how compressPngRows prepared the data: RGB rows, not interlaced, each row led by
    // a filter-type byte.
    png_set_IHDR(png, info, container.width, container.height, container.bit_depth, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (container.num_texts > 0)
        png_set_text(png, info, container.texts, container.num_texts);
    const PictureColourTag& colour = *container.colour;
    // libpng compresses the profile itself; an unnamed profile gets a generic name, because iCCP
    // requires one.
    if (!colour.icc_profile.empty())
        png_set_iCCP(png, info, colour.icc_name.empty() ? "ICC profile" : colour.icc_name.c_str(),
                     PNG_COMPRESSION_TYPE_BASE, colour.icc_profile.data(),
                     static_cast<png_uint_32>(colour.icc_profile.size()));
    // Writes the signature, the header and the chunks set above.
    png_write_info(png, info);
    // cICP goes anywhere before the image data; this libpng has no call for it.
    if (colour.hasCicp())
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("cICP"), colour.cicp.data(), colour.cicp.size());
    // For example 2.5 MiB of compressed data goes out as IDAT chunks of 1 MiB, 1 MiB and 0.5 MiB.
    for (std::size_t offset = 0; offset < container.data_size; offset += PNG_CHUNK_BYTES) {
        const std::size_t length = std::min(PNG_CHUNK_BYTES, container.data_size - offset);
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), container.data + offset, length);
    }
    // Written directly, because no rows ever passed through libpng's row writer.
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The zlib stream of the filtered rows, deflated in strips of whole rows on all threads.
// Each strip filters its own rows (and, for its dictionary, the rows that fill the 32 KiB
// before it), so the filtered image never exists whole. `rawRow(y, scratch)` gives row y's
// big-endian samples, either in place or written to scratch (row_bytes bytes).
template <typename RawRow>
std::vector<unsigned char> compressPngRows(int height, std::size_t row_bytes, int pixel_bytes, const RawRow& rawRow) {
    // Each filtered row is led by one filter-type byte.
    const std::size_t stride = row_bytes + 1;
    // For an 8-bit picture 1000 pixels wide: row_bytes 3000, stride 3001, 1048576 / 3001 = 349
    // rows per strip, clamped to the height and to at least one row when a single row exceeds 1
    // MiB.
    const int strip_rows = static_cast<int>(
        std::max<std::size_t>(1, std::min<std::size_t>(PNG_STRIP_BYTES / stride, static_cast<std::size_t>(height))));
    // Rounds up: a height of 1000 with 349 rows per strip gives 3 strips.
    const std::size_t strips = (static_cast<std::size_t>(height) + static_cast<std::size_t>(strip_rows) - 1) /
                               static_cast<std::size_t>(strip_rows);
    // Enough whole rows to cover the 32 KiB window, rounded up: with stride 3001 that is 11 rows
    // (33011 bytes); deflateStrip uses only the last 32 KiB.
    const int window_rows = static_cast<int>((PNG_WINDOW_BYTES + stride - 1) / stride);
    // PNG filters the first row against a row of zeros.
    const std::vector<unsigned char> zero_row(row_bytes, 0);

    const DeflateStripSource source = [&](std::size_t strip, std::vector<unsigned char>& window,
                                          std::vector<unsigned char>& data) {
        const int begin = static_cast<int>(strip) * strip_rows;
        const int end = std::min(begin + strip_rows, height);
        const int first = std::max(begin - window_rows, 0);
        // Allocated on every call, so concurrent calls share no buffers.
        std::vector<unsigned char> scratch(7 * row_bytes);  // two raw rows and five candidates
        unsigned char* raw[2] = {scratch.data(), scratch.data() + row_bytes};
        unsigned char* candidates = scratch.data() + 2 * row_bytes;
        window.resize(static_cast<std::size_t>(begin - first) * stride);
        data.resize(static_cast<std::size_t>(end - begin) * stride);
        // The first row filtered here gets its true row above, so each window row is filtered from
        // the same row and row above as in the strip that compresses it.
        const unsigned char* above = first > 0 ? rawRow(first - 1, raw[(first - 1) % 2]) : zero_row.data();
        for (int y = first; y < end; ++y) {
            // Alternate scratch rows, so that the one just read stays the row above.
            const unsigned char* row = rawRow(y, raw[y % 2]);
            // Rows before `begin` only fill the dictionary window; from `begin` on they are the
            // strip's own data.
            unsigned char* out = y < begin ? window.data() + static_cast<std::size_t>(y - first) * stride
                                           : data.data() + static_cast<std::size_t>(y - begin) * stride;
            filterPngRowAdaptive(row, above, row_bytes, pixel_bytes, out, candidates);
            above = row;
        }
    };
    // The source runs concurrently on several threads; everything it captures by reference stays
    // alive until deflateStrips returns.
    return deflateStrips(strips, source, PNG_DEFLATE_LEVEL);
}

// Rows of big-endian samples (`sample_bytes` 1 or 2) filtered, compressed and wrapped.
template <typename RawRow>
std::vector<unsigned char> encodePngRows(int width, int height, int sample_bytes, const PictureMetadata& metadata,
                                         const RawRow& rawRow) {
    // Keys are checked first, so a bad key fails before any compression work.
    requirePixels(width, height);
    for (const auto& entry : metadata.entries)
        requireValidKey(entry.first);
    const int pixel_bytes = 3 * sample_bytes;
    const std::size_t row_bytes = static_cast<std::size_t>(pixel_bytes) * static_cast<std::size_t>(width);
    const std::vector<unsigned char> compressed = compressPngRows(height, row_bytes, pixel_bytes, rawRow);

    // The texts point into metadata's strings, which outlive writePngContainer.
    std::vector<png_text> texts(metadata.entries.size());
    std::size_t text_bytes = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto& entry = metadata.entries[i];
        png_text& text = texts[i];
        std::memset(&text, 0, sizeof text);
        // Every entry is written as uncompressed iTXt, so values stay UTF-8 and
        // readPictureMetadata returns them unchanged.
        text.compression = PNG_ITXT_COMPRESSION_NONE;
        text.key = const_cast<char*>(entry.first.c_str());
        text.text = const_cast<char*>(entry.second.c_str());
        text.itxt_length = entry.second.size();
        // The 32 bytes per entry cover the chunk framing and iTXt's small fixed fields.
        text_bytes += entry.first.size() + entry.second.size() + 32;
    }

    // Signature, header and end, the text chunks, the colour tag (a profile compresses, so
    // its own size bounds it), and 12 bytes around every IDAT chunk.
    const std::size_t chunks = compressed.size() / PNG_CHUNK_BYTES + 1;
    const std::size_t colour_bytes =
        metadata.colour.icc_profile.empty() ? 0 : 2 * metadata.colour.icc_profile.size() + 200;
    // The 64 spare bytes cover the 8-byte signature, the 25-byte header chunk and the 12-byte end
    // chunk (45 bytes) with room left over.
    std::vector<unsigned char> encoded(compressed.size() + 12 * chunks + text_bytes + colour_bytes + 64);
    PngOutput output{encoded.data(), encoded.size(), 0, {0}};
    const PngContainer container{static_cast<png_uint_32>(width),
                                 static_cast<png_uint_32>(height),
                                 8 * sample_bytes,
                                 texts.data(),
                                 static_cast<int>(texts.size()),
                                 &metadata.colour,
                                 compressed.data(),
                                 compressed.size()};
    if (!writePngContainer(container, output))
        throw FileError(output.message[0] ? std::string(output.message) : std::string("PNG encoder failed"));
    // Trims the estimate down to what libpng actually wrote.
    encoded.resize(output.size);
    return encoded;
}

}  // namespace

// The extension is compared in lower case, so ".JPG" also picks JPEG; any other extension gives
// nothing.
std::optional<PictureFormat> pictureFormatOf(const std::string& path) {
    const std::string extension = lowerCaseExtension(path);
    if (extension == "png")
        return PictureFormat::Png;
    if (extension == "jpg" || extension == "jpeg")
        return PictureFormat::Jpeg;
    if (extension == "exr")
        return PictureFormat::Exr;
    return std::nullopt;
}

// OpenEXR falls through to the return after the switch, so every path returns a string.
const char* pictureExtension(PictureFormat format) {
    switch (format) {
    case PictureFormat::Png:
        return "png";
    case PictureFormat::Jpeg:
        return "jpg";
    case PictureFormat::Exr:
        break;
    }
    return "exr";
}

// Clamping to zero keeps negative sizes from wrapping the product; they are then rejected by
// requirePixels in encodePngRows.
std::vector<unsigned char> encodePng(const RgbImage& picture, const PictureMetadata& metadata) {
    if (picture.bytes.size() < 3 * static_cast<std::size_t>(std::max(picture.width, 0)) *
                                   static_cast<std::size_t>(std::max(picture.height, 0)))
        throw FileError("the picture has fewer bytes than its size needs");
    const unsigned char* bytes = picture.bytes.data();
    const std::size_t row_bytes = 3 * static_cast<std::size_t>(picture.width);
    // 8-bit rows are already in PNG's byte order, so they are returned in place and the scratch
    // buffer goes unused.
    return encodePngRows(picture.width, picture.height, 1, metadata, [bytes, row_bytes](int y, unsigned char*) {
        return bytes + static_cast<std::size_t>(y) * row_bytes;
    });
}

std::vector<unsigned char> encodePng16(const Rgb16Image& picture, const PictureMetadata& metadata) {
    // Checked here because the count below is computed from the size before encodePngRows checks
    // it.
    requirePixels(picture.width, picture.height);
    const std::size_t count = 3 * static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    if (picture.values.size() < count)
        throw FileError("the picture has fewer values than its size needs");
    // PNG stores 16-bit samples most significant byte first.
    const std::uint16_t* values = picture.values.data();
    const std::size_t row_values = 3 * static_cast<std::size_t>(picture.width);
    return encodePngRows(picture.width, picture.height, 2, metadata,
                         [values, row_values](int y, unsigned char* scratch) {
                             const std::uint16_t* row = values + static_cast<std::size_t>(y) * row_values;
                             for (std::size_t i = 0; i < row_values; ++i) {
                                 // For example 0x1234 becomes the bytes 0x12 then 0x34.
                                 scratch[2 * i] = static_cast<unsigned char>(row[i] >> 8);
                                 scratch[2 * i + 1] = static_cast<unsigned char>(row[i] & 0xFF);
                             }
                             return static_cast<const unsigned char*>(scratch);
                         });
}

std::vector<unsigned char> encodeJpeg(const RgbImage& picture, int quality, const PictureMetadata& metadata) {
    requirePixels(picture.width, picture.height);
    std::vector<std::string> comments;
    for (const auto& entry : metadata.entries) {
        requireValidKey(entry.first);
        // The reader splits at the first zero byte, so a value that itself contains zero bytes
        // still comes back whole.
        std::string comment = entry.first;
        comment.push_back('\0');
        comment += entry.second;
        if (comment.size() > MAX_JPEG_COMMENT)
            throw FileError("metadata entry '" + entry.first + "' is too long for a JPEG comment");
        comments.push_back(std::move(comment));
    }
    jpeg_compress_struct info;
    JpegErrorJump errors;
    info.err = installJpegErrorJump(errors);
    // jpeg_mem_dest allocates the output with malloc and leaves it to the caller, hence std::free
    // on both the error and success paths.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Nothing with a destructor is created between here and the longjmp target.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        // The compressor is freed first, then the saved libjpeg message becomes the FileError.
        throw FileError(errors.message[0] ? std::string(errors.message) : std::string("JPEG encoder failed"));
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(picture.width);
    info.image_height = static_cast<JDIMENSION>(picture.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // With TRUE the quantisation tables stay within baseline JPEG limits.
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // libjpeg accepts extra markers only after jpeg_start_compress and before the first scanline,
    // so the profile and comments are written here.
    if (!metadata.colour.icc_profile.empty())
        jpeg_write_icc_profile(&info, metadata.colour.icc_profile.data(),
                               static_cast<unsigned int>(metadata.colour.icc_profile.size()));
    for (const std::string& comment : comments)
        jpeg_write_marker(&info, JPEG_COM, reinterpret_cast<const JOCTET*>(comment.data()),
                          static_cast<unsigned int>(comment.size()));
    const std::size_t row_bytes = static_cast<std::size_t>(3) * static_cast<std::size_t>(picture.width);
    // One row per call; libjpeg advances next_scanline after each.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(picture.bytes.data() + info.next_scanline * row_bytes);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Copied into a vector so the malloc'd buffer can be freed before returning.
    std::vector<unsigned char> encoded(buffer, buffer + size);
    std::free(buffer);
    return encoded;
}

std::vector<unsigned char> encodePicture(const RgbImage& picture, PictureFormat format,
                                         const PictureMetadata& metadata) {
    switch (format) {
    case PictureFormat::Png:
        return encodePng(picture, metadata);
    case PictureFormat::Jpeg:
        return encodeJpeg(picture, JPEG_QUALITY, metadata);
    case PictureFormat::Exr:
        break;
    }
    throw FileError("an OpenEXR file holds the scene-linear result, not an 8-bit picture");
}

// The whole file is encoded in memory first, so an encoding error throws before the file at `path`
// is touched.
void writePicture(const std::string& path, const RgbImage& picture, PictureFormat format,
                  const PictureMetadata& metadata) {
    writeFileAtomically(path, encodePicture(picture, format, metadata));
}

}  // namespace pellax

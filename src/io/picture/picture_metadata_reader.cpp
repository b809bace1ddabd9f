/*
 * Reads the metadata a saved picture carries. The file is opened once, its first bytes pick the
 * format, and it is rewound so the chosen reader starts at the signature. PNG text chunks come
 * through libpng and JPEG comments through libjpeg; each reports errors by longjmp into a setjmp
 * inside its reader function, which frees the library's structures and returns false so that the
 * caller can throw FileError with the saved message. OpenEXR is handed to readExrStringAttributes
 * by path, after the file here is closed.
 */
#include "io/picture/picture_metadata_reader.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "io/image_file_kind.h"
#include "io/picture/exr_metadata_reader.h"
#include "io/picture/jpeg_error_jump.h"

namespace pellax {

namespace {

// Closes the file on every way out of readPictureMetadata, including the throws.
struct CloseFile {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using FilePointer = std::unique_ptr<std::FILE, CloseFile>;

// Latin-1 to UTF-8: bytes from 0x80 up become two bytes.
std::string utf8FromLatin1(const char* text, std::size_t length) {
    // Latin-1 byte values equal their code points, and every code point below 0x800 fits in two
    // UTF-8 bytes, so the output is at most twice the input.
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            // For example 0xE9 gives 0xC0|3 = 0xC3 and 0x80|0x29 = 0xA9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Plain data, so that nothing with a destructor is skipped when libpng jumps.
struct PngReadErrors {
    char message[200];
};

// Must not return to libpng: it keeps at most 199 characters of the message and jumps back to the
// setjmp in readPngTexts.
void pngReadError(png_structp png, png_const_charp message) {
    PngReadErrors* errors = static_cast<PngReadErrors*>(png_get_error_ptr(png));
    std::snprintf(errors->message, sizeof errors->message, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are dropped; only errors end the read.
void pngReadWarning(png_structp, png_const_charp) {}

// Reads up to the image data and hands over the text chunks. Nothing with a destructor is
// alive while libpng may leave by longjmp.
bool readPngTexts(std::FILE* file, PngReadErrors& errors, PictureMetadata& metadata) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, pngReadError, pngReadWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Reached a second time when pngReadError jumps; the structures are freed and the saved
    // message explains the failure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    // Stops before the image data, so only text chunks placed ahead of it are seen.
    png_read_info(png, info);
    png_textp texts = nullptr;
    const int count = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; i < count; ++i) {
        const png_text& text = texts[i];
        // iTXt values are already UTF-8 (compressed or not); any other compression value marks
        // tEXt or zTXt, whose Latin-1 text is converted, and whose length is in text_length
        // instead.
        const bool utf8 =
            text.compression == PNG_ITXT_COMPRESSION_NONE || text.compression == PNG_ITXT_COMPRESSION_zTXt;
        const std::size_t length = utf8 ? text.itxt_length : text.text_length;
        const char* value = text.text ? text.text : "";
        // libpng does not jump from here on; only running out of memory can interrupt.
        try {
            // Keywords are Latin-1 in all three chunk kinds, so the key is always converted.
            metadata.entries.emplace_back(utf8FromLatin1(text.key, std::strlen(text.key)),
                                          utf8 ? std::string(value, length) : utf8FromLatin1(value, length));
        } catch (...) {
            png_destroy_read_struct(&png, &info, nullptr);
            throw;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool readJpegComments(std::FILE* file, JpegErrorJump& errors, PictureMetadata& metadata) {
    jpeg_decompress_struct info;
    // Installed before jpeg_create_decompress, since creation can already raise an error.
    info.err = installJpegErrorJump(errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    // The limit is above any marker's payload, so comments are kept whole.
    jpeg_save_markers(&info, JPEG_COM, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        const char* data = reinterpret_cast<const char*>(marker->data);
        // The key ends at the first zero byte; further zero bytes belong to the value. For
        // "look\0warm" (9 bytes) the key has 4 bytes and the value 9 - 4 - 1 = 4.
        const void* zero = std::memchr(data, '\0', marker->data_length);
        if (marker->marker != JPEG_COM || !zero)
            continue;
        const std::size_t key_length = static_cast<std::size_t>(static_cast<const char*>(zero) - data);
        try {
            metadata.entries.emplace_back(std::string(data, key_length),
                                          std::string(data + key_length + 1, marker->data_length - key_length - 1));
        } catch (...) {
            jpeg_destroy_decompress(&info);
            throw;
        }
    }
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

// Checked in order and the first match wins; a JPEG needs only 3 bytes, so a file shorter than the
// 8 signature bytes can still be recognised as one.
std::optional<PictureFormat> pictureFormatOfContent(const unsigned char* bytes, std::size_t size) {
    if (size >= PICTURE_SIGNATURE_BYTES && png_sig_cmp(bytes, 0, PICTURE_SIGNATURE_BYTES) == 0)
        return PictureFormat::Png;
    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return PictureFormat::Jpeg;
    if (imageFileKindOfContent(bytes, size) == ImageFileKind::OpenExr)
        return PictureFormat::Exr;
    return std::nullopt;
}

PictureMetadata readPictureMetadata(const std::string& path) {
    FilePointer file(std::fopen(path.c_str(), "rb"));
    if (!file)
        throw FileError("cannot open '" + path + "': " + std::strerror(errno));
    // Zeroed so that bytes a short file did not fill hold no leftover data; only `got` bytes are
    // offered for the checks.
    unsigned char signature[PICTURE_SIGNATURE_BYTES] = {0};
    const std::size_t got = std::fread(signature, 1, sizeof signature, file.get());
    // The format readers expect to start at the file's first byte.
    std::rewind(file.get());
    PictureMetadata metadata;
    const std::optional<PictureFormat> format = pictureFormatOfContent(signature, got);
    if (format == PictureFormat::Png) {
        // An empty message means libpng failed without one, reported as a damaged file.
        PngReadErrors errors{{0}};
        if (!readPngTexts(file.get(), errors, metadata))
            throw FileError("cannot read the PNG '" + path +
                            "': " + (errors.message[0] ? std::string(errors.message) : std::string("damaged file")));
        return metadata;
    }
    if (format == PictureFormat::Jpeg) {
        JpegErrorJump errors;
        if (!readJpegComments(file.get(), errors, metadata))
            throw FileError("cannot read the JPEG '" + path +
                            "': " + (errors.message[0] ? std::string(errors.message) : std::string("damaged file")));
        return metadata;
    }
    if (format == PictureFormat::Exr) {
        // Closed here because the OpenEXR reader opens the path itself.
        file.reset();
        return readExrStringAttributes(path);
    }
    throw FileError("'" + path + "' is neither a PNG, a JPEG nor an OpenEXR picture");
}

}  // namespace pellax

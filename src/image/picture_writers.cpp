/*
 * Encodes an 8-bit RGB picture as PNG or JPEG in memory and writes it with writeFileAtomically;
 * pictureFormatOf chooses the format from the extension. PNG uses libpng's simplified API, called
 * once to learn the size and once to fill a buffer of that size. JPEG uses libjpeg with an error
 * manager whose exit callback longjmps back into encodeJpeg. There the compressor and its output
 * buffer are released and FileError is thrown. Both encoders first refuse a picture with no
 * pixels.
 */
#include "image/picture_writers.h"

#include <csetjmp>
#include <cstdlib>

#include <jpeglib.h>
#include <png.h>

#include "image/atomic_file.h"
#include "image/file_extension.h"
#include "image/rgb_image.h"

namespace pellax {

namespace {

// libjpeg reports errors through a callback that must not return: jump back to the writer.
struct JpegErrorManager {
    // This field must stay first: info->err points at it, and jpegErrorExit casts that pointer
    // back to the whole struct.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    // Filled by format_message just before the jump, so the thrown error can carry libjpeg's text.
    char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr info) {
    JpegErrorManager* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

void requirePixels(const RgbImage& picture) {
    if (picture.width <= 0 || picture.height <= 0)
        throw FileError("the picture has no pixels");
}

}  // namespace

std::optional<PictureFormat> pictureFormatOf(const std::string& path) {
    const std::string extension = lowerCaseExtension(path);
    if (extension == "png")
        return PictureFormat::Png;
    if (extension == "jpg" || extension == "jpeg")
        return PictureFormat::Jpeg;
    return std::nullopt;
}

std::vector<unsigned char> encodePng(const RgbImage& picture) {
    requirePixels(picture);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    // Rows are packed with no padding, so a width of 100 gives 300 bytes per row.
    const int stride = 3 * picture.width;
    // First call: the size the encoded picture needs.
    png_alloc_size_t size = 0;
    // A null buffer makes this call only report the size needed into `size`.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.bytes.data(), stride, nullptr)) {
        const std::string message = image.message;
        png_image_free(&image);
        throw FileError(message.empty() ? "PNG encoder failed" : message);
    }
    std::vector<unsigned char> encoded(size);
    if (!png_image_write_to_memory(&image, encoded.data(), &size, 0, picture.bytes.data(), stride, nullptr)) {
        const std::string message = image.message;
        png_image_free(&image);
        throw FileError(message.empty() ? "PNG encoder failed" : message);
    }
    // The second call stores the bytes actually written in `size`, which can be fewer than the
    // first estimate.
    encoded.resize(size);
    return encoded;
}

std::vector<unsigned char> encodeJpeg(const RgbImage& picture, int quality) {
    requirePixels(picture);
    jpeg_compress_struct info;
    JpegErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jpegErrorExit;
    // An empty message makes the error path fall back to the generic text.
    errors.message[0] = '\0';
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Nothing with a destructor lives between here and the longjmp target.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        throw FileError(errors.message[0] ? std::string(errors.message) : std::string("JPEG encoder failed"));
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(picture.width);
    info.image_height = static_cast<JDIMENSION>(picture.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const std::size_t row_bytes = static_cast<std::size_t>(3) * static_cast<std::size_t>(picture.width);
    while (info.next_scanline < info.image_height) {
        // JSAMPROW is non-const, so the const is cast away; the row starts next_scanline rows into
        // the packed bytes.
        JSAMPROW row = const_cast<JSAMPROW>(picture.bytes.data() + info.next_scanline * row_bytes);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<unsigned char> encoded(buffer, buffer + size);
    std::free(buffer);
    return encoded;
}

std::vector<unsigned char> encodePicture(const RgbImage& picture, PictureFormat format) {
    // Any format other than Png is written as JPEG at JPEG_QUALITY.
    return format == PictureFormat::Png ? encodePng(picture) : encodeJpeg(picture, JPEG_QUALITY);
}

void writePicture(const std::string& path, const RgbImage& picture, PictureFormat format) {
    writeFileAtomically(path, encodePicture(picture, format));
}

}  // namespace pellax

/*
 * Encodes an 8-bit RGB picture, stored as packed rows of three bytes per pixel, into an open stdio
 * stream as PNG through libpng's simplified API or as JPEG through libjpeg. Each writer returns an
 * empty string on success and the encoder's message otherwise, so the caller decides how to report
 * it. JPEG errors arrive through a callback that formats the library's message into the error
 * manager and longjmps back into writeJpeg, which destroys the compressor and returns that text.
 */
#include "cli/picture_writers.h"

#include <csetjmp>

#include <jpeglib.h>
#include <png.h>

#include "image/rgb_image.h"

namespace pellax {

std::string writePng(const RgbImage& picture, std::FILE* stream) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    // Rows are packed with no padding, so a row is three bytes per pixel: a 1280-wide picture has
    // a 3840-byte stride.
    const int stride = 3 * picture.width;
    if (!png_image_write_to_stdio(&image, stream, 0, picture.bytes.data(), stride, nullptr)) {
        // The message is copied out before png_image_free releases the image's state.
        const std::string message = image.message;
        png_image_free(&image);
        return message.empty() ? "PNG encoder failed" : message;
    }
    return std::string();
}

namespace {

// libjpeg reports errors through a callback that must not return: jump back to the writer.
struct JpegErrorManager {
    // base must stay the first member: libjpeg hands jpegErrorExit only the jpeg_error_mgr
    // pointer, which is cast back to the whole manager.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Never returns: it fills the message buffer and jumps to the setjmp in writeJpeg.
void jpegErrorExit(j_common_ptr info) {
    JpegErrorManager* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

}  // namespace

std::string writeJpeg(const RgbImage& picture, std::FILE* stream, int quality) {
    jpeg_compress_struct info;
    JpegErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jpegErrorExit;
    // An empty buffer at the jump selects the generic fallback text.
    errors.message[0] = '\0';
    // Nothing with a destructor lives between here and the longjmp target.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return errors.message[0] ? std::string(errors.message) : std::string("JPEG encoder failed");
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, stream);
    info.image_width = static_cast<JDIMENSION>(picture.width);
    info.image_height = static_cast<JDIMENSION>(picture.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Row n starts n * 3 * width bytes in, widened to size_t before multiplying: row 2 of a
        // 100-wide picture starts at byte 600. libjpeg's row type is non-const, hence the cast.
        JSAMPROW row = const_cast<JSAMPROW>(picture.bytes.data() + static_cast<std::size_t>(info.next_scanline) * 3 *
                                                                       static_cast<std::size_t>(picture.width));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::string();
}

}  // namespace pellax

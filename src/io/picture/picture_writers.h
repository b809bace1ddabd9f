#pragma once

#include <optional>
#include <string>
#include <vector>

#include "io/picture/picture_metadata.h"
#include "util/file_error.h"

namespace pellax {

struct RgbImage;
struct Rgb16Image;

// The picture files the front ends save. PNG and JPEG hold the displayed picture; OpenEXR
// holds the scene-linear result (see writeExrFile), and is written by its own writer.
enum class PictureFormat { Png, Jpeg, Exr };

// JPEG quality of every saved JPEG.
constexpr int JPEG_QUALITY = 90;

// The format a file name asks for by its extension (.png, .jpg, .jpeg, .exr, any case);
// nothing for any other name.
std::optional<PictureFormat> pictureFormatOf(const std::string& path);
// The extension a saved picture of `format` is given (no dot): "png", "jpg", "exr".
const char* pictureExtension(PictureFormat format);

// Encodes a picture in memory. Throws FileError with the encoder's message, and for
// metadata that the format cannot hold.
//
// Metadata entries are stored in order, one per entry:
// - PNG: an iTXt chunk (keyword = key, text = value as UTF-8, uncompressed, no language),
//   before the image data. Keys must be 1 to 79 printable ASCII characters without
//   leading, trailing or doubled spaces (PNG's keyword rule).
// - JPEG: a COM marker holding the key, one zero byte, then the value ("key\0value"), at
//   most 65533 bytes in all; the same rule for keys. Without metadata the JPEG bytes are
//   exactly libjpeg's for the picture and quality.
// The colour tag: PNG an iCCP chunk (the profile, named) and a cICP chunk, JPEG the profile
// in APP2 markers (ICC_PROFILE); without one nothing is written for it.
//
// PNG compression: each row gets the filter that leaves the smallest residuals, and the
// rows are deflated at zlib level 4 in strips on all threads (see deflateInParallel).
std::vector<unsigned char> encodePng(const RgbImage& picture, const PictureMetadata& metadata = PictureMetadata());
// 16-bit RGB PNG of the same layout.
std::vector<unsigned char> encodePng16(const Rgb16Image& picture, const PictureMetadata& metadata = PictureMetadata());
std::vector<unsigned char> encodeJpeg(const RgbImage& picture, int quality,
                                      const PictureMetadata& metadata = PictureMetadata());
std::vector<unsigned char> encodePicture(const RgbImage& picture, PictureFormat format,
                                         const PictureMetadata& metadata = PictureMetadata());

// Encodes and writes the picture atomically (see AtomicFile). Throws FileError.
void writePicture(const std::string& path, const RgbImage& picture, PictureFormat format,
                  const PictureMetadata& metadata = PictureMetadata());

}  // namespace pellax

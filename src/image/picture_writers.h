#pragma once

#include <optional>
#include <string>
#include <vector>

#include "image/file_error.h"

namespace pellax {

struct RgbImage;

// The picture files the front ends save.
enum class PictureFormat { Png, Jpeg };

// JPEG quality of every saved JPEG.
constexpr int JPEG_QUALITY = 90;

// The format a file name asks for by its extension (.png, .jpg, .jpeg, any case); nothing
// for any other name.
std::optional<PictureFormat> pictureFormatOf(const std::string& path);

// Encodes an 8-bit RGB picture in memory. Throws FileError with the encoder's message.
std::vector<unsigned char> encodePng(const RgbImage& picture);
std::vector<unsigned char> encodeJpeg(const RgbImage& picture, int quality);
std::vector<unsigned char> encodePicture(const RgbImage& picture, PictureFormat format);

// Encodes and writes the picture atomically (see AtomicFile). Throws FileError.
void writePicture(const std::string& path, const RgbImage& picture, PictureFormat format);

}  // namespace pellax

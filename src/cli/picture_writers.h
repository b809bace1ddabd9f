#pragma once

#include <cstdio>
#include <string>

namespace pellax {

struct RgbImage;

// Write an 8-bit RGB picture to an open stream. Each returns an empty string on success,
// otherwise the encoder's error message.
std::string writePng(const RgbImage& picture, std::FILE* stream);
std::string writeJpeg(const RgbImage& picture, std::FILE* stream, int quality);

}  // namespace pellax

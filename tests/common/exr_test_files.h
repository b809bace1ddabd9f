#pragma once

// OpenEXR files of named float channels, single- or multi-part, written by OpenEXR itself,
// for the tests of layers (unit and end-to-end).
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfMultiPartOutputFile.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfOutputPart.h>
#include <OpenEXR/ImfPartType.h>
#include <OpenEXR/ImfStandardAttributes.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace pellax {

// A channel's name and its values, one per pixel, rows from the top.
struct ExrTestChannel {
    std::string name;
    std::vector<float> values;
};

// A part: its name (ignored in a single-part file) and channels.
struct ExrTestPart {
    std::string name;
    std::vector<ExrTestChannel> channels;
};

// Values in [0, 4), different for every seed, so that a channel read in another's place shows.
inline std::vector<float> testPlane(int width, int height, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(0.0f, 4.0f);
    std::vector<float> plane(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (float& v : plane)
        v = value(rng);
    return plane;
}

// One part: a plain single-part file; more: a multi-part file with the parts' names.
inline void writeExrParts(const std::string& path, int width, int height, const std::vector<ExrTestPart>& parts,
                          std::optional<float> white_luminance = std::nullopt) {
    std::vector<Imf::Header> headers;
    for (const ExrTestPart& part : parts) {
        Imf::Header header(width, height);
        for (const ExrTestChannel& channel : part.channels)
            header.channels().insert(channel.name, Imf::Channel(Imf::FLOAT));
        if (parts.size() > 1) {
            header.setName(part.name);
            header.setType(Imf::SCANLINEIMAGE);
        }
        if (white_luminance)
            Imf::addWhiteLuminance(header, *white_luminance);
        headers.push_back(header);
    }
    const auto frameOf = [&](const ExrTestPart& part) {
        Imf::FrameBuffer frame;
        for (const ExrTestChannel& channel : part.channels)
            frame.insert(channel.name,
                         Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(const_cast<float*>(channel.values.data())),
                                    sizeof(float), sizeof(float) * static_cast<std::size_t>(width)));
        return frame;
    };
    if (parts.size() == 1) {
        Imf::OutputFile out(path.c_str(), headers[0]);
        out.setFrameBuffer(frameOf(parts[0]));
        out.writePixels(height);
        return;
    }
    Imf::MultiPartOutputFile out(path.c_str(), headers.data(), static_cast<int>(headers.size()));
    for (std::size_t p = 0; p < parts.size(); ++p) {
        Imf::OutputPart part(out, static_cast<int>(p));
        part.setFrameBuffer(frameOf(parts[p]));
        part.writePixels(height);
    }
}

// Where the 4-byte size of the attribute `name` of type `type` is in an OpenEXR file's bytes
// (its name, a 0, its type name, a 0, then the size), to make a header lie about it.
inline std::size_t exrAttributeSizeAt(const std::vector<unsigned char>& bytes, const std::string& name,
                                      const std::string& type) {
    const std::string key = name + std::string(1, '\0') + type + std::string(1, '\0');
    const auto at = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
    if (at == bytes.end())
        throw std::runtime_error("no attribute " + name + " in the file");
    return static_cast<std::size_t>(at - bytes.begin()) + key.size();
}

inline void putLittleEndian32(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value) {
    for (int k = 0; k < 4; ++k)
        bytes.at(at + static_cast<std::size_t>(k)) = static_cast<unsigned char>(value >> (8 * k));
}

inline void putLittleEndian64(std::vector<unsigned char>& bytes, std::size_t at, std::uint64_t value) {
    for (int k = 0; k < 8; ++k)
        bytes.at(at + static_cast<std::size_t>(k)) = static_cast<unsigned char>(value >> (8 * k));
}

}  // namespace pellax

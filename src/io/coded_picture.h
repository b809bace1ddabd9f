#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "colour/coded_colour.h"
#include "core/image.h"
#include "io/image_file.h"
#include "io/image_file_source.h"

namespace pellax {

// What the readers of coded pictures (AVIF, HEIC, JPEG XL) share: how a file's colour is
// named (H.273 code points or an ICC profile) and how its samples become the pipeline's
// scene-linear RGB in the file's primaries.
struct CodedColour {
    bool icc = false;
    // CICP: the code points as the file gives them, and what they mean.
    int cicp_primaries = 2;
    int cicp_transfer = 2;
    int cicp_matrix = 2;
    CodedTransfer transfer = CodedTransfer::Srgb;
    NamedPrimaries primaries{REC709_PRIMARIES, "BT.709"};
    // A pure power law in place of the transfer when above zero: light = signal^exponent.
    double exponent = 0.0;
    // ICC: the profile, made into a transform to linear Rec. 709 (only when icc).
    std::shared_ptr<const IccToLinear> profile;
};

// A file's whole content for a library that decodes from memory: the source's own bytes
// when it is in memory, else read from its descriptor. FileError when the file is shorter
// than its length.
struct SourceBytes {
    std::vector<std::uint8_t> owned;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};
SourceBytes sourceBytes(const ImageFileSource& source, const std::string& kind);

// The colour of code points (kind names the format in messages): FileError naming the
// code when Pellax cannot decode the transfer or the primaries are reserved.
CodedColour cicpColour(const std::string& kind, int primaries, int transfer, int matrix);
// The colour of an ICC profile for `channels` (1 or 3) colour samples; FileError when
// LittleCMS cannot use it.
CodedColour iccColour(const std::string& kind, const std::vector<std::uint8_t>& profile, int channels);

// Fills info's colour lines (encoding, transfer, primaries, bit depth), its white, its
// white luminance (HDR reference white for PQ and HLG) and its chromaticities flag.
void describeCodedColour(const CodedColour& colour, int bit_depth, ImageFileInfo& info);
// The matrix that takes the decoded values to XYZ.
RgbToXyzMatrix codedToXyz(const CodedColour& colour);

// Interleaved samples of `channels` per pixel: 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA.
// Integers run 0..max_code; floats are signals in [0, 1] (beyond for extended ranges).
struct CodedSamples {
    const std::uint16_t* integers = nullptr;
    const float* floats = nullptr;
    int channels = 3;
    std::size_t row_stride = 0;  // in samples
    int max_code = 65535;
};

// Decodes `rows` rows of samples into rows y0.. of `out` (the picture's width), and their
// alpha (straight, 0..1) into `alpha` when it is not null and the samples have it.
// Parallel; results do not depend on the number of threads.
class CodedDecoder {
public:
    CodedDecoder(const CodedColour& colour, int max_code);
    void decodeRows(const CodedSamples& samples, int y0, int rows, Image& out, std::vector<float>* alpha) const;
    // `count` pixels from `pixels` (of samples' channels, integers or floats) into dest and,
    // when not null, alpha. Thread-safe.
    void decodeRun(const CodedSamples& samples, const void* pixels, std::size_t count, Colour3f* dest,
                   float* alpha) const;

private:
    double valueOf(double signal) const;

    const CodedColour& colour_;
    std::vector<float> table_;  // code -> value (for HLG the scene light)
};

}  // namespace pellax

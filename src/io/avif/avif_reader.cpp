/*
 * Decodes an AVIF file from memory with libavif into float values, optional alpha and a file
 * description. parsed configures the decoder's threads, size limits and skipped metadata, then
 * parses the boxes and refuses a claimed size that is too large or zero. readAvifFileInfo stops
 * there and describes the file. readAvifFile goes on to decode the first image and checks its size
 * again. It then converts YUV to RGB in strips of STRIP_ROWS rows that run in parallel and hands
 * each strip's samples to CodedDecoder. The colour description is read once before decoding and
 * feeds the description, the XYZ matrix and the decoder.
 */
#include "io/avif/avif_reader.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include <avif/avif.h>

#include "core/image_size_limits.h"
#include "io/coded_picture.h"
#include "util/file_error.h"

namespace pellax {

namespace {

// Rows converted from YUV at a time, and the rows above and below each strip converted
// with it so that chroma upsampling sees the same neighbours as over the whole picture.
constexpr int STRIP_ROWS = 64;
constexpr int STRIP_MARGIN = 4;

struct DecoderDeleter {
    // Lets Decoder free the libavif decoder with avifDecoderDestroy when it goes out of scope,
    // including when an exception is thrown.
    void operator()(avifDecoder* d) const { avifDecoderDestroy(d); }
};
using Decoder = std::unique_ptr<avifDecoder, DecoderDeleter>;

// `d` may be null; the decoder's diagnostic text is appended only when it is not empty.
std::string failure(avifResult result, const avifDecoder* d) {
    std::string text = avifResultToString(result);
    if (d && d->diag.error[0])
        text += std::string(": ") + d->diag.error;
    return "the AVIF file cannot be read: " + text;
}

// A decoder that has read the file's boxes and checked the picture's claimed size.
Decoder parsed(const SourceBytes& bytes) {
    Decoder d(avifDecoderCreate());
    if (!d)
        throw std::bad_alloc();
    // hardware_concurrency may return 0, so at least one thread is asked for.
    d->maxThreads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    d->imageSizeLimit = static_cast<std::uint32_t>(MAX_IMAGE_PIXELS);
    d->imageDimensionLimit = static_cast<std::uint32_t>(MAX_IMAGE_SIDE);
    d->ignoreExif = AVIF_TRUE;
    d->ignoreXMP = AVIF_TRUE;
    const avifResult io = avifDecoderSetIOMemory(d.get(), bytes.data, bytes.size);
    if (io != AVIF_RESULT_OK)
        throw FileError(failure(io, d.get()));
    const avifResult result = avifDecoderParse(d.get());
    if (result != AVIF_RESULT_OK)
        throw FileError(failure(result, d.get()));
    const avifImage* image = d->image;
    // The claimed size is checked from the boxes alone, before any pixel is decoded.
    if (!imageSizeAllowed(image->width, image->height))
        throw FileError("the AVIF file cannot be read: " + imageTooLargeText(image->width, image->height));
    if (image->width == 0 || image->height == 0)
        throw FileError("the AVIF file holds an empty picture");
    return d;
}

CodedColour colourOf(const avifImage* image) {
    // An ICC profile takes precedence over the CICP code points; it is given one channel for a
    // YUV400 (grey) picture and three otherwise.
    if (image->icc.size > 0)
        return iccColour("AVIF", std::vector<std::uint8_t>(image->icc.data, image->icc.data + image->icc.size),
                         image->yuvFormat == AVIF_PIXEL_FORMAT_YUV400 ? 1 : 3);
    return cicpColour("AVIF", image->colorPrimaries, image->transferCharacteristics, image->matrixCoefficients);
}

ImageFileInfo describe(const avifDecoder* d, const CodedColour& colour) {
    const avifImage* image = d->image;
    ImageFileInfo info;
    info.kind = ImageFileKind::Avif;
    info.width = static_cast<int>(image->width);
    info.height = static_cast<int>(image->height);
    const bool grey = image->yuvFormat == AVIF_PIXEL_FORMAT_YUV400;
    // For example, "R, G, B, A" for colour with alpha, or "Y" for grey without it.
    info.channels = std::string(grey ? "Y" : "R, G, B") + (d->alphaPresent ? ", A" : "");
    info.channel_type = std::to_string(image->depth) + "-bit integer";
    info.compression = std::string("AV1 ") + avifPixelFormatToString(image->yuvFormat);
    describeCodedColour(colour, static_cast<int>(image->depth), info);
    if (d->imageCount > 1)
        info.notes.push_back("the file holds " + std::to_string(d->imageCount) + " frames: the first is read");
    info.notes.push_back("a gain map, if the file has one, is not read (libavif " + std::string(avifVersion()) +
                         " does not give gain maps)");
    return info;
}

}  // namespace

StoredImage readAvifFile(const ImageFileSource& source, const ImageLoadOptions& options) {
    const SourceBytes bytes = sourceBytes(source, "AVIF");
    Decoder d = parsed(bytes);
    const CodedColour colour = colourOf(d->image);
    // Only the first image is decoded; describe notes when the file holds more.
    const avifResult result = avifDecoderNextImage(d.get());
    if (result != AVIF_RESULT_OK)
        throw FileError(failure(result, d.get()));
    const avifImage* image = d->image;
    // The decoded image's size is checked again, since the decoded frame is what gets allocated.
    if (!imageSizeAllowed(image->width, image->height) || image->width == 0 || image->height == 0)
        throw FileError("the AVIF file cannot be read: " + imageTooLargeText(image->width, image->height));

    StoredImage stored;
    stored.info = describe(d.get(), colour);
    stored.info.width = static_cast<int>(image->width);
    stored.info.height = static_cast<int>(image->height);
    stored.to_xyz = codedToXyz(colour);
    stored.values = Image(stored.info.width, stored.info.height);
    // Alpha is kept only when the options ask for it and the image has an alpha plane; it starts
    // fully opaque at 1.
    const bool with_alpha = options.alpha && image->alphaPlane != nullptr;
    if (with_alpha)
        stored.alpha.assign(stored.values.numPixels(), 1.0f);

    // 10 and 12 bits stay at their depth in 16-bit samples; 8 bits are widened.
    const int depth = image->depth > 8 ? static_cast<int>(image->depth) : 16;
    // The largest code is 65535 for widened 8-bit input, and 1023 or 4095 for 10 or 12 bits.
    const CodedDecoder decoder(colour, (1 << depth) - 1);
    const bool subsampled = image->yuvFormat == AVIF_PIXEL_FORMAT_YUV420;
    const int height = static_cast<int>(image->height);
    // This is a rounded-up division: a height of 130 gives 3 strips.
    const int strips = (height + STRIP_ROWS - 1) / STRIP_ROWS;
    // Strips convert on their own threads (libavif converts YUV on one); a failure is
    // kept and thrown once all have ended.
    std::atomic<int> failed_result{AVIF_RESULT_OK};
#pragma omp parallel for schedule(dynamic)
    for (int strip = 0; strip < strips; ++strip) {
        const int y0 = strip * STRIP_ROWS;
        const int y1 = std::min(height, y0 + STRIP_ROWS);
        int top = std::max(0, y0 - STRIP_MARGIN);
        if (subsampled)
            top &= ~1;
        const int bottom = std::min(height, y1 + STRIP_MARGIN);
        // Zeroed: avifImageSetViewRect frees what the view owned before.
        avifImage view{};
        const avifCropRect rect = {0, static_cast<std::uint32_t>(top), image->width,
                                   static_cast<std::uint32_t>(bottom - top)};
        // The view covers the full width for rows top to bottom; a failure here skips the
        // conversion below.
        avifResult converted = avifImageSetViewRect(&view, image, &rect);
        avifRGBImage rgb{};
        avifRGBImageSetDefaults(&rgb, &view);
        rgb.depth = static_cast<std::uint32_t>(depth);
        rgb.format = with_alpha ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
        if (converted == AVIF_RESULT_OK) {
            avifRGBImageAllocatePixels(&rgb);
            converted = avifImageYUVToRGB(&view, &rgb);
        }
        if (converted == AVIF_RESULT_OK) {
            CodedSamples samples;
            samples.channels = with_alpha ? 4 : 3;
            // The depth is always above 8 here, so libavif stores 16-bit samples and the stride is
            // counted in them.
            samples.row_stride = rgb.rowBytes / sizeof(std::uint16_t);
            samples.max_code = (1 << depth) - 1;
            // This skips the y0 - top margin rows, for example 4 when top is 60, so decoding
            // starts at y0.
            samples.integers = reinterpret_cast<const std::uint16_t*>(rgb.pixels) +
                               static_cast<std::size_t>(y0 - top) * samples.row_stride;
            // Only rows y0 to y1 are written, so the margins are discarded and strips never write
            // the same rows.
            decoder.decodeRows(samples, y0, y1 - y0, stored.values, with_alpha ? &stored.alpha : nullptr);
        } else {
            // Atomic because strips run concurrently; only one failure code is kept.
            failed_result = converted;
        }
        // The pixels are freed for every strip, whether or not its conversion succeeded.
        avifRGBImageFreePixels(&rgb);
    }
    if (failed_result != AVIF_RESULT_OK)
        throw FileError(failure(static_cast<avifResult>(failed_result.load()), nullptr));
    return stored;
}

ImageFileInfo readAvifFileInfo(const ImageFileSource& source) {
    const SourceBytes bytes = sourceBytes(source, "AVIF");
    Decoder d = parsed(bytes);
    // Nothing beyond the boxes is decoded; this produces the same description readAvifFile starts
    // from.
    return describe(d.get(), colourOf(d->image));
}

}  // namespace pellax

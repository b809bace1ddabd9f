/*
 * Reads the primary picture of a HEIF file through libheif. open parses the boxes from bytes it
 * keeps alive, refuses oversized, empty or unsupported-depth pictures, and settles the colour
 * description from an ICC profile or nclx code points. describe turns the opened state into an
 * ImageFileInfo, with notes for extra top-level and auxiliary pictures. readHeifFile decodes to
 * interleaved RGB or RGBA, checks the decoded size against the header, and passes the samples to
 * CodedDecoder, widening 8-bit samples to 16-bit strips first.
 */
#include "io/heif/heif_reader.h"

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <libheif/heif.h>

#include "core/image_size_limits.h"
#include "io/coded_picture.h"
#include "util/file_error.h"

namespace pellax {

namespace {

// A null libheif message falls back to fixed text, so the FileError always says something.
FileError failure(const heif_error& error) {
    return FileError(std::string("the HEIF file cannot be read: ") + (error.message ? error.message : "libheif fails"));
}

void check(const heif_error& error) {
    if (error.code != heif_error_Ok)
        throw failure(error);
}

// Members are destroyed in reverse order: the handle is released, then the context is freed, then
// the bytes go. Reordering the fields could free bytes or the context while libheif still refers
// to them.
struct Opened {
    SourceBytes bytes;  // libheif reads them in place: they outlive its context
    std::unique_ptr<heif_context, void (*)(heif_context*)> context{nullptr, heif_context_free};
    std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handle{nullptr, heif_image_handle_release};
    int width = 0;
    int height = 0;
    int bits = 8;
    bool alpha = false;
    CodedColour colour;
};

// An embedded ICC profile (rICC or prof) wins over nclx code points. A file with neither gets
// fixed CICP code points.
CodedColour colourOf(const heif_image_handle* handle) {
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    if (type == heif_color_profile_type_rICC || type == heif_color_profile_type_prof) {
        std::vector<std::uint8_t> profile(heif_image_handle_get_raw_color_profile_size(handle));
        check(heif_image_handle_get_raw_color_profile(handle, profile.data()));
        return iccColour("HEIF", profile, 3);
    }
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code == heif_error_Ok && nclx) {
        // The nclx struct is freed exactly once: in the catch when cicpColour throws, or after the
        // lambda when it returns.
        const CodedColour colour = [&] {
            try {
                return cicpColour("HEIF", nclx->color_primaries, nclx->transfer_characteristics,
                                  nclx->matrix_coefficients);
            } catch (...) {
                heif_nclx_color_profile_free(nclx);
                throw;
            }
        }();
        heif_nclx_color_profile_free(nclx);
        return colour;
    }
    return cicpColour("HEIF", 2, 2, 2);
}

// The file's boxes read, and the primary picture's claimed size checked.
Opened open(const ImageFileSource& source) {
    Opened opened;
    opened.context.reset(heif_context_alloc());
    if (!opened.context)
        throw std::bad_alloc();
    // The limit is set before the file is parsed, so libheif itself refuses oversized pictures
    // during the read.
    heif_context_set_maximum_image_size_limit(opened.context.get(), static_cast<int>(MAX_IMAGE_SIDE));
    // Phones' pictures are grids of tiles, decoded side by side.
    heif_context_set_max_decoding_threads(opened.context.get(),
                                          static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    // The bytes go into opened before the no-copy read, because the context keeps pointing into
    // them.
    opened.bytes = sourceBytes(source, "HEIF");
    check(heif_context_read_from_memory_without_copy(opened.context.get(), opened.bytes.data, opened.bytes.size,
                                                     nullptr));
    heif_image_handle* handle = nullptr;
    check(heif_context_get_primary_image_handle(opened.context.get(), &handle));
    opened.handle.reset(handle);
    opened.width = heif_image_handle_get_width(handle);
    opened.height = heif_image_handle_get_height(handle);
    // The claimed size is checked before any decode, so a huge header never costs a large
    // allocation.
    if (!imageSizeAllowed(opened.width, opened.height))
        throw FileError("the HEIF file cannot be read: " + imageTooLargeText(opened.width, opened.height));
    if (opened.width <= 0 || opened.height <= 0)
        throw FileError("the HEIF file holds an empty picture");
    opened.bits = heif_image_handle_get_luma_bits_per_pixel(handle);
    // Depths outside 8 to 16 are refused with the number itself, for example "have 7 bits per
    // sample".
    if (opened.bits < 8 || opened.bits > 16)
        throw FileError("the HEIF file's pictures have " + std::to_string(opened.bits) + " bits per sample");
    opened.alpha = heif_image_handle_has_alpha_channel(handle) != 0;
    opened.colour = colourOf(handle);
    return opened;
}

ImageFileInfo describe(const Opened& opened) {
    ImageFileInfo info;
    info.kind = ImageFileKind::Heif;
    info.width = opened.width;
    info.height = opened.height;
    info.channels = opened.alpha ? "R, G, B, A" : "R, G, B";
    info.channel_type = std::to_string(opened.bits) + "-bit integer";
    const heif_image_handle* handle = opened.handle.get();
    info.compression = "HEIF";
    describeCodedColour(opened.colour, opened.bits, info);
    const int pictures = heif_context_get_number_of_top_level_images(opened.context.get());
    if (pictures > 1)
        info.notes.push_back("the file holds " + std::to_string(pictures) + " pictures: the primary one is read");
    // Alpha and depth pictures are left out of the list, so only the remaining auxiliaries (a gain
    // map, for one) become notes.
    const int aux_filter = LIBHEIF_AUX_IMAGE_FILTER_OMIT_ALPHA | LIBHEIF_AUX_IMAGE_FILTER_OMIT_DEPTH;
    const int auxiliary = heif_image_handle_get_number_of_auxiliary_images(handle, aux_filter);
    // A negative count from libheif gives an empty vector rather than a huge one.
    std::vector<heif_item_id> ids(static_cast<std::size_t>(std::max(auxiliary, 0)));
    heif_image_handle_get_list_of_auxiliary_image_IDs(handle, aux_filter, ids.data(), auxiliary);
    for (const heif_item_id id : ids) {
        heif_image_handle* aux = nullptr;
        // An auxiliary whose handle cannot be fetched gets no note.
        if (heif_image_handle_get_auxiliary_image_handle(handle, id, &aux).code != heif_error_Ok)
            continue;
        const char* type = nullptr;
        std::string name = "of unknown type";
        // The types string is freed only when it was returned. Otherwise the name stays "of
        // unknown type".
        if (heif_image_handle_get_auxiliary_type(aux, &type).code == heif_error_Ok && type) {
            name = std::string("'") + type + "'";
            heif_image_handle_free_auxiliary_types(aux, &type);
        }
        heif_image_handle_release(aux);
        // Any auxiliary type containing "gainmap" is called a gain map.
        const bool gain_map = name.find("gainmap") != std::string::npos;
        info.notes.push_back(std::string(gain_map ? "a gain map" : "an auxiliary picture") + " " + name +
                             " is not read (libheif " + heif_get_version() + " does not apply gain maps)");
    }
    return info;
}

}  // namespace

StoredImage readHeifFile(const ImageFileSource& source, const ImageLoadOptions& options) {
    const Opened opened = open(source);
    // Alpha is decoded and stored only when the options ask for it and the file has it.
    const bool with_alpha = options.alpha && opened.alpha;
    const bool deep = opened.bits > 8;
    // Deeper than 8 bits means 16-bit little-endian samples. For example, 10-bit with alpha gives
    // RRGGBBAA_LE, and 8-bit without alpha gives plain RGB.
    const heif_chroma chroma =
        deep ? (with_alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
             : (with_alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image* decoded = nullptr;
    check(heif_decode_image(opened.handle.get(), &decoded, heif_colorspace_RGB, chroma, nullptr));
    std::unique_ptr<heif_image, void (*)(const heif_image*)> image(decoded, heif_image_release);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(decoded, heif_channel_interleaved);
    const int height = heif_image_get_height(decoded, heif_channel_interleaved);
    // A missing plane, or a decode whose size differs from the header's, is refused. Otherwise row
    // loops sized from the header could run past the plane.
    if (!plane || width != opened.width || height != opened.height)
        throw FileError("the HEIF file cannot be read: its picture does not decode to its stated size");

    StoredImage stored;
    stored.info = describe(opened);
    stored.to_xyz = codedToXyz(opened.colour);
    stored.values = Image(width, height);
    if (with_alpha)
        stored.alpha.assign(stored.values.numPixels(), 1.0f);
    const int channels = with_alpha ? 4 : 3;
    CodedSamples samples;
    samples.channels = channels;
    if (deep) {
        const int range = heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved);
        // The decoded plane's bit range sets the largest code when it is 9 to 16, otherwise the
        // header's depth does. For example, a range of 10 gives max_code 1023.
        samples.max_code = (1 << (range > 8 && range <= 16 ? range : opened.bits)) - 1;
        samples.integers = reinterpret_cast<const std::uint16_t*>(plane);
        // libheif's stride is in bytes, while CodedSamples counts 16-bit samples, so it is halved.
        samples.row_stride = static_cast<std::size_t>(stride) / sizeof(std::uint16_t);
        const CodedDecoder decoder(opened.colour, samples.max_code);
        decoder.decodeRows(samples, 0, height, stored.values, with_alpha ? &stored.alpha : nullptr);
    } else {
        // 8-bit samples widened a strip at a time.
        samples.max_code = 255;
        const CodedDecoder decoder(opened.colour, 255);
        // Only one strip of widened samples exists at a time. For example, a height of 600 gives
        // strips of 256, 256 and 88 rows, all in the one reused buffer.
        constexpr int STRIP = 256;
        std::vector<std::uint16_t> wide;
        for (int y0 = 0; y0 < height; y0 += STRIP) {
            const int rows = std::min(STRIP, height - y0);
            const std::size_t row_samples = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
            wide.resize(row_samples * static_cast<std::size_t>(rows));
            for (int r = 0; r < rows; ++r) {
                // Source rows are stepped by stride, which may include padding, and copied
                // tightly, so row_stride is row_samples.
                const std::uint8_t* from = plane + static_cast<std::size_t>(y0 + r) * static_cast<std::size_t>(stride);
                std::copy(from, from + row_samples, wide.begin() + static_cast<std::ptrdiff_t>(r * row_samples));
            }
            samples.integers = wide.data();
            samples.row_stride = row_samples;
            decoder.decodeRows(samples, y0, rows, stored.values, with_alpha ? &stored.alpha : nullptr);
        }
    }
    return stored;
}

// Parses the boxes and describes them without decoding any pixels.
ImageFileInfo readHeifFileInfo(const ImageFileSource& source) {
    return describe(open(source));
}

}  // namespace pellax

/*
 * Decodes a JPEG XL file through libjxl into stored values, together with the header description.
 * JxlDecoding owns the decoder and its thread runner, is given the whole file at once and turns
 * libjxl's error statuses into FileErrors. readJxlFile steps through the events in order: basic
 * info, then colour, then the output buffer request, where it sets up an Output whose callback
 * writePixels receives runs of pixels from the decoder's threads, and finally the first full
 * frame. readJxlFileInfo stops once the colour is known, and both count an animation's frames with
 * a second, frame-only pass.
 */
#include "io/jxl/jxl_reader.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

#include "core/image_size_limits.h"
#include "io/coded_picture.h"
#include "util/file_error.h"
#include "util/number_text.h"

namespace pellax {

namespace {

// Deleters that let unique_ptr destroy the decoder and the runner with libjxl's own functions.
struct DecoderDeleter {
    void operator()(JxlDecoder* d) const { JxlDecoderDestroy(d); }
};
struct RunnerDeleter {
    void operator()(void* r) const { JxlThreadParallelRunnerDestroy(r); }
};

// Every message this reader throws starts with this prefix.
FileError failure(const std::string& what) {
    return FileError("the JPEG XL file cannot be read: " + what);
}

// P3 primaries are named DCI-P3 only with the DCI white; any other white gives Display P3.
// Primaries other than sRGB, 2100 and P3 are called "custom".
std::string primariesName(const JxlColorEncoding& e) {
    switch (e.primaries) {
    case JXL_PRIMARIES_SRGB:
        return "BT.709";
    case JXL_PRIMARIES_2100:
        return "BT.2020";
    case JXL_PRIMARIES_P3:
        return e.white_point == JXL_WHITE_POINT_DCI ? "DCI-P3" : "Display P3";
    default:
        return "custom";
    }
}

// The file's colour from its colour encoding: its own primaries and white, as numbers.
CodedColour encodedColour(const JxlColorEncoding& e) {
    // XYB and unknown spaces give no primaries and transfer to convert from, so they are refused
    // here rather than decoded wrongly.
    if (e.color_space == JXL_COLOR_SPACE_XYB || e.color_space == JXL_COLOR_SPACE_UNKNOWN)
        throw failure("its pixels come in no colour space Pellax can place");
    CodedColour colour;
    colour.cicp_matrix = 0;
    colour.cicp_transfer = static_cast<int>(e.transfer_function);
    if (e.transfer_function == JXL_TRANSFER_FUNCTION_GAMMA) {
        // The stored gamma is the encoding's exponent.
        if (!(e.gamma > 0.0 && e.gamma <= 1.0))
            throw failure("its gamma of " + std::to_string(e.gamma) + " is not one Pellax decodes");
        // The decoding exponent is the inverse of the stored value: a stored gamma of 0.4545 gives
        // an exponent of about 2.2. The check above keeps the division away from zero and from
        // negative values.
        colour.exponent = 1.0 / e.gamma;
    } else {
        const std::optional<CodedTransfer> transfer = transferOfCicp(static_cast<int>(e.transfer_function));
        // libjxl's transfer codes are numbered as CICP's, so the CICP table maps them; the unknown
        // code is refused explicitly as well.
        if (!transfer || e.transfer_function == JXL_TRANSFER_FUNCTION_UNKNOWN)
            throw failure("its transfer function (code " + std::to_string(e.transfer_function) +
                          ") is not one Pellax decodes (it decodes linear, sRGB, BT.709, gamma, PQ, HLG)");
        colour.transfer = *transfer;
    }
    RgbPrimaries p;
    p.red = {e.primaries_red_xy[0], e.primaries_red_xy[1]};
    p.green = {e.primaries_green_xy[0], e.primaries_green_xy[1]};
    p.blue = {e.primaries_blue_xy[0], e.primaries_blue_xy[1]};
    p.white = {e.white_point_xy[0], e.white_point_xy[1]};
    // A grey picture takes the Rec. 709 primaries but keeps the white its encoding states.
    if (e.color_space == JXL_COLOR_SPACE_GRAY)
        p = {REC709_PRIMARIES.red, REC709_PRIMARIES.green, REC709_PRIMARIES.blue, p.white};
    colour.primaries.primaries = p;
    colour.primaries.name = "custom";
    colour.cicp_primaries = static_cast<int>(e.primaries);
    return colour;
}

// What the headers say, and the colour the decoded pixels are in.
struct JxlHeader {
    JxlBasicInfo basic{};
    CodedColour colour;
    std::string primaries_name;
    std::string transfer_name;
    bool encoded = false;  // a colour encoding rather than an ICC profile
};

class JxlDecoding {
public:
    // The whole file is set as input and then closed, so the decoder never legitimately waits for
    // more bytes. That is why next() can treat a need for more input as truncation.
    explicit JxlDecoding(const SourceBytes& bytes, int events)
        : decoder_(JxlDecoderCreate(nullptr)),
          runner_(JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads())) {
        // A failure to create the decoder or the runner is treated as being out of memory.
        if (!decoder_ || !runner_)
            throw std::bad_alloc();
        if (JxlDecoderSetParallelRunner(decoder_.get(), JxlThreadParallelRunner, runner_.get()) != JXL_DEC_SUCCESS ||
            JxlDecoderSubscribeEvents(decoder_.get(), events) != JXL_DEC_SUCCESS ||
            JxlDecoderSetInput(decoder_.get(), bytes.data, bytes.size) != JXL_DEC_SUCCESS)
            throw failure("libjxl does not start");
        JxlDecoderCloseInput(decoder_.get());
    }

    JxlDecoderStatus next() {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder_.get());
        if (status == JXL_DEC_ERROR)
            throw failure("its data is damaged");
        if (status == JXL_DEC_NEED_MORE_INPUT)
            throw failure("it is truncated");
        return status;
    }

    JxlDecoder* get() { return decoder_.get(); }

    // Reads the basic info and the colour of the decoded pixels (at their events).
    void readBasicInfo(JxlHeader& header) {
        if (JxlDecoderGetBasicInfo(decoder_.get(), &header.basic) != JXL_DEC_SUCCESS)
            throw failure("its header is damaged");
        const JxlBasicInfo& b = header.basic;
        // The claimed size is checked here, before anything is allocated for it.
        if (!imageSizeAllowed(b.xsize, b.ysize))
            throw failure(imageTooLargeText(b.xsize, b.ysize));
        // Only grey (1) or RGB (3) colour channels are accepted.
        if (b.num_color_channels != 1 && b.num_color_channels != 3)
            throw failure("it has " + std::to_string(b.num_color_channels) + " colour channels");
    }

    void readColour(JxlHeader& header) {
        JxlColorEncoding encoding;
        // The encoded description is tried first. When the file holds only an ICC profile this
        // call fails, and the profile is read instead, leaving header.encoded false.
        if (JxlDecoderGetColorAsEncodedProfile(decoder_.get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &encoding) ==
            JXL_DEC_SUCCESS) {
            header.colour = encodedColour(encoding);
            header.encoded = true;
            header.primaries_name = primariesName(encoding);
            // A gamma transfer is named by its decoding exponent, 1 / gamma, rather than by the
            // stored value.
            header.transfer_name = encoding.transfer_function == JXL_TRANSFER_FUNCTION_GAMMA
                                       ? "gamma " + toString(1.0 / encoding.gamma, 2)
                                       : codedTransferName(header.colour.transfer);
            return;
        }
        std::size_t size = 0;
        if (JxlDecoderGetICCProfileSize(decoder_.get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) !=
            JXL_DEC_SUCCESS)
            throw failure("it names no colour space");
        std::vector<std::uint8_t> profile(size);
        if (JxlDecoderGetColorAsICCProfile(decoder_.get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA, profile.data(),
                                           size) != JXL_DEC_SUCCESS)
            throw failure("its ICC profile cannot be read");
        // On the ICC path, iccColour derives the colour and its names, given the channel count so
        // that a grey profile can be handled.
        header.colour = iccColour("JPEG XL", profile, static_cast<int>(header.basic.num_color_channels));
    }

private:
    std::unique_ptr<JxlDecoder, DecoderDeleter> decoder_;
    std::unique_ptr<void, RunnerDeleter> runner_;
};

// The frames an animation shows, from their headers.
int countFrames(const SourceBytes& bytes) {
    // This pass subscribes only to frame events, so it walks the frame headers without decoding
    // any pixels.
    JxlDecoding decoding(bytes, JXL_DEC_FRAME);
    int frames = 0;
    // The loop runs until SUCCESS, counting one FRAME event per frame.
    for (JxlDecoderStatus status = decoding.next(); status != JXL_DEC_SUCCESS; status = decoding.next()) {
        if (status == JXL_DEC_FRAME)
            ++frames;
    }
    return frames;
}

ImageFileInfo describe(const JxlHeader& header, int frames) {
    const JxlBasicInfo& b = header.basic;
    ImageFileInfo info;
    info.kind = ImageFileKind::JpegXl;
    info.width = static_cast<int>(b.xsize);
    info.height = static_cast<int>(b.ysize);
    // For example, grey with alpha gives "Y, A" and RGB without alpha gives "R, G, B".
    info.channels = std::string(b.num_color_channels == 1 ? "Y" : "R, G, B") + (b.alpha_bits ? ", A" : "");
    // Any exponent bits mean float samples, so 16 bits with exponent bits read "16-bit float".
    info.channel_type = b.exponent_bits_per_sample ? std::to_string(b.bits_per_sample) + "-bit float"
                                                   : std::to_string(b.bits_per_sample) + "-bit integer";
    info.compression = b.uses_original_profile ? "JPEG XL (lossless or original colour)" : "JPEG XL (XYB)";
    describeCodedColour(header.colour, static_cast<int>(b.bits_per_sample), info);
    // These assignments come after describeCodedColour, so for a colour encoding its own names are
    // the ones that stand in the info.
    if (header.encoded) {
        info.colour_encoding = "JPEG XL colour encoding";
        info.primaries = header.primaries_name;
        info.transfer = header.transfer_name;
    }
    if (frames > 1)
        info.notes.push_back("the file is an animation of " + std::to_string(frames) + " frames: the first is read");
    return info;
}

// Where the decoder's pixels go, from its threads.
// The picture is allocated when the first pixels come, not when the header asks for it: a
// header that claims a large picture over data the file does not hold is refused before.
// The first call allocates; a failure to is kept for the reader to throw.
struct Output {
    const CodedDecoder* decoder = nullptr;
    CodedSamples samples;
    StoredImage* stored = nullptr;
    int width = 0;
    int height = 0;
    bool with_alpha = false;
    std::once_flag allocated;
    std::atomic<bool> out_of_memory{false};
    Image* values = nullptr;
    std::vector<float>* alpha = nullptr;

    // Decoder threads may call this at the same moment. The once_flag lets exactly one of them
    // allocate while the others wait, and later calls return at once.
    void allocate() {
        std::call_once(allocated, [this] {
            try {
                stored->values = Image(width, height);
                if (with_alpha)
                    stored->alpha.assign(stored->values.numPixels(), 1.0f);
                values = &stored->values;
                alpha = with_alpha ? &stored->alpha : nullptr;
            } catch (const std::bad_alloc&) {
                // The failure cannot be thrown across libjxl's threads, so it is only recorded
                // here. The reader checks the flag at the full-image event.
                out_of_memory = true;
            }
        });
    }
};

void writePixels(void* opaque, std::size_t x, std::size_t y, std::size_t count, const void* pixels) {
    Output& out = *static_cast<Output*>(opaque);
    // When allocation failed, values stays null and every run is dropped.
    out.allocate();
    if (!out.values)
        return;
    // The index of the run's first pixel: row y times the width, plus x. A run of count pixels
    // continues along that row.
    const std::size_t at = y * static_cast<std::size_t>(out.values->getWidth()) + x;
    // Each call works on a local copy, so no decoder thread writes to the shared out.samples.
    CodedSamples samples = out.samples;
    // A non-null integers field only marks integer samples; for each run it is replaced by that
    // run's own pixels.
    samples.integers = samples.integers ? static_cast<const std::uint16_t*>(pixels) : nullptr;
    out.decoder->decodeRun(samples, pixels, count, out.values->data() + at,
                           out.alpha ? out.alpha->data() + at : nullptr);
}

}  // namespace

StoredImage readJxlFile(const ImageFileSource& source, const ImageLoadOptions& options) {
    const SourceBytes bytes = sourceBytes(source, "JPEG XL");
    // The three events are handled in the order libjxl delivers them: basic info, then colour
    // encoding, then the full image.
    JxlDecoding decoding(bytes, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE);
    JxlHeader header;
    StoredImage stored;
    std::unique_ptr<CodedDecoder> decoder;
    Output output;
    for (;;) {
        const JxlDecoderStatus status = decoding.next();
        if (status == JXL_DEC_BASIC_INFO) {
            decoding.readBasicInfo(header);
        } else if (status == JXL_DEC_COLOR_ENCODING) {
            decoding.readColour(header);
        } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            const JxlBasicInfo& b = header.basic;
            // Alpha is requested only when the options ask for it and the file has alpha bits.
            const bool with_alpha = options.alpha && b.alpha_bits > 0;
            // Integers of up to 16 bits, such as 8- or 12-bit ones, arrive as UINT16. Deeper
            // integer or float samples are requested as float.
            const bool integer = b.exponent_bits_per_sample == 0 && b.bits_per_sample <= 16;
            // One sample per colour channel, plus one for alpha when it is kept, in native byte
            // order with no row alignment.
            const JxlPixelFormat format = {b.num_color_channels + (with_alpha ? 1u : 0u),
                                           integer ? JXL_TYPE_UINT16 : JXL_TYPE_FLOAT, JXL_NATIVE_ENDIAN, 0};
            stored.to_xyz = codedToXyz(header.colour);
            output.stored = &stored;
            output.width = static_cast<int>(b.xsize);
            output.height = static_cast<int>(b.ysize);
            output.with_alpha = with_alpha;
            output.samples.channels = static_cast<int>(format.num_channels);
            output.samples.max_code = 65535;
            // Only a non-null marker meaning "integer samples": writePixels swaps it for each
            // run's pixels. The pointer is never read as samples.
            output.samples.integers = integer ? reinterpret_cast<const std::uint16_t*>(&output) : nullptr;
            // The decoder is given 65535, the UINT16 full scale, for integer samples and 0 for
            // float samples. It must outlive the decoding because the callback uses it.
            decoder = std::make_unique<CodedDecoder>(header.colour, integer ? 65535 : 0);
            output.decoder = decoder.get();
            if (JxlDecoderSetImageOutCallback(decoding.get(), &format, writePixels, &output) != JXL_DEC_SUCCESS)
                throw failure("libjxl does not give its pixels");
        } else if (status == JXL_DEC_FULL_IMAGE) {
            // Calling allocate here covers a picture for which no callback ran, and it brings the
            // out-of-memory flag set on the decoder's threads back to this thread.
            output.allocate();
            if (output.out_of_memory)
                throw std::bad_alloc();
            // Only the first frame is decoded; the later frames of an animation are counted but
            // not read.
            break;  // the first frame
        } else if (status == JXL_DEC_SUCCESS) {
            // Reaching SUCCESS before any full image means the file holds no frame.
            throw failure("it holds no picture");
        }
    }
    stored.info = describe(header, header.basic.have_animation ? countFrames(bytes) : 1);
    return stored;
}

ImageFileInfo readJxlFileInfo(const ImageFileSource& source) {
    const SourceBytes bytes = sourceBytes(source, "JPEG XL");
    JxlDecoding decoding(bytes, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING);
    JxlHeader header;
    // The loop stops as soon as the colour is read. A file that ends first leaves the header at
    // its defaults, which describe still uses.
    for (JxlDecoderStatus status = decoding.next(); status != JXL_DEC_SUCCESS; status = decoding.next()) {
        if (status == JXL_DEC_BASIC_INFO) {
            decoding.readBasicInfo(header);
        } else if (status == JXL_DEC_COLOR_ENCODING) {
            decoding.readColour(header);
            break;
        }
    }
    // An animation is decoded again from the start by countFrames, so the info can report its
    // number of frames.
    return describe(header, header.basic.have_animation ? countFrames(bytes) : 1);
}

}  // namespace pellax

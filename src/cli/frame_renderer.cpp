#include "cli/frame_renderer.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "cli/console.h"
#include "cli/histogram_json.h"
#include "cli/settings_options.h"
#include "image/atomic_file.h"
#include "image/display_image16.h"
#include "image/file_error.h"
#include "image/number_text.h"
#include "image/omi_file.h"
#include "image/rgb16_image.h"
#include "image/rgb_image.h"
#include "image/task_progress.h"
#include "pipeline/look.h"

namespace pellax {

bool describeOutput(const std::string& path, int bit_depth, FrameOutput& output, std::string& error) {
    const std::optional<PictureFormat> format = pictureFormatOf(path);
    if (!format) {
        error = "cannot tell the picture format of '" + path + "': the output name must end in .png, .jpg or .jpeg";
        return false;
    }
    if (bit_depth == 16 && *format != PictureFormat::Png) {
        error = "a bit depth of 16 is for PNG pictures only ('" + path + "')";
        return false;
    }
    output.path = path;
    output.format = *format;
    output.bit_depth = bit_depth;
    return true;
}

FrameRenderer::FrameRenderer(const SettingsOptions& options, Console& console, Display display)
    : options_(options), console_(console), display_(display) {}

bool FrameRenderer::runPass(const ProcessingSettings& settings, std::vector<std::string>& lines) {
    TaskProgress progress;
    std::mutex lines_lock;
    const LogSink log = [&](const std::string& line) {
        if (display_.log_lines) {
            console_.logLine(line);
        } else {
            std::lock_guard<std::mutex> lock(lines_lock);
            lines.push_back(line);
        }
    };

    std::mutex mutex;
    std::condition_variable finished_changed;
    bool finished = false;
    bool ok = false;
    std::thread worker([&] {
        bool result = false;
        try {
            result = session_.runPass(settings, progress, log);
        } catch (const std::exception& e) {
            // The pass reports its own failures; this only guards the thread.
            log(std::string("Processing failed: ") + e.what());
        }
        std::lock_guard<std::mutex> lock(mutex);
        ok = result;
        finished = true;
        finished_changed.notify_one();
    });

    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!finished_changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return finished; })) {
            if (!display_.progress)
                continue;
            const TaskProgress::Snapshot snapshot = progress.getProgress();
            if (snapshot.message.empty())
                console_.clearProgress();
            else
                console_.showProgress(snapshot.message + ": " + toString(snapshot.percent) + "%");
        }
    }
    worker.join();
    if (display_.progress)
        console_.clearProgress();
    return ok;
}

FrameResult FrameRenderer::render(const std::string& input, const FrameOutput& output) {
    using Status = FrameResult::Status;
    // Claim the outputs before the (possibly long) pass, so that an unwritable path fails at
    // once; nothing appears under their names until everything has been written.
    std::unique_ptr<AtomicFile> picture_file;
    std::unique_ptr<AtomicFile> histogram_file;
    try {
        picture_file = std::make_unique<AtomicFile>(output.path);
        if (!output.histogram_path.empty())
            histogram_file = std::make_unique<AtomicFile>(output.histogram_path);
    } catch (const FileError& e) {
        return {Status::OutputFailed, e.what()};
    }

    ProcessingSettings settings;
    try {
        Image source;
        OmiFile header;
        header.read(source, input);
        settings = options_.settings();
        settings.supersample_factor = static_cast<int>(header.supersample_factor);
        session_.setSource(std::move(source));
    } catch (const FileError& e) {
        return {Status::InputFailed, loadErrorText(input, e.what())};
    } catch (const std::bad_alloc&) {
        return {Status::InputFailed, loadErrorText(input, "not enough memory")};
    }
    settings.tonemap_only = false;
    settings.histogram_bins = output.histogram_bins;

    std::vector<std::string> pass_lines;
    if (!runPass(settings, pass_lines)) {
        std::string reason;
        for (const std::string& line : pass_lines)
            reason += (reason.empty() ? "" : "; ") + line;
        return {Status::InputFailed, reason};  // empty when the pass has said why itself
    }
    const Image display = session_.takeResult();
    if (display.numPixels() == 0)
        return {Status::InputFailed, "Error: '" + input + "' has no pixels at output resolution; nothing to write"};

    try {
        const PictureMetadata metadata = lookMetadata(settings, input);
        std::vector<unsigned char> encoded;
        if (output.bit_depth == 16) {
            Rgb16Image picture;
            toDisplayImage16(display, picture);
            encoded = encodePng16(picture, metadata);
        } else {
            RgbImage picture;
            display.toDisplayImage(picture, 1.0f);
            encoded = encodePicture(picture, output.format, metadata);
        }
        picture_file->write(encoded.data(), encoded.size());
        if (histogram_file) {
            const std::string json = histogramToJson(session_.histogram());
            histogram_file->write(json.data(), json.size());
        }
        picture_file->commit();
        if (histogram_file)
            histogram_file->commit();
    } catch (const FileError& e) {
        return {Status::OutputFailed, e.what()};
    } catch (const std::bad_alloc&) {
        return {Status::InputFailed, "Error: not enough memory to write '" + output.path + "'"};
    }
    return {};
}

}  // namespace pellax

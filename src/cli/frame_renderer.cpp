#include "cli/frame_renderer.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/console.h"
#include "cli/histogram_json.h"
#include "cli/interrupt.h"
#include "cli/settings_options.h"
#include "core/thread_budget.h"
#include "display/false_colour.h"
#include "pipeline/look.h"
#include "pipeline/picture_output.h"
#include "pipeline/source_file.h"
#include "util/atomic_file.h"
#include "util/file_error.h"
#include "util/number_text.h"
#include "util/printable_text.h"
#include "util/task_progress.h"

namespace pellax {

namespace {

// A failed pass's log lines, as one message.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "; ") + line;
    return text;
}

// Creates the folders above `path` that do not exist yet. Throws FileError naming why one
// cannot be made (a read-only folder above it, say), which the write would only report as
// "No such file or directory".
void makeFoldersFor(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    if (folder.empty() || std::filesystem::is_directory(folder, error))
        return;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw FileError(
            "Cannot write '" + path + "': " + error.message() + " (making the folder '" + folder.string() + "')",
            error.value());
}

}  // namespace

bool describeOutput(const std::string& path, int bit_depth, FrameOutput& output, std::string& error) {
    const std::optional<PictureFormat> format = pictureFormatOf(path);
    if (!format) {
        error = "cannot tell the picture format of '" + printableName(path) +
                "': the output name must end in .png, .jpg or .jpeg (the picture), or .exr (the scene-linear result)";
        return false;
    }
    if (bit_depth == 16 && *format != PictureFormat::Png) {
        error = "a bit depth of 16 is for PNG pictures only ('" + printableName(path) + "')";
        return false;
    }
    output.path = path;
    output.format = *format;
    output.bit_depth = bit_depth;
    return true;
}

std::string falseColourProblem(const FrameOutput& output) {
    if (output.false_colour && (output.format == PictureFormat::Exr || !output.histogram_path.empty()))
        return "--false-colour makes a picture (.png, .jpg) and no histogram";
    return "";
}

std::string overwrittenInputProblem(const FrameOutput& output, const SourceFiles& sources) {
    for (const std::string* written : {&output.path, &output.histogram_path}) {
        if (written->empty())
            continue;
        if (const std::string* source = sources.namedBy(*written))
            return replacesSourceText(*written, *source);
    }
    return "";
}

FrameRenderer::FrameRenderer(const SettingsOptions& options, Console& console, Display display)
    : options_(options), console_(console), display_(display) {}

FrameRenderer::PassEnd FrameRenderer::runPass(const PassRequest& request, std::vector<std::string>& lines,
                                              bool scene_linear) {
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

    // The pass runs on this thread, whose OpenMP team render() has started; the watcher
    // thread only polls the signals and draws the progress.
    std::mutex mutex;
    std::condition_variable finished_changed;
    bool finished = false;
    const auto watch = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        while (!finished_changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return finished; })) {
            if (stopRequested())
                progress.requestCancel();
            if (!display_.progress)
                continue;
            const TaskProgress::Snapshot snapshot = progress.getProgress();
            if (snapshot.message.empty())
                console_.clearProgress();
            else
                console_.showProgress(snapshot.message + ": " + toString(snapshot.percent) + "%");
        }
    };
    std::optional<std::thread> watcher;
    try {
        watcher.emplace(watch);
    } catch (const std::system_error&) {
        // No thread to spare (a limited address space): the pass runs unwatched, and only a
        // second signal stops it.
    }
    PassEnd end = PassEnd::Failed;
    try {
        const bool ran = scene_linear ? session_.runSceneLinearPass(request, progress, log)
                                      : session_.runPass(request, progress, log);
        end = ran ? PassEnd::Done : PassEnd::Failed;
    } catch (const PassCancelled&) {
        end = PassEnd::Cancelled;
    } catch (const std::exception& e) {
        // The pass reports its own failures; this only keeps the watcher from being left.
        log(std::string("Processing failed: ") + e.what());
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    finished_changed.notify_one();
    if (watcher)
        watcher->join();
    if (display_.progress)
        console_.clearProgress();
    return end;
}

FrameResult FrameRenderer::render(const std::string& input, const FrameOutput& output) {
    using Status = FrameResult::Status;
    // Reading, the pass and the encoding all run on this thread, in the budget's team.
    startThreadTeam();
    // The input is read first, so that a bad input is reported as such whatever the output.
    PassRequest request;
    ProcessingSettings& settings = request.settings;
    Image false_colour;
    try {
        SourceOptions options;
        options.layer = output.layer;
        options.colour = options_.settings().colour;
        options.supersample_factor = output.supersample_factor;
        Source loaded = loadSource(input, options, session_.colourManagement());
        // The file's kind brings its own default white point; a look or an option overrides it.
        settings = options_.settingsFor({loaded.info.default_white_x, loaded.info.default_white_y});
        request.supersample_factor = loaded.supersample_factor;
        if (output.false_colour) {
            false_colour =
                falseColourOfSource(std::move(loaded.source), request.supersample_factor, loaded.info.white_luminance);
        } else {
            session_.setSource(std::move(loaded.source));
        }
    } catch (const SourceError& e) {
        return {Status::InputFailed, e.what()};
    }
    // An unwritable output fails before the (possibly long) pass. Nothing is created yet: the
    // temporary files appear only when the picture is ready to be written, so an interrupted
    // pass leaves nothing behind.
    try {
        // A missing folder is made, as an output pattern's folders are.
        makeFoldersFor(output.path);
        AtomicFile::checkWritable(output.path);
        if (!output.histogram_path.empty())
            AtomicFile::checkWritable(output.histogram_path);
    } catch (const FileError& e) {
        return {Status::OutputFailed, e.what(), e.error()};
    }
    const auto no_pixels = [&] {
        return FrameResult{Status::InputFailed,
                           "Error: '" + input + "' has no pixels at output resolution; nothing to write"};
    };
    if (output.false_colour) {
        if (false_colour.numPixels() == 0)
            return no_pixels();
        try {
            writeResult(output.path, false_colour, ResultValues::GammaEncoded, {output.format, output.bit_depth},
                        sourceMetadata(input));
        } catch (const FileError& e) {
            return {Status::OutputFailed, e.what(), e.error()};
        }
        return {};
    }
    request.histogram_bins = output.histogram_bins;
    const PictureMetadata metadata = lookMetadata(settings, input, output.layer);

    const PictureKind kind{output.format, output.bit_depth};
    request.values = resultValuesFor(kind);
    const bool scene_linear = request.values == ResultValues::SceneLinear;
    std::vector<std::string> pass_lines;
    switch (runPass(request, pass_lines, scene_linear)) {
    case PassEnd::Done:
        break;
    case PassEnd::Failed:
        return {Status::InputFailed, joinLines(pass_lines)};  // empty when the pass has said why itself
    case PassEnd::Cancelled:
        return {Status::Cancelled, interruptedMessage()};
    }
    const Image result = session_.takeResult();
    if (!scene_linear && result.numPixels() == 0)
        return no_pixels();

    try {
        writeResult(output.path, result, session_.resultValues(), kind, metadata);
        if (!output.histogram_path.empty() && !scene_linear) {
            const std::string json = histogramToJson(session_.histogram());
            writeFileAtomically(output.histogram_path, std::vector<unsigned char>(json.begin(), json.end()));
        }
    } catch (const FileError& e) {
        return {Status::OutputFailed, e.what(), e.error()};
    } catch (const std::bad_alloc&) {
        return {Status::InputFailed, "Error: not enough memory to write '" + output.path + "'"};
    }
    return {};
}

}  // namespace pellax

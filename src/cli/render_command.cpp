#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "cli/commands.h"
#include "cli/histogram_json.h"
#include "image/atomic_file.h"
#include "image/picture_writers.h"
#include "image/histogram.h"
#include "image/image.h"
#include "image/number_text.h"
#include "image/omi_file.h"
#include "image/rgb_image.h"
#include "image/task_progress.h"
#include "pipeline/processing_session.h"

namespace pellax {

namespace {

// stderr shared by the pass's log lines (from the worker thread) and the progress line
// (from the main thread, on a terminal only): a log line first wipes the progress line.
class Console {
public:
    void logLine(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        wipeProgress();
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }
    void showProgress(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (progress_shown_ && text == shown_text_)
            return;
        std::fprintf(stderr, "\r%s\033[K", text.c_str());
        std::fflush(stderr);
        progress_shown_ = true;
        shown_text_ = text;
    }
    void clearProgress() {
        std::lock_guard<std::mutex> lock(mutex_);
        wipeProgress();
        std::fflush(stderr);
    }

private:
    void wipeProgress() {
        if (progress_shown_)
            std::fprintf(stderr, "\r\033[K");
        progress_shown_ = false;
    }

    std::mutex mutex_;
    bool progress_shown_ = false;
    std::string shown_text_;
};

// Runs the pass on its own thread, as the viewer does, while this thread shows the progress
// of its long stages when stderr is a terminal.
bool runPassWithProgress(const ProcessingSettings& settings, ProcessingSession& session, Console& console) {
    TaskProgress progress;
    const LogSink log = [&console](const std::string& line) { console.logLine(line); };

    std::mutex mutex;
    std::condition_variable finished_changed;
    bool finished = false;
    bool ok = false;
    std::thread worker([&] {
        bool result = false;
        try {
            result = session.runPass(settings, progress, log);
        } catch (const std::exception& e) {
            // The pass reports its own failures; this only guards the thread.
            log(std::string("Processing failed: ") + e.what());
        }
        std::lock_guard<std::mutex> lock(mutex);
        ok = result;
        finished = true;
        finished_changed.notify_one();
    });

    const bool show_progress = isatty(STDERR_FILENO) != 0;
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!finished_changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return finished; })) {
            if (!show_progress)
                continue;
            const TaskProgress::Snapshot snapshot = progress.getProgress();
            if (snapshot.message.empty())
                console.clearProgress();
            else
                console.showProgress(snapshot.message + ": " + toString(snapshot.percent) + "%");
        }
    }
    worker.join();
    console.clearProgress();
    return ok;
}

}  // namespace

int runRender(const RenderRequest& request) {
    const std::optional<PictureFormat> format = pictureFormatOf(request.output);
    if (!format) {
        std::cerr << "Error: cannot tell the picture format of '" << request.output
                  << "': the output name must end in .png, .jpg or .jpeg\n";
        return EXIT_USAGE;
    }

    // Claim the outputs before the (possibly long) pass, so that an unwritable path fails at
    // once; nothing appears under their names until everything has been written.
    std::unique_ptr<AtomicFile> picture_file;
    std::unique_ptr<AtomicFile> histogram_file;
    try {
        picture_file = std::make_unique<AtomicFile>(request.output);
        if (!request.histogram_path.empty())
            histogram_file = std::make_unique<AtomicFile>(request.histogram_path);
    } catch (const FileError& e) {
        std::cerr << "Error: " << e.what() << "\n";
        return EXIT_USAGE;
    }

    // One pass: the file is read into the session's one image-sized buffer and processed there.
    ProcessingSession session(ProcessingSession::Mode::SinglePass);
    ProcessingSettings settings = request.settings;
    try {
        Image source;
        OmiFile header;
        header.read(source, request.input);
        settings.supersample_factor = static_cast<int>(header.supersample_factor);
        session.setSource(std::move(source));
    } catch (const OmiFileError& e) {
        std::cerr << loadErrorText(request.input, e.what()) << "\n";
        return EXIT_FAILED;
    } catch (const std::bad_alloc&) {
        std::cerr << loadErrorText(request.input, "not enough memory") << "\n";
        return EXIT_FAILED;
    }
    settings.tonemap_only = false;

    Console console;
    if (!runPassWithProgress(settings, session, console))
        return EXIT_FAILED;  // the pass has said why
    const Image display = session.takeResult();

    if (display.numPixels() == 0) {
        std::cerr << "Error: '" << request.input << "' has no pixels at output resolution; nothing to write\n";
        return EXIT_FAILED;
    }

    try {
        RgbImage picture;
        display.toDisplayImage(picture, 1.0f);
        std::vector<unsigned char> encoded;
        try {
            encoded = encodePicture(picture, *format);
        } catch (const FileError& e) {
            std::cerr << "Error: cannot write '" << request.output << "': " << e.what() << "\n";
            return EXIT_USAGE;
        }
        picture_file->write(encoded.data(), encoded.size());
        if (histogram_file) {
            const std::string json = histogramToJson(session.histogram());
            histogram_file->write(json.data(), json.size());
        }
        picture_file->commit();
        if (histogram_file)
            histogram_file->commit();
    } catch (const FileError& e) {
        std::cerr << "Error: " << e.what() << "\n";
        return EXIT_USAGE;
    } catch (const std::bad_alloc&) {
        std::cerr << "Error: not enough memory to write '" << request.output << "'\n";
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

}  // namespace pellax

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/batch_inputs.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/frame_renderer.h"
#include "cli/interrupt.h"
#include "cli/settings_options.h"
#include "core/image_size_limits.h"
#include "core/thread_budget.h"
#include "util/atomic_file.h"
#include "util/number_text.h"
#include "util/printable_text.h"

extern char** environ;

namespace pellax {

namespace {

// What `pellax-cli batch` was asked to do.
struct BatchRequest {
    // Files, folders (every image file in them) and frame patterns ("shot_####.omi", the run
    // of '#' standing for a zero-padded frame number).
    std::vector<std::string> inputs;
    // "A-B": the frame numbers of the patterns. Without it a pattern takes the files that
    // match it.
    std::string frames;
    // The output of each input: "{stem}" is the input's name without its extension, "{name}"
    // the whole name, "{frame}" its frame number (as written in the input's name); the
    // extension picks the format.
    std::string output_pattern;
    int bit_depth = 8;
    // Samples per output pixel along each axis; 0 takes each file's own.
    int supersample_factor = 0;
    // Frames rendered at the same time (each with its own share of the cores).
    int jobs = 1;
    // Leave inputs whose output exists alone: resumes an interrupted batch.
    bool skip_existing = false;
    // "" (everything), "K/N" (every N-th input from the K-th, of the sorted inputs), or
    // "slurm" (K and N from the job array's environment).
    std::string shard;
    // Every output the luminance heat map of its input instead of the processed picture.
    bool false_colour = false;
};

std::string clockText(double seconds) {
    const long long total = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    return text;
}

// Whether a failed write says that no later one can succeed either.
bool diskIsFull(const FrameResult& result) {
    return result.status == FrameResult::Status::OutputFailed && (result.error == ENOSPC || result.error == EDQUOT);
}

// How the batch is going; shared by the workers.
class BatchProgress {
public:
    BatchProgress(Console& console, std::size_t total, bool terminal)
        : console_(console), total_(total), terminal_(terminal), start_(std::chrono::steady_clock::now()) {
        draw();
    }

    void finished(const std::string& input, const std::string& output, const FrameResult& result, double seconds) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++done_;
        const std::string counter = "[" + std::to_string(done_) + "/" + std::to_string(total_) + "] ";
        if (result.status == FrameResult::Status::Cancelled) {
            --done_;  // not done: the summary counts it with the rest
        } else if (result.status == FrameResult::Status::Ok) {
            ++written_;
            if (!terminal_)
                console_.logLine(counter + input + " -> " + output + " (" + toString(seconds, 2) + " s)");
        } else {
            ++failed_;
            console_.logLine(counter + "FAILED " + input + (result.message.empty() ? "" : ": " + result.message));
        }
        draw();
    }

    void skipped(const std::string& input, const std::string& output) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++done_;
        ++skipped_;
        if (!terminal_)
            console_.logLine("[" + std::to_string(done_) + "/" + std::to_string(total_) + "] " + input + " -> " +
                             output + " exists, skipped");
        draw();
    }

    int failedCount() const { return failed_; }

    // `why_stopped`: empty when every input had its turn, else why the rest was left.
    void summary(const std::string& why_stopped) {
        if (terminal_)
            console_.clearProgress();
        const double seconds = elapsed();
        std::string text = std::to_string(total_) + (total_ == 1 ? " input: " : " inputs: ") +
                           std::to_string(written_) + " written, " + std::to_string(failed_) + " failed, " +
                           std::to_string(skipped_) + " skipped";
        if (!why_stopped.empty())
            text += ", " + std::to_string(total_ - done_) + " not done (" + why_stopped + ")";
        text += " in " + toString(seconds, 1) + " s";
        console_.logLine(text);
    }

private:
    double elapsed() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

    // On a terminal, one line: a bar, files done of total, the rate and the time left.
    void draw() {
        if (!terminal_)
            return;
        constexpr std::size_t WIDTH = 30;
        const std::size_t filled = total_ ? done_ * WIDTH / total_ : WIDTH;
        std::string text = "[" + std::string(filled, '#') + std::string(WIDTH - filled, '-') + "] " +
                           std::to_string(done_) + "/" + std::to_string(total_);
        const double seconds = elapsed();
        const std::size_t rendered = done_ - skipped_;
        if (rendered > 0 && seconds > 0.0) {
            const double rate = static_cast<double>(rendered) / seconds;
            text += "  " + toString(rate, 2) + " files/s  " + clockText(static_cast<double>(total_ - done_) / rate) +
                    " left";
        }
        console_.showProgress(text);
    }

    std::mutex mutex_;
    Console& console_;
    const std::size_t total_;
    const bool terminal_;
    const std::chrono::steady_clock::time_point start_;
    std::size_t done_ = 0;
    int written_ = 0;
    int failed_ = 0;
    int skipped_ = 0;
};

// Runs the batch. Exit status 0 when every input was written or skipped, 1 when any failed,
// 2 for bad options, 130 when interrupted.
int runBatch(const BatchRequest& request, SettingsOptions& options,
             const std::map<std::string, std::string>& environment) {
    if (!options.complete())
        return options.configUnreadable() ? EXIT_FAILED : EXIT_USAGE;
    struct Job {
        BatchInput input;
        FrameOutput output;
    };
    std::vector<Job> jobs;
    try {
        if (request.jobs < 1)
            throw BatchUsageError("--jobs must be at least 1");
        const Shard shard = parseShard(request.shard, environment);
        std::vector<std::string> notes;
        const std::vector<BatchInput> inputs = expandBatchInputs(request.inputs, request.frames, notes);
        for (const std::string& note : notes)
            std::cerr << "Note: " << printableText(note) << "\n";
        std::vector<std::string> input_paths;
        for (const BatchInput& input : inputs)
            input_paths.push_back(input.path);
        const SourceFiles sources(input_paths);
        std::set<std::string> outputs;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            Job job{inputs[i], {}};
            std::string error;
            if (!describeOutput(batchOutputPath(request.output_pattern, inputs[i]), request.bit_depth, job.output,
                                error))
                throw BatchUsageError(error);
            job.output.supersample_factor = request.supersample_factor;
            job.output.layer = options.layer();
            job.output.false_colour = request.false_colour;
            if (const std::string problem = falseColourProblem(job.output); !problem.empty())
                throw BatchUsageError(problem);
            // Outputs are checked over all inputs, so every shard refuses the same bad pattern.
            if (!outputs.insert(job.output.path).second)
                throw BatchUsageError("two inputs would both write '" + job.output.path +
                                      "'; use {stem}, {name} or {frame} in the output pattern");
            if (const std::string problem = overwrittenInputProblem(job.output, sources); !problem.empty())
                throw BatchUsageError(problem);
            if (shard.takes(i))
                jobs.push_back(std::move(job));
        }
    } catch (const BatchUsageError& e) {
        std::cerr << "Error: " << printableText(e.what()) << "\n";
        return EXIT_USAGE;
    }

    // Stop on Ctrl-C or a scheduler's SIGTERM: the passes under way are cancelled, the frames
    // being written are finished (every write is atomic anyway) and the rest is left for
    // --skip-existing.
    stopOnSignals();

    Console console;
    const bool terminal = Console::isTerminal();
    BatchProgress progress(console, jobs.size(), terminal);

    const int workers = std::max(1, std::min(request.jobs, static_cast<int>(jobs.size())));
    // The jobs share the thread budget, OpenEXR's pool included.
    setThreadBudget(std::max(1, threadBudget() / workers));
    std::atomic<std::size_t> next{0};
    std::atomic<bool> disk_full{false};
    auto work = [&] {
        FrameRenderer renderer(options, console, {false, false});
        for (;;) {
            if (stopRequested() || disk_full.load())
                return;
            const std::size_t i = next.fetch_add(1);
            if (i >= jobs.size())
                return;
            const Job& job = jobs[i];
            // A killed earlier run may have left its temporary file here; a live writer's
            // file stays.
            AtomicFile::removeStaleTemporaries(job.output.path);
            std::error_code error;
            if (request.skip_existing && std::filesystem::exists(job.output.path, error)) {
                progress.skipped(job.input.path, job.output.path);
                continue;
            }
            const auto start = std::chrono::steady_clock::now();
            const FrameResult result = renderer.render(job.input.path, job.output);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            progress.finished(job.input.path, job.output.path, result, seconds);
            // On a full disk every later frame would be rendered only to fail its write.
            if (diskIsFull(result))
                disk_full.store(true);
        }
    };
    std::vector<std::thread> pool;
    for (int w = 1; w < workers; ++w) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // no thread to spare (a limited address space): fewer jobs at once
        }
    }
    work();
    for (std::thread& thread : pool)
        thread.join();

    const bool interrupted = stopRequested();
    progress.summary(interrupted ? "interrupted" : disk_full.load() ? "no space left on the disk" : "");
    if (interrupted)
        return EXIT_INTERRUPTED;
    return progress.failedCount() > 0 ? EXIT_FAILED : EXIT_OK;
}

std::map<std::string, std::string> environmentMap() {
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos)
            environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    return environment;
}

}  // namespace

Command addBatchCommand(CLI::App& app) {
    struct State {
        BatchRequest request;
        SettingsOptions settings;
    };
    auto command = std::make_shared<State>();
    BatchRequest& request = command->request;
    CLI::App* batch =
        app.add_subcommand("batch", "Render many files with one look: every input to one output named by a pattern");
    batch
        ->add_option("inputs", request.inputs,
                     "Input files, folders (every HDR image in them), or frame patterns such as 'shot_####.exr'")
        ->required();
    batch
        ->add_option("-o,--output", request.output_pattern,
                     "Output pattern: {stem} is the input's name without extension, {name} its whole name, "
                     "{frame} its frame number; the extension (.png, .jpg) picks the format")
        ->required();
    batch->add_option("--frames", request.frames,
                      "Frame numbers FIRST-LAST for the inputs' frame patterns (without it, the files that match)");
    batch->add_option("--bit-depth", request.bit_depth, BIT_DEPTH_HELP)
        ->check(oneOf({"8", "16"}))
        ->capture_default_str();
    batch
        ->add_option("--jobs", request.jobs,
                     "Frames rendered at the same time, each with its share of the cores. Every job holds a frame "
                     "in memory; 1 renders one at a time with every core")
        ->check(within(1, 256))
        ->capture_default_str();
    batch->add_option("--supersample-factor", request.supersample_factor, SUPERSAMPLE_HELP)
        ->check(within(1, MAX_SUPERSAMPLE_FACTOR));
    batch->add_flag("--skip-existing", request.skip_existing,
                    "Leave inputs whose output exists alone (resumes an interrupted batch)");
    batch->add_option("--shard", request.shard,
                      "Render only share K of N of the sorted inputs (every N-th from the K-th, K counted from 0), "
                      "or 'slurm' to take K and N from a Slurm job array");
    batch->add_flag("--false-colour", request.false_colour, FALSE_COLOUR_HELP);
    command->settings.addTo(*batch);
    return {batch, [command] {
                return runBatch(command->request, command->settings, environmentMap());
            }};
}

}  // namespace pellax

#include "cli/batch_command.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/frame_renderer.h"
#include "cli/interrupt.h"
#include "cli/settings_options.h"
#include "core/thread_budget.h"
#include "io/image_file_kind.h"
#include "util/atomic_file.h"
#include "util/number_text.h"
#include "util/printable_text.h"

namespace pellax {

namespace {

// A problem with the request itself: the batch does not start (exit status 2).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct BatchInput {
    std::string path;
    std::string frame;  // as written in the name, "" when it has none
};

bool isDirectory(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

std::string nameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// The folder part of `path` with its last slash, so that folder + name is the path again.
std::string folderOf(const std::string& path) {
    return path.substr(0, path.size() - nameOf(path).size());
}

std::string stemOf(const std::string& path) {
    const std::string name = nameOf(path);
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        throw UsageError("cannot list the folder '" + folder + "': " + std::strerror(errno));
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// The image files a batch takes from a folder: those of a kind Pellax reads, by their name.
bool hasImageExtension(const std::string& name) {
    return imageFileKindOfName(name).has_value();
}

// The last run of digits in a file's stem: its frame number as written.
std::string frameInName(const std::string& path) {
    const std::string stem = stemOf(path);
    std::size_t end = stem.size();
    while (end > 0 && !std::isdigit(static_cast<unsigned char>(stem[end - 1])))
        --end;
    std::size_t begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(stem[begin - 1])))
        --begin;
    return stem.substr(begin, end - begin);
}

struct FrameRange {
    long long first = 0;
    long long last = -1;
};

// "FIRST-LAST", or one frame number.
FrameRange parseFrames(const std::string& text) {
    FrameRange range;
    char dash = 0;
    char trailing = 0;
    const int fields = std::sscanf(text.c_str(), "%lld%c%lld%c", &range.first, &dash, &range.last, &trailing);
    if (fields == 1 && text.find_first_not_of("0123456789") == std::string::npos)
        range.last = range.first;
    else if (fields != 3 || dash != '-')
        range.last = -1;
    if (range.first < 0 || range.last < range.first)
        throw UsageError(
            "--frames takes a range FIRST-LAST of frame numbers, such as 1-240, or one frame number (not '" + text +
            "')");
    return range;
}

// "shot_####.omi": the text before and after the run of '#', and the run's length.
struct FramePattern {
    std::string before;
    std::string after;
    std::size_t digits = 0;
};

bool parsePattern(const std::string& path, FramePattern& pattern) {
    const std::size_t first = path.find('#');
    if (first == std::string::npos)
        return false;
    std::size_t last = first;
    while (last < path.size() && path[last] == '#')
        ++last;
    if (path.find('#', last) != std::string::npos)
        throw UsageError("the frame pattern '" + path + "' has more than one run of '#'");
    pattern.before = path.substr(0, first);
    pattern.after = path.substr(last);
    pattern.digits = last - first;
    return true;
}

void addPatternFrames(const FramePattern& pattern, const std::string& frames, std::vector<BatchInput>& inputs) {
    if (!frames.empty()) {
        const FrameRange range = parseFrames(frames);
        for (long long frame = range.first; frame <= range.last; ++frame) {
            std::string number = std::to_string(frame);
            if (number.size() < pattern.digits)
                number.insert(0, pattern.digits - number.size(), '0');
            inputs.push_back({pattern.before + number + pattern.after, number});
        }
        return;
    }
    // Without a range: the files that match, with at least as many digits as the pattern.
    const std::string folder = folderOf(pattern.before);
    if (pattern.after.find('/') != std::string::npos)
        throw UsageError("a frame pattern's '#' must be in the file name ('" + pattern.before + "#" + pattern.after +
                         "')");
    const std::string prefix = nameOf(pattern.before);
    for (const std::string& name : namesIn(folder)) {
        if (name.size() < prefix.size() + pattern.digits + pattern.after.size() ||
            name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - pattern.after.size(), pattern.after.size(), pattern.after) != 0)
            continue;
        const std::string number = name.substr(prefix.size(), name.size() - prefix.size() - pattern.after.size());
        if (std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c); }))
            inputs.push_back({folder + name, number});
    }
}

// Every input of the request, sorted by path (so that shards partition them the same way
// in every call) and without repeats. `notes` gets a line for each folder whose subfolders
// are left out.
std::vector<BatchInput> expandInputs(const BatchRequest& request, std::vector<std::string>& notes) {
    std::vector<BatchInput> inputs;
    bool any_pattern = false;
    for (const std::string& input : request.inputs) {
        FramePattern pattern;
        if (parsePattern(input, pattern)) {
            any_pattern = true;
            const std::size_t before = inputs.size();
            addPatternFrames(pattern, request.frames, inputs);
            if (inputs.size() == before)
                throw UsageError("no file matches the frame pattern '" + input + "'");
        } else if (isDirectory(input)) {
            const std::string folder = input.back() == '/' ? input : input + "/";
            int subfolders = 0;
            for (const std::string& name : namesIn(folder)) {
                if (isDirectory(folder + name))
                    ++subfolders;
                else if (hasImageExtension(name))
                    inputs.push_back({folder + name, frameInName(name)});
            }
            if (subfolders > 0)
                notes.push_back("skipping " + std::to_string(subfolders) +
                                (subfolders == 1 ? " subfolder" : " subfolders") + " of '" + input +
                                "' (a folder's own files are rendered, not those of its subfolders)");
        } else {
            // Also a file that does not exist: it is reported by name when its turn comes.
            inputs.push_back({input, frameInName(input)});
        }
    }
    if (!request.frames.empty() && !any_pattern)
        throw UsageError("--frames needs a frame pattern among the inputs, such as 'shot_####.omi'");
    std::sort(inputs.begin(), inputs.end(), [](const BatchInput& a, const BatchInput& b) { return a.path < b.path; });
    inputs.erase(std::unique(inputs.begin(), inputs.end(),
                             [](const BatchInput& a, const BatchInput& b) { return a.path == b.path; }),
                 inputs.end());
    if (inputs.empty())
        throw UsageError("no inputs: the folders hold no image files");
    return inputs;
}

struct Shard {
    long long index = 0;
    long long count = 1;
};

long long environmentNumber(const std::map<std::string, std::string>& environment, const std::string& name) {
    const auto found = environment.find(name);
    if (found == environment.end() || found->second.empty())
        throw UsageError("--shard slurm: " + name + " is not set; run it as a task of a Slurm job array");
    long long value = 0;
    char trailing = 0;
    if (std::sscanf(found->second.c_str(), "%lld%c", &value, &trailing) != 1)
        throw UsageError("--shard slurm: " + name + " is '" + found->second + "', not a number");
    return value;
}

Shard parseShard(const std::string& text, const std::map<std::string, std::string>& environment) {
    Shard shard;
    if (text.empty())
        return shard;
    if (text == "slurm") {
        const long long id = environmentNumber(environment, "SLURM_ARRAY_TASK_ID");
        const long long min = environmentNumber(environment, "SLURM_ARRAY_TASK_MIN");
        shard.count = environmentNumber(environment, "SLURM_ARRAY_TASK_COUNT");
        shard.index = id - min;
        // Shares are numbered by the place in the array: a step or a gap would drop some.
        const auto step = environment.find("SLURM_ARRAY_TASK_STEP");
        if (step != environment.end() && !step->second.empty() && step->second != "1")
            throw UsageError("--shard slurm: the job array has a step of " + step->second +
                             "; use consecutive indices (--array=0-N)");
        const auto max = environment.find("SLURM_ARRAY_TASK_MAX");
        if (max != environment.end() && !max->second.empty() &&
            environmentNumber(environment, "SLURM_ARRAY_TASK_MAX") - min + 1 != shard.count)
            throw UsageError("--shard slurm: the job array's indices have gaps; use consecutive ones (--array=0-N)");
    } else {
        char slash = 0;
        char trailing = 0;
        if (std::sscanf(text.c_str(), "%lld%c%lld%c", &shard.index, &slash, &shard.count, &trailing) != 3 ||
            slash != '/')
            throw UsageError("--shard takes K/N (share K of N, counted from 0) or 'slurm', not '" + text + "'");
    }
    if (shard.count < 1 || shard.index < 0 || shard.index >= shard.count)
        throw UsageError("--shard " + text + ": the share must be from 0 to N-1 of N >= 1 shares (here " +
                         std::to_string(shard.index) + " of " + std::to_string(shard.count) + ")");
    return shard;
}

std::string outputPathFor(const std::string& pattern, const BatchInput& input) {
    std::string path;
    for (std::size_t i = 0; i < pattern.size();) {
        const std::size_t open = pattern.find('{', i);
        if (open == std::string::npos) {
            path += pattern.substr(i);
            break;
        }
        path += pattern.substr(i, open - i);
        const std::size_t close = pattern.find('}', open);
        if (close == std::string::npos)
            throw UsageError("the output pattern '" + pattern + "' has an unclosed '{'");
        const std::string field = pattern.substr(open + 1, close - open - 1);
        if (field == "stem") {
            path += stemOf(input.path);
        } else if (field == "name") {
            path += nameOf(input.path);
        } else if (field == "frame") {
            if (input.frame.empty())
                throw UsageError("'" + input.path + "' has no frame number for {frame} in the output pattern");
            path += input.frame;
        } else {
            throw UsageError("the output pattern '" + pattern + "' has an unknown field {" + field +
                             "}; the fields are {stem}, {name} and {frame}");
        }
        i = close + 1;
    }
    return path;
}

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

}  // namespace

int runBatch(const BatchRequest& request, const SettingsOptions& options,
             const std::map<std::string, std::string>& environment) {
    struct Job {
        BatchInput input;
        FrameOutput output;
    };
    std::vector<Job> jobs;
    try {
        if (request.jobs < 1)
            throw UsageError("--jobs must be at least 1");
        const Shard shard = parseShard(request.shard, environment);
        std::vector<std::string> notes;
        const std::vector<BatchInput> inputs = expandInputs(request, notes);
        for (const std::string& note : notes)
            std::cerr << "Note: " << printableText(note) << "\n";
        std::set<std::string> outputs;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            Job job{inputs[i], {}};
            std::string error;
            if (!describeOutput(outputPathFor(request.output_pattern, inputs[i]), request.bit_depth, job.output, error))
                throw UsageError(error);
            job.output.supersample_factor = request.supersample_factor;
            job.output.layer = request.layer;
            job.output.false_colour = request.false_colour;
            if (const std::string problem = falseColourProblem(job.output); !problem.empty())
                throw UsageError(problem);
            // Outputs are checked over all inputs, so every shard refuses the same bad pattern.
            if (!outputs.insert(job.output.path).second)
                throw UsageError("two inputs would both write '" + job.output.path +
                                 "'; use {stem}, {name} or {frame} in the output pattern");
            if (static_cast<long long>(i) % shard.count == shard.index)
                jobs.push_back(std::move(job));
        }
    } catch (const UsageError& e) {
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
            if (request.skip_existing && exists(job.output.path)) {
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

}  // namespace pellax

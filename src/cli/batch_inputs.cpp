/*
 * Turns the names a batch was given into one sorted list of BatchInput without repeats, picks one
 * machine's share of it and names each input's output. expandBatchInputs sends each name to
 * addPatternFrames (a run of '#'), to addFolderFiles (a folder), or takes it as a file. Both
 * helpers list folders through entriesOf and put lines about left-out entries into the caller's
 * notes. parseShard reads K/N, or reads a Slurm job array's variables from the given environment
 * map, and batchOutputPath fills the output pattern's fields from an input's path and frame.
 * Problems with the request are thrown as BatchUsageError.
 */
#include "cli/batch_inputs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "io/image_file_kind.h"

namespace pellax {

namespace fs = std::filesystem;

namespace {

std::string nameOf(const std::string& path) {
    return fs::path(path).filename().string();
}

std::string stemOf(const std::string& path) {
    return fs::path(path).stem().string();
}

// The image files a batch takes from a folder: those of a kind Pellax reads, by their name.
bool hasImageName(const std::string& name) {
    return imageFileKindOfName(name).has_value();
}

// An entry of a folder, told by its status (a link by what it names) without opening it.
struct FolderEntry {
    enum class Kind { File, Folder, Other };
    std::string name;
    // Stays Other when the entry's status cannot be read or names neither a folder nor a regular
    // file, such as a FIFO or a link to nothing.
    Kind kind = Kind::Other;
};

std::vector<FolderEntry> entriesOf(const fs::path& folder) {
    std::vector<FolderEntry> entries;
    std::error_code error;
    // An empty folder, as from a pattern with no folder part such as "shot_####.omi", lists the
    // current directory.
    fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, error);
    // Incrementing with an error code ends the loop at the first failure instead of throwing. The
    // failure is then reported below, and the entries gathered so far are dropped.
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        FolderEntry entry{it->path().filename().string()};
        std::error_code status_error;
        // status() follows a link, so a link to a folder counts as a folder. status_error is not
        // checked, because an entry whose status fails simply stays Other.
        const fs::file_status status = it->status(status_error);
        if (fs::is_directory(status))
            entry.kind = FolderEntry::Kind::Folder;
        else if (fs::is_regular_file(status))
            entry.kind = FolderEntry::Kind::File;
        entries.push_back(std::move(entry));
    }
    if (error)
        throw BatchUsageError("cannot list the folder '" + folder.string() + "': " + error.message());
    // Sorting by name makes the result independent of the order in which the filesystem lists
    // entries.
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

std::string notRegularNote(const fs::path& path) {
    return "skipping '" + path.string() + "': it is not a regular file";
}

// The last run of digits in a file's stem: its frame number as written.
std::string frameInName(const std::string& path) {
    // Example: stem "a12b7c": end skips 'c' and stops after '7', begin steps back over '7', giving
    // "7". A stem with no digits gives "".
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
    // last < first by default, so a range that is never filled in fails the check in parseFrames.
    long long last = -1;
};

// "FIRST-LAST", or one frame number.
FrameRange parseFrames(const std::string& text) {
    FrameRange range;
    char dash = 0;
    char trailing = 0;
    // "1-240" fills 3 fields with dash '-'. "5" fills 1 and is all digits, so it is the range 5-5.
    // "5x", "1-240x" and "-3" fill 2, 4 and 1 fields (the last not all digits) and end with last =
    // -1, which throws below.
    const int fields = std::sscanf(text.c_str(), "%lld%c%lld%c", &range.first, &dash, &range.last, &trailing);
    if (fields == 1 && text.find_first_not_of("0123456789") == std::string::npos)
        range.last = range.first;
    else if (fields != 3 || dash != '-')
        range.last = -1;
    if (range.first < 0 || range.last < range.first)
        throw BatchUsageError(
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

// Example: "shots/a_####.omi" gives before "shots/a_", after ".omi", digits 4. The whole path is
// searched, so a '#' in a folder name counts too.
bool parsePattern(const std::string& path, FramePattern& pattern) {
    const std::size_t first = path.find('#');
    if (first == std::string::npos)
        return false;
    std::size_t last = first;
    while (last < path.size() && path[last] == '#')
        ++last;
    if (path.find('#', last) != std::string::npos)
        throw BatchUsageError("the frame pattern '" + path + "' has more than one run of '#'");
    pattern.before = path.substr(0, first);
    pattern.after = path.substr(last);
    pattern.digits = last - first;
    return true;
}

void addPatternFrames(const FramePattern& pattern, const std::string& frames, std::vector<BatchInput>& inputs,
                      std::vector<std::string>& notes) {
    if (!frames.empty()) {
        const FrameRange range = parseFrames(frames);
        for (long long frame = range.first; frame <= range.last; ++frame) {
            std::string number = std::to_string(frame);
            // Numbers shorter than the run are zero-padded, and longer ones are kept whole: digits
            // 4 turns frame 7 into "0007" and keeps 12345 as "12345". Whether the file exists is
            // not checked here.
            if (number.size() < pattern.digits)
                number.insert(0, pattern.digits - number.size(), '0');
            inputs.push_back({pattern.before + number + pattern.after, number});
        }
        return;
    }
    // Without a range: the files that match, with at least as many digits as the pattern.
    if (pattern.after.find('/') != std::string::npos)
        throw BatchUsageError("a frame pattern's '#' must be in the file name ('" + pattern.before + "#" +
                              pattern.after + "')");
    // The pattern's folder as written, so that folder + name is the path as the user spells it.
    const std::string prefix = nameOf(pattern.before);
    const std::string folder = pattern.before.substr(0, pattern.before.size() - prefix.size());
    for (const FolderEntry& entry : entriesOf(folder)) {
        const std::string& name = entry.name;
        // The middle must be at least pattern.digits long. With prefix "shot_", after ".omi" and 4
        // digits, "shot_42.omi" (11 characters, fewer than 13) is skipped, while "shot_12345.omi"
        // gives "12345".
        if (name.size() < prefix.size() + pattern.digits + pattern.after.size() ||
            name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - pattern.after.size(), pattern.after.size(), pattern.after) != 0)
            continue;
        const std::string number = name.substr(prefix.size(), name.size() - prefix.size() - pattern.after.size());
        // Names whose middle is not all digits, such as "shot_abcd.omi", do not match.
        if (!std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c); }))
            continue;
        // A matching entry that is not a regular file, including a folder, is named in notes
        // instead of being rendered.
        if (entry.kind == FolderEntry::Kind::File)
            inputs.push_back({folder + name, number});
        else
            notes.push_back(notRegularNote(folder + name));
    }
}

void addFolderFiles(const std::string& input, std::vector<BatchInput>& inputs, std::vector<std::string>& notes) {
    // The trailing '/' lets folder + name join into the path as the user spelled it, e.g.
    // "renders" becomes "renders/a.omi".
    const std::string folder = input.back() == '/' ? input : input + "/";
    int subfolders = 0;
    for (const FolderEntry& entry : entriesOf(folder)) {
        // Subfolders are counted whatever their names. Non-image names are skipped before the kind
        // check, so a FIFO without an image name gives no note.
        if (entry.kind == FolderEntry::Kind::Folder)
            ++subfolders;
        else if (!hasImageName(entry.name))
            continue;
        else if (entry.kind == FolderEntry::Kind::File)
            inputs.push_back({folder + entry.name, frameInName(entry.name)});
        else
            notes.push_back(notRegularNote(folder + entry.name));
    }
    if (subfolders > 0)
        notes.push_back("skipping " + std::to_string(subfolders) + (subfolders == 1 ? " subfolder" : " subfolders") +
                        " of '" + input + "' (a folder's own files are rendered, not those of its subfolders)");
}

long long environmentNumber(const std::map<std::string, std::string>& environment, const std::string& name) {
    const auto found = environment.find(name);
    if (found == environment.end() || found->second.empty())
        throw BatchUsageError("--shard slurm: " + name + " is not set; run it as a task of a Slurm job array");
    long long value = 0;
    char trailing = 0;
    // Exactly one field means the value is a number with nothing after it: "3x" fills 2 fields and
    // throws.
    if (std::sscanf(found->second.c_str(), "%lld%c", &value, &trailing) != 1)
        throw BatchUsageError("--shard slurm: " + name + " is '" + found->second + "', not a number");
    return value;
}

}  // namespace

std::vector<BatchInput> expandBatchInputs(const std::vector<std::string>& given, const std::string& frames,
                                          std::vector<std::string>& notes) {
    std::vector<BatchInput> inputs;
    bool any_pattern = false;
    for (const std::string& input : given) {
        FramePattern pattern;
        std::error_code error;
        if (parsePattern(input, pattern)) {
            any_pattern = true;
            // Comparing the sizes makes a pattern that adds no input throw, even when its folder
            // gave notes. With a range at least one frame is always added, because parseFrames
            // ensures last >= first.
            const std::size_t before = inputs.size();
            addPatternFrames(pattern, frames, inputs, notes);
            if (inputs.size() == before)
                throw BatchUsageError("no file matches the frame pattern '" + input + "'");
        } else if (fs::is_directory(input, error)) {
            addFolderFiles(input, inputs, notes);
        } else {
            // Also a file that does not exist: it is reported by name when its turn comes.
            inputs.push_back({input, frameInName(input)});
        }
    }
    // Checked after the loop, so a pattern anywhere among the inputs satisfies --frames.
    if (!frames.empty() && !any_pattern)
        throw BatchUsageError("--frames needs a frame pattern among the inputs, such as 'shot_####.omi'");
    // std::unique drops only adjacent repeats, so the sort must come first. Paths are compared as
    // spelled, so "./a.omi" and "a.omi" both stay.
    std::sort(inputs.begin(), inputs.end(), [](const BatchInput& a, const BatchInput& b) { return a.path < b.path; });
    inputs.erase(std::unique(inputs.begin(), inputs.end(),
                             [](const BatchInput& a, const BatchInput& b) { return a.path == b.path; }),
                 inputs.end());
    if (inputs.empty())
        throw BatchUsageError("no inputs: the folders hold no image files");
    return inputs;
}

Shard parseShard(const std::string& text, const std::map<std::string, std::string>& environment) {
    Shard shard;
    if (text.empty())
        return shard;
    if (text == "slurm") {
        const long long id = environmentNumber(environment, "SLURM_ARRAY_TASK_ID");
        const long long min = environmentNumber(environment, "SLURM_ARRAY_TASK_MIN");
        shard.count = environmentNumber(environment, "SLURM_ARRAY_TASK_COUNT");
        // Shares count from the array's first index: an array of 5-8 with task 6 is share 1 of 4.
        shard.index = id - min;
        // Shares are numbered by the place in the array: a step or a gap would drop some.
        const auto step = environment.find("SLURM_ARRAY_TASK_STEP");
        if (step != environment.end() && !step->second.empty() && step->second != "1")
            throw BatchUsageError("--shard slurm: the job array has a step of " + step->second +
                                  "; use consecutive indices (--array=0-N)");
        const auto max = environment.find("SLURM_ARRAY_TASK_MAX");
        // MAX - MIN + 1 must equal COUNT: --array=0,2,5 has MIN 0, MAX 5 and COUNT 3, and 6 is not
        // 3.
        if (max != environment.end() && !max->second.empty() &&
            environmentNumber(environment, "SLURM_ARRAY_TASK_MAX") - min + 1 != shard.count)
            throw BatchUsageError(
                "--shard slurm: the job array's indices have gaps; use consecutive ones (--array=0-N)");
    } else {
        char slash = 0;
        char trailing = 0;
        // "2/5" gives share 2 of 5. Trailing text fills a 4th field and is refused.
        if (std::sscanf(text.c_str(), "%lld%c%lld%c", &shard.index, &slash, &shard.count, &trailing) != 3 ||
            slash != '/')
            throw BatchUsageError("--shard takes K/N (share K of N, counted from 0) or 'slurm', not '" + text + "'");
    }
    // Both forms are checked here: "5/5", "0/0" and a Slurm task ID below MIN all throw.
    if (shard.count < 1 || shard.index < 0 || shard.index >= shard.count)
        throw BatchUsageError("--shard " + text + ": the share must be from 0 to N-1 of N >= 1 shares (here " +
                              std::to_string(shard.index) + " of " + std::to_string(shard.count) + ")");
    return shard;
}

// Literal text between fields is copied as it is, and a '}' with no '{' before it is literal too.
// Example: "out/{stem}_{frame}.png" with {"shots/shot_0042.omi", "0042"} gives
// "out/shot_0042_0042.png".
std::string batchOutputPath(const std::string& pattern, const BatchInput& input) {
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
            throw BatchUsageError("the output pattern '" + pattern + "' has an unclosed '{'");
        const std::string field = pattern.substr(open + 1, close - open - 1);
        if (field == "stem") {
            path += stemOf(input.path);
        } else if (field == "name") {
            path += nameOf(input.path);
        } else if (field == "frame") {
            if (input.frame.empty())
                throw BatchUsageError("'" + input.path + "' has no frame number for {frame} in the output pattern");
            path += input.frame;
        } else {
            throw BatchUsageError("the output pattern '" + pattern + "' has an unknown field {" + field +
                                  "}; the fields are {stem}, {name} and {frame}");
        }
        // Resumes after the field's '}'. A field that ends the pattern makes i reach the end and
        // stops the loop.
        i = close + 1;
    }
    return path;
}

}  // namespace pellax

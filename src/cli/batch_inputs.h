#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace pellax {

// What a batch's inputs are, before any file is read: files, folders and frame patterns
// expanded to one sorted list, the share of it a machine renders, and each input's output
// name.

// A problem with the request itself: the batch does not start (exit status 2).
class BatchUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct BatchInput {
    std::string path;
    std::string frame;  // the frame number as written in the name, "" when it has none
};

// Every input of `inputs`, sorted by path (so that shards partition them the same way in
// every call) and without repeats. A folder gives its own image files (by their names; not
// those of its subfolders). A frame pattern ("shot_####.omi", one run of '#' in the file name)
// gives the frames of `frames` ("FIRST-LAST" or one number), or without it the files that
// match with at least as many digits. A name that is none of these is taken as a file, even
// one that does not exist: it is reported when its turn comes. `notes` gets a line for each
// folder whose subfolders are left out, and for each entry with an image name that is no
// regular file (a FIFO, a socket, a link to nothing), which is left out unopened. Throws
// BatchUsageError.
std::vector<BatchInput> expandBatchInputs(const std::vector<std::string>& inputs, const std::string& frames,
                                          std::vector<std::string>& notes);

// Share `index` of `count`: the inputs whose place in the sorted list is index modulo count.
struct Shard {
    long long index = 0;
    long long count = 1;

    bool takes(std::size_t place) const { return static_cast<long long>(place % count) == index; }
};

// "" (everything), "K/N", or "slurm" (K and N from a Slurm job array's variables in
// `environment`, which must number the tasks consecutively). Throws BatchUsageError.
Shard parseShard(const std::string& text, const std::map<std::string, std::string>& environment);

// The output of `input` by `pattern`: "{stem}" is the input's name without its extension,
// "{name}" the whole name, "{frame}" its frame number. Throws BatchUsageError for an unknown
// or unclosed field, and for {frame} of an input without a number.
std::string batchOutputPath(const std::string& pattern, const BatchInput& input);

}  // namespace pellax

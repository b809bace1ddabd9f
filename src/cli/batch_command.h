#pragma once

#include <map>
#include <string>
#include <vector>

namespace pellax {

class SettingsOptions;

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
    // The layer of every input (ImageLoadOptions::layer); empty: each file's default.
    std::string layer;
    // Every output the luminance heat map of its input instead of the processed picture.
    bool false_colour = false;
};

// Runs the batch. Exit status 0 when every input was written or skipped, 1 when any failed,
// 2 for bad options, 130 when interrupted.
int runBatch(const BatchRequest& request, const SettingsOptions& options,
             const std::map<std::string, std::string>& environment);

}  // namespace pellax

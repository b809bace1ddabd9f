#pragma once

// Running pellax-cli from end-to-end tests: a private folder per test, and the binary's exit
// status, stdout and stderr.
#include <dirent.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <png.h>
#include <gtest/gtest.h>

#include "common/test_files.h"

#ifndef PELLAX_CLI_PATH
#define PELLAX_CLI_PATH ""
#endif

namespace pellax {

// A PNG picture read back as 8-bit RGB.
struct Png {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* pixel(int x, int y) const { return rgb.data() + 3 * (y * width + x); }
};

inline Png readPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Png result;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << "cannot read " << path << ": " << image.message;
        return result;
    }
    image.format = PNG_FORMAT_RGB;
    result.width = static_cast<int>(image.width);
    result.height = static_cast<int>(image.height);
    result.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr))
        ADD_FAILURE() << "cannot decode " << path << ": " << image.message;
    return result;
}

struct RunResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

inline bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

inline std::vector<std::string> listFolder(const std::string& folder) {
    // The runner's own capture files start with a dot and are not listed.
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && name != ".stdout.txt" && name != ".stderr.txt")
                names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

class CliFixture : public testing::Test {
protected:
    void SetUp() override {
        if (std::string(PELLAX_CLI_PATH).empty())
            GTEST_SKIP() << "pellax-cli is not part of this build";
        ASSERT_FALSE(dir_.empty());
    }

    std::string path(const std::string& name) const { return folder_.file(name); }

    // Runs pellax-cli with the arguments (already quoted where needed).
    // `shell_prefix` runs first in the same shell (a ulimit, say).
    RunResult cli(const std::string& arguments, const std::string& shell_prefix = "") const {
        const std::string out = dir_ + "/.stdout.txt";
        const std::string err = dir_ + "/.stderr.txt";
        const std::string command = shell_prefix + "'" + std::string(PELLAX_CLI_PATH) + "' " + arguments + " >'" + out +
                                    "' 2>'" + err + "' </dev/null";
        const int status = std::system(command.c_str());
        RunResult result;
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = readFileText(out);
        result.err = readFileText(err);
        std::remove(out.c_str());
        std::remove(err.c_str());
        return result;
    }

    TemporaryFolder folder_{"pellax-cli-test"};
    const std::string dir_ = folder_.path();
};

}  // namespace pellax

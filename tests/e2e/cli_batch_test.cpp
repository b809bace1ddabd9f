// pellax-cli batch and looks on the real binary: every input gets its output, a bad input is
// reported and the rest goes on, shards partition the inputs, an interrupted batch resumes
// to the same files, and a saved picture's look renders that picture again.
#include <signal.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli_support.h"
#include "core/image.h"
#include "io/omi/omi_file.h"

using namespace pellax;

namespace {

// A small scene that differs from frame to frame.
Image frameScene(int frame, int width = 24, int height = 16) {
    Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A horizontal ramp shifted three pixels per frame and wrapped modulo the width: with
            // width 24 and frame 1, x = 21 gives (21 + 3) % 24 = 0, so t = 0. Green rises with the
            // row and blue by 0.05 per frame, so no two frames are alike.
            const float t = static_cast<float>((x + frame * 3) % width) / static_cast<float>(width);
            image.setPixel(x, y, Colour3f(0.1f + t, 0.2f + 0.01f * static_cast<float>(y), 0.3f + 0.05f * frame));
        }
    // One spot far brighter than the rest, on the middle row at column frame % width; frame 25 at
    // width 24 lands on column 1.
    image.setPixel(frame % width, height / 2, Colour3f(40.0f, 42.0f, 39.0f));
    return image;
}

// Batch runs of the CLI in the fixture's folder, with frames written as OMI files and outputs
// compared by listing and by bytes.
class CliBatchTest : public CliFixture {
protected:
    // Frames shot_0001.omi .. shot_000N.omi in the test's folder.
    void writeFrames(int count, int width = 24, int height = 16) {
        // Frames start at 1 so that --frames ranges like 1-5 name them directly.
        for (int frame = 1; frame <= count; ++frame)
            writeOmiFile(path(frameName(frame, ".omi")), frameScene(frame, width, height), 1, 1.0);
    }

    // %04d pads to four digits, matching the four '#' of the shot_####.omi pattern: frame 7 with
    // ".omi" gives "shot_0007.omi".
    static std::string frameName(int frame, const std::string& extension) {
        char name[32];
        std::snprintf(name, sizeof name, "shot_%04d%s", frame, extension.c_str());
        return name;
    }

    // Sorted so that comparisons do not depend on the order in which the folder lists its entries.
    std::vector<std::string> sortedFiles(const std::string& folder) {
        std::vector<std::string> names = listFolder(folder);
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Frames 1 to 4 exist, frame 3 is then overwritten with text, and --frames 1-5 also asks for frame
// 5, which was never written.
TEST_F(CliBatchTest, EveryInputGetsItsOutputAndABadOneDoesNotStopTheRest) {
    writeFrames(4);
    // Frame 3 now exists but is not an OMI file, so it fails on reading rather than on lookup.
    std::ofstream(path("shot_0003.omi"), std::ios::binary | std::ios::trunc) << "not an image";
    const RunResult run = cli("batch '" + path("shot_####.omi") + "' --frames 1-5 -o '" + path("out/{stem}.png") + "'");
    // Exit code 1 means some inputs failed; requests rejected outright exit with 2, as
    // BadRequestsExitTwoAndWriteNothing checks.
    EXPECT_EQ(run.exit_code, 1) << run.err;
    // The corrupt frame and the missing one are named; the others are written.
    EXPECT_NE(run.err.find("FAILED " + path("shot_0003.omi")), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("FAILED " + path("shot_0005.omi")), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("magic number invalid"), std::string::npos) << run.err;
    // Five inputs asked for: frames 1, 2 and 4 are written; 3 (corrupt) and 5 (missing) fail.
    EXPECT_NE(run.err.find("5 inputs: 3 written, 2 failed, 0 skipped"), std::string::npos) << run.err;
    EXPECT_EQ(sortedFiles(path("out")), (std::vector<std::string>{"shot_0001.png", "shot_0002.png", "shot_0004.png"}));

    // Each output is exactly what a single render of its input makes.
    ASSERT_EQ(cli("render '" + path("shot_0002.omi") + "' -o '" + path("single.png") + "'").exit_code, 0);
    // Byte equality shows a batch output is made the same way as a single render of that input.
    EXPECT_EQ(readFileText(path("out/shot_0002.png")), readFileText(path("single.png")));
}

TEST_F(CliBatchTest, InputsFromFoldersPatternsAndFilesWithOutputFields) {
    writeFrames(3);
    ASSERT_EQ(mkdir(path("more").c_str(), 0755), 0);
    // A folder input next to a pattern input, and a text file in that folder that must not become
    // an output.
    writeOmiFile(path("more/extra_7.omi"), frameScene(7), 1, 1.0);
    std::ofstream(path("more/notes.txt")) << "not an input";
    const RunResult run = cli("batch '" + path("shot_####.omi") + "' '" + path("more") + "' -o '" +
                              path("out/{frame}-{name}.jpg") + "' --jobs 2");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // {frame} keeps the pattern's padding ("0001"), while a file from a folder gives its bare
    // number ("7"); {name} keeps the extension, hence ".omi.jpg".
    EXPECT_EQ(sortedFiles(path("out")), (std::vector<std::string>{"0001-shot_0001.omi.jpg", "0002-shot_0002.omi.jpg",
                                                                  "0003-shot_0003.omi.jpg", "7-extra_7.omi.jpg"}));

    // A folder's subfolders are left out, and said to be; one frame number is a range.
    ASSERT_EQ(mkdir(path("more/older").c_str(), 0755), 0);
    // A file one level down, which a folder input does not reach.
    writeOmiFile(path("more/older/extra_8.omi"), frameScene(8), 1, 1.0);
    const RunResult nested = cli("batch '" + path("more") + "' -o '" + path("nested/{name}.png") + "'");
    ASSERT_EQ(nested.exit_code, 0) << nested.err;
    EXPECT_EQ(sortedFiles(path("nested")), std::vector<std::string>{"extra_7.omi.png"});
    EXPECT_NE(nested.err.find("skipping 1 subfolder of '" + path("more") + "'"), std::string::npos) << nested.err;
    // A single frame number stands for the one-frame range 2-2.
    const RunResult one = cli("batch '" + path("shot_####.omi") + "' --frames 2 -o '" + path("one/{stem}.png") + "'");
    ASSERT_EQ(one.exit_code, 0) << one.err;
    EXPECT_EQ(sortedFiles(path("one")), std::vector<std::string>{"shot_0002.png"});
}

// Each malformed request must exit with 2, name its problem, and create no output folder.
TEST_F(CliBatchTest, BadRequestsExitTwoAndWriteNothing) {
    writeFrames(2);
    const std::string frames = "'" + path("shot_####.omi") + "' ";
    const struct {
        const char* what;
        std::string arguments;
        const char* message;
    } cases[] = {
        {"share out of range", frames + "-o '" + path("o/{stem}.png") + "' --shard 3/3", "from 0 to N-1"},
        {"malformed share", frames + "-o '" + path("o/{stem}.png") + "' --shard half", "K/N"},
        {"slurm outside a job array", frames + "-o '" + path("o/{stem}.png") + "' --shard slurm",
         "SLURM_ARRAY_TASK_ID"},
        {"colliding outputs", frames + "-o '" + path("o/same.png") + "'", "both write"},
        {"unknown field", frames + "-o '" + path("o/{date}.png") + "'", "{date}"},
        {"unknown format", frames + "-o '" + path("o/{stem}.gif") + "'", "picture format"},
        {"frames without a pattern", "'" + path("shot_0001.omi") + "' --frames 1-3 -o '" + path("o/{stem}.png") + "'",
         "frame pattern"},
        {"frames backwards", frames + "--frames 5-2 -o '" + path("o/{stem}.png") + "'", "--frames takes"},
        {"frames not a number", frames + "--frames 2x -o '" + path("o/{stem}.png") + "'", "--frames takes"},
        {"pattern matching nothing", "'" + path("take_####.omi") + "' -o '" + path("o/{stem}.png") + "'",
         "no file matches"},
        {"bad look", frames + "-o '" + path("o/{stem}.png") + "' --look '" + path("missing.json") + "'",
         "missing.json"},
    };
    // SCOPED_TRACE labels any failure with the case's description.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult run = cli("batch " + c.arguments);
        EXPECT_EQ(run.exit_code, 2) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Checking that "o" was never created shows each request is rejected before any output is
        // written.
        EXPECT_FALSE(exists(path("o")));
    }
}

// Shards split the sorted input list by index modulo N, and their outputs match an unsharded run.
TEST_F(CliBatchTest, ShardsPartitionTheSortedInputs) {
    writeFrames(7);
    auto batchInto = [&](const std::string& folder) {
        return "batch '" + path("shot_####.omi") + "' -o '" + path(folder + "/{stem}.png") + "'";
    };
    // Shard 0/1 takes every input and gives the reference set of seven outputs.
    ASSERT_EQ(cli(batchInto("1-of-1") + " --shard 0/1").exit_code, 0);
    const std::vector<std::string> all = sortedFiles(path("1-of-1"));
    ASSERT_EQ(all.size(), 7u);

    std::multiset<std::string> union_of_shards;
    // With seven inputs, shard 0 gets indices 0, 3, 6, shard 1 gets 1, 4 and shard 2 gets 2, 5:
    // seven in all.
    for (int k = 0; k < 3; ++k) {
        const std::string folder = std::to_string(k) + "-of-3";
        const RunResult run = cli(batchInto(folder) + " --shard " + std::to_string(k) + "/3");
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const std::vector<std::string> mine = sortedFiles(path(folder));
        // Every third input of the sorted list, from the k-th.
        std::vector<std::string> expected;
        for (std::size_t i = static_cast<std::size_t>(k); i < all.size(); i += 3)
            expected.push_back(all[i]);
        EXPECT_EQ(mine, expected) << folder;
        for (const std::string& name : mine) {
            union_of_shards.insert(name);
            EXPECT_EQ(readFileText(path(folder + "/" + name)), readFileText(path("1-of-1/" + name))) << name;
        }
    }
    // A multiset keeps duplicates, so an output written by two shards would leave an extra entry
    // and fail this equality.
    EXPECT_EQ(std::vector<std::string>(union_of_shards.begin(), union_of_shards.end()), all);
}

TEST_F(CliBatchTest, AnInterruptedBatchResumesToTheSameFiles) {
    // Frames large enough that the batch is still running when it is killed.
    writeFrames(12, 640, 480);
    // Both the uninterrupted and the resumed run use the same options, so their outputs can be
    // compared byte for byte.
    const std::string batch = "batch '" + path("shot_####.omi") + "' --glare -o '";
    ASSERT_EQ(cli(batch + path("whole/{stem}.png") + "'").exit_code, 0);

    // Killed without warning once a few outputs exist.
    const std::string command =
        "exec '" + std::string(PELLAX_CLI_PATH) + "' " + batch + path("resumed/{stem}.png") + "' >/dev/null 2>&1";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails; _exit leaves the forked copy without running the parent's
        // exit handlers or flushing its buffers.
        _exit(127);
    }
    // The deadline keeps a stalled batch from hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto written = [&] {
        int count = 0;
        // Entries whose names start with a dot are not counted as written outputs.
        for (const std::string& name : listFolder(path("resumed")))
            count += name[0] != '.';
        return count;
    };
    // Polls every 20 ms until three outputs exist or the deadline passes.
    while (written() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(child, SIGKILL);
    int status = 0;
    // Reaps the killed child so that no zombie is left behind.
    waitpid(child, &status, 0);
    // If all twelve outputs already exist, nothing was interrupted and the resume below would
    // prove nothing.
    ASSERT_LT(written(), 12) << "the batch finished before it could be interrupted";

    // --skip-existing makes the rerun leave the finished outputs alone and render only the rest.
    const RunResult resumed = cli(batch + path("resumed/{stem}.png") + "' --skip-existing");
    ASSERT_EQ(resumed.exit_code, 0) << resumed.err;
    EXPECT_NE(resumed.err.find("skipped"), std::string::npos) << resumed.err;
    // The same files, byte for byte, and no temporary file left by the killed run.
    EXPECT_EQ(sortedFiles(path("resumed")), sortedFiles(path("whole")));
    for (const std::string& name : sortedFiles(path("whole")))
        EXPECT_EQ(readFileText(path("resumed/" + name)), readFileText(path("whole/" + name))) << name;
}

TEST_F(CliBatchTest, ASavedPicturesLookRendersThatPictureAgain) {
    writeFrames(1);
    const std::string input = "'" + path("shot_0001.omi") + "'";
    // Many non-default options, so that the look saved in the picture carries more than defaults.
    ASSERT_EQ(cli("render " + input + " -o '" + path("tuned.png") +
                  "' --tonemap linear --linear-exposure 1.25 --glare --glare-weight 0.2 --bloom gaussian "
                  "--whitepoint-x 0.4")
                  .exit_code,
              0);
    // info prints the source name and options stored in the rendered picture.
    const RunResult info = cli("info '" + path("tuned.png") + "'");
    ASSERT_EQ(info.exit_code, 0) << info.err;
    EXPECT_NE(info.out.find("source: shot_0001.omi"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\"linear-exposure\": 1.25"), std::string::npos) << info.out;

    // The picture's own look on its source gives it back byte for byte, in PNG and JPEG.
    ASSERT_EQ(cli("render " + input + " -o '" + path("again.png") + "' --look '" + path("tuned.png") + "'").exit_code,
              0);
    EXPECT_EQ(readFileText(path("again.png")), readFileText(path("tuned.png")));
    // The JPEG uses a shorter option list, so its own saved look is tested as well.
    ASSERT_EQ(cli("render " + input + " -o '" + path("tuned.jpg") + "' --tonemap linear --bloom gaussian").exit_code,
              0);
    ASSERT_EQ(cli("render " + input + " -o '" + path("again.jpg") + "' --look '" + path("tuned.jpg") + "'").exit_code,
              0);
    EXPECT_EQ(readFileText(path("again.jpg")), readFileText(path("tuned.jpg")));

    // Options on the command line override the look.
    ASSERT_EQ(cli("render " + input + " -o '" + path("brighter.png") + "' --look '" + path("tuned.png") +
                  "' --linear-exposure 2")
                  .exit_code,
              0);
    // The trailing comma makes the match exactly 2, so a value like 2.5 would not pass.
    EXPECT_NE(cli("info '" + path("brighter.png") + "'").out.find("\"linear-exposure\": 2,"), std::string::npos);
    // The overriding exposure must actually change the pixels, not only the stored options.
    EXPECT_NE(readFileText(path("brighter.png")), readFileText(path("tuned.png")));
}

// A folder's FIFO (or another file that is no regular file) is named and left unopened, and
// the rest of the folder is rendered: opening a FIFO would wait for a writer for ever.
TEST_F(CliBatchTest, AFolderEntryThatIsNoRegularFileIsNamedAndSkipped) {
    writeFrames(2);
    // A FIFO named like frame 3 and a symlink to a missing file named like frame 4; neither is a
    // regular file.
    ASSERT_EQ(::mkfifo(path("shot_0003.omi").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(path("nowhere.omi").c_str(), path("shot_0004.omi").c_str()), 0);
    // The same check for a folder input and for a pattern input, since both can list these
    // entries.
    for (const std::string& input : {dir_, path("shot_####.omi")}) {
        SCOPED_TRACE(input);
        // The timeout prefix ends the run after 60 seconds should it block on opening the FIFO.
        const RunResult run = cli("batch '" + input + "' -o '" + path("out/{stem}.png") + "'", "timeout 60 ");
        EXPECT_EQ(run.exit_code, 0) << run.err;
        for (const char* name : {"shot_0003.omi", "shot_0004.omi"})
            EXPECT_NE(run.err.find("Note: skipping '" + path(name) + "': it is not a regular file"), std::string::npos)
                << run.err;
        EXPECT_EQ(sortedFiles(path("out")), (std::vector<std::string>{"shot_0001.png", "shot_0002.png"}));
        // Removing the outputs gives the next input an empty folder, so its listing shows only its
        // own files.
        std::filesystem::remove_all(path("out"));
    }
}

}  // namespace

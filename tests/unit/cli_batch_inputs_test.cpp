// The batch's inputs before any file is read: folders, frame patterns, shards and output
// names, over real folders (with a FIFO and a dangling link among the files).
#include <unistd.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/batch_inputs.h"
#include "common/test_files.h"

using namespace pellax;

namespace {

// A one-byte file, with the folders above it.
void touch(const std::string& path) {
    // The parent folders are made first so that nested names such as "a/sub/c.exr" can be written.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writeFileBytes(path, {'x'});
}

// Flattens each input to one string, adding " #frame" only when a frame was found. For example,
// "a/shot_0009.exr" with frame "0009" becomes ".../shot_0009.exr #0009", so a single vector
// comparison checks both path and frame.
std::vector<std::string> pathsOf(const std::vector<BatchInput>& inputs) {
    std::vector<std::string> paths;
    for (const BatchInput& input : inputs)
        paths.push_back(input.path + (input.frame.empty() ? "" : " #" + input.frame));
    return paths;
}

class BatchInputsTest : public testing::Test {
protected:
    void SetUp() override {
        // The names cover padded and unpadded numbers, a five-digit number, a non-image ".txt", a
        // hidden file, a file in a subfolder and a letter before the digits. Together they
        // exercise listing, pattern matching and frame extraction.
        for (const char* name : {"a/shot_0009.exr", "a/shot_0010.exr", "a/shot_10000.exr", "a/shot_01.exr",
                                 "a/notes.txt", "a/.hidden.hdr", "a/b.hdr", "a/sub/c.exr", "a/shot_x12.exr"})
            touch(folder_.file(name));
        // "shot_0011.exr" is a FIFO inside the pattern's range, so pattern expansion must name it
        // rather than open it. ASSERT in SetUp stops the test if either FIFO can't be made.
        ASSERT_EQ(::mkfifo(folder_.file("a/pipe.exr").c_str(), 0600), 0);
        ASSERT_EQ(::mkfifo(folder_.file("a/shot_0011.exr").c_str(), 0600), 0);
        // One link points at a file that never exists and one at "b.hdr". Only the dangling one is
        // expected among the skipped files.
        ASSERT_EQ(::symlink("gone.exr", folder_.file("a/dangling.exr").c_str()), 0);
        ASSERT_EQ(::symlink("b.hdr", folder_.file("a/link.hdr").c_str()), 0);
    }

    std::string dir(const std::string& name) const { return folder_.file(name); }

    // Each test gets its own TemporaryFolder, so the files SetUp makes never collide between
    // tests.
    TemporaryFolder folder_{"pellax-batch-inputs"};
};

TEST_F(BatchInputsTest, FoldersAndPatternsExpandToSortedRegularFilesWithNotesForTheRest) {
    const std::string a = dir("a");
    struct Case {
        std::vector<std::string> given;
        std::string frames;
        std::vector<std::string> paths;
        std::vector<std::string> notes;
    };
    // The wording shared by every skip note, so each case spells out only the path.
    const std::string not_regular = "': it is not a regular file";
    const Case cases[] = {
        // A folder: its image files by name, links followed; the FIFO and the dangling link
        // are named, not opened (opening a FIFO would wait for a writer).
        {{a},
         "",
         {a + "/.hidden.hdr", a + "/b.hdr", a + "/link.hdr", a + "/shot_0009.exr #0009", a + "/shot_0010.exr #0010",
          a + "/shot_01.exr #01", a + "/shot_10000.exr #10000", a + "/shot_x12.exr #12"},
         {"skipping '" + a + "/dangling.exr" + not_regular, "skipping '" + a + "/pipe.exr" + not_regular,
          "skipping '" + a + "/shot_0011.exr" + not_regular,
          "skipping 1 subfolder of '" + a + "' (a folder's own files are rendered, not those of its subfolders)"}},
        // A pattern without frames: the regular files with at least as many digits.
        {{a + "/shot_####.exr"},
         "",
         {a + "/shot_0009.exr #0009", a + "/shot_0010.exr #0010", a + "/shot_10000.exr #10000"},
         {"skipping '" + a + "/shot_0011.exr" + not_regular}},
        // With frames: every number of the range, padded, whether or not the file exists.
        {{a + "/shot_###.exr"},
         "9-11",
         {a + "/shot_009.exr #009", a + "/shot_010.exr #010", a + "/shot_011.exr #011"},
         {}},
        {{a + "/shot_##.exr"}, "7", {a + "/shot_07.exr #07"}, {}},
        // Repeats go; a missing file stays, to be reported when its turn comes.
        {{a + "/b.hdr", a + "/./b.hdr", a + "/b.hdr", a + "/missing_3.exr"},
         "",
         {a + "/./b.hdr", a + "/b.hdr", a + "/missing_3.exr #3"},
         {}},
    };
    // A fresh notes vector for each case keeps one case's skips out of the next one's comparison.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.front() + " " + c.frames);
        std::vector<std::string> notes;
        // The expected order is plain string order, not numeric. "shot_0010" sorts before
        // "shot_01" because '0' < '1' at the seventh character, and "/./b.hdr" sorts before
        // "/b.hdr" because '.' < 'b'. Only the exact repeat of "/b.hdr" is dropped.
        EXPECT_EQ(pathsOf(expandBatchInputs(c.given, c.frames, notes)), c.paths);
        EXPECT_EQ(notes, c.notes);
    }
}

TEST_F(BatchInputsTest, BadRequestsAreRefusedBeforeAnythingIsRead) {
    const std::string a = dir("a");
    // A folder whose only file is ".txt" gives no image files, which leads to the "no inputs" case
    // below.
    touch(dir("empty/readme.txt"));
    struct Case {
        std::vector<std::string> given;
        std::string frames;
        std::string message;
    };
    const Case cases[] = {
        {{a + "/shot_##_##.exr"}, "", "the frame pattern '" + a + "/shot_##_##.exr' has more than one run of '#'"},
        {{a + "/shot_####.png"}, "", "no file matches the frame pattern '" + a + "/shot_####.png'"},
        {{dir("sh#t/x.exr")}, "", "a frame pattern's '#' must be in the file name ('" + dir("sh#t/x.exr") + "')"},
        {{a + "/b.hdr"}, "1-3", "--frames needs a frame pattern among the inputs, such as 'shot_####.omi'"},
        {{a + "/shot_#.exr"},
         "5-2",
         "--frames takes a range FIRST-LAST of frame numbers, such as 1-240, or one frame number (not '5-2')"},
        {{a + "/shot_#.exr"},
         "1-x",
         "--frames takes a range FIRST-LAST of frame numbers, such as 1-240, or one frame number (not '1-x')"},
        {{dir("empty")}, "", "no inputs: the folders hold no image files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.front() + " " + c.frames);
        std::vector<std::string> notes;
        try {
            expandBatchInputs(c.given, c.frames, notes);
            // ADD_FAILURE rather than FAIL, so an accepted case is recorded and the loop still
            // runs the remaining cases.
            ADD_FAILURE() << "accepted";
        } catch (const BatchUsageError& e) {
            // The whole message is compared, so any change to the user-facing wording must be made
            // here too.
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

// Every input is in exactly one share, share K holding the places K, K + N, ...: checked
// against a literal count over the places.
TEST(BatchShards, SharesPartitionThePlacesAndSlurmArraysMustBeConsecutive) {
    for (const char* text : {"0/1", "0/3", "1/3", "2/3", "4/5"}) {
        const Shard shard = parseShard(text, {});
        int k = 0, n = 0;
        // K and N are read back from the text independently of parseShard. The expected share for
        // each place is therefore a literal modulo, not parseShard's own output.
        ASSERT_EQ(std::sscanf(text, "%d/%d", &k, &n), 2);
        // 20 places exceed every N used, so each share is seen taking at least one place.
        for (std::size_t place = 0; place < 20; ++place)
            EXPECT_EQ(shard.takes(place), static_cast<int>(place) % n == k) << text << " " << place;
    }
    // IDs 5 to 8 are four consecutive tasks, so task 7 is share 7 - 5 = 2 of 4.
    const std::map<std::string, std::string> array = {{"SLURM_ARRAY_TASK_ID", "7"},
                                                      {"SLURM_ARRAY_TASK_MIN", "5"},
                                                      {"SLURM_ARRAY_TASK_MAX", "8"},
                                                      {"SLURM_ARRAY_TASK_COUNT", "4"}};
    const Shard slurm = parseShard("slurm", array);
    EXPECT_EQ(slurm.index, 2);
    EXPECT_EQ(slurm.count, 4);

    // Three environments are refused: a step of 3 skips IDs, and MAX 9 gives five IDs (5 to 9)
    // against a count of 4. The third has no task ID at all.
    std::map<std::string, std::string> stepped = array;
    stepped["SLURM_ARRAY_TASK_STEP"] = "3";
    std::map<std::string, std::string> gaps = array;
    gaps["SLURM_ARRAY_TASK_MAX"] = "9";
    std::map<std::string, std::string> unset = array;
    unset.erase("SLURM_ARRAY_TASK_ID");
    // Refused texts are an index not below the count, a negative index, a zero count, trailing
    // text and a word other than "slurm".
    const std::pair<std::string, std::map<std::string, std::string>> refused[] = {
        {"3/3", {}}, {"-1/2", {}},       {"1/0", {}},     {"1/2x", {}},
        {"one", {}}, {"slurm", stepped}, {"slurm", gaps}, {"slurm", unset}};
    for (const auto& [text, environment] : refused)
        EXPECT_THROW(parseShard(text, environment), BatchUsageError) << text;
}

TEST(BatchOutputNames, FieldsTakeTheInputsNameStemAndFrame) {
    // The dot in "dir.v2" lies in the folder, and "shot_0042.final.exr" has two dots in its name.
    // The stem therefore drops only the last extension, giving "shot_0042.final".
    const BatchInput frame{"in/dir.v2/shot_0042.final.exr", "0042"};
    const BatchInput plain{"in/.hidden", ""};
    EXPECT_EQ(batchOutputPath("out/{stem}.png", frame), "out/shot_0042.final.png");
    EXPECT_EQ(batchOutputPath("out/{name}-{frame}.jpg", frame), "out/shot_0042.final.exr-0042.jpg");
    // A leading dot is not taken as an extension, so the stem of ".hidden" is the whole name.
    EXPECT_EQ(batchOutputPath("{stem}.png", plain), ".hidden.png");
    EXPECT_EQ(batchOutputPath("fixed.png", plain), "fixed.png");
    // Refused patterns are {frame} for an input without a frame, an unclosed brace and an unknown
    // field.
    for (const char* pattern : {"out/{frame}.png", "out/{stem.png", "out/{size}.png"})
        EXPECT_THROW(batchOutputPath(pattern, plain), BatchUsageError) << pattern;
}

}  // namespace

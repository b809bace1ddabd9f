// pellax-cli when things go wrong around it: interrupts, a full disk, an unwritable output
// beside a bad input, other writers in the same folder. Nothing is left behind, and what is
// said names the real problem.
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli_support.h"
#include "common/image_file_bytes.h"

using namespace pellax;

namespace {

class CliReliabilityTest : public CliFixture {
protected:
    // The names in the folder that start with '.': temporary files.
    std::vector<std::string> hiddenNames(const std::string& folder) const {
        std::vector<std::string> hidden;
        for (const std::string& name : listFolder(folder))
            if (name[0] == '.')
                hidden.push_back(name);
        return hidden;
    }

    // Whether this test may mount a file system of its own (in a mount namespace of its own).
    bool canMountAFullDisk() const { return std::system("unshare -m true >/dev/null 2>&1") == 0; }

    // The shell prefix that runs pellax-cli with a 4 KiB file system mounted on the folder
    // "full" (made here), in a mount namespace of its own.
    std::string onFullDisk() const {
        mkdir(path("full").c_str(), 0755);
        const std::string script = "mount -t tmpfs -o size=4k tmpfs \"$1\" && shift && exec \"$@\"\n";
        writeFileBytes(path("mount.sh"), std::vector<unsigned char>(script.begin(), script.end()));
        return "unshare -m sh '" + path("mount.sh") + "' '" + path("full") + "' ";
    }

    void writeSample(const std::string& name, const std::string& size) {
        ASSERT_EQ(cli("sample '" + path(name) + "' " + size).exit_code, 0);
    }

    // Runs pellax-cli in the background and sends it the signals, `delay` seconds apart
    // (the first after `delay`), or all at once after `delay` when `together`; returns the
    // shell's view of its end ("130" or a signal's 128 + n). What it wrote on stderr goes to
    // `err` when given.
    std::string interrupted(const std::string& arguments, int signals, const char* delay, std::string* err = nullptr,
                            bool together = false) const {
        // With job control, as in a terminal: a background job would otherwise ignore SIGINT.
        std::string command =
            "set -m; '" + std::string(PELLAX_CLI_PATH) + "' " + arguments + " 2>'" + dir_ + "/.err' & p=\\$!; ";
        for (int k = 0; k < signals; ++k)
            command += std::string(k == 0 || !together ? "sleep " + std::string(delay) + "; " : "") +
                       "kill -INT \\$p 2>/dev/null; ";
        command += "wait \\$p; echo \\$? > '" + dir_ + "/.rc'";
        std::system(("bash -c \"" + command + "\"").c_str());
        const std::string rc = readFileText(dir_ + "/.rc");
        if (err)
            *err = readFileText(dir_ + "/.err");
        std::remove((dir_ + "/.rc").c_str());
        std::remove((dir_ + "/.err").c_str());
        return rc;
    }
};

TEST_F(CliReliabilityTest, AnInterruptedRenderOrBatchLeavesNoTemporaryFile) {
    // Slow effects on a small picture: seconds of work, little memory.
    writeSample("a.omi", "--width 1200 --height 900 --supersample 1");
    writeSample("b.omi", "--width 1200 --height 900 --supersample 1");
    ASSERT_EQ(mkdir(path("out").c_str(), 0755), 0);
    const std::string bloom = " --noise median --median-kernel-size 9 --glare";
    // Ctrl-C during the pass of a render cancels the pass: exit status 130 and one line, no
    // picture. Then twice during a batch (the second, if it still finds the batch, ends it at
    // once). Each ends with 130, not by finishing first.
    std::string err;
    EXPECT_EQ(interrupted("render '" + path("a.omi") + "' -o '" + path("out/a.png") + "'" + bloom, 1, "0.5", &err),
              "130\n");
    EXPECT_EQ(err, "Interrupted: the pass was cancelled and nothing was written.\n");
    EXPECT_EQ(listFolder(path("out")), std::vector<std::string>{});
    // Two signals at once (as `timeout` sends one to the process and one to its group) are
    // one request.
    EXPECT_EQ(
        interrupted("render '" + path("a.omi") + "' -o '" + path("out/a.png") + "'" + bloom, 2, "0.5", &err, true),
        "130\n");
    EXPECT_EQ(err, "Interrupted: the pass was cancelled and nothing was written.\n");
    EXPECT_EQ(listFolder(path("out")), std::vector<std::string>{});
    EXPECT_EQ(
        interrupted("batch '" + path("a.omi") + "' '" + path("b.omi") + "' -o '" + path("out/{stem}.png") + "'" + bloom,
                    2, "0.5", &err),
        "130\n");
    EXPECT_EQ(hiddenNames(path("out")), std::vector<std::string>{});
    // The second, after the batch has seen the first, ends it at once, saying so.
    const std::string at_once = "Interrupted again: ended at once; pictures being written were removed.\n";
    if (err.find("interrupted") == std::string::npos) {
        EXPECT_EQ(err.substr(err.size() - std::min(err.size(), at_once.size())), at_once) << err;
    }
}

TEST_F(CliReliabilityTest, ABadInputIsReportedAsSuchWhereverItsOutputGoes) {
    writeFileBytes(path("corrupt.omi"), std::vector<unsigned char>(64, 1));
    writeFileBytes(path("file"), std::vector<unsigned char>(4, 1));
    const RunResult run = cli("render '" + path("corrupt.omi") + "' -o '" + path("file/out.png") + "'");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("Error while trying to load image '" + path("corrupt.omi") + "'"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("Cannot write"), std::string::npos) << run.err;
}

TEST_F(CliReliabilityTest, RenderAndBatchMakeAMissingOutputFolderAndSayWhyTheyCannot) {
    writeSample("in.omi", "--width 32 --height 24");
    const RunResult made = cli("render '" + path("in.omi") + "' -o '" + path("new/sub/out.png") + "'");
    EXPECT_EQ(made.exit_code, 0) << made.err;
    EXPECT_TRUE(exists(path("new/sub/out.png")));

    // A folder that cannot be made: the write fails with the reason (not "No such file or
    // directory"), exit status 1, from render and batch alike.
    writeFileBytes(path("file"), std::vector<unsigned char>(4, 1));
    for (const std::string command : {"render", "batch"}) {
        SCOPED_TRACE(command);
        const RunResult blocked = cli(command + " '" + path("in.omi") + "' -o '" +
                                      path(command == "render" ? "file/sub/out.png" : "file/sub/{stem}.png") + "'");
        EXPECT_EQ(blocked.exit_code, 1);
        EXPECT_NE(blocked.err.find("Not a directory (making the folder '" + path("file/sub") + "')"), std::string::npos)
            << blocked.err;
    }
}

TEST_F(CliReliabilityTest, ABatchStopsWhenTheDiskIsFull) {
    if (!canMountAFullDisk())
        GTEST_SKIP() << "cannot make a mount namespace here";
    for (const char* name : {"f1.omi", "f2.omi", "f3.omi", "f4.omi"})
        writeSample(name, "--width 96 --height 64 --supersample 1");
    const RunResult run = cli("batch '" + path("f1.omi") + "' '" + path("f2.omi") + "' '" + path("f3.omi") + "' '" +
                                  path("f4.omi") + "' -o '" + path("full/{stem}.png") + "'",
                              onFullDisk());
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("4 inputs: 0 written, 1 failed, 0 skipped, 3 not done (no space left on the disk)"),
              std::string::npos)
        << run.err;
}

TEST_F(CliReliabilityTest, SampleAndRenderOnAFullDiskNameTheFileAndTheCause) {
    if (!canMountAFullDisk())
        GTEST_SKIP() << "cannot make a mount namespace here";
    writeSample("in.omi", "--width 96 --height 64 --supersample 1");
    const struct {
        std::string arguments;
        std::string output;
    } cases[] = {
        {"sample '" + path("full/scene.omi") + "' --width 96 --height 64", path("full/scene.omi")},
        {"render '" + path("in.omi") + "' -o '" + path("full/in.png") + "'", path("full/in.png")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const RunResult run = cli(c.arguments, onFullDisk());
        EXPECT_EQ(run.exit_code, 1) << run.err;
        EXPECT_EQ(run.err, "Error: Cannot write '" + c.output + "': No space left on device\n");
    }
}

TEST_F(CliReliabilityTest, SkipExistingRemovesTheTemporariesKilledWritersLeft) {
    writeSample("in.omi", "--width 32 --height 24");
    ASSERT_EQ(cli("render '" + path("in.omi") + "' -o '" + path("out/in.png") + "'").exit_code, 0);
    // A writer killed during a replacement left this (no writer's name: an older version).
    writeFileBytes(path("out/.in.png.Ab12Cd"), std::vector<unsigned char>(10, 0));
    const RunResult run = cli("batch '" + path("in.omi") + "' -o '" + path("out/{stem}.png") + "' --skip-existing");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("1 skipped"), std::string::npos) << run.err;
    EXPECT_EQ(listFolder(path("out")), std::vector<std::string>{"in.png"});
}

TEST_F(CliReliabilityTest, TheSampleSceneIsRefusedUnderANameOfAnotherKind) {
    const RunResult run = cli("sample '" + path("scene.exr") + "'");
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.err.find(".omi"), std::string::npos) << run.err;
    EXPECT_FALSE(exists(path("scene.exr")));
}

// A picture never replaces the file it is made from, however the output's path names it:
// the same path, through "./" or "..", a symlink, a hard link, the histogram's path, or a
// batch's pattern naming one of the batch's inputs (not only its own). Each is refused with
// one line before anything is read or written, and the input is left as it was.
TEST_F(CliReliabilityTest, AnOutputThatNamesAnInputIsRefused) {
    writeSample("in.omi", "--width 8 --height 6 --supersample 1");
    ASSERT_EQ(cli("render '" + path("in.omi") + "' -o '" + path("in.exr") + "'").exit_code, 0);
    ASSERT_EQ(cli("render '" + path("in.omi") + "' -o '" + path("b.exr") + "'").exit_code, 0);
    ASSERT_EQ(::symlink(path("in.exr").c_str(), path("link.exr").c_str()), 0);
    ASSERT_EQ(::link(path("in.exr").c_str(), path("hard.exr").c_str()), 0);
    ASSERT_EQ(::mkdir(path("sub").c_str(), 0700), 0);
    const std::vector<unsigned char> before = readFileBytes(path("in.exr"));
    const std::string in = "'" + path("in.exr") + "'";
    const std::vector<std::string> refused = {
        "render " + in + " -o " + in,
        "render " + in + " -o '" + dir_ + "/./in.exr'",
        "render " + in + " -o '" + path("sub/../in.exr") + "'",
        "render " + in + " -o '" + path("link.exr") + "'",
        "render '" + path("link.exr") + "' -o " + in,
        "render " + in + " -o '" + path("hard.exr") + "'",
        "render " + in + " -o '" + path("out.png") + "' --histogram " + in,
        "batch " + in + " '" + path("b.exr") + "' -o '" + path("{stem}.exr") + "'",
        // b.exr's output is the other input, in.exr.
        "batch " + in + " '" + path("b.exr") + "' -o '" + path("sub/../{stem}.exr") + "' --shard 1/2",
        "batch '" + path("b.exr") + "' " + in + " -o '" + dir_ + "/./in.exr'",
    };
    for (const std::string& arguments : refused) {
        SCOPED_TRACE(arguments);
        const RunResult run = cli(arguments);
        EXPECT_EQ(run.exit_code, 2) << run.err;
        EXPECT_NE(run.err.find("never replaces its source"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_TRUE(readFileBytes(path("in.exr")) == before);
        EXPECT_FALSE(exists(path("out.png")));
    }
    // Another name beside the input is written.
    EXPECT_EQ(cli("render " + in + " -o '" + path("sub/in.exr") + "'").exit_code, 0);
}

}  // namespace

TEST_F(CliReliabilityTest, AFileThatClaimsMorePixelsThanItHoldsIsRefusedWithinALowMemoryLimit) {
    // A file of some hundred bytes claiming 13000 x 13000 float pixels (2 GB), under an
    // address-space limit of 400 MB: refused from its length, before the picture is allocated
    // and before the libraries that read it are loaded.
    writeFileBytes(path("lie.tif"), floatTiffBytes(13000, 13000, 1, std::vector<unsigned char>(12)));
    const std::string pfm = "PF\n13000 13000\n-1.0\n" + std::string(12, '\0');
    writeFileBytes(path("lie.pfm"), std::vector<unsigned char>(pfm.begin(), pfm.end()));
    for (const char* name : {"lie.tif", "lie.pfm"}) {
        for (const std::string command : {"info", "render"}) {
            SCOPED_TRACE(command + " " + name);
            const RunResult run =
                cli(command + " '" + path(name) + "'" + (command == "render" ? " -o '" + path("out.png") + "'" : ""),
                    "ulimit -v 400000; ");
            EXPECT_EQ(run.exit_code, 1) << run.err;
            EXPECT_NE(run.err.find("is truncated: its header describes 2028000000 bytes"), std::string::npos)
                << run.err;
            EXPECT_EQ(run.out, "");
        }
    }
}
